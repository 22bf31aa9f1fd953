#include "world/chunk_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/world/world_fixtures.h"
#include "tests/world/world_folder.h"
#include "world/chunk_cache.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every chunk at every level of each file, all at distance 0.
std::vector<ChunkRequest> AllChunks(const std::vector<std::string>& paths) {
  std::vector<ChunkRequest> requests;
  for (const std::string& path : paths) {
    for (int chunk = 0; chunk < kChunksPerRegion; ++chunk) {
      for (int level = 0; level < kChunkLevels; ++level)
        requests.push_back({{path, chunk, level}, 0, BorderFloors::All(-500)});
    }
  }
  return requests;
}

TEST(ChunkService, EveryRequestArrivesOnceNearestFirst) {
  const WorldFolder folder("chunks-once");
  std::vector<std::string> paths;
  for (const RegionNumbers region : {RegionNumbers{20, 18}, RegionNumbers{21, 18}}) {
    paths.push_back(folder.Path(RegionFileName(region)));
    folder.Write(RegionFileName(region), MakeWorldRegion(region, 3));
  }
  paths.push_back(folder.Path("missing.dat"));
  std::vector<ChunkRequest> requests = AllChunks(paths);
  // Distances in a scrambled order; some chunks asked for twice, the second time farther.
  for (std::size_t k = 0; k < requests.size(); ++k)
    requests[k].distance = double((k * 37) % requests.size());
  for (std::size_t k = 0; k < 20; ++k) {
    ChunkRequest again = requests[k * 5];
    again.distance += 1000;
    requests.push_back(again);
  }

  ChunkService service(1);
  service.Request(requests);
  service.Request(requests);  // asked again while the first are built: nothing twice
  std::vector<BuiltChunk> built;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (built.size() < 3 * kChunksPerRegion * kChunkLevels &&
         std::chrono::steady_clock::now() < deadline) {
    for (BuiltChunk& chunk : service.TakeBuilt())
      built.push_back(std::move(chunk));
    std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(service.TakeBuilt().empty());
  ASSERT_EQ(built.size(), std::size_t(3 * kChunksPerRegion * kChunkLevels));

  // The nearer request of a chunk asked for twice, and each file's requests.
  std::map<std::string, std::map<double, ChunkId>> waiting;
  const auto distanceOf = [&](const ChunkId& id) {
    for (const ChunkRequest& r : requests) {
      if (r.id == id) return r.distance;  // the first: the nearer of two
    }
    return -1.0;
  };
  for (const ChunkRequest& r : requests)
    waiting[r.id.path].emplace(distanceOf(r.id), r.id);
  std::set<std::string> read;
  for (std::size_t k = 0; k < built.size(); ++k) {
    const ChunkId& id = built[k].id;
    for (std::size_t other = 0; other < k; ++other)
      EXPECT_FALSE(built[other].id == id) << id.path << " " << id.chunk << " " << id.level;
    ASSERT_TRUE(built[k].mesh);
    EXPECT_EQ(built[k].mesh->chunk, id.chunk);
    EXPECT_EQ(built[k].mesh->level, id.level);
    const int side = kChunkBlocks / ChunkStep(id.level);
    EXPECT_EQ(built[k].mesh->surfaceQuads, id.path == paths[2] ? 0 : side * side);
    // One worker takes the nearest waiting request of the files it read, and reads another
    // file only for the nearest request when none of theirs waits.
    double nearestRead = INFINITY, nearest = INFINITY;
    for (const auto& [path, chunks] : waiting) {
      if (chunks.empty()) continue;
      nearest = std::min(nearest, chunks.begin()->first);
      if (read.contains(path)) nearestRead = std::min(nearestRead, chunks.begin()->first);
    }
    EXPECT_EQ(distanceOf(id), std::isinf(nearestRead) ? nearest : nearestRead) << k;
    waiting[id.path].erase(distanceOf(id));
    read.insert(id.path);
  }
}

// Near a corner of four regions the nearest chunks take turns among them. With room for two
// grids, the workers still read each file once: they build what they can from the grids they
// hold before reading another, and do not read a file another worker is reading; and the grids
// of the regions asked for stay for the next requests, at a finer level, once the first are
// built.
TEST(ChunkService, ReadsEachFileOnceWhereTheNearestChunksTakeTurnsAmongRegions) {
  const WorldFolder folder("chunks-corner");
  std::vector<std::string> paths;
  for (const RegionNumbers region : {RegionNumbers{20, 18}, RegionNumbers{21, 18},
                                     RegionNumbers{20, 19}, RegionNumbers{21, 19}}) {
    paths.push_back(folder.Path(RegionFileName(region)));
    folder.Write(RegionFileName(region), MakeWorldRegion(region, 3));
  }
  const auto wave = [&](int level) {
    std::vector<ChunkRequest> requests;
    for (int chunk = 0; chunk < kChunksPerRegion; ++chunk) {
      for (std::size_t p = 0; p < paths.size(); ++p) {
        requests.push_back(
            {{paths[p], chunk, level}, double(chunk * paths.size() + p), BorderFloors::All(-500)});
      }
    }
    return requests;
  };
  for (const unsigned workers : {1u, 2u}) {
    ChunkService service(workers, 2);
    for (const int level : {kCoarsestChunkLevel, 1}) {
      service.Request(wave(level));
      std::size_t built = 0;
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (built < wave(level).size() && std::chrono::steady_clock::now() < deadline) {
        built += service.TakeBuilt().size();
        std::this_thread::sleep_for(2ms);
      }
      ASSERT_EQ(built, wave(level).size()) << workers << " workers, level " << level;
    }
    const ChunkService::Tally tally = service.TakeTally();
    EXPECT_EQ(tally.regionsBuilt, paths.size()) << workers << " workers";
    EXPECT_EQ(tally.gridReads, paths.size()) << workers << " workers";
  }
}

TEST(ChunkService, CancelStopsTheWorkersBeforeTheRequestsAreBuilt) {
  const WorldFolder folder("chunks-cancel");
  folder.Write("first.dat", MakeWorldRegion({20, 18}, 1));
  std::vector<std::string> paths;
  for (int k = 0; k < 40; ++k) {
    paths.push_back(folder.Path("r" + std::to_string(k) + ".dat"));
    fs::create_hard_link(folder.Path("first.dat"), paths.back());
  }
  const std::vector<ChunkRequest> requests = AllChunks(paths);

  ChunkService service(2, 2);
  service.Request(requests);
  std::size_t arrived = 0;
  while (arrived == 0) {
    arrived += service.TakeBuilt().size();
    std::this_thread::sleep_for(1ms);
  }
  const auto start = std::chrono::steady_clock::now();
  service.Cancel();
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("cancel took %.1f ms\n", std::chrono::duration<double, std::milli>(took).count());

  arrived += service.TakeBuilt().size();
  EXPECT_LT(arrived, requests.size() / 2);
  service.Request(requests);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(service.TakeBuilt().empty());

  // Destroying a service that is still building cancels it too.
  {
    ChunkService dropped(2, 2);
    dropped.Request(requests);
  }
}

TEST(ChunkCache, TheLeastRecentlyUsedMakeWayBeyondTheByteBudget) {
  const ChunkId a{"r", 0, 1}, b{"r", 1, 1}, c{"r", 2, 1}, big{"r", 3, 0};
  ChunkCache cache(250);
  EXPECT_TRUE(cache.Put(a, 100).empty());
  EXPECT_TRUE(cache.Put(b, 100).empty());
  EXPECT_TRUE(cache.Put(b, 100).empty());  // held again, not counted twice
  EXPECT_EQ(cache.Bytes(), 200u);
  EXPECT_TRUE(cache.Use(a));  // now b is the least recently used
  EXPECT_EQ(cache.Put(c, 100), std::vector<ChunkId>{b});
  EXPECT_FALSE(cache.Use(b));
  EXPECT_TRUE(cache.Use(a));
  EXPECT_TRUE(cache.Use(c));
  EXPECT_EQ(cache.Bytes(), 200u);

  // A chunk above the whole budget is kept alone, the newest.
  EXPECT_EQ(cache.Put(big, 1000), (std::vector<ChunkId>{a, c}));
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(cache.Use(big));
  EXPECT_EQ(cache.Bytes(), 1000u);
  cache.Clear();
  EXPECT_FALSE(cache.Use(big));
  EXPECT_EQ(cache.Bytes(), 0u);
}

// A request names the file as it was loaded: a chunk of a file replaced since is not built,
// and says why.
TEST(ChunkService, AChunkOfAFileThatChangedIsNotBuilt) {
  const WorldFolder folder("chunks-changed");
  const std::string path = folder.Path("20_18_conv.dat");
  folder.Write("20_18_conv.dat", MakeWorldRegion({20, 18}, 1));
  const std::optional<FileIdentity> loaded = IdentityOf(path);
  ASSERT_TRUE(loaded);
  fs::remove(path);  // a new inode, as a copy put in its place has
  folder.Write("20_18_conv.dat", MakeWorldRegion({20, 18}, 2));

  ChunkService service(1);
  service.Request({{{path, 0, 2}, 0, BorderFloors::All(-500), loaded},
                   {{path, 1, 2}, 1, BorderFloors::All(-500), IdentityOf(path)}});
  std::vector<BuiltChunk> built;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (built.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    for (BuiltChunk& chunk : service.TakeBuilt())
      built.push_back(std::move(chunk));
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(built.size(), 2u);
  EXPECT_TRUE(built[0].changed);
  EXPECT_FALSE(built[0].mesh);
  EXPECT_FALSE(built[1].changed);
  ASSERT_TRUE(built[1].mesh);
  EXPECT_GT(built[1].mesh->surfaceQuads, 0);
}

}  // namespace
