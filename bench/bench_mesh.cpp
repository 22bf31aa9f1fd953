// Building the water and ground meshes of the sample region, normals included, into arrays that
// are already allocated, against filling the same bytes of the same arrays with memset. The
// build runs inside the Open command; it should cost at most twice the plain fill.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ignore_reader_events.h"
#include "geodata/mesh_builder.h"
#include "geodata/reader.h"
#include "tools/sample_region.h"

namespace {

// The default sample region (20_18, seed 1), read the way the Open command reads it.
const GeodataState& SampleRegion() {
  static const std::unique_ptr<GeodataState> state = [] {
    auto read = std::make_unique<GeodataState>();
    IgnoreReaderEvents events;
    const ReadSummary summary =
        ReadGeodata(MakeSampleRegion(20, 18, 1), "20_18_conv.dat", *read, events);
    if (summary.storedBlocks != kBlockCount) {
      std::fprintf(stderr, "the sample region holds %d blocks\n", summary.storedBlocks);
      std::abort();
    }
    return read;
  }();
  return *state;
}

// Both meshes' arrays, allocated and touched once for every benchmark here.
struct MeshArrays {
  std::vector<TMeshVertex> water = std::vector<TMeshVertex>(kTerrainVertices);
  std::vector<TMeshVertex> ground = std::vector<TMeshVertex>(kTerrainVertices);
};
MeshArrays& Arrays() {
  static MeshArrays arrays;
  return arrays;
}

constexpr std::int64_t kBothMeshesBytes = 2 * std::int64_t{kTerrainVertices} * sizeof(TMeshVertex);

void BM_BuildBothMeshes(benchmark::State& run) {
  const GeodataState& region = SampleRegion();
  MeshArrays& arrays = Arrays();
  for (auto _ : run) {
    BuildTerrainMesh(region, true, TerrainVertices(arrays.water.data(), kTerrainVertices));
    BuildTerrainMesh(region, false, TerrainVertices(arrays.ground.data(), kTerrainVertices));
    benchmark::DoNotOptimize(arrays.water.data());
    benchmark::DoNotOptimize(arrays.ground.data());
    benchmark::ClobberMemory();
  }
}

void BM_FillBothMeshes(benchmark::State& run) {
  MeshArrays& arrays = Arrays();
  int byte = 0;
  for (auto _ : run) {
    byte = (byte + 1) & 0xFF;
    std::memset(static_cast<void*>(arrays.water.data()), byte, kBothMeshesBytes / 2);
    std::memset(static_cast<void*>(arrays.ground.data()), byte, kBothMeshesBytes / 2);
    benchmark::DoNotOptimize(arrays.water.data());
    benchmark::DoNotOptimize(arrays.ground.data());
    benchmark::ClobberMemory();
  }
}

// What the Open command does: two fresh vectors, allocated and built (shown, not compared).
void BM_BuildBothMeshVectors(benchmark::State& run) {
  const GeodataState& region = SampleRegion();
  for (auto _ : run) {
    std::vector<TMeshVertex> water = BuildTerrainMesh(region, true);
    std::vector<TMeshVertex> ground = BuildTerrainMesh(region, false);
    benchmark::DoNotOptimize(water.data());
    benchmark::DoNotOptimize(ground.data());
  }
}

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// The fastest of several repetitions, so another process taking the core for a while does not
// decide the ratio.
constexpr int kRepetitions = 10;
BENCHMARK(BM_BuildBothMeshes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Fastest)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_FillBothMeshes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Fastest)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_BuildBothMeshVectors)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Fastest)
    ->DisplayAggregatesOnly();

// The console table, plus the fastest build and fill times for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.aggregate_name != "min") continue;
      const double milliseconds = r.GetAdjustedRealTime() *
                                  benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                  benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (r.run_name.function_name == "BM_BuildBothMeshes") build_ = milliseconds;
      if (r.run_name.function_name == "BM_FillBothMeshes") fill_ = milliseconds;
    }
  }

  void PrintRatio() const {
    if (build_ <= 0 || fill_ <= 0) return;
    std::printf(
        "\nBuilding both meshes with normals: %.3f ms; memset of the same %lld bytes: %.3f ms\n"
        "build / fill = %.2f (goal <= 2.00; fastest of %d repetitions each)\n",
        build_, static_cast<long long>(kBothMeshesBytes), fill_, build_ / fill_, kRepetitions);
  }

 private:
  double build_ = 0;
  double fill_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
