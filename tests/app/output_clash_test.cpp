// Every program that writes a file named on its command line refuses one that would destroy what
// it reads or what a user keeps: each clash is a usage error, and no file is touched.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/geodata/geodata_bytes.h"
#include "tests/geodata/tool_run.h"

namespace {

namespace fs = std::filesystem;

// Every entry below the folder: a file's checksum and modification time, a link's target.
using Snapshot = std::map<std::string, std::pair<std::string, fs::file_time_type>>;

// Maps each entry's path to a fingerprint, so that two calls can be compared with == to show that
// nothing was added, removed, rewritten or retargeted in between. A regular file counts as changed
// when its bytes or its modification time differ, so rewriting a file with the same contents is
// noticed too.
Snapshot Take(const fs::path& folder) {
  Snapshot snapshot;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    // Keys are relative to the folder, so an entry in a subfolder reads as "in/20_18_conv.dat".
    const std::string name = entry.path().lexically_relative(folder).string();
    // This test has to come first: is_regular_file() follows links, so sym.png would otherwise be
    // recorded as a copy of region.png, and replacing the link with a real file of the same bytes
    // could go unseen.
    if (entry.is_symlink()) {
      snapshot[name] = {"-> " + fs::read_symlink(entry.path()).string(), {}};
    } else if (entry.is_regular_file()) {
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes(std::istreambuf_iterator<char>(file), {});
      snapshot[name] = {std::to_string(std::hash<std::string>{}(bytes)),
                        fs::last_write_time(entry.path())};
    } else {
      // A folder is recorded by its presence alone; changes inside it show up through its own
      // entries.
      snapshot[name] = {"folder", {}};
    }
  }
  return snapshot;
}

// Gives each test a folder where the same bytes can be reached under several names. The links
// carry suffixes that the programs accept for output, so a refusal has to come from recognising
// the file behind the name and not from its spelling.
class OutputClash : public ToolsCli {
 protected:
  void SetUp() override {
    // Geodata under a .png name: it can be both a readable input and an output name that passes
    // the suffix rule.
    Write("region.png", GeodataBytes(20, 18).Flat(100, 0).Take());
    fs::create_directories(Path("in"));
    Write("in/20_18_conv.dat", GeodataBytes(20, 18).Flat(200, 0).Take());
    Write("in/21_18_conv.dat", GeodataBytes(21, 18).Flat(300, 0).Take());
    // Two bytes that are no geodata, standing for a user's own file; notes.dat has the suffix the
    // sample maker demands, so only its contents can give it away.
    Write("notes.txt", {std::byte{'h'}, std::byte{'i'}});
    Write("notes.dat", {std::byte{'h'}, std::byte{'i'}});
    fs::create_directories(Path("upper"));
    Write("upper/20_18_CONV.DAT", GeodataBytes(20, 18).Flat(200, 0).Take());
    Link("region.png", "hard.png");
    Link("in/20_18_conv.dat", "in-hard.png");
    Link("notes.txt", "notes-hard.dat");
    Link("upper/20_18_CONV.DAT", "upper-hard.png");
    // A relative link target is resolved from the folder that holds the link, so the first
    // argument is not passed through Path().
    fs::create_symlink("region.png", Path("sym.png"));
    fs::create_symlink("in/21_18_conv.dat", Path("in-sym.png"));
    fs::create_symlink("notes.txt", Path("notes-sym.dat"));
  }

  // Makes a hard link: both names then belong to one inode, and there is no link target to read. A
  // failed ASSERT here returns from this helper only, but it still marks SetUp as failed, so the
  // test body does not run.
  void Link(const std::string& from, const std::string& to) {
    ASSERT_EQ(::link(Path(from).c_str(), Path(to).c_str()), 0);
  }
};

TEST_F(OutputClash, EveryProgramRefusesToWriteOverWhatItReadsOrWhatIsNotItsOwn) {
  const char* map = GEODATA_MAP_PATH;
  const char* exporter = GEODATA_EXPORT_PATH;
  const char* viewer = VARDOK_VIEWER_PATH;
  const char* sample = MAKE_SAMPLE_GEODATA_PATH;
  const struct {
    const char* program;
    std::vector<std::string> args;
    // A part of the expected first line of stderr, not the whole of it.
    std::string clash;
  } cases[] = {
      {map, {"region.png", "-o", "region.png"}, "MAP.png is the input region.png itself"},
      {map, {"region.png", "-o", "hard.png"}, "MAP.png is the input region.png itself"},
      {map, {"region.png", "-o", "sym.png"}, "MAP.png is the input region.png itself"},
      {map, {"in", "-o", "in-hard.png"}, "MAP.png is the input in/20_18_conv.dat itself"},
      {map, {"in", "-o", "in-sym.png"}, "MAP.png is the input in/21_18_conv.dat itself"},
      {map, {"upper", "-o", "upper-hard.png"}, "MAP.png is the input upper/20_18_CONV.DAT itself"},
      {map, {"in", "-o", "in/20_18_conv.dat"}, "MAP.png must end in .png"},
      {map, {"in", "-o", "map.jpg"}, "MAP.png must end in .png"},
      {exporter, {"region.png", "-o", "region.png"}, "OUT is the input region.png itself"},
      {exporter, {"region.png", "-o", "hard.png"}, "OUT is the input region.png itself"},
      {exporter, {"region.png", "-o", "sym.png"}, "OUT is the input region.png itself"},
      {exporter, {"in/20_18_conv.dat", "-o", "in-hard.png"}, "OUT is the input"},
      {exporter, {"region.png", "-o", "in/21_18_conv.dat"}, "OUT must end in .glb, .ply or .png"},
      {exporter,
       {"region.png", "-o", "in/21_18_conv.dat", "--format", "png"},
       "OUT must end in .glb, .ply or .png"},
      {viewer, {"--screenshot", "region.png", "region.png"}, "OUT.png is the input region.png"},
      {viewer, {"--screenshot", "hard.png", "region.png"}, "OUT.png is the input region.png"},
      {viewer, {"--screenshot", "sym.png", "region.png"}, "OUT.png is the input region.png"},
      {viewer, {"--screenshot", "in-hard.png", "in/20_18_conv.dat"}, "OUT.png is the input"},
      {viewer, {"--screenshot", "map.jpg", "region.png"}, "OUT.png must end in .png"},
      {viewer, {"--world", "in", "--screenshot", "in-hard.png"}, "OUT.png is the input in/20_18"},
      {viewer, {"--world", "in", "--screenshot", "in-sym.png"}, "OUT.png is the input in/21_18"},
      {viewer, {"--world", "in", "--screenshot", "in/21_18_conv.dat"}, "OUT.png must end in .png"},
      {viewer,
       {"--world", "upper", "--screenshot", "upper-hard.png"},
       "OUT.png is the input upper/20_18_CONV.DAT"},
      {sample, {"notes.dat"}, "OUT is not a geodata file"},
      {sample, {"notes-hard.dat"}, "OUT is not a geodata file"},
      {sample, {"notes-sym.dat"}, "OUT is not a geodata file"},
      {sample, {"region.png"}, "OUT must end in .dat"},
      {sample, {"--world", ".", "--regions", "20..21", "18..18"}, "DIR holds files other"},
      {sample, {"--world", "notes.dat", "--regions", "20..21", "18..18"}, "DIR is not a folder"},
  };
  // Taken once, before the loop: each case is compared with the untouched folder, so damage done
  // by one case also fails those after it.
  const Snapshot before = Take(Path(""));
  for (const auto& c : cases) {
    // The inner parentheses make a std::string first; c.program + " " would add two pointers and
    // not compile.
    SCOPED_TRACE(c.program + (" " + ::testing::PrintToString(c.args)));
    const ToolRun run = RunTool(c.program, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Without a newline, find() gives npos and substr() keeps the whole text.
    const std::string firstLine = run.err.substr(0, run.err.find('\n'));
    EXPECT_NE(firstLine.find(c.clash), std::string::npos) << run.err;
    EXPECT_EQ(Take(Path("")), before);
  }
}

// What make-sample-geodata may write over: its own files, and a folder of its own world.
TEST_F(OutputClash, TheSampleMakerWritesOverItsOwnFiles) {
  const char* sample = MAKE_SAMPLE_GEODATA_PATH;
  for (const std::vector<std::string>& args : {
           // The element type is deduced from this first entry, as the bare braces after it have
           // no type of their own.
           std::vector<std::string>{"in/20_18_conv.dat"},
           {"--world", "w", "--regions", "20..22", "18..20", "--defects"},
           {"--world", "w", "--regions", "20..22", "18..20", "--defects"},
           {"--world", "in", "--regions", "20..21", "18..18"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ToolRun run = RunTool(sample, args);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  // One foreign file in w is enough to turn the same regions from accepted to refused with status
  // 2, until --force is given.
  Write("w/notes.txt", {std::byte{'h'}});
  const std::vector<std::string> world{"--world", "w", "--regions", "20..22", "18..20"};
  EXPECT_EQ(RunTool(sample, world).status, 2);
  std::vector<std::string> forced = world;
  forced.push_back("--force");
  EXPECT_EQ(RunTool(sample, forced).status, 0);
}

}  // namespace
