// geodata-map --tiles: the pyramid against the one-picture map, the folder rule, and what a
// second run rewrites.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "geodata/geodata_state.h"
#include "tests/geodata/geodata_bytes.h"
#include "tests/geodata/tool_run.h"
#include "tools/png_reading.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kMap = GEODATA_MAP_PATH;

// A region whose first `columns` columns are stored, heights varying both ways so that shading
// and averages differ from pixel to pixel, and water over part of it.
std::vector<std::byte> Relief(int regionX, int regionY, int columns, int seed = 0) {
  GeodataBytes bytes(regionX, regionY);
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < kBlocksPerSide; ++j)
      bytes.Flat(((i * 37 + j * 11 + seed * 53) % 97) * 8, 300);
  }
  return bytes.Take();
}

std::vector<std::byte> WrongSignature() {
  return std::vector<std::byte>(40);
}

// Every tile of the folder, "Z/X/Y", with its inode: a tile written anew has another.
std::map<std::string, ino_t> Tiles(const std::string& folder) {
  std::map<std::string, ino_t> tiles;
  const fs::path root = fs::path(folder) / "tiles";
  if (!fs::exists(root)) return tiles;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), root).replace_extension().string();
    struct stat info {};
    ::stat(entry.path().c_str(), &info);
    tiles[name] = info.st_ino;
  }
  return tiles;
}

// The tiles over a region at every level, "Z/X/Y".
std::set<std::string> Chain(int regionX, int regionY) {
  std::set<std::string> chain;
  for (int z = 8; z >= 0; --z) {
    chain.insert(std::to_string(z) + "/" + std::to_string(regionX >> (8 - z)) + "/" +
                 std::to_string(regionY >> (8 - z)));
  }
  return chain;
}

const unsigned char* Pixel(const ReadPicture& picture, int x, int y) {
  return &picture.bytes[(std::size_t(y) * picture.width + x) * 4];
}

class TilesCli : public ToolsCli {
 protected:
  // 20_18 and 22_19 whole, 21_18 its first 40 columns, 23_19 a wrong signature placed by its name.
  void MakeWorld() {
    fs::create_directory(Path("w"));
    Write("w/20_18_conv.dat", Relief(20, 18, kBlocksPerSide));
    Write("w/21_18_conv.dat", Relief(21, 18, 40, 1));
    Write("w/22_19_conv.dat", Relief(22, 19, kBlocksPerSide, 2));
    Write("w/23_19_conv.dat", WrongSignature());
  }
};

TEST_F(TilesCli, TopLevelIsTheMapWithoutMarksAndEachLevelAveragesTheOneAbove) {
  MakeWorld();
  ASSERT_EQ(RunTool(kMap, {"w", "--no-marks", "-o", "map.png"}).status, 1);
  ASSERT_EQ(RunTool(kMap, {"w", "--tiles", "out"}).status, 1);
  const ReadPicture map = *ReadPng(Path("map.png"));
  ASSERT_EQ(map.width, 4 * 256);
  ASSERT_EQ(map.height, 2 * 256);

  // The squares side by side are the map's pixels, the map's top left square being 20_18; a
  // square without terrain has no tile and is clear in the map (no hatching, borders or labels).
  std::set<std::string> written;
  for (const auto& [name, inode] : Tiles(Path("out")))
    written.insert(name);
  std::set<std::string> expected;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 2; ++row) {
      const int x = 20 + column, y = 18 + row;
      SCOPED_TRACE(::testing::Message() << "square " << x << "_" << y);
      const std::optional<ReadPicture> tile =
          ReadPng(Path("out/tiles/8/" + std::to_string(x) + "/" + std::to_string(y) + ".png"));
      bool clear = true;
      for (int py = 0; py < 256; ++py) {
        for (int px = 0; px < 256; ++px) {
          const unsigned char* inMap = Pixel(map, column * 256 + px, row * 256 + py);
          clear = clear && inMap[3] == 0;
          if (tile) {
            ASSERT_EQ(std::memcmp(inMap, Pixel(*tile, px, py), 4), 0) << px << " " << py;
          }
        }
      }
      EXPECT_EQ(tile.has_value(), !clear);
      if (tile) expected.merge(Chain(x, y));
    }
  }
  // Every parent of a square with terrain, and nothing else.
  EXPECT_EQ(written, expected);

  // Each lower tile is the 2 × 2 average of the level above, colours weighted by alpha.
  for (const std::string& name : written) {
    int z = 0, x = 0, y = 0;
    std::sscanf(name.c_str(), "%d/%d/%d", &z, &x, &y);
    if (z == 8) continue;
    SCOPED_TRACE(name);
    const ReadPicture tile = *ReadPng(Path("out/tiles/" + name + ".png"));
    std::optional<ReadPicture> children[4];
    for (int k = 0; k < 4; ++k) {
      children[k] =
          ReadPng(Path("out/tiles/" + std::to_string(z + 1) + "/" + std::to_string(2 * x + k % 2) +
                       "/" + std::to_string(2 * y + k / 2) + ".png"));
    }
    for (int py = 0; py < 256; ++py) {
      for (int px = 0; px < 256; ++px) {
        const std::optional<ReadPicture>& child = children[px / 128 + 2 * (py / 128)];
        double sum[3] = {0, 0, 0}, alpha = 0;
        for (int k = 0; child && k < 4; ++k) {
          const unsigned char* p = Pixel(*child, (px % 128) * 2 + k % 2, (py % 128) * 2 + k / 2);
          for (int c = 0; c < 3; ++c)
            sum[c] += p[c] * double(p[3]);
          alpha += p[3];
        }
        const unsigned char* got = Pixel(tile, px, py);
        ASSERT_NEAR(got[3], alpha / 4, 0.5) << px << " " << py;
        for (int c = 0; alpha > 0 && c < 3; ++c)
          ASSERT_NEAR(got[c], sum[c] / alpha, 0.5) << px << " " << py;
      }
    }
  }
}

TEST_F(TilesCli, WritesOnlyANewFolderAnEmptyOneOrItsOwn) {
  MakeWorld();
  fs::create_directory(Path("other"));
  Write("other/notes.txt", {std::byte{'x'}});
  Write("file", {});
  for (const char* out : {"other", "file"}) {
    SCOPED_TRACE(out);
    const ToolRun run = RunTool(kMap, {"w", "--tiles", out});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
  }
  EXPECT_EQ(fs::directory_iterator(Path("other"))->path().filename(), "notes.txt");
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("other")), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::file_size(Path("file")), 0u);

  fs::create_directory(Path("empty"));
  EXPECT_EQ(RunTool(kMap, {"w", "--tiles", "empty"}).status, 1);
  EXPECT_EQ(RunTool(kMap, {"w", "--tiles", "empty"}).status, 1) << "its own folder again";
  EXPECT_TRUE(fs::exists(Path("empty/index.html")));
  EXPECT_EQ(RunTool(kMap, {"w", "--force"}).status, 2) << "--force is for --tiles";
  EXPECT_EQ(RunTool(kMap, {"w", "--tiles", "x", "-o", "m.png"}).status, 2);
}

// A run cut short (here by a full disk: no file over 20 KB) leaves what it wrote under temporary
// names or whole, and a manifest from which the next run completes the folder.
TEST_F(TilesCli, ARunCutShortIsCompletedByTheNext) {
  MakeWorld();
  ASSERT_EQ(RunTool(kMap, {"w", "--tiles", "whole"}).status, 1);
  const ToolRun cut = RunTool(kMap, {"w", "--tiles", "cut"}, Output{Path("stdout"), 20000});
  ASSERT_EQ(cut.status, 3);
  EXPECT_NE(cut.err.find("cannot write"), std::string::npos) << cut.err;
  ASSERT_EQ(RunTool(kMap, {"w", "--tiles", "cut"}).status, 1);
  const std::map<std::string, ino_t> whole = Tiles(Path("whole")), completed = Tiles(Path("cut"));
  ASSERT_EQ(completed.size(), whole.size());
  for (const auto& [name, inode] : whole) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(completed.contains(name));
    const std::optional<ReadPicture> a = ReadPng(Path("whole/tiles/" + name + ".png"));
    const std::optional<ReadPicture> b = ReadPng(Path("cut/tiles/" + name + ".png"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->bytes, b->bytes);
  }
}

// What a second run rewrites (written anew: another inode) and deletes, after each change.
TEST_F(TilesCli, ASecondRunRewritesTheTilesOfChangedSquaresAndTheirParents) {
  const std::set<std::string> all = [] {
    std::set<std::string> tiles = Chain(20, 18);
    tiles.merge(Chain(21, 18));
    tiles.merge(Chain(22, 19));
    return tiles;
  }();
  struct Case {
    const char* change;
    std::function<void()> apply;
    std::set<std::string> rewritten;
    std::set<std::string> deleted;
    std::vector<std::string> options{};
  };
  const auto without = [](std::set<std::string> tiles, const std::string& name) {
    tiles.erase(name);
    return tiles;
  };
  const std::vector<Case> cases{
      {"none", [] {}, {}, {}},
      {"one file rewritten",
       [this] { Write("w/21_18_conv.dat", Relief(21, 18, 40, 5)); },
       Chain(21, 18),
       {}},
      {"one added", [this] { Write("w/20_19_conv.dat", Relief(20, 19, 10)); }, Chain(20, 19), {}},
      {"one removed",
       [this] { fs::remove(Path("w/21_18_conv.dat")); },
       without(Chain(21, 18), "8/21/18"),
       {"8/21/18"}},
      {"one renamed with the same header",
       [this] { fs::rename(Path("w/22_19_conv.dat"), Path("w/renamed.dat")); },
       {},
       {}},
      {"one cut short",
       [this] { fs::resize_file(Path("w/20_18_conv.dat"), 18 + 6 * 1000); },
       Chain(20, 18),
       {}},
      {"the same bytes written again",
       [this] { Write("w/20_18_conv.dat", Relief(20, 18, kBlocksPerSide)); },
       {},
       {}},
      {"--force", [] {}, all, {}, {"--force"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    fs::remove_all(Path("w"));
    fs::remove_all(Path("out"));
    MakeWorld();
    ASSERT_EQ(RunTool(kMap, {"w", "--tiles", "out"}).status, 1);
    const std::map<std::string, ino_t> before = Tiles(Path("out"));
    ASSERT_EQ(before.size(), all.size());
    c.apply();
    std::vector<std::string> args{"w", "--tiles", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunTool(kMap, args).status, 1);
    const std::map<std::string, ino_t> after = Tiles(Path("out"));
    std::set<std::string> rewritten, deleted;
    for (const auto& [name, inode] : after) {
      const auto old = before.find(name);
      if (old == before.end() || old->second != inode) rewritten.insert(name);
    }
    for (const auto& [name, inode] : before) {
      if (!after.contains(name)) deleted.insert(name);
    }
    EXPECT_EQ(rewritten, c.rewritten);
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_FALSE(fs::exists(Path("out/data/21_18.js")) && c.deleted.contains("8/21/18"));
  }
}

}  // namespace
