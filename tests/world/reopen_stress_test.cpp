// A world opened, cancelled at a different point each round while regions and chunks arrive, and
// opened again, as a window does when its folder is switched or it is closed mid-load. The
// ThreadSanitizer build runs it too, to look for races between the workers and the poller.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "tests/geodata/geodata_bytes.h"
#include "tests/world/world_folder.h"
#include "tools/sample_world.h"
#include "world/chunk_service.h"
#include "world/region_loader.h"

namespace {

using namespace std::chrono_literals;

// Three columns of ground in ramps, a complex and a multilayer block: read in no time.
std::vector<std::byte> SmallRegion(int regionX, int regionY) {
  GeodataBytes bytes(regionX, regionY);
  for (int k = 0; k < 3 * kBlocksPerSide; ++k)
    bytes.Flat(k % 300 - 100, 20);
  bytes.Complex().Multilayer({1, 3, 2});
  return bytes.Take();
}

// What a world view does with one world: takes what arrived, and asks for the coarsest chunks of
// each readable region as it arrives, those it has not taken yet, nearest first.
struct Viewer {
  explicit Viewer(const std::string& folder) : loader(folder, 2), service(2, 2) {}

  // Takes what arrived since the last poll and asks again for the chunks still missing;
  // returns how many results were taken.
  std::size_t Poll() {
    std::size_t count = 0;
    for (ArrivedRegion& region : loader.TakeArrived()) {
      if (region.coarse) {
        for (int chunk = 0; chunk < kChunksPerRegion; ++chunk) {
          const double distance = double(wanted.size());  // the first to arrive the nearest
          wanted.push_back(
              {{region.entry.path, chunk, kCoarsestChunkLevel}, distance, BorderFloors::All(-500)});
        }
      }
      regions.push_back(std::move(region));
      ++count;
    }
    for (BuiltChunk& chunk : service.TakeBuilt()) {
      taken.insert(chunk.id);
      chunks.push_back(std::move(chunk));
      ++count;
    }
    std::vector<ChunkRequest> missing;
    for (const ChunkRequest& request : wanted) {
      if (!taken.contains(request.id)) missing.push_back(request);
    }
    service.Request(std::move(missing));
    return count;
  }

  bool AllIn() const {
    return loader.Listing() && regions.size() == loader.Listing()->files.size() &&
           chunks.size() == wanted.size();
  }

  RegionLoader loader;
  ChunkService service;
  std::vector<ArrivedRegion> regions;
  std::vector<BuiltChunk> chunks;
  std::vector<ChunkRequest> wanted;
  std::unordered_set<ChunkId, ChunkIdHash> taken;
};

TEST(ReopenStress, EachRoundTakesEveryResultOnceNoneAfterTheCancelAndLeavesNoWorker) {
  const WorldFolder folder("reopen-stress");
  // One whole region, long enough that cancels land while it is read, among small ones.
  folder.Write("20_18_conv.dat", MakeWorldRegion({20, 18}, 5));
  for (int x = 21; x <= 24; ++x)
    folder.Write(RegionFileName({x, 18}), SmallRegion(x, 18));
  folder.Write("25_18_conv.dat", GeodataBytes(25, 18).Flat(1, 0).Word(0x0201).Take());  // noisy
  folder.Write("20_19_conv.dat", {});                                                   // empty
  folder.Write("21_19_conv.dat", std::vector<std::byte>(40));  // wrong signature
  const std::set<std::string> readable = {
      folder.Path("20_18_conv.dat"), folder.Path("21_18_conv.dat"), folder.Path("22_18_conv.dat"),
      folder.Path("23_18_conv.dat"), folder.Path("24_18_conv.dat"), folder.Path("25_18_conv.dat")};
  constexpr std::size_t kFiles = 8;

  // Results taken before each cancel: none, a few regions, regions and chunks; the last runs
  // to the end. There are 8 regions and 6 x 16 chunks in all.
  constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
  constexpr std::size_t kCancelPoints[] = {0, 1, 3, 6, 10, 20, 40, 70, kNever};
  constexpr int kPasses = 2;

  for (int pass = 0; pass < kPasses; ++pass) {
    for (const std::size_t cancelAfter : kCancelPoints) {
      SCOPED_TRACE(::testing::Message() << "pass " << pass << ", cancel after " << cancelAfter);
      Viewer viewer(folder.Dir());
      std::size_t results = viewer.Poll();
      const auto giveUp = std::chrono::steady_clock::now() + 120s;
      while (results < cancelAfter && !viewer.AllIn() &&
             std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
        results += viewer.Poll();
      }
      if (cancelAfter == kNever) {
        ASSERT_TRUE(viewer.AllIn());
        EXPECT_EQ(viewer.loader.Listing()->files.size(), kFiles);
        EXPECT_TRUE(viewer.loader.Catalogue());
      }
      // Closed: the loader first, as the window does, then the chunks.
      viewer.loader.Cancel();
      viewer.service.Cancel();
      EXPECT_EQ(viewer.loader.RunningWorkers(), 0u);
      EXPECT_EQ(viewer.service.RunningWorkers(), 0u);
      viewer.Poll();  // what arrived before the cancels returned
      const std::size_t done = viewer.loader.Progress().done;
      std::this_thread::sleep_for(2ms);
      EXPECT_EQ(viewer.Poll(), 0u) << "a result after the cancel";
      EXPECT_EQ(viewer.loader.Progress().done, done);

      // Every region that arrived was taken once, with meshes just when it was readable.
      EXPECT_EQ(viewer.regions.size(), viewer.loader.Progress().done);
      std::set<std::size_t> files;
      for (const ArrivedRegion& region : viewer.regions) {
        EXPECT_TRUE(files.insert(region.file).second) << region.entry.path << " taken twice";
        EXPECT_EQ(Readable(region.entry.status), readable.contains(region.entry.path))
            << region.entry.path;
        EXPECT_EQ(region.coarse != nullptr, readable.contains(region.entry.path));
      }
      // Every chunk taken was asked for, of a region taken, and taken once.
      std::unordered_set<ChunkId, ChunkIdHash> wanted, chunks;
      for (const ChunkRequest& request : viewer.wanted)
        wanted.insert(request.id);
      for (const BuiltChunk& chunk : viewer.chunks) {
        SCOPED_TRACE(chunk.id.path + " chunk " + std::to_string(chunk.id.chunk));
        EXPECT_TRUE(chunks.insert(chunk.id).second) << "taken twice";
        EXPECT_TRUE(wanted.contains(chunk.id));
        ASSERT_TRUE(chunk.mesh);
        EXPECT_EQ(chunk.mesh->chunk, chunk.id.chunk);
        EXPECT_EQ(chunk.mesh->level, chunk.id.level);
      }
      if (cancelAfter == kNever) {
        EXPECT_EQ(files.size(), kFiles);
        EXPECT_EQ(chunks.size(), readable.size() * kChunksPerRegion);
      }
    }
  }
}

}  // namespace
