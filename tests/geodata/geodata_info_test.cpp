/*
 * Checks the geodata summary code twice over: by direct calls on bytes in memory, and by running
 * the geodata-info and make-sample-geodata programs on files in a test folder. The direct tests
 * fix the JSON, the text and the block CSV for known bytes. The program tests then build much of
 * their expected output from those same functions, so they mainly cover what the programs add: the
 * status of each file among those given, error lines, exit codes and failed writes. For
 * geodata-info, status 0 means a whole region without messages, 1 something to report, 2 unusable
 * input or usage and 3 a failed write.
 */
#include "tools/geodata_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/geodata/geodata_bytes.h"
#include "tests/geodata/tool_run.h"
#include "tools/sample_region.h"

namespace {

using nlohmann::json;

// The origin follows from the region: (16 - 20) * 32768 = -131072 and (20 - 18) * 32768 = 65536.
// The centre lies half a region, 16384, further on both axes. The multilayer block draws one
// message yet still counts as stored.
TEST(GeodataInfo, JsonOfAGoodFile) {
  const auto bytes = GeodataBytes(16, 20).Flat(-300, 10).Complex().Multilayer({2, 11}).Take();
  const GeodataInfo info = InspectGeodata(bytes, "/data/16_20_conv.dat");
  const json expected = {
      {"file", "/data/16_20_conv.dat"},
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
  // The json type treats -300 and -300.0 as equal, so this comparison cannot tell how the number
  // is printed.
  EXPECT_EQ(InfoJson(info), expected);
  EXPECT_EQ(InfoExitStatus(info), 1);
  // Whole numbers print as integers.
  EXPECT_NE(InfoJson(info).dump().find("\"min_height\":-300,"), std::string::npos);
}

// Forty zero bytes have a header's length but not its signature. The fields that would come from
// the content are null and not 0, and the window stays open although there is a message.
TEST(GeodataInfo, JsonOfAWrongSignature) {
  const GeodataInfo info = InspectGeodata(std::vector<std::byte>(40), "dir/bad.dat");
  const json expected = {
      {"file", "dir/bad.dat"}, {"signature_ok", false},
      {"region", nullptr},     {"origin", nullptr},
      {"center", nullptr},     {"min_height", nullptr},
      {"label_file", nullptr}, {"label_coords", nullptr},
      {"blocks", nullptr},     {"messages", {"Uncorrect file signature ..."}},
      {"messages_total", 1},   {"closes_window", false},
  };
  EXPECT_EQ(InfoJson(info), expected);
  EXPECT_EQ(InfoExitStatus(info), 2);
}

// Each word is an unknown id of 2 bytes after the 18-byte header. The first address is 18 + 2 =
// 0x14. The thousandth word is 0x0200 + 999 = 0x05E7, with the address 18 + 2 * 1000 = 0x7E2. The
// total goes on counting past the limit, and the text names the other 500.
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

// The index is x_index * 256 + y_index, and blocks lie 128 apart: block 255 has Y = -32768 + 255 *
// 128 = -128, and block 257 has x_index 1 and y_index 1. The multilayer and complex blocks show
// 252 and -1, the height and water level of the last flat block before them.
TEST(GeodataInfo, BlocksCsvListsOnlyThisFilesBlocksInStreamOrder) {
  GeodataBytes file(21, 17);
  for (int k = 0; k < 256; ++k)
    file.Flat(k - 3, -1);
  file.Multilayer({1}, 0x01FF).Complex().Word(0);  // a cut-short block stores nothing
  const std::string csv =
      InfoPrinter(InfoFormat::Blocks, 1).Add(InspectGeodata(file.Take(), "c.dat"), "c.dat");
  const std::string header = "index,x_index,y_index,X,Y,Height,WaterLevel,BlockType\n";
  ASSERT_EQ(csv.rfind(header, 0), 0u);
  EXPECT_NE(csv.find("\n0,0,0,32768,-32768,-3,-1,0x0000\n"), std::string::npos);
  EXPECT_NE(csv.find("\n255,0,255,32768,-128,252,-1,0x0000\n"), std::string::npos);
  const std::string last = "257,1,1,32896,-32640,252,-1,0x0040\n";
  EXPECT_EQ(csv.substr(csv.size() - last.size()), last);
  EXPECT_NE(csv.find("\n256,1,0,32896,-32768,252,-1,0x01FF\n"), std::string::npos);
  // One header line and 256 + 2 blocks.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 258);
}

// A file that cannot be opened fills `error` and shares exit status 2 with a wrong signature.
TEST(GeodataInfo, OpenFailure) {
  const GeodataInfo info = InspectGeodataFile("/nonexistent-dir/x.dat");
  EXPECT_EQ(info.error, "Cannot open file \"/nonexistent-dir/x.dat\". No such file or directory.");
  EXPECT_EQ(InfoExitStatus(info), 2);
}

// Two files claiming one square: the summaries wait for the placing, the CSV does not.
TEST(GeodataInfo, PrinterOfSeveralFiles) {
  // Both use the default region 20 18, which makes them rivals for one place.
  const GeodataInfo flat = InspectGeodata(GeodataBytes().Flat(1, 0).Take(), "a.dat");
  const GeodataInfo noisy = InspectGeodata(GeodataBytes().Flat(-2, 3).Word(0xFFFF).Take(), "b.dat");
  const auto printBoth = [&](InfoFormat format) {
    // The printer is told the number of files up front; with 2 the CSV gets a leading file column,
    // which it lacks for a single file. The output is the pieces from Add and Finish joined in
    // order.
    InfoPrinter printer(format, 2);
    std::string out = printer.Add(flat, "a.dat");
    out += printer.Add(noisy, "d/x,\"y\".dat");
    return out + printer.Finish();
  };

  // The summaries name a file by the path kept in its GeodataInfo, so b.dat appears here and not
  // the name given to Add. Messages take precedence in the status, although the second file is
  // incomplete too.
  EXPECT_EQ(printBoth(InfoFormat::Text),
            InfoText(flat) + "Status:        incomplete: holds 1 whole blocks of 65536\n" +
                "Not drawn:     b.dat is drawn in its place\n\n" + InfoText(noisy) +
                "Status:        messages: holds 1 whole blocks of 65536\n");
  json flatJson = InfoJson(flat), noisyJson = InfoJson(noisy);
  flatJson.update({{"status", "incomplete"}, {"trailing_bytes", 0}, {"drawn_instead", "b.dat"}});
  noisyJson.update({{"status", "messages"}, {"trailing_bytes", 0}, {"drawn_instead", nullptr}});
  EXPECT_EQ(printBoth(InfoFormat::Json), flatJson.dump() + "\n" + noisyJson.dump() + "\n");
  // The CSV uses the name given to Add. It holds a comma and quotes, so it is quoted and its inner
  // quotes are doubled.
  EXPECT_EQ(printBoth(InfoFormat::Blocks),
            "file,index,x_index,y_index,X,Y,Height,WaterLevel,BlockType\n"
            "a.dat,0,0,0,0,0,1,0,0x0000\n"
            "\"d/x,\"\"y\"\".dat\",0,0,0,0,0,-2,3,0x0000\n");
}

// The build has to define both macros as the paths of the built programs.
constexpr const char* kInfo = GEODATA_INFO_PATH;
constexpr const char* kMakeSample = MAKE_SAMPLE_GEODATA_PATH;

// Walks through the exit statuses with one file at a time. A wrong signature still prints its JSON
// and adds a line on standard error, while a missing file leaves standard output empty.
TEST_F(ToolsCli, InfoExitStatusAndOutputs) {
  const auto whole = Write("20_18_conv.dat", GeodataBytes().Flats(kBlockCount).Take());
  const auto good = Write("short.dat", GeodataBytes().Flat(1, 0).Take());
  const auto noisy = Write("noisy.dat", GeodataBytes().Word(0xFFFF).Take());
  const auto bad = Write("bad.dat", std::vector<std::byte>(3));

  EXPECT_EQ(RunTool(kInfo, {whole}).status, 0);
  EXPECT_EQ(RunTool(kInfo, {good}).status, 1);  // it holds 1 block of 65536
  EXPECT_EQ(RunTool(kInfo, {"--json", noisy}).status, 1);
  const ToolRun badRun = RunTool(kInfo, {"--json", bad});
  EXPECT_EQ(badRun.status, 2);
  EXPECT_EQ(json::parse(badRun.out)["messages"], json({"Uncorrect file signature ..."}));
  EXPECT_EQ(badRun.err, bad + ": Uncorrect file signature ...\n");
  const ToolRun missing = RunTool(kInfo, {Path("missing.dat")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  // A file given again, under another name too, is one file: it is not its own duplicate.
  const ToolRun once = RunTool(kInfo, {whole});
  // The middle name is relative and resolves because the program runs in the test's folder.
  const ToolRun twice = RunTool(kInfo, {whole, "./20_18_conv.dat", whole});
  EXPECT_EQ(twice.status, 0) << twice.out;
  EXPECT_EQ(twice.out, once.out);
  const ToolRun csv = RunTool(kInfo, {"--blocks", good});
  EXPECT_EQ(csv.status, 1);
  EXPECT_EQ(csv.out,
            "index,x_index,y_index,X,Y,Height,WaterLevel,BlockType\n0,0,0,0,0,1,0,0x0000\n");
}

TEST_F(ToolsCli, InfoOfSeveralFiles) {
  const auto good = Write("good.dat", GeodataBytes().Flat(1, 0).Take());
  const auto noisy = Write("noisy.dat", GeodataBytes().Word(0xFFFF).Take());
  const auto bad = Write("bad.dat", std::vector<std::byte>(3));
  const auto missing = Path("missing.dat");
  // Each file's summary, then its status among the files given: both claim region 20 18.
  const auto jsonLine = [](const std::string& path, const json& status) {
    // The summary part comes from the library, so a caller spells out only the fields that the
    // program adds for the set of files.
    json line = InfoJson(InspectGeodataFile(path));
    line.update(status);
    return line.dump() + "\n";
  };

  // The same square is claimed in both runs, here with the good file first and below with the
  // noisy one first. The noisy file is the one drawn both times.
  const ToolRun text = RunTool(kInfo, {good, noisy});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, InfoText(InspectGeodataFile(good)) +
                          "Status:        incomplete: holds 1 whole blocks of 65536\n"
                          "Not drawn:     " +
                          noisy + " is drawn in its place\n\n" +
                          InfoText(InspectGeodataFile(noisy)) +
                          "Status:        messages: holds 0 whole blocks of 65536\n");
  // JSON Lines, for one file too; a file that cannot be opened prints no line.
  const json alone = {{"status", "incomplete"}, {"trailing_bytes", 0}, {"drawn_instead", nullptr}};
  EXPECT_EQ(RunTool(kInfo, {"--json", good}).out, jsonLine(good, alone));
  // The output keeps the order of the arguments. The exit status is 1 although one file is missing
  // and one has a wrong signature. The latter has no region, so it competes with no other file.
  const ToolRun lines = RunTool(kInfo, {"--json", noisy, missing, bad, good});
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(
      lines.out,
      jsonLine(noisy, {{"status", "messages"}, {"trailing_bytes", 0}, {"drawn_instead", nullptr}}) +
          jsonLine(
              bad,
              {{"status", "wrong_signature"}, {"trailing_bytes", 0}, {"drawn_instead", nullptr}}) +
          jsonLine(good,
                   {{"status", "incomplete"}, {"trailing_bytes", 0}, {"drawn_instead", noisy}}));
  EXPECT_EQ(lines.err, "Cannot open file \"" + missing + "\". No such file or directory.\n" + bad +
                           ": Uncorrect file signature ...\n");
  const ToolRun csv = RunTool(kInfo, {"--blocks", good, noisy});
  EXPECT_EQ(csv.status, 1);
  // The noisy file stores no blocks and so adds no rows.
  EXPECT_EQ(csv.out, "file,index,x_index,y_index,X,Y,Height,WaterLevel,BlockType\n" + good +
                         ",0,0,0,0,0,1,0,0x0000\n");
}

// Linux file names may hold any bytes but JSON must be UTF-8. Each of the two invalid bytes
// becomes U+FFFD, so the line can still be parsed; the file is a whole region to give status 0.
TEST_F(ToolsCli, JsonOfANameThatIsNotUtf8) {
  const auto path = Write("\xFF\xFE.dat", GeodataBytes().Flats(kBlockCount).Take());
  const ToolRun run = RunTool(kInfo, {"--json", path});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  EXPECT_EQ(json::parse(run.out)["file"], Path("\uFFFD\uFFFD.dat"));
}

// Both programs must answer these options on standard output with status 0, before they ask for a
// file argument.
TEST_F(ToolsCli, HelpAndVersion) {
  for (const auto& [program, name] :
       {std::pair{kInfo, "geodata-info"}, std::pair{kMakeSample, "make-sample-geodata"}}) {
    SCOPED_TRACE(name);
    for (const char* help : {"--help", "-h"}) {
      const ToolRun run = RunTool(program, {help});
      EXPECT_EQ(run.status, 0);
      EXPECT_NE(run.out.find(std::string("Usage: ") + name + " [OPTIONS]"), std::string::npos);
      EXPECT_EQ(run.err, "");
    }
    const ToolRun version = RunTool(program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(name) + " " + VARDOK_VERSION + "\n");
    EXPECT_EQ(Listing(), std::vector<std::string>{});  // no file named after an option
  }
}

// A usage error prints one line with the program's name and then exactly the --help text, all on
// standard error. The number cases sit just outside what is accepted: hexadecimal, a region of
// 256, one number where --region needs two, and a seed of 2^32.
TEST_F(ToolsCli, UsageErrorsGiveOneLineAndTheUsage) {
  const auto good = Write("good.dat", GeodataBytes().Flat(1, 0).Take());
  const struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {kInfo, {}},
      {kInfo, {"--bogus", good}},
      {kInfo, {"--json", "--blocks", good}},
      {kMakeSample, {}},
      {kMakeSample, {"out.dat", "--bogus"}},
      {kMakeSample, {"out.dat", "--region", "0x10", "5"}},
      {kMakeSample, {"out.dat", "--region", "256", "1"}},
      {kMakeSample, {"out.dat", "--region", "1"}},
      {kMakeSample, {"out.dat", "--seed", "4294967296"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const std::string usage = RunTool(c.program, {"--help"}).out;
    const ToolRun run = RunTool(c.program, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string name = std::filesystem::path(c.program).filename().string();
    EXPECT_EQ(run.err.rfind(name + ": ", 0), 0u) << run.err;
    const std::size_t lineEnd = run.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(run.err.substr(lineEnd + 1), usage);
  }
  // None of the refused runs may have created out.dat.
  EXPECT_EQ(Listing(), std::vector<std::string>{"good.dat"});
  // An unknown option is named before a missing argument.
  for (const auto& [program, name] :
       {std::pair{kInfo, "geodata-info"}, std::pair{kMakeSample, "make-sample-geodata"}}) {
    const ToolRun run = RunTool(program, {"--bogus"});
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
              std::string(name) + ": The following argument was not expected: --bogus");
  }
}

// Compares the sample program's file with MakeSampleRegion for the same arguments, which needs the
// generator to give equal bytes for equal input. The cases fix the defaults, region 20 18 and seed
// 1, and show that 010 is read as decimal 10 and that a name after -- may look like an option.
TEST_F(ToolsCli, SampleArgumentsAndTheEndOfOptions) {
  const struct {
    std::vector<std::string> args;
    std::string out;
    int regionX, regionY;
    std::uint32_t seed;
  } cases[] = {
      {{"a.dat"}, "a.dat", 20, 18, 1},
      {{"b.dat", "--region", "0", "255", "--seed", "7"}, "b.dat", 0, 255, 7},
      {{"--seed", "4294967295", "--region", "010", "5", "c.dat"}, "c.dat", 10, 5, 4294967295u},
      {{"--", "--help.dat"}, "--help.dat", 20, 18, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(RunTool(kMakeSample, c.args).status, 0);
    std::ifstream file(Path(c.out), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    const auto expected = MakeSampleRegion(c.regionX, c.regionY, c.seed);
    // With both ends given for both ranges, a file of the wrong length fails as well.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(),
                           reinterpret_cast<const char*>(expected.data()),
                           reinterpret_cast<const char*>(expected.data() + expected.size())));
  }
  const ToolRun info = RunTool(kInfo, {"--", "--help.dat"});
  // Status 0 also shows that a generated sample is a whole region without messages.
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out.rfind("File:          --help.dat\n", 0), 0u);
}

// Output that cannot be written must change the exit status, even for --help and --version. Such
// short text can wait in a buffer, where the error appears only once it is flushed. geodata-info
// gives 3 here and make-sample-geodata 1.
TEST_F(ToolsCli, FailedWritesAreReported) {
  const auto good = Write("good.dat", GeodataBytes().Flat(1, 0).Take());
  const auto sample = Write("20_18_conv.dat", MakeSampleRegion(20, 18, 1));
  // /dev/full is shared by everything on the machine; a program that renamed a file over it
  // would make every write below succeed.
  ASSERT_TRUE(std::filesystem::is_character_file("/dev/full"));
  const Output full{"/dev/full"};
  // The CSV of a whole region is longer than 64 KB: the limit cuts it part-way.
  const Output limited{Path("out.csv"), 64 * 1024};
  // Writing to /dev/full fails as on a full disk, which gives this reason.
  const std::string infoFull =
      "geodata-info: cannot write standard output: No space left on device\n";
  const std::string sampleFull =
      "make-sample-geodata: cannot write standard output: No space left on device\n";
  const struct {
    const char* program;
    std::vector<std::string> args;
    Output output;
    int status;
    std::string err;
  } cases[] = {
      {kInfo, {good}, full, 3, infoFull},
      {kInfo, {"--json", good, good}, full, 3, infoFull},
      {kInfo, {"--blocks", good}, full, 3, infoFull},
      {kInfo,
       {"--blocks", sample},
       limited,
       3,
       "geodata-info: cannot write standard output: File too large\n"},
      {kInfo, {"--help"}, full, 3, infoFull},
      {kInfo, {"--version"}, full, 3, infoFull},
      {kMakeSample, {"--help"}, full, 1, sampleFull},
      {kMakeSample, {"--version"}, full, 1, sampleFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ToolRun run = RunTool(c.program, c.args, c.output);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

// Cuts the write at 64 KB, once over an existing file and once for a new name. The old file must
// stay as it was and the new one must not appear.
TEST_F(ToolsCli, FailedSampleWriteLeavesNoPartialFile) {
  const Output limited{"", 64 * 1024};
  const std::vector<std::byte> keptBytes = GeodataBytes().Flat(1, 0).Take();
  const auto kept = Write("kept.dat", keptBytes);
  for (const std::string& out : {kept, Path("new.dat")}) {
    SCOPED_TRACE(out);
    const ToolRun run = RunTool(kMakeSample, {out}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "make-sample-geodata: cannot write " + out + ": File too large\n");
  }
  // The listing would also show a temporary file left behind. The kept file has 18 + 6 = 24 bytes,
  // so a partly written sample would change its size.
  EXPECT_EQ(Listing(), std::vector<std::string>{"kept.dat"});
  EXPECT_EQ(std::filesystem::file_size(kept), keptBytes.size());
}

}  // namespace
