// geodata-diff and geodata-map --diff run as a script runs them, on small worlds whose every
// difference is known.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "geodata/reader.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/geodata/tool_run.h"
#include "tests/world/world_fixtures.h"
#include "tools/diff_map.h"
#include "tools/png_reading.h"

namespace {

// Builds small worlds in memory, writes them to a test folder, runs the real programs on them and
// compares exit status, output text and pixels with figures worked out by hand. Region gives the
// bytes of one square and the small block writers change chosen blocks of it, so the differences
// between two squares are known in advance. The fixtures lay such squares out as the folders old
// and new, and each test passes these or single files to a program. Exit status carries the
// verdict: 0 for no difference, 1 for a difference, 2 for bad arguments or input, 3 for output
// that cannot be written.
constexpr const char* kDiff = GEODATA_DIFF_PATH;
constexpr const char* kMakeSample = MAKE_SAMPLE_GEODATA_PATH;
constexpr const char* kMap = GEODATA_MAP_PATH;

using BlockWriter = std::function<void(GeodataBytes&)>;

// A whole region of flat blocks of height 100 and water level -50, but for complex blocks at
// 300 and 301 and a multilayer block at 302 (after flat block 299, at i 1, j 43), and for the
// blocks given. Only its first `blocks` blocks are written.
std::vector<std::byte> Region(int x, int y, const std::map<int, BlockWriter>& changed = {},
                              int blocks = kBlockCount) {
  GeodataBytes bytes(x, y);
  // The blocks follow each other in the file, so k fixes the place: i is k / 256 and j is k % 256.
  // Block 299 is thus i 1, j 43, since 299 = 1 * 256 + 43. The tests work out their expected boxes
  // and pixels from this.
  for (int k = 0; k < blocks; ++k) {
    // The changes are looked up before the fixed blocks, so a change can also replace the complex
    // block 300. A writer has to append exactly one block, or the blocks after it would move to
    // other places and show up as further differences.
    if (const auto it = changed.find(k); it != changed.end()) {
      it->second(bytes);
    } else if (k == 300 || k == 301) {
      bytes.Complex();
    } else if (k == 302) {
      bytes.Multilayer({2, 3});
    } else {
      bytes.Flat(100, -50);
    }
  }
  return bytes.Take();
}

// Takes the bytes by value, so the caller's region stays as it was. The length is kept and one
// byte near the start is altered; the input must hold at least three bytes.
std::vector<std::byte> WrongSignature(std::vector<std::byte> bytes) {
  bytes[2] = std::byte{0x81};
  return bytes;
}

// Height and water are captured by value because the writer runs later, inside Region, when these
// parameters no longer exist.
BlockWriter Flat(int height, int water) {
  return [=](GeodataBytes& bytes) { bytes.Flat(height, water); };
}
// A complex block whose last byte differs from GeodataBytes::Complex's.
void OtherComplex(GeodataBytes& bytes) {
  // The type word, then 127 + 1 = 128 bytes. The length has to match the block it replaces: a
  // longer or shorter one would shift what follows, and the tests expect block 301 right after it
  // to be unchanged.
  bytes.Word(0x0040);
  for (int i = 0; i < 127; ++i)
    bytes.Byte(0x5A);
  bytes.Byte(0x5B);
}

using Files = std::vector<std::pair<std::string, std::vector<std::byte>>>;

class GeodataDiffCli : public ToolsCli {
 protected:
  // The folder is made first because the files are written into it. A folder that exists already
  // is no error and keeps its files, so a test that wants a fresh world must remove the old one
  // beforehand.
  void MakeFolder(const std::string& folder, const Files& files) {
    std::filesystem::create_directory(Path(folder));
    for (const auto& [name, bytes] : files)
      Write(folder + "/" + name, bytes);
  }
  // The names old and new are part of the expected output, in paths such as old/19_18_conv.dat, so
  // changing them here means changing those texts as well.
  void MakeWorlds(const Files& oldFiles, const Files& newFiles) {
    MakeFolder("old", oldFiles);
    MakeFolder("new", newFiles);
  }
};

// One pair of worlds with the exact standard output, exit status and standard error that comparing
// them must give. The name appears in the trace when a case fails.
struct DiffCase {
  const char* name;
  Files oldFiles, newFiles;
  std::string out;
  int status;
  // Empty unless a case sets it, so a case that expects no message also checks that standard error
  // stays silent.
  std::string err = {};
};

TEST_F(GeodataDiffCli, EachKindOfDifferenceGivesItsLine) {
  // The line for block 299 raised from 100 to 2100, hence rise 2000. A block is 128 units wide and
  // square 20_18 begins at 0, 0, so i 1 gives x 128..256 and j 43 gives y 5504..5632. Two cases
  // below share it.
  const std::string oneHeight =
      "20_18 changed: 1 block (kind 0, height 1, water 0, bytes 0, missing in old 0, missing in "
      "new 0); rise 2000, drop 0; i 1..1, j 43..43; x 128..256, y 5504..5632\n";
  // The boxes span the changed blocks. Blocks 20 and 600 are (0, 20) and (2, 88), so x runs to 3 *
  // 128 = 384 and y from 2560 to 89 * 128 = 11392; the drop is 100 - (-17) = 117. A file cut after
  // 1000 blocks lacks 65536 - 1000 = 64536. The first of these is (3, 232), yet j spans 0..255
  // because the rows from i 4 on are missing whole.
  const DiffCase cases[] = {
      {"identical worlds",
       {{"20_18_conv.dat", Region(20, 18)}, {"21_18_conv.dat", Region(21, 18)}},
       {{"20_18_conv.dat", Region(20, 18)}, {"21_18_conv.dat", Region(21, 18)}},
       "total: 2 squares, 2 same, 0 changed, 0 added, 0 removed, 0 unreadable; 0 blocks "
       "changed\n",
       0},
      {"one flat block's height, the complex blocks after it unchanged",
       {{"20_18_conv.dat", Region(20, 18)}},
       {{"20_18_conv.dat", Region(20, 18, {{299, Flat(2100, -50)}})}},
       oneHeight + "total: 1 square, 0 same, 1 changed, 0 added, 0 removed, 0 unreadable; 1 "
                   "block changed\n",
       1},
      {"one block's kind",
       {{"20_18_conv.dat", Region(20, 18)}},
       {{"20_18_conv.dat", Region(20, 18, {{10, [](GeodataBytes& b) { b.Complex(); }}})}},
       "20_18 changed: 1 block (kind 1, height 0, water 0, bytes 0, missing in old 0, missing in "
       "new 0); rise 0, drop 0; i 0..0, j 10..10; x 0..128, y 1280..1408\n"
       "total: 1 square, 0 same, 1 changed, 0 added, 0 removed, 0 unreadable; 1 block changed\n",
       1},
      {"water only, and a drop",
       {{"20_18_conv.dat", Region(20, 18)}},
       {{"20_18_conv.dat", Region(20, 18, {{20, Flat(100, -40)}, {600, Flat(-17, -50)}})}},
       "20_18 changed: 2 blocks (kind 0, height 1, water 1, bytes 0, missing in old 0, missing in "
       "new 0); rise 0, drop 117; i 0..2, j 20..88; x 0..384, y 2560..11392\n"
       "total: 1 square, 0 same, 1 changed, 0 added, 0 removed, 0 unreadable; 2 blocks changed\n",
       1},
      {"the bytes of a complex block only",
       {{"20_18_conv.dat", Region(20, 18)}},
       {{"20_18_conv.dat", Region(20, 18, {{300, OtherComplex}})}},
       "20_18 changed: 1 block (kind 0, height 0, water 0, bytes 1, missing in old 0, missing in "
       "new 0); rise 0, drop 0; i 1..1, j 44..44; x 128..256, y 5632..5760\n"
       "total: 1 square, 0 same, 1 changed, 0 added, 0 removed, 0 unreadable; 1 block changed\n",
       1},
      {"squares removed, changed and added, in the order of the squares",
       {{"21_18_conv.dat", Region(21, 18)},
        {"20_18_conv.dat", Region(20, 18)},
        {"19_18_conv.dat", Region(19, 18)}},
       {{"21_18_conv.dat", Region(21, 18)},
        {"20_19_conv.dat", Region(20, 19)},
        {"20_18_conv.dat", Region(20, 18, {{299, Flat(2100, -50)}})}},
       "19_18 removed: old/19_18_conv.dat\n" + oneHeight +
           "20_19 added: new/20_19_conv.dat\n"
           "total: 4 squares, 1 same, 1 changed, 1 added, 1 removed, 0 unreadable; 1 block "
           "changed\n",
       1},
      {"a square renamed with the same header",
       {{"21_18_conv.dat", Region(21, 18)}},
       {{"renamed.dat", Region(21, 18)}},
       "total: 1 square, 1 same, 0 changed, 0 added, 0 removed, 0 unreadable; 0 blocks changed\n",
       0},
      {"a misnamed file renamed as its header says",
       {{"19_17_conv.dat", Region(21, 18)}},
       {{"21_18_conv.dat", Region(21, 18)}},
       "21_18 changed: 0 blocks; status misnamed -> ok\n"
       "total: 1 square, 0 same, 1 changed, 0 added, 0 removed, 0 unreadable; 0 blocks changed\n",
       1},
      {"a side with a wrong signature",
       {{"21_18_conv.dat", Region(21, 18)}},
       {{"21_18_conv.dat", WrongSignature(Region(21, 18))}},
       "21_18 unreadable: old ok, new wrong_signature\n"
       "total: 1 square, 0 same, 0 changed, 0 added, 0 removed, 1 unreadable; 0 blocks changed\n",
       1},
      {"two byte-identical files with a wrong signature",
       {{"21_18_conv.dat", WrongSignature(Region(21, 18))}},
       {{"21_18_conv.dat", WrongSignature(Region(21, 18))}},
       "total: 1 square, 1 same, 0 changed, 0 added, 0 removed, 0 unreadable; 0 blocks changed\n",
       0},
      {"two files claiming one square on one side: the one drawn is compared",
       {{"20_18_conv.dat", Region(20, 18)}},
       {{"20_18_conv.dat", Region(20, 18)}, {"a.dat", Region(20, 18, {{5, Flat(1, 1)}})}},
       "total: 1 square, 1 same, 0 changed, 0 added, 0 removed, 0 unreadable; 0 blocks changed\n",
       0,
       "geodata-diff: region 20 18 is claimed by \"new/20_18_conv.dat\" and \"new/a.dat\"; "
       "\"new/20_18_conv.dat\" is drawn\n"},
      {"a file cut short on one side",
       {{"20_18_conv.dat", Region(20, 18)}},
       {{"20_18_conv.dat", Region(20, 18, {}, 1000)}},
       "20_18 changed: 64536 blocks (kind 0, height 0, water 0, bytes 0, missing in old 0, "
       "missing in new 64536); rise 0, drop 0; i 3..255, j 0..255; x 384..32768, y 0..32768; "
       "status ok -> incomplete\n"
       "total: 1 square, 0 same, 1 changed, 0 added, 0 removed, 0 unreadable; 64536 blocks "
       "changed\n",
       1},
      {"a broken file placed nowhere is named and not compared",
       {{"20_18_conv.dat", Region(20, 18)}, {"junk.dat", WrongSignature(Region(20, 18))}},
       {{"20_18_conv.dat", Region(20, 18)}},
       "total: 1 square, 1 same, 0 changed, 0 added, 0 removed, 0 unreadable; 0 blocks changed\n",
       0,
       "geodata-diff: old/junk.dat: wrong_signature, not compared\n"},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one test folder and MakeFolder adds to what is there, so a file left by the
    // case before would count as one more square.
    std::filesystem::remove_all(Path("old"));
    std::filesystem::remove_all(Path("new"));
    MakeWorlds(c.oldFiles, c.newFiles);
    const ToolRun run = RunTool(kDiff, {"old", "new"});
    EXPECT_EQ(run.out, c.out);
    // A message on standard error does not by itself change the status: the cases with a doubly
    // claimed square and with a junk file still expect 0.
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

// Neither name gives a region, so the 20_18 in the output has to come from the files' headers.
// With two files the names need not match for them to be compared.
TEST_F(GeodataDiffCli, TwoFilesAreComparedWhateverTheirNames) {
  Write("a.dat", Region(20, 18));
  Write("b.dat", Region(20, 18, {{299, Flat(2100, -50)}}));
  ToolRun run = RunTool(kDiff, {"a.dat", "b.dat"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "20_18 changed: 1 block (kind 0, height 1, water 0, bytes 0, missing in old 0, "
            "missing in new 0); rise 2000, drop 0; i 1..1, j 43..43; x 128..256, y 5504..5632\n"
            "total: 1 square, 0 same, 1 changed, 0 added, 0 removed, 0 unreadable; 1 block "
            "changed\n");
  // The same path may stand on both sides; it counts as one square that is the same.
  run = RunTool(kDiff, {"b.dat", "b.dat"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "total: 1 square, 1 same, 0 changed, 0 added, 0 removed, 0 unreadable; 0 blocks "
            "changed\n");
}

TEST_F(GeodataDiffCli, TroubleExitsWithTwo) {
  Write("a.dat", Region(20, 18));
  std::filesystem::create_directory(Path("folder"));
  // Each case has to stop before anything is reported. The missing file is expected under the test
  // folder's path in normal form, while the file of the first two cases is named just as it was
  // typed.
  const struct {
    std::vector<std::string> args;
    std::string firstErrLine;
  } cases[] = {
      {{"a.dat", "folder"}, "geodata-diff: NEW is a folder and OLD is not: a.dat"},
      {{"folder", "a.dat"}, "geodata-diff: OLD is a folder and NEW is not: a.dat"},
      {{"a.dat"}, "geodata-diff: NEW is required"},
      {{"a.dat", "a.dat", "--json", "--blocks"}, "geodata-diff: --json excludes --blocks"},
      {{"a.dat", "missing.dat"},
       "geodata-diff: Cannot open file \"" +
           (std::filesystem::path(Path("missing.dat"))).lexically_normal().string() +
           "\". No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstErrLine);
    const ToolRun run = RunTool(kDiff, c.args);
    EXPECT_EQ(run.status, 2);
    // Nothing may reach standard output here, so a script never takes a partial report for a
    // result.
    EXPECT_EQ(run.out, "");
    // Just the first line is compared, so text after it may change freely. Without a newline, find
    // gives npos and substr takes the whole text.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstErrLine);
  }
}

// The squares removed, changed (a height, a kind, a block cut off) and added, as JSON and as a
// CSV of the changed blocks.
class GeodataDiffFormats : public GeodataDiffCli {
 protected:
  void SetUp() override {
    // Three blocks change in the squares present on both sides: 10 at (0, 10), 299 at (1, 43), and
    // the last one, 65535 at (255, 255), which is cut off. The squares are given in another order
    // than the report's, with 21_18 ahead of 20_19.
    MakeWorlds(
        {{"19_18_conv.dat", Region(19, 18)},
         {"20_18_conv.dat", Region(20, 18)},
         {"21_18_conv.dat", Region(21, 18)}},
        {{"20_18_conv.dat",
          Region(20, 18, {{10, [](GeodataBytes& b) { b.Complex(); }}, {299, Flat(2100, -50)}})},
         {"21_18_conv.dat", Region(21, 18, {}, kBlockCount - 1)},
         {"20_19_conv.dat", Region(20, 19)}});
  }
};

TEST_F(GeodataDiffFormats, JsonGivesAnObjectPerSquareThenTheTotal) {
  const ToolRun run = RunTool(kDiff, {"old", "new", "--json"});
  EXPECT_EQ(run.status, 1);
  // The squares are ordered by their first number, then their second, whatever the kind of change.
  // Fields that have no meaning for an added or removed square are null rather than left out.
  // Square 21_18 begins at x 32768, so its lost block at i 255 spans 32768 + 255 * 128 = 65408 to
  // 65536.
  EXPECT_EQ(
      run.out,
      R"({"region":[19,18],"change":"removed","old":"old/19_18_conv.dat","new":null,"old_status":null,"new_status":null,"blocks":null,"rise":null,"drop":null,"box":null}
{"region":[20,18],"change":"changed","old":"old/20_18_conv.dat","new":"new/20_18_conv.dat","old_status":"ok","new_status":"ok","blocks":{"changed":2,"kind":1,"height":1,"water":0,"bytes":0,"missing_old":0,"missing_new":0},"rise":2000,"drop":0,"box":{"i":[0,1],"j":[10,43],"x":[0,256],"y":[1280,5632]}}
{"region":[20,19],"change":"added","old":null,"new":"new/20_19_conv.dat","old_status":null,"new_status":null,"blocks":null,"rise":null,"drop":null,"box":null}
{"region":[21,18],"change":"changed","old":"old/21_18_conv.dat","new":"new/21_18_conv.dat","old_status":"ok","new_status":"incomplete","blocks":{"changed":1,"kind":0,"height":0,"water":0,"bytes":0,"missing_old":0,"missing_new":1},"rise":0,"drop":0,"box":{"i":[255,255],"j":[255,255],"x":[65408,65536],"y":[32640,32768]}}
{"total":{"squares":4,"same":0,"changed":2,"added":1,"removed":1,"unreadable":0,"blocks_changed":3}}
)");
}

TEST_F(GeodataDiffFormats, BlocksGiveACsvRowPerChangedBlock) {
  const ToolRun run = RunTool(kDiff, {"old", "new", "--blocks"});
  EXPECT_EQ(run.status, 1);
  // A complex block's height and water level are those of the flat block before it.
  EXPECT_EQ(run.out,
            "region,i,j,change,old_type,new_type,old_height,new_height,old_water,new_water\n"
            "20_18,0,10,kind,0x0000,0x0040,100,100,-50,-50\n"
            "20_18,1,43,height,0x0000,0x0000,100,2100,-50,-50\n"
            "21_18,255,255,missing_new,0x0000,,100,,-50,\n");
}

TEST_F(GeodataDiffFormats, AnOutputThatCannotBeWrittenExitsWithThree) {
  for (const char* format : {"--json", "--blocks"}) {
    SCOPED_TRACE(format);
    // Either format writes more than 100 bytes here. "File too large" is the system's text for
    // EFBIG, the error for writing past a file size limit.
    const ToolRun run = RunTool(kDiff, {"old", "new", format}, {Path("full.txt"), 100});
    // The worlds differ, but a failed write takes precedence over status 1, so a script does not
    // mistake a truncated report for a whole one.
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "geodata-diff: cannot write standard output: File too large\n");
  }
}

// The bound is 1, 2 or 5 times a power of ten. A value already of that form stays, as 2000 does,
// while 2001 goes up to 5000 and 6 to 10. With no change at all the bound is 1, not 0.
TEST(HeightScaleBound, IsTheLargestChangeRoundedUpToOneTwoOrFive) {
  const std::pair<int, int> cases[] = {{0, 1},       {1, 1},         {2, 2},   {3, 5},
                                       {5, 5},       {6, 10},        {11, 20}, {2000, 2000},
                                       {2001, 5000}, {65535, 100000}};
  for (const auto& [largest, bound] : cases)
    EXPECT_EQ(HeightScaleBound(largest), bound) << largest;
}

// One RGBA pixel that the test macros can compare and print.
struct Pixel {
  std::uint8_t r, g, b, a;
  friend bool operator==(const Pixel&, const Pixel&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    // Without the casts the stream would print the bytes as characters, and a failure message
    // would be unreadable.
    return out << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a);
  }
};
// Rows run from the top, four bytes to a pixel; x and y must lie inside the picture. At width 768,
// pixel (10, 30) starts at byte (30 * 768 + 10) * 4 = 92200.
Pixel At(const ReadPicture& picture, int x, int y) {
  const std::size_t at = (std::size_t(y) * picture.width + x) * 4;
  return {picture.bytes[at], picture.bytes[at + 1], picture.bytes[at + 2], picture.bytes[at + 3]};
}
// Opacity is part of the test, because an empty pixel with equal channels would otherwise pass as
// grey. The legend's dark background passes too, so this tells map from change colours only above
// the legend.
bool Grey(const Pixel& p) {
  return p.r == p.g && p.g == p.b && p.a == 255;
}

// Squares 20..22 × 18..19: 20_18 changed (block 10,30 raised by 2000, 10,40 lowered by 500,
// 12,30 made complex, 14,30 its water level, the complex block 1,44 its bytes), 21_18 cut short
// after 1000 blocks, 22_18 removed, 20_19 added, 21_19 given a wrong signature. (Each square's
// label covers its blocks 0..30 × 0..8.)
class GeodataMapDiffCli : public GeodataDiffCli {
 protected:
  void SetUp() override {
    // The keys are i * 256 + j: 2590 is (10, 30), 2600 is (10, 40), 3102 is (12, 30), 3614 is (14,
    // 30) and 300 is (1, 44). From the usual height of 100, 2100 is a rise of 2000 and -400 a drop
    // of 500.
    MakeWorlds({{"20_18_conv.dat", Region(20, 18)},
                {"21_18_conv.dat", Region(21, 18)},
                {"22_18_conv.dat", Region(22, 18)},
                {"21_19_conv.dat", Region(21, 19)}},
               {{"20_18_conv.dat", Region(20, 18,
                                          {{2590, Flat(2100, -50)},
                                           {2600, Flat(-400, -50)},
                                           {3102, [](GeodataBytes& b) { b.Complex(); }},
                                           {3614, Flat(100, -40)},
                                           {300, OtherComplex}})},
                {"21_18_conv.dat", Region(21, 18, {}, 1000)},
                {"20_19_conv.dat", Region(20, 19)},
                {"21_19_conv.dat", WrongSignature(Region(21, 19))}});
  }
};

TEST_F(GeodataMapDiffCli, DrawsTheNewWorldGreyAndEachChangeInItsColour) {
  const ToolRun run = RunTool(kMap, {"--diff", "old", "new", "-o", "changes.png"});
  // Drawing a map with differences ends with 1, as geodata-diff does; the picture goes to the
  // file, so standard output stays empty.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::optional<ReadPicture> map = ReadPng(Path("changes.png"));
  ASSERT_TRUE(map);
  // Three squares across and two down, at one pixel per block: 3 * 256 = 768 and 2 * 256 = 512.
  // Square x_y starts at pixel ((x - 20) * 256, (y - 18) * 256). These checks are fatal because At
  // would otherwise read at wrong places.
  ASSERT_EQ(map->width, 768);
  ASSERT_EQ(map->height, 512 + ChangesLegend(2000).height);

  // 20_18 at (0, 0): pixel (x, y) is block (x, y). The largest change, 2000, is the bound.
  EXPECT_EQ(At(*map, 10, 30), (Pixel{180, 0, 30, 255})) << "raised by the bound: deepest red";
  EXPECT_EQ(At(*map, 10, 40), (Pixel{140, 173, 236, 255})) << "lowered by a quarter of it";
  EXPECT_EQ(At(*map, 12, 30), (Pixel{255, 0, 255, 255})) << "kind";
  EXPECT_EQ(At(*map, 1, 44), (Pixel{255, 0, 255, 255})) << "bytes";
  EXPECT_EQ(At(*map, 14, 30), (Pixel{0, 220, 230, 255})) << "water";
  EXPECT_TRUE(Grey(At(*map, 100, 100))) << At(*map, 100, 100);
  EXPECT_TRUE(Grey(At(*map, 1, 45))) << "the complex block after the one changed";
  // 21_18, cut short: the blocks it lost are missing.
  EXPECT_TRUE(Grey(At(*map, 256 + 2, 100)));
  // 1000 blocks fill i 0..2 and i 3 up to j 231, so column 2 of this square was still written,
  // while column 100 was not.
  EXPECT_EQ(At(*map, 256 + 100, 100), (Pixel{255, 220, 0, 255})) << "missing";
  // 22_18 removed: a dashed outline on nothing.
  EXPECT_EQ(At(*map, 512, 96), (Pixel{255, 140, 0, 255}));
  // Column 512 is the square's left edge: row 96 falls on a dash and row 100 in a gap. The next
  // check, well inside, shows that the removed square's blocks are not drawn.
  EXPECT_EQ(At(*map, 512, 100).a, 0);
  EXPECT_EQ(At(*map, 512 + 100, 100).a, 0);
  // 20_19 added: framed green inside its border.
  EXPECT_EQ(At(*map, 1, 256 + 100), (Pixel{0, 190, 0, 255}));
  EXPECT_EQ(At(*map, 2, 256 + 100), (Pixel{0, 190, 0, 255}));
  // The frame covers columns 1 and 2, and from column 3 on the new square shows as usual.
  EXPECT_TRUE(Grey(At(*map, 3, 256 + 100)));
  // 21_19 with a wrong signature: hatched as geodata-map draws it, framed red.
  EXPECT_EQ(At(*map, 256 + 1, 256 + 100), (Pixel{230, 0, 0, 255}));
  // The legend below the map.
  EXPECT_EQ(At(*map, 0, 512), (Pixel{24, 24, 24, 255}));
}

TEST_F(GeodataMapDiffCli, ZoomedOutAPixelShowsTheChangeOfItsBlocks) {
  // SetUp has filled both folders with other squares. They are removed first, so that the map is a
  // single square and its size can be foretold.
  std::filesystem::remove_all(Path("new"));
  // 2620 is (10, 60) and 2621 is (10, 61). At a quarter pixel per block both fall on pixel (10 /
  // 4, 60 / 4) = (2, 15), so two kinds of change compete for one pixel.
  MakeFolder("new", {{"20_18_conv.dat",
                      Region(20, 18, {{2620, Flat(100, -10)}, {2621, Flat(2100, -50)}})}});
  std::filesystem::remove_all(Path("old"));
  MakeFolder("old", {{"20_18_conv.dat", Region(20, 18)}});
  const ToolRun run =
      RunTool(kMap, {"--diff", "old", "new", "-o", "changes.png", "--px-per-block", "1/4"});
  EXPECT_EQ(run.status, 1);
  const std::optional<ReadPicture> map = ReadPng(Path("changes.png"));
  ASSERT_TRUE(map);
  // The largest height change is 2100 - 100 = 2000, which is its own bound. The water change of 40
  // plays no part in the scale.
  const Rgba8Picture legend = ChangesLegend(2000);
  EXPECT_EQ(map->width, legend.width) << "the legend is wider than one square at 1/4";
  EXPECT_EQ(map->height, 64 + legend.height);
  // Pixel (2, 15) covers blocks 8..11 × 60..63: the water of 10,60 and the height of 10,61.
  EXPECT_EQ(At(*map, 2, 15), (Pixel{180, 0, 30, 255})) << "the height before the water";
  EXPECT_EQ(At(*map, 63, 20).a, 255);
  // The square is 256 / 4 = 64 pixels wide, so column 64 is the first one past it. The picture is
  // widened for the legend, and the extra part stays transparent.
  EXPECT_EQ(At(*map, 64, 20).a, 0) << "right of the square, above the legend";
}

TEST_F(GeodataMapDiffCli, ExitsAsGeodataDiffAndWithThreeWhenTheMapCannotBeWritten) {
  // The link has another name than the input it leads to, so comparing the path texts would not
  // find the clash, and writing the map would overwrite a file of the new world.
  std::filesystem::create_symlink(Path("new/20_19_conv.dat"), Path("link.png"));
  // The case with the missing folder has differing worlds, yet expects 3 rather than 1. The last
  // one compares old with itself and expects 0 with nothing on standard error.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string firstErrLine;
  } cases[] = {
      {{"--diff", "old", "-o", "c.png"},
       2,
       "geodata-map: --diff takes OLD and NEW, two files or two folders"},
      {{"--diff", "old", "new", "-o", "c.png", "--json"}, 2, "geodata-map: --json excludes --diff"},
      {{"--diff", "old", "new/20_19_conv.dat", "-o", "c.png"},
       2,
       "geodata-map: OLD is a folder and NEW is not: new/20_19_conv.dat"},
      {{"--diff", "old", "new", "-o", "link.png"},
       2,
       "geodata-map: MAP.png is the input new/20_19_conv.dat itself: link.png"},
      {{"--diff", "old", "new", "-o", "nowhere/c.png"},
       3,
       "geodata-map: cannot write nowhere/c.png: No such file or directory"},
      {{"--diff", "old", "old", "-o", "c.png"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstErrLine);
    const ToolRun run = RunTool(kMap, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstErrLine);
  }
}

// make-sample-geodata --edit raises the flat blocks of its box and changes nothing else; the
// expected figures come from reading the unedited file.
TEST_F(GeodataDiffCli, AnEditedCopyOfAWorldDiffersByTheEditAlone) {
  // The worlds a, b and c are asked for with the same regions, so that a and b can differ by the
  // edit alone.
  const std::vector<std::string> world = {"--regions", "20..21", "18..18"};
  // Puts the folder and the shared regions first and the arguments of the single run after them.
  auto args = [&](const char* folder, std::vector<std::string> more) {
    std::vector<std::string> all = {"--world", folder};
    all.insert(all.end(), world.begin(), world.end());
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  ASSERT_EQ(RunTool(kMakeSample, args("a", {})).status, 0);
  ASSERT_EQ(
      RunTool(kMakeSample, args("b", {"--edit", "21", "18", "100..140", "50..60", "-700"})).status,
      0);

  // The state holds the block grid of a whole region, so it is kept on the heap rather than on the
  // test's stack.
  auto state = std::make_unique<GeodataState>();
  IgnoreEvents events;
  ASSERT_TRUE(ReadGeodataFile(Path("a/21_18_conv.dat"), *state, events).error.empty());
  // The limits start at the wrong ends, so the first flat block found sets all four. Without one
  // they would stay inverted, which the check for at least one flat block rules out.
  int flats = 0, i0 = 255, i1 = 0, j0 = 255, j1 = 0;
  for (int i = 100; i <= 140; ++i) {
    for (int j = 50; j <= 60; ++j) {
      // Type 0 is a flat block. The others in the box are left alone by the edit, so they count
      // neither in the number of changes nor in the limits.
      if (state->BlockGrid[std::size_t(i * kBlocksPerSide + j)].BlockType != 0) continue;
      ++flats;
      i0 = std::min(i0, i), i1 = std::max(i1, i), j0 = std::min(j0, j), j1 = std::max(j1, j);
    }
  }
  ASSERT_GT(flats, 0);
  // The box is 41 blocks by 11, 451 in all. Fewer flat ones means the edit met other blocks as
  // well, without which the test could not show that those stay unchanged.
  ASSERT_LT(flats, 41 * 11) << "the box holds complex or multilayer blocks too";
  const ToolRun run = RunTool(kDiff, {"a", "b"});
  EXPECT_EQ(run.status, 1);
  // Square 21_18 begins one region, 256 * 128 = 32768 units, along x and at 0 along y. The upper
  // limits use i1 + 1 and j1 + 1 because the box ends at the far edge of its last block. Square
  // 20_18 was not edited and is the one counted as the same.
  EXPECT_EQ(run.out, "21_18 changed: " + std::to_string(flats) + " blocks (kind 0, height " +
                         std::to_string(flats) +
                         ", water 0, bytes 0, missing in old 0, missing in new 0); rise 0, drop "
                         "700; i " +
                         std::to_string(i0) + ".." + std::to_string(i1) + ", j " +
                         std::to_string(j0) + ".." + std::to_string(j1) + "; x " +
                         std::to_string(32768 + 128 * i0) + ".." +
                         std::to_string(32768 + 128 * (i1 + 1)) + ", y " +
                         std::to_string(128 * j0) + ".." + std::to_string(128 * (j1 + 1)) +
                         "\ntotal: 2 squares, 1 same, 1 changed, 0 added, 0 removed, 0 "
                         "unreadable; " +
                         std::to_string(flats) + " blocks changed\n");

  // Region 22 lies outside 20..21, so the edit would touch nothing; it is refused with status 2
  // instead of being ignored.
  const ToolRun outside =
      RunTool(kMakeSample, args("c", {"--edit", "22", "18", "0..1", "0..1", "5"}));
  EXPECT_EQ(outside.status, 2);
  EXPECT_EQ(outside.err.substr(0, outside.err.find('\n')),
            "make-sample-geodata: --edit: region 22 18 is not in --regions");
}

}  // namespace
