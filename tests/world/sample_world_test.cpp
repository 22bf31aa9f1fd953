/*
 * Checks the generated sample world twice over. The first tests call the generator in the same
 * process, read its bytes back with ReadGeodata and look at block counts, height steps across
 * borders and the list of planned files. The WorldCli tests run make-sample-geodata as a separate
 * program in a temporary folder and check its exit status, its output and the files it leaves. The
 * two halves meet in the defects test, which undoes a defect in a written file and compares the
 * result with bytes generated here from the same region and seed.
 */
#include "tools/sample_world.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "geodata/reader.h"
#include "tests/geodata/tool_run.h"
#include "world/catalogue.h"

namespace {

namespace fs = std::filesystem;

// Keeps what the reader reports so that a test can compare it afterwards. The defects test needs
// the read to carry on after a message: it answers true to an unknown id and still expects the
// full count of blocks.
class KeepMessages final : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string& caption) override { coords = caption; }
  bool ShowMessage(const ReaderMessage& message, bool) override {
    messages.push_back(MessageText(message));
    return true;
  }
  std::string coords;
  std::vector<std::string> messages;
};

// The reader fills all three members by reference, so they are kept together and handed around
// behind one pointer.
struct ReadRegion {
  std::unique_ptr<GeodataState> state = std::make_unique<GeodataState>();
  ReadSummary summary;
  KeepMessages events;
};

std::unique_ptr<ReadRegion> Read(const std::vector<std::byte>& bytes) {
  auto read = std::make_unique<ReadRegion>();
  read->summary = ReadGeodata(bytes, "region.dat", *read->state, read->events);
  return read;
}

TEST(SampleWorld, RegionsAreWholeAndHoldEveryKindOfGround) {
  int complex = 0, multilayer = 0, underWater = 0;
  for (int x = 18; x <= 20; ++x) {
    for (int y = 16; y <= 17; ++y) {
      SCOPED_TRACE(RegionFileName({x, y}));
      const auto read = Read(MakeWorldRegion({x, y}, 1));
      EXPECT_EQ(read->events.messages, std::vector<std::string>{});
      // Region (20, 18) is the origin and a region is 32768 units wide, so (18, 16) must give
      // "X=-65536; Y=-65536".
      EXPECT_EQ(read->events.coords, "X=" + std::to_string((x - 20) * 32768) +
                                         "; Y=" + std::to_string((y - 18) * 32768));
      EXPECT_EQ(read->summary.storedBlocks, kBlockCount);
      complex += read->summary.complexBlocks;
      multilayer += read->summary.multilayerBlocks;
      // The type test keeps complex and multilayer blocks out of this count; each comparison adds
      // 0 or 1.
      for (const TBlockRecord& block : read->state->BlockGrid)
        underWater += block.BlockType == 0 && block.Height < block.WaterLevel;
    }
  }
  // The counts are totals over the six regions, so one region may stray as long as the sum holds.
  // Of 6 * 65536 = 393216 blocks about 98304 should be complex, give or take 49152: between an
  // eighth and three eighths of the ground.
  EXPECT_NEAR(complex, 6 * kBlockCount / 4, 6 * kBlockCount / 8);
  EXPECT_GT(multilayer, 6 * 20);
  EXPECT_GT(underWater, 6 * 500);
}

// The sum of the height steps between two lines of blocks across the world's x (or y), taken
// where all four blocks of a line of (before, first, second, after) are flat, so that each carries
// its own height.
struct Steps {
  // Sums rather than means; divide by the number of lines, or scale a limit by it, to get a step
  // per line.
  double before = 0, across = 0, after = 0;
  int lines = 0;
};

// The region with the lower number along the chosen axis must come first, because its last two
// lines (254 and 255) are set against the first two (0 and 1) of the other.
Steps StepsAcross(const GeodataState& low, const GeodataState& high, bool alongX) {
  const auto at = [alongX](const GeodataState& state, int across, int along) {
    // The grid is stored column by column, x first. With across 254 and along 3 this is entry 254
    // * 256 + 3 = 65027 along x, and 3 * 256 + 254 = 1022 along y.
    return state.BlockGrid[static_cast<std::size_t>(alongX ? across * kBlocksPerSide + along
                                                           : along * kBlocksPerSide + across)];
  };
  Steps steps;
  for (int along = 0; along < kBlocksPerSide; ++along) {
    const TBlockRecord blocks[] = {at(low, 254, along), at(low, 255, along), at(high, 0, along),
                                   at(high, 1, along)};
    if (std::any_of(std::begin(blocks), std::end(blocks),
                    [](const TBlockRecord& b) { return b.BlockType != 0; })) {
      // One block that is not flat drops the line from all three sums, so they stay comparable
      // with each other.
      continue;
    }
    // Absolute steps, or rises on some lines would cancel falls on others.
    steps.before += std::fabs(blocks[1].Height - blocks[0].Height);
    steps.across += std::fabs(blocks[2].Height - blocks[1].Height);
    steps.after += std::fabs(blocks[3].Height - blocks[2].Height);
    ++steps.lines;
  }
  return steps;
}

TEST(SampleWorld, TerrainRunsOnAcrossRegionBorders) {
  // Across a border, heights step as much as between the lines of blocks on either side of it: a
  // seam would step far more, a repeated line of blocks not at all, a skipped one twice as much.
  for (const std::uint32_t seed : {1u, 9u}) {
    const auto region = Read(MakeWorldRegion({18, 16}, seed));
    const auto east = Read(MakeWorldRegion({19, 16}, seed));
    const auto north = Read(MakeWorldRegion({18, 17}, seed));
    for (const auto& [neighbour, alongX] : {std::pair{east.get(), true}, {north.get(), false}}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << (alongX ? " east" : " north"));
      const Steps steps = StepsAcross(*region->state, *neighbour->state, alongX);
      // Out of 256 possible lines at least 65 must be left, so that the ratios below do not rest
      // on a handful of blocks.
      ASSERT_GT(steps.lines, 64);
      const double inside = (steps.before + steps.after) / 2;
      // The sum is compared with 2.0 per line, so the mean step must exceed 2 height units. On
      // flat ground the ratio limits below would say nothing.
      EXPECT_GT(inside, steps.lines * 2.0);  // the terrain is not flat there
      // With 500 inside, the step across must lie between 400 and 625. A repeated line would give
      // 0 and a skipped one about 1000, both well outside.
      EXPECT_GT(steps.across, 0.8 * inside);
      EXPECT_LT(steps.across, 1.25 * inside);
    }
  }
}

TEST(SampleWorld, SameArgumentsGiveTheSameBytes) {
  const auto first = MakeWorldRegion({3, 4}, 1);
  EXPECT_EQ(first, MakeWorldRegion({3, 4}, 1));
  EXPECT_NE(first, MakeWorldRegion({3, 4}, 2));
  // The defect has to land in the same place each time as well; the command line test compares two
  // whole damaged worlds byte for byte.
  EXPECT_EQ(MakeWorldRegion({3, 4}, 1, WorldDefect::UnknownId),
            MakeWorldRegion({3, 4}, 1, WorldDefect::UnknownId));
}

// A range is given as first x, last x, first y, last y. For 3..6 by 3..6 the plan has 16 squares,
// less the two left out, plus a duplicate and a misnamed copy: 16 files again.
TEST(SampleWorld, PlannedFiles) {
  const auto plannedNames = [](const RegionRange& range, bool defects) {
    std::vector<std::string> names;
    for (const WorldFile& file : PlanSampleWorld(range, defects)) {
      names.push_back(file.name);
      // These names fit the 3..6 square used below: the wrong signature at (X0+2, Y0), the unknown
      // id at (X0, Y0+2) and the cut file at (X1, Y1). Another range with defects needs other
      // names here.
      const WorldDefect expected = file.name == "05_03_conv.dat"   ? WorldDefect::WrongSignature
                                   : file.name == "03_05_conv.dat" ? WorldDefect::UnknownId
                                   : file.name == "06_06_conv.dat" ? WorldDefect::Incomplete
                                                                   : WorldDefect::None;
      EXPECT_EQ(file.defect, defects ? expected : WorldDefect::None) << file.name;
      // The planned region is the one whose ground the file holds, which for the two copies
      // differs from what the name says.
      const std::optional<RegionNumbers> region =
          file.name.starts_with("dup_")   ? RegionNumbers{3, 3}
          : file.name == "04_04_conv.dat" ? RegionNumbers{4, 3}  // the misnamed copy
                                          : ParseRegionFileName(file.name);
      EXPECT_EQ(file.region, region);
    }
    // Sorted so that the test does not depend on the order of the plan.
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(plannedNames({3, 4, 3, 3}, false),
            (std::vector<std::string>{"03_03_conv.dat", "04_03_conv.dat"}));
  // (4, 4) and (5, 5) are left out; 04_04_conv.dat holds (4, 3).
  EXPECT_EQ(plannedNames({3, 6, 3, 6}, true),
            (std::vector<std::string>{
                "03_03_conv.dat", "03_04_conv.dat", "03_05_conv.dat", "03_06_conv.dat",
                "04_03_conv.dat", "04_04_conv.dat", "04_05_conv.dat", "04_06_conv.dat",
                "05_03_conv.dat", "05_04_conv.dat", "05_06_conv.dat", "06_03_conv.dat",
                "06_04_conv.dat", "06_05_conv.dat", "06_06_conv.dat", "dup_03_03_conv.dat"}));
}

// make-sample-geodata run as a script runs it, in the test's own temporary folder.
class WorldCli : public ToolsCli {
 protected:
  // fileSizeLimit stands in for a full disk: a write past it fails with "File too large".
  ToolRun MakeSample(std::vector<std::string> args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    return RunTool(MAKE_SAMPLE_GEODATA_PATH, std::move(args), {"", fileSizeLimit});
  }

  // The names in one of the test folder's folders.
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    // Throws if the folder does not exist, so a test that expects an empty list also proves that
    // the folder was made.
    for (const auto& entry : fs::directory_iterator(Path(folder)))
      names.push_back(entry.path().filename().string());
    // The order of a directory iterator is unspecified; sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::byte> Bytes(const std::string& folder, const std::string& name) const {
    // A file that cannot be opened gives an empty vector, not an error, so the names are compared
    // before the contents.
    std::ifstream file(fs::path(Path(folder)) / name, std::ios::binary);
    std::vector<char> chars{std::istreambuf_iterator<char>(file), {}};
    std::vector<std::byte> bytes(chars.size());
    std::transform(chars.begin(), chars.end(), bytes.begin(),
                   [](char c) { return static_cast<std::byte>(c); });
    return bytes;
  }
};

// In a 3 by 3 world (X0+1, Y0+1) and (X1-1, Y1-1) are the same square, (4, 8). One square is
// therefore left out, and the misnamed copy of (4, 7) takes its name: 8 regions and 2 copies make
// 10 files.
TEST_F(WorldCli, SameArgumentsWriteTheSameWorldWithEveryDefect) {
  for (const char* folder : {"a", "b"}) {
    const ToolRun run =
        MakeSample({"--world", folder, "--regions", "3..5", "7..9", "--seed", "4", "--defects"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
  }
  const std::vector<std::string> names = Names("a");
  EXPECT_EQ(names, (std::vector<std::string>{"03_07_conv.dat", "03_08_conv.dat", "03_09_conv.dat",
                                             "04_07_conv.dat", "04_08_conv.dat", "04_09_conv.dat",
                                             "05_07_conv.dat", "05_08_conv.dat", "05_09_conv.dat",
                                             "dup_03_07_conv.dat"}));
  EXPECT_EQ(Names("b"), names);
  for (const std::string& name : names)
    EXPECT_EQ(Bytes("a", name), Bytes("b", name)) << name;

  // Each defect as the catalogue sees it.
  std::error_code error;
  auto state = std::make_unique<GeodataState>();
  std::vector<CatalogueEntry> entries;
  for (const std::string& path : ListGeodataFiles(Path("a"), error))
    entries.push_back(CheckGeodataFile(path, *state));
  // Needs the whole list at once, since which file gives way depends on the others that claim the
  // same region.
  PlaceEntries(entries);
  for (const CatalogueEntry& entry : entries) {
    const std::string name = fs::path(entry.path).filename().string();
    SCOPED_TRACE(name);
    const FileStatus status = name == "05_07_conv.dat"   ? FileStatus::WrongSignature
                              : name == "03_09_conv.dat" ? FileStatus::Messages
                              : name == "05_09_conv.dat" ? FileStatus::Incomplete
                              : name == "04_08_conv.dat" ? FileStatus::Misnamed
                                                         : FileStatus::Ok;
    EXPECT_EQ(StatusName(entry.status), StatusName(status));
    const std::optional<RegionNumbers> region = name.starts_with("dup_") ? RegionNumbers{3, 7}
                                                : name == "04_08_conv.dat"
                                                    ? RegionNumbers{4, 7}
                                                    : ParseRegionFileName(name);
    // The file with the wrong signature is still expected to have a region, the one in its name.
    EXPECT_EQ(entry.region, region);
    // The copies give way to the files named as their headers say.
    const char* drawnInstead = name.starts_with("dup_")   ? "03_07_conv.dat"
                               : name == "04_08_conv.dat" ? "04_07_conv.dat"
                                                          : nullptr;
    EXPECT_EQ(entry.drawnInstead,
              drawnInstead ? std::optional(Path("a") + "/" + drawnInstead) : std::nullopt);
  }
  EXPECT_EQ(Bytes("a", "04_08_conv.dat"), MakeWorldRegion({4, 7}, 4));

  const auto clean = [](int x, int y) { return MakeWorldRegion({x, y}, 4); };
  EXPECT_EQ(Bytes("a", "dup_03_07_conv.dat"), clean(3, 7));
  EXPECT_EQ(Bytes("a", "04_07_conv.dat"), clean(4, 7));
  // The wrong signature: only the signature differs from the region's bytes.
  std::vector<std::byte> wrongSignature = Bytes("a", "05_07_conv.dat");
  ASSERT_EQ(wrongSignature.size(), clean(5, 7).size());
  EXPECT_EQ(wrongSignature[2], std::byte{0x81});
  wrongSignature[2] = std::byte{0x80};
  EXPECT_EQ(wrongSignature, clean(5, 7));
  // The unknown id: one type word inserted between two blocks; every block still reads as before.
  std::vector<std::byte> unknownId = Bytes("a", "03_09_conv.dat");
  const auto read = Read(unknownId);
  const auto cleanRead = Read(clean(3, 9));
  ASSERT_EQ(read->events.messages.size(), 1u);
  const std::string prefix = "Unknown id ... 0201 adr:";
  ASSERT_EQ(read->events.messages[0].rfind(prefix, 0), 0u);
  // The address in the message is hexadecimal and points just past the unknown word: a word in
  // bytes F012 and F013 is reported as adr:0000F014. Erasing the two bytes before it must give
  // back the undamaged region.
  const std::size_t after = std::stoul(read->events.messages[0].substr(prefix.size()), nullptr, 16);
  unknownId.erase(unknownId.begin() + static_cast<std::ptrdiff_t>(after) - 2,
                  unknownId.begin() + static_cast<std::ptrdiff_t>(after));
  EXPECT_EQ(unknownId, clean(3, 9));
  EXPECT_EQ(read->summary.storedBlocks, kBlockCount);
  EXPECT_TRUE(std::equal(read->state->BlockGrid.begin(), read->state->BlockGrid.end(),
                         cleanRead->state->BlockGrid.begin(), [](const auto& a, const auto& b) {
                           return a.Height == b.Height && a.WaterLevel == b.WaterLevel &&
                                  a.BlockType == b.BlockType;
                         }));
}

TEST_F(WorldCli, UsageErrorsGiveOneLineAndTheUsageAndWriteNothing) {
  const std::string usage = MakeSample({"--help"}).out;
  // The last two cases are 3 by 2 and 2 by 3 worlds: with defects each side needs at least three
  // regions, and the 3 by 3 world above is accepted.
  const std::vector<std::string> cases[] = {
      {"--world", "w"},
      {"--regions", "1..2", "3..4"},
      {"--world", "w", "--regions", "1..2"},
      {"--world", "w", "--regions", "2..1", "3..4"},
      {"--world", "w", "--regions", "1..256", "3..4"},
      {"--world", "w", "--regions", "1", "3..4"},
      {"--world", "w", "--regions", "1..", "3..4"},
      {"--world", "w", "--regions", "0x1..2", "3..4"},
      {"out.dat", "--world", "w", "--regions", "1..2", "3..4"},
      {"--world", "w", "--regions", "1..2", "3..4", "--region", "1", "2"},
      {"out.dat", "--defects"},
      {"--world", "w", "--regions", "1..3", "3..4", "--defects"},
      {"--world", "w", "--regions", "1..2", "3..5", "--defects"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolRun run = MakeSample(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("make-sample-geodata: ", 0), 0u) << run.err;
    const std::size_t lineEnd = run.err.find('\n');
    // Stops here when there is no line end, because npos + 1 wraps to 0 and the next check would
    // compare the whole text.
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(run.err.substr(lineEnd + 1), usage);
  }
  EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(WorldCli, FailedWritesAreReportedAndLeaveNoPartialFile) {
  // The first region is larger than the limit.
  ToolRun run = MakeSample({"--world", "w", "--regions", "3..4", "7..7"}, 1024 * 1024);
  EXPECT_EQ(run.status, 1);
  // The whole error text is compared, so the run must stop at the first failed file and not go on
  // to report 04_07.
  EXPECT_EQ(run.err, "make-sample-geodata: cannot write w/03_07_conv.dat: File too large\n");
  // The folder itself stays, but nothing of the file that was cut short.
  EXPECT_EQ(Names("w"), std::vector<std::string>{});

  // A folder that cannot be made under a file (a file as DIR itself is a usage error).
  std::ofstream(Path("file")) << "x";
  run = MakeSample({"--world", "file/w", "--regions", "3..4", "7..7"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "make-sample-geodata: cannot write file/w: Not a directory\n");
}

// --help, and the man page made from it, describe each of the defects --defects makes.
TEST_F(WorldCli, HelpDescribesEveryDefect) {
  std::string help = MakeSample({"--help"}).out;
  // The usage may break a line anywhere a space is.
  std::replace(help.begin(), help.end(), '\n', ' ');
  // Runs after line ends have become spaces, so a break followed by an indent shrinks to one space
  // and a phrase split over two lines is found.
  help.erase(
      std::unique(help.begin(), help.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
      help.end());
  for (const char* defect : {
           "(X0+1, Y0+1) and (X1-1, Y1-1)",
           "(X0+2, Y0) a wrong signature",
           "unknown block id (0201) into the file of (X0, Y0+2)",
           "cut the file of (X1, Y1) after 1000 blocks",
           "dup_X0_Y0_conv.dat, a copy of (X0, Y0)",
           "a copy of (X0+1, Y0) misnamed after the missing square (X0+1, Y0+1)",
       }) {
    EXPECT_NE(help.find(defect), std::string::npos) << defect << "\n" << help;
  }
}

}  // namespace
