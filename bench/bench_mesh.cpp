// Building the water and ground meshes of the sample region, normals included, against filling
// the same number of bytes of both meshes' arrays with memset. The view builds them slice by
// slice into one buffer that stays in cache (as it uploads them); the exporters build them
// whole into arrays already allocated. Each should cost at most twice the plain fill. Every
// figure is the median of several repetitions, so no single run decides it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/sample_state.h"
#include "geodata/mesh_builder.h"

namespace {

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

void BM_BuildBothMeshesInSlices(benchmark::State& run) {
  const GeodataState& region = SampleRegion();
  std::vector<TMeshVertex> slice(4 * kTerrainQuadsPerSlice);
  for (auto _ : run) {
    for (const bool water : {true, false}) {
      for (int first = 0; first < kTerrainQuads; first += kTerrainQuadsPerSlice) {
        const int quads = std::min(kTerrainQuadsPerSlice, kTerrainQuads - first);
        BuildTerrainQuads(region, water, first,
                          std::span(slice.data(), 4 * static_cast<std::size_t>(quads)));
        benchmark::DoNotOptimize(slice.data());
        benchmark::ClobberMemory();
      }
    }
  }
}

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

// Two fresh vectors, allocated and built (shown, not compared): the fresh pages cost far more
// than the build, which is why the view builds in slices.
void BM_BuildBothMeshVectors(benchmark::State& run) {
  const GeodataState& region = SampleRegion();
  for (auto _ : run) {
    std::vector<TMeshVertex> water = BuildTerrainMesh(region, true);
    std::vector<TMeshVertex> ground = BuildTerrainMesh(region, false);
    benchmark::DoNotOptimize(water.data());
    benchmark::DoNotOptimize(ground.data());
  }
}

constexpr int kRepetitions = 7;
BENCHMARK(BM_BuildBothMeshesInSlices)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_BuildBothMeshes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_FillBothMeshes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly();
BENCHMARK(BM_BuildBothMeshVectors)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->DisplayAggregatesOnly();

// The console table, plus the median build and fill times for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.aggregate_name != "median") continue;
      milliseconds_[r.run_name.function_name] =
          r.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
          benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
  }

  void PrintRatios() const {
    const auto fill = milliseconds_.find("BM_FillBothMeshes");
    if (fill == milliseconds_.end()) return;
    std::printf("\nmemset of both meshes' %lld bytes: %.3f ms\n",
                static_cast<long long>(kBothMeshesBytes), fill->second);
    const struct {
      const char* name;
      const char* what;
    } builds[] = {{"BM_BuildBothMeshesInSlices", "in slices (the view)"},
                  {"BM_BuildBothMeshes", "whole, into their arrays (the exporters)"}};
    for (const auto& build : builds) {
      const auto time = milliseconds_.find(build.name);
      if (time == milliseconds_.end()) continue;
      std::printf("building both meshes %s: %.3f ms, build / fill = %.2f (goal <= 2.00)\n",
                  build.what, time->second, time->second / fill->second);
    }
    std::printf("(medians of %d repetitions each)\n", kRepetitions);
  }

 private:
  std::map<std::string, double> milliseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
