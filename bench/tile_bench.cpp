// A region's summary (BuildCoarseRegion, on a loader's thread after each read), and a merged tile
// (world/merged_tile.h) built from summaries on the window's thread as a frame first needs it,
// against one square's coarse ground and water (CoarseVertices), which a square drawn whole
// needs. A frame at home builds a few dozen tiles; each should cost about what two squares'
// meshes cost, well under a millisecond.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/sample_state.h"
#include "world/coarse_mesh.h"
#include "world/merged_tile.h"

namespace {

const CoarseRegion& SampleSummary() {
  static const CoarseRegion summary = BuildCoarseRegion(SampleRegion(), kBlockCount);
  return summary;
}

void BM_Summary(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(BuildCoarseRegion(SampleRegion(), kBlockCount).lattice.data());
}

void BM_SquareMeshes(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(CoarseVertices(SampleSummary(), false).data());
    benchmark::DoNotOptimize(CoarseVertices(SampleSummary(), true).data());
  }
}

// A tile of m x m squares, every one the sample region.
void BM_MergedTile(benchmark::State& state) {
  TileSquares tile;
  tile.squaresPerSide = static_cast<int>(state.range(0));
  tile.squares.assign(static_cast<std::size_t>(tile.squaresPerSide * tile.squaresPerSide),
                      &SampleSummary());
  tile.floors = BorderFloors::All(-1000);
  tile.lightHeight = 100000;
  tile.ambient = 0.2f;
  for (auto _ : state)
    benchmark::DoNotOptimize(BuildMergedTile(tile).vertices.data());
}

}  // namespace

BENCHMARK(BM_Summary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SquareMeshes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergedTile)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
