#include "tools/geodata_info.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/geodata/geodata_bytes.h"

namespace {

using nlohmann::json;

TEST(GeodataInfo, JsonOfAGoodFile) {
  const auto bytes = GeodataBytes(16, 20).Flat(-300, 10).Complex().Multilayer({2, 11}).Take();
  const GeodataInfo info = InspectGeodata(bytes, "/data/16_20_conv.dat");
  const json expected = {
      {"file", "16_20_conv.dat"},
      {"signature_ok", true},
      {"region", {{"x", 16}, {"y", 20}}},
      {"origin", {{"x", -131072}, {"y", 65536}}},
      {"center", {{"x", -114688}, {"y", 81920}}},
      {"min_height", -300},
      {"label_file", "16_20_conv.dat"},
      {"label_coords", "X=-131072; Y=65536"},
      {"blocks", {{"stored", 3}, {"flat", 1}, {"complex", 1}, {"multilayer", 1}}},
      {"messages", {"Unknown lenght ..."}},
      {"messages_total", 1},
      {"closes_window", true},
  };
  EXPECT_EQ(InfoJson(info), expected);
  EXPECT_EQ(InfoExitStatus(info), 1);
  // Whole numbers print as integers.
  EXPECT_NE(InfoJson(info).dump().find("\"min_height\":-300,"), std::string::npos);
}

TEST(GeodataInfo, JsonOfAWrongSignature) {
  const GeodataInfo info = InspectGeodata(std::vector<std::byte>(40), "dir/bad.dat");
  const json expected = {
      {"file", "bad.dat"},     {"signature_ok", false},
      {"region", nullptr},     {"origin", nullptr},
      {"center", nullptr},     {"min_height", nullptr},
      {"label_file", nullptr}, {"label_coords", nullptr},
      {"blocks", nullptr},     {"messages", {"Uncorrect file signature ..."}},
      {"messages_total", 1},   {"closes_window", false},
  };
  EXPECT_EQ(InfoJson(info), expected);
  EXPECT_EQ(InfoExitStatus(info), 2);
}

TEST(GeodataInfo, KeepsTheFirstThousandMessagesAndCountsAll) {
  GeodataBytes file;
  for (int i = 0; i < 1500; ++i)
    file.Word(0x0200 + i);
  const GeodataInfo info = InspectGeodata(file.Take(), "many.dat");
  ASSERT_EQ(info.messages.size(), 1000u);
  EXPECT_EQ(info.messages.front(), "Unknown id ... 0200 adr:00000014");
  EXPECT_EQ(info.messages.back(), "Unknown id ... 05E7 adr:000007E2");
  const json j = InfoJson(info);
  EXPECT_EQ(j["messages_total"], 1500);
  EXPECT_EQ(j["messages"].size(), 1000u);
  EXPECT_NE(InfoText(info).find("... and 500 more"), std::string::npos);
}

TEST(GeodataInfo, BlocksCsvListsOnlyThisFilesBlocksInStreamOrder) {
  GeodataBytes file(21, 17);
  for (int k = 0; k < 256; ++k)
    file.Flat(k - 3, -1);
  file.Multilayer({1}, 0x01FF).Complex().Word(0);  // a cut-short block stores nothing
  const std::string csv = BlocksCsv(InspectGeodata(file.Take(), "c.dat"));
  const std::string header = "index,x_index,y_index,X,Y,Height,WaterLevel,BlockType\n";
  ASSERT_EQ(csv.rfind(header, 0), 0u);
  EXPECT_NE(csv.find("\n0,0,0,32768,-32768,-3,-1,0x0000\n"), std::string::npos);
  EXPECT_NE(csv.find("\n255,0,255,32768,-128,252,-1,0x0000\n"), std::string::npos);
  const std::string last = "257,1,1,32896,-32640,252,-1,0x0040\n";
  EXPECT_EQ(csv.substr(csv.size() - last.size()), last);
  EXPECT_NE(csv.find("\n256,1,0,32896,-32768,252,-1,0x01FF\n"), std::string::npos);
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 258);
}

TEST(GeodataInfo, OpenFailure) {
  const GeodataInfo info = InspectGeodataFile("/nonexistent-dir/x.dat");
  EXPECT_EQ(info.error, "Cannot open file \"/nonexistent-dir/x.dat\". No such file or directory.");
  EXPECT_EQ(InfoExitStatus(info), 2);
}

// Runs the built tool and returns its exit status and standard output.
std::pair<int, std::string> RunTool(const std::string& arguments) {
  const std::string command = std::string(GEODATA_INFO_PATH) + " " + arguments + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(GeodataInfoTool, ExitStatusAndOutputs) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("vardok-info-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::vector<std::byte>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    return (dir / name).string();
  };
  const auto good = write("20_18_conv.dat", GeodataBytes().Flat(1, 0).Take());
  const auto noisy = write("noisy.dat", GeodataBytes().Word(0xFFFF).Take());
  const auto bad = write("bad.dat", std::vector<std::byte>(3));

  EXPECT_EQ(RunTool(good).first, 0);
  EXPECT_EQ(RunTool("--json " + noisy).first, 1);
  const auto [badStatus, badJson] = RunTool("--json " + bad);
  EXPECT_EQ(badStatus, 2);
  EXPECT_EQ(json::parse(badJson)["messages"], json({"Uncorrect file signature ..."}));
  EXPECT_EQ(RunTool((dir / "missing.dat").string()).first, 2);
  const auto [status, csv] = RunTool("--blocks " + good);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(csv, "index,x_index,y_index,X,Y,Height,WaterLevel,BlockType\n0,0,0,0,0,1,0,0x0000\n");
  EXPECT_EQ(RunTool("--bogus " + good).first, 2);
  std::filesystem::remove_all(dir);
}

}  // namespace
