#include "world/grid_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>

#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_folder.h"

namespace {

std::vector<std::byte> Region(int height) {
  return GeodataBytes().Flat(height, 0).Flat(height, 0).Take();
}

TEST(GridCache, KeepsTheGridsLastAskedForAndReadsTheRestAgain) {
  const WorldFolder folder("grid-cache");
  const std::vector<std::string> names{"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"};
  for (const std::string& name : names)
    folder.Write(name, Region(1));
  GridCache cache(4);
  std::map<std::string, std::shared_ptr<const CachedGrid>> read;
  for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat", "a.dat", "e.dat"})
    read[name] = cache.Grid(folder.Path(name));
  // A grid kept is the one read; b, the least recently used when e came in, is read again.
  EXPECT_EQ(cache.Grid(folder.Path("a.dat")), read["a.dat"]);
  EXPECT_EQ(cache.Grid(folder.Path("e.dat")), read["e.dat"]);
  EXPECT_NE(cache.Grid(folder.Path("b.dat")), read["b.dat"]);
  // b took the place of c, the least recently used then.
  EXPECT_EQ(cache.Grid(folder.Path("d.dat")), read["d.dat"]);
  EXPECT_NE(cache.Grid(folder.Path("c.dat")), read["c.dat"]);
}

// Rewritten in place with its size and modification time kept, as cp -p keeps them: the grid
// kept is of another file, so the file is read again, and its identity tells them apart.
TEST(GridCache, AFileRewrittenInPlaceIsReadAgain) {
  const WorldFolder folder("grid-cache-rewritten");
  folder.Write("a.dat", Region(1));
  GridCache cache(4);
  const std::shared_ptr<const CachedGrid> first = cache.Grid(folder.Path("a.dat"));
  ASSERT_TRUE(first->identity);
  struct stat before {};
  ASSERT_EQ(::stat(folder.Path("a.dat").c_str(), &before), 0);
  folder.Write("a.dat", Region(2));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("a.dat").c_str(), times, 0), 0);
  const std::shared_ptr<const CachedGrid> again = cache.Grid(folder.Path("a.dat"));
  EXPECT_EQ(again->state.BlockGrid[0].Height, 2);
  EXPECT_NE(again->identity, first->identity);
  EXPECT_EQ(cache.Grid(folder.Path("a.dat")), again);
}

TEST(GridCache, SaysWhichBlocksTheFileHeld) {
  const WorldFolder folder("grid-cache-held");
  folder.Write("two.dat", Region(5));
  folder.Write("wrong.dat", std::vector<std::byte>(40));
  GridCache cache;
  EXPECT_EQ(cache.Grid(folder.Path("two.dat"))->storedBlocks, 2);
  EXPECT_EQ(cache.Grid(folder.Path("wrong.dat"))->storedBlocks, 0);
  EXPECT_EQ(cache.Grid(folder.Path("missing.dat"))->storedBlocks, 0);
  EXPECT_EQ(cache.Grid(folder.Path("missing.dat"))->path, folder.Path("missing.dat"));
}

// The grids of the paths kept stay beyond the capacity until they are no longer kept; a grid
// not kept still makes way.
TEST(GridCache, TheGridsKeptStayBeyondTheCapacity) {
  const WorldFolder folder("grid-cache-kept");
  for (const char* name : {"a.dat", "b.dat", "c.dat"})
    folder.Write(name, Region(1));
  GridCache cache(1);
  cache.Keep({folder.Path("a.dat"), folder.Path("b.dat")});
  for (const char* name : {"a.dat", "b.dat", "c.dat"})
    EXPECT_TRUE(cache.Grid(folder.Path(name))) << name;
  EXPECT_TRUE(cache.Holds(folder.Path("a.dat")));
  EXPECT_TRUE(cache.Holds(folder.Path("b.dat")));
  EXPECT_FALSE(cache.Holds(folder.Path("c.dat")));
  EXPECT_EQ(cache.Reads(), 3u);
  cache.Grid(folder.Path("a.dat"));
  EXPECT_EQ(cache.Reads(), 3u);
  cache.Keep({});
  EXPECT_TRUE(cache.Holds(folder.Path("a.dat")));  // the most recently used
  EXPECT_FALSE(cache.Holds(folder.Path("b.dat")));
}

// A read stopped part-way gives no grid and leaves nothing behind that a later read would take
// for the file.
TEST(GridCache, AStoppedReadKeepsNothing) {
  const WorldFolder folder("grid-cache-stopped");
  folder.Write("a.dat", Region(7));
  GridCache cache;
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(cache.Grid(folder.Path("a.dat"), stop.get_token()));
  EXPECT_FALSE(cache.Holds(folder.Path("a.dat")));
  const std::shared_ptr<const CachedGrid> grid = cache.Grid(folder.Path("a.dat"));
  EXPECT_EQ(grid->storedBlocks, 2);
  EXPECT_EQ(grid->state.BlockGrid[1].Height, 7);
}

TEST(GridCache, ThreadsAskingAtOnceEachGetTheGridTheyAskedFor) {
  const WorldFolder folder("grid-cache-threads");
  for (int k = 0; k < 6; ++k)
    folder.Write(std::to_string(k) + ".dat", Region(10 + k));
  GridCache cache(2);
  std::vector<std::jthread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < 60; ++n) {
        const int k = (n * (t + 1)) % 6;
        const auto grid = cache.Grid(folder.Path(std::to_string(k) + ".dat"));
        if (grid->state.BlockGrid[1].Height != float(10 + k) || grid->storedBlocks != 2) ++wrong;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
