#include "world/grid_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_folder.h"

namespace {

std::vector<std::byte> Region(int height) {
  return GeodataBytes().Flat(height, 0).Flat(height, 0).Take();
}

float FirstHeight(GridCache& cache, const std::string& path) {
  return cache.Grid(path)->state.BlockGrid[0].Height;
}

TEST(GridCache, KeepsTheGridsLastAskedForAndReadsTheRestAgain) {
  const WorldFolder folder("grid-cache");
  const std::vector<std::string> names{"a.dat", "b.dat", "c.dat", "d.dat", "e.dat"};
  for (const std::string& name : names)
    folder.Write(name, Region(1));
  GridCache cache(4);
  for (const char* name : {"a.dat", "b.dat", "c.dat", "d.dat", "a.dat", "e.dat"})
    EXPECT_EQ(FirstHeight(cache, folder.Path(name)), 1) << name;
  // Now the files change: the grids kept still show what was read; b, the least recently used
  // when e came in, is read again.
  for (const std::string& name : names)
    folder.Write(name, Region(2));
  EXPECT_EQ(FirstHeight(cache, folder.Path("a.dat")), 1);
  EXPECT_EQ(FirstHeight(cache, folder.Path("e.dat")), 1);
  EXPECT_EQ(FirstHeight(cache, folder.Path("b.dat")), 2);
  // b took the place of c, the least recently used then.
  EXPECT_EQ(FirstHeight(cache, folder.Path("d.dat")), 1);
  EXPECT_EQ(FirstHeight(cache, folder.Path("c.dat")), 2);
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
