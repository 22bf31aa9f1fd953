#include "tools/world_map.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "geodata/mesh_builder.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/geodata/tool_run.h"
#include "tools/png_reading.h"

namespace {

constexpr const char* kMap = GEODATA_MAP_PATH;

// The viewer's light from straight above on a quad whose height rises by `rise` per block along
// one axis: colour × (0.2 + N·L), clamped.
std::uint8_t Lit(float colour, float rise) {
  const float slope = rise / 128.0f;
  const float light = 0.2f + 1.0f / std::sqrt(1.0f + slope * slope);
  return static_cast<std::uint8_t>(std::lround(std::min(colour * light, 1.0f) * 255.0f));
}

TEST(ShadedBlockColour, ColoursAsTheViewerAndLightsByTheSlope) {
  auto state = std::make_unique<GeodataState>();
  // Heights rise by 64 a block along y; the water stands at 6400 (block yIndex 100).
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j) {
      TBlockRecord& block = state->BlockGrid[i * kBlocksPerSide + j];
      block.Height = static_cast<float>(64 * j);
      block.WaterLevel = 6400.0f;
      block.BlockType = i == 10 ? 0x0040 : i == 11 ? 0x0041 : 0x0000;
    }
  }
  struct Case {
    int i, j;
    TColour colour;
  };
  for (const Case& c : {Case{5, 150, kLandGreen}, Case{5, 100, kWaterColour},
                        Case{5, 0, kWaterColour}, Case{10, 50, kBrown}, Case{11, 50, kYellow}}) {
    SCOPED_TRACE(::testing::Message() << "block " << c.i << " " << c.j);
    const std::array<float, 4> shaded = ShadedBlockColour(*state, kBlockCount, c.i, c.j);
    const float light = 0.2f + 1.0f / std::sqrt(1.25f);  // one-sided at the edge: same slope
    EXPECT_FLOAT_EQ(shaded[0], std::min(c.colour.r * light, 1.0f));
    EXPECT_FLOAT_EQ(shaded[1], std::min(c.colour.g * light, 1.0f));
    EXPECT_FLOAT_EQ(shaded[2], std::min(c.colour.b * light, 1.0f));
    EXPECT_EQ(shaded[3], 1.0f);
  }
  // Flat ground is lit fully: colour × 1.2.
  for (TBlockRecord& block : state->BlockGrid)
    block.Height = 7000.0f;
  EXPECT_FLOAT_EQ(ShadedBlockColour(*state, kBlockCount, 40, 40)[1], kLandGreen.g * 1.2f);
}

TEST(RegionLabel, IsTheNumbersOfTheFileName) {
  EXPECT_EQ(RegionLabel({5, 18}), "05_18");
  EXPECT_EQ(RegionLabel({123, 7}), "123_07");
}

// A region whose first `columns` columns (xIndex) are stored, heights rising 64 a block along y
// and the water at 6400: land from yIndex 101 on.
std::vector<std::byte> SlopedRegion(int regionX, int regionY, int columns, int unknownId = 0) {
  GeodataBytes bytes(regionX, regionY);
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      bytes.Flat(64 * j, 6400);
  }
  if (unknownId != 0) bytes.Word(unknownId);
  return bytes.Take();
}

std::vector<std::byte> WrongSignature() {
  return std::vector<std::byte>(40);
}

struct Pixel {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};
Pixel At(const ReadPicture& picture, int x, int y) {
  const std::size_t at = (std::size_t(y) * picture.width + x) * 4;
  return {picture.bytes[at], picture.bytes[at + 1], picture.bytes[at + 2], picture.bytes[at + 3]};
}

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class GeodataMapCli : public ToolsCli {
 protected:
  // Squares 20..22 × 18..19, each file holding its first columns only: 21 18 stored in a file
  // named for 20 18, 22 18 with messages, 22 19 a wrong signature placed by its name, 20 19
  // claimed twice; 20 18 and 21 19 are holes. Two whole files claim 22 18 as well: one with
  // bytes after its last block, one misnamed.
  void MakeWorld() {
    std::filesystem::create_directory(Path("w"));
    Write("w/20_18_conv.dat", SlopedRegion(21, 18, 40));
    Write("w/22_18_conv.dat", SlopedRegion(22, 18, 40, 0x0201));
    Write("w/22_19_conv.dat", WrongSignature());
    Write("w/broken.dat", WrongSignature());
    Write("w/20_19_conv.dat", SlopedRegion(20, 19, 40));
    Write("w/b_20_19.dat", SlopedRegion(20, 19, 1));
    Write("w/more.dat", GeodataBytes(22, 18).Flats(kBlockCount).Word(0).Take());
    Write("w/21_20_conv.dat", GeodataBytes(22, 18).Flats(kBlockCount).Take());
  }
};

TEST_F(GeodataMapCli, PlacesEachFileAndListsItInJson) {
  MakeWorld();
  const ToolRun run = RunTool(kMap, {"w", "-o", "map.png", "--json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("region 20 19 is claimed by \"w/20_19_conv.dat\" and \"w/b_20_19.dat\"; "
                         "\"w/20_19_conv.dat\" is drawn"),
            std::string::npos)
      << run.err;

  using nlohmann::json;
  const auto fileLine = [](const char* file, json region, const char* status, int messages,
                           const char* first, int blocks, int trailing, json drawnInstead,
                           json rect) {
    return std::pair<const std::string, json>{file,
                                              {{"file", file},
                                               {"region", region},
                                               {"status", status},
                                               {"messages", messages},
                                               {"first_message", first},
                                               {"blocks", blocks},
                                               {"trailing_bytes", trailing},
                                               {"drawn_instead", drawnInstead},
                                               {"rect", rect}}};
  };
  const std::string signature = "Uncorrect file signature ...";
  const std::map<std::string, json> expected{
      fileLine("w/20_18_conv.dat", {21, 18}, "incomplete", 2, "holds 10240 whole blocks of 65536",
               10240, 0, nullptr, {256, 0, 256, 256}),
      fileLine("w/20_19_conv.dat", {20, 19}, "incomplete", 1, "holds 10240 whole blocks of 65536",
               10240, 0, nullptr, {0, 256, 256, 256}),
      fileLine("w/21_20_conv.dat", {22, 18}, "misnamed", 1, "named 21_20, header says 22_18",
               kBlockCount, 0, "w/22_18_conv.dat", nullptr),
      fileLine("w/22_18_conv.dat", {22, 18}, "messages", 2, "Unknown id ... 0201 adr:0000F014",
               10240, 0, nullptr, {512, 0, 256, 256}),
      fileLine("w/22_19_conv.dat", {22, 19}, "wrong_signature", 1, signature.c_str(), 0, 0, nullptr,
               {512, 256, 256, 256}),
      fileLine("w/b_20_19.dat", {20, 19}, "incomplete", 1, "holds 256 whole blocks of 65536", 256,
               0, "w/20_19_conv.dat", nullptr),
      fileLine("w/broken.dat", nullptr, "wrong_signature", 1, signature.c_str(), 0, 0, nullptr,
               nullptr),
      fileLine("w/more.dat", {22, 18}, "incomplete", 1, "2 bytes after block 65536", kBlockCount, 2,
               "w/22_18_conv.dat", nullptr),
  };
  const std::vector<json> lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), expected.size()) << run.out;
  for (const json& line : lines) {
    const auto it = expected.find(line.value("file", ""));
    ASSERT_NE(it, expected.end()) << line;
    EXPECT_EQ(line, it->second);
  }
}

TEST_F(GeodataMapCli, DrawsTheGroundLitWithHolesHatchAndBorders) {
  MakeWorld();
  ASSERT_EQ(RunTool(kMap, {"w", "-o", "map.png"}).status, 1);
  const std::optional<ReadPicture> map = ReadPng(Path("map.png"));
  ASSERT_TRUE(map);
  ASSERT_EQ(map->colourType, PNG_COLOR_TYPE_RGBA);
  ASSERT_EQ(map->bitDepth, 8);
  ASSERT_EQ(map->width, 768);
  ASSERT_EQ(map->height, 512);

  // Region 21 18 at x 256: pixel (x, y) of its square is block (xIndex x, yIndex y).
  const Pixel land{Lit(kLandGreen.r, 64), Lit(kLandGreen.g, 64), Lit(kLandGreen.b, 64), 255};
  const Pixel water{Lit(kWaterColour.r, 64), Lit(kWaterColour.g, 64), Lit(kWaterColour.b, 64), 255};
  EXPECT_EQ(At(*map, 256 + 30, 150), land);
  EXPECT_EQ(At(*map, 256 + 30, 100), water);
  EXPECT_EQ(At(*map, 256 + 30, 101), land);
  EXPECT_EQ(At(*map, 256 + 39, 200), land);
  EXPECT_EQ(At(*map, 256 + 40, 200).a, 0) << "a block the file does not hold";
  // The holes 20 18 and 21 19.
  EXPECT_EQ(At(*map, 100, 100).a, 0);
  EXPECT_EQ(At(*map, 256 + 100, 256 + 100).a, 0);
  // Of the two files of 20 19 the one named as its header says is drawn, which holds 40 columns.
  EXPECT_EQ(At(*map, 30, 256 + 150), land);

  // Borders: red around a region that is not ok (these hold only their first columns).
  const Pixel red{230, 0, 0, 255};
  EXPECT_EQ(At(*map, 256 + 30, 255), red);
  EXPECT_EQ(At(*map, 512 + 30, 255), red);
  EXPECT_EQ(At(*map, 767, 100), red);
  // The wrong signature's square is hatched red, the rest of it left clear.
  int redPixels = 0, clearPixels = 0;
  for (int y = 20; y < 236; ++y) {
    for (int x = 20; x < 236; ++x) {
      const Pixel p = At(*map, 512 + x, 256 + y);
      redPixels += p == red;
      clearPixels += p.a == 0;
    }
  }
  EXPECT_GT(redPixels, 216 * 216 / 8);
  EXPECT_GT(clearPixels, 216 * 216 / 2);
  EXPECT_EQ(redPixels + clearPixels, 216 * 216);
}

TEST_F(GeodataMapCli, ZoomsInByRepeatingAndOutByAveraging) {
  Write("21_18_conv.dat", SlopedRegion(21, 18, kBlocksPerSide));
  ASSERT_EQ(RunTool(kMap, {"21_18_conv.dat", "-o", "one.png"}).status, 0);
  const ReadPicture one = *ReadPng(Path("one.png"));
  EXPECT_EQ(At(one, 30, 255), (Pixel{96, 96, 96, 255}));  // a grey border: the file is ok
  for (const auto& [zoom, side] : {std::pair{"1/4", 64}, {"1/2", 128}, {"2", 512}, {"4", 1024}}) {
    SCOPED_TRACE(zoom);
    const ToolRun run =
        RunTool(kMap, {"21_18_conv.dat", "-o", "z.png", "--px-per-block", zoom, "--json"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(JsonLines(run.out).at(0)["rect"], nlohmann::json({0, 0, side, side}));
    const ReadPicture zoomed = *ReadPng(Path("z.png"));
    ASSERT_EQ(zoomed.width, side);
    ASSERT_EQ(zoomed.height, side);
    const int in = side / 256, out = 256 / side;
    if (in > 0) {
      for (const auto& [x, y] : {std::pair{30, 100}, {30, 101}, {63, 150}}) {
        EXPECT_EQ(At(zoomed, x * in + in - 1, y * in + in - 1), At(one, x, y));
      }
      continue;
    }
    // At the shore (yIndex 100 water, 101 land) and at the last stored column.
    for (const auto& [x, y] : {std::pair{32 / out, 100 / out}, {60 / out, 150 / out}}) {
      int sum[3] = {0, 0, 0};
      for (int i = 0; i < out; ++i) {
        for (int j = 0; j < out; ++j) {
          const Pixel p = At(one, x * out + i, y * out + j);
          sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
        }
      }
      const Pixel p = At(zoomed, x, y);
      EXPECT_NEAR(p.r, sum[0] / double(out * out), 1.0);
      EXPECT_NEAR(p.g, sum[1] / double(out * out), 1.0);
      EXPECT_NEAR(p.b, sum[2] / double(out * out), 1.0);
      EXPECT_EQ(p.a, 255);
    }
  }
  EXPECT_EQ(RunTool(kMap, {"21_18_conv.dat", "-o", "z.png", "--px-per-block", "3"}).status, 2);
}

TEST_F(GeodataMapCli, ExitStatusTellsCleanBrokenAndNothingReadable) {
  Write("21_18_conv.dat", SlopedRegion(21, 18, kBlocksPerSide));
  Write("22_18_conv.dat", WrongSignature());
  Write("other.dat", WrongSignature());
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  for (const Case& c : {Case{{"21_18_conv.dat"}, 0}, Case{{"21_18_conv.dat", "22_18_conv.dat"}, 1},
                        Case{{"21_18_conv.dat", "missing.dat"}, 1},
                        Case{{"22_18_conv.dat", "other.dat"}, 2}, Case{{"missing.dat"}, 2}}) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "map.png"});
    EXPECT_EQ(RunTool(kMap, args).status, c.status) << ::testing::PrintToString(c.args);
  }
}

TEST_F(GeodataMapCli, AFailedWriteLeavesTheOldMapAndNoPartialFile) {
  Write("21_18_conv.dat", SlopedRegion(21, 18, 40));
  Write("map.png", std::vector<std::byte>(10, std::byte{7}));
  const ToolRun run =
      RunTool(kMap, {"21_18_conv.dat", "-o", "map.png"}, Output{Path("stdout"), 500});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("geodata-map: cannot write map.png: File too large"), std::string::npos)
      << run.err;
  EXPECT_EQ(std::filesystem::file_size(Path("map.png")), 10u);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"21_18_conv.dat", "map.png", "stdout"}));
}

// A full standard output loses the JSON, not the map: the map is written, and the failed output
// gets its own line and exit status 3.
TEST_F(GeodataMapCli, TheMapIsWrittenWhateverHappensToStandardOutput) {
  Write("21_18_conv.dat", SlopedRegion(21, 18, kBlocksPerSide));
  ASSERT_TRUE(std::filesystem::is_character_file("/dev/full"));
  const ToolRun run =
      RunTool(kMap, {"21_18_conv.dat", "-o", "map.png", "--json"}, Output{"/dev/full"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "geodata-map: cannot write standard output: No space left on device\n");
  const std::optional<ReadPicture> map = ReadPng(Path("map.png"));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->width, 256);
}

// One file is one entry, under the first name it was given: a file named again, by its folder,
// another spelling or a hard link, is not drawn in favour of itself.
TEST_F(GeodataMapCli, AFileGivenTwiceIsOneEntryUnderItsFirstName) {
  std::filesystem::create_directory(Path("w2"));
  Write("w2/05_07_conv.dat", SlopedRegion(5, 7, kBlocksPerSide));
  ASSERT_EQ(::link(Path("w2/05_07_conv.dat").c_str(), Path("hard.dat").c_str()), 0);
  const struct {
    std::vector<std::string> inputs;
    const char* file;
  } cases[] = {
      {{"w2", "w2/05_07_conv.dat"}, "w2/05_07_conv.dat"},
      {{"w2", "./w2"}, "w2/05_07_conv.dat"},
      {{"hard.dat", "w2"}, "hard.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.inputs));
    std::vector<std::string> args = c.inputs;
    args.insert(args.end(), {"-o", "m.png", "--json"});
    const ToolRun run = RunTool(kMap, args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<nlohmann::json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0]["file"], c.file);
    EXPECT_EQ(lines[0]["rect"], nlohmann::json({0, 0, 256, 256}));
  }
}

// A world copied from a system that upper-cases names: its files are read, and a broken one is
// placed by its name.
TEST_F(GeodataMapCli, NamesEndingInDatInAnyCaseAreGeodataFiles) {
  std::filesystem::create_directory(Path("up"));
  Write("up/21_18_CONV.DAT", SlopedRegion(21, 18, kBlocksPerSide));
  Write("up/22_18_CONV.DAT", WrongSignature());
  Write("up/Other.Dat", SlopedRegion(21, 19, kBlocksPerSide));
  const ToolRun run = RunTool(kMap, {"up", "-o", "up.png", "--json"});
  EXPECT_EQ(run.status, 1);
  const std::vector<nlohmann::json> lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.err;
  EXPECT_EQ(lines[0]["file"], "up/21_18_CONV.DAT");
  EXPECT_EQ(lines[0]["status"], "ok");
  EXPECT_EQ(lines[1]["file"], "up/22_18_CONV.DAT");
  EXPECT_EQ(lines[1]["rect"], nlohmann::json({256, 0, 256, 256}));
  EXPECT_EQ(lines[2]["file"], "up/Other.Dat");
  EXPECT_EQ(lines[2]["rect"], nlohmann::json({0, 256, 256, 256}));
}

}  // namespace
