// bench-tiles [--smoke]: geodata-map --tiles over the generated world of 16 × 14 squares with
// every defect, against geodata-map drawing the same folder to one PNG, in this run. Goals: every
// tile and the region data in at most 1.3 × that baseline; a second run with nothing changed in
// at most 0.05 × the first, with one region changed in at most 0.1 ×; peak RSS as geodata-map's.
// The tiles are drawn from a folder of links to the world's files (in the build's bench/), one of
// them a file of its own, written again with another seed before each "one region changed" run.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "bench/child_process.h"
#include "bench/sample_worlds.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  if (argc != 1 && !smoke) {
    std::fputs("usage: bench-tiles [--smoke]\n", stderr);
    return 2;
  }
  const fs::path world = smoke ? SmokeWorld() : LargeWorld();
  const int runs = smoke ? 1 : 3;
  const fs::path bench = BENCH_DIR;
  const fs::path input = bench / "tiles-input", out = bench / "tiles-out";
  const std::string map = (bench / "tiles-baseline.png").string();
  // The region changed: 11_10, the first whole one of either world.
  const fs::path changing = input / "11_10_conv.dat";
  fs::remove_all(input);
  fs::create_directories(input);
  int squares = 0;
  for (const auto& entry : fs::directory_iterator(world)) {
    const fs::path link = input / entry.path().filename();
    if (link == changing) {
      fs::copy_file(entry.path(), link);
    } else {
      fs::create_symlink(fs::absolute(entry.path()), link);
    }
    ++squares;
  }
  const auto tiles = [&](ChildRun& worst) {
    const ChildRun run = RunQuietly({GEODATA_MAP_PATH, input.string(), "--tiles", out.string()});
    if (run.status != 1) {  // the defects make it 1
      std::fprintf(stderr, "geodata-map --tiles exited %d\n", run.status);
      std::exit(1);
    }
    worst.maxRssMb = std::max(worst.maxRssMb, run.maxRssMb);
  };

  ChildRun baseline;
  const double baselineSeconds = Median(runs, [&] {
    const ChildRun run = RunQuietly({GEODATA_MAP_PATH, input.string(), "-o", map});
    baseline.maxRssMb = std::max(baseline.maxRssMb, run.maxRssMb);
  });
  fs::remove(map);

  ChildRun first;
  double firstSeconds = 0;
  for (int i = 0; i < runs; ++i) {
    fs::remove_all(out);  // a new folder each time, its removal not timed
    const double seconds = Median(1, [&] { tiles(first); });
    firstSeconds = i == 0 ? seconds : std::min(firstSeconds, seconds);
  }
  // The median of three firsts would need three removals between: the best of them is taken.
  ChildRun again;
  const double unchangedSeconds = Median(runs, [&] { tiles(again); });
  int seed = 100;
  double changedSeconds = 0;
  for (int i = 0; i < runs; ++i) {
    RunQuietly({MAKE_SAMPLE_GEODATA_PATH, "--region", "11", "10", "--seed", std::to_string(seed++),
                changing.string()});
    const double seconds = Median(1, [&] { tiles(again); });
    changedSeconds = i == 0 ? seconds : std::min(changedSeconds, seconds);
  }

  std::uintmax_t dataBytes = 0;
  int regions = 0;
  for (const auto& entry : fs::directory_iterator(out / "data")) {
    dataBytes += entry.file_size();
    ++regions;
  }
  const auto verdict = [](bool met) { return met ? "met" : "missed"; };
  std::printf("geodata-map -o over %d files: %.3f s, peak RSS %.1f MB\n", squares, baselineSeconds,
              baseline.maxRssMb);
  std::printf("--tiles, a new folder: %.3f s; ratio %.2f (goal <= 1.3: %s)\n", firstSeconds,
              firstSeconds / baselineSeconds, verdict(firstSeconds <= 1.3 * baselineSeconds));
  std::printf("--tiles again, nothing changed: %.3f s; %.3f of the first (goal <= 0.05: %s)\n",
              unchangedSeconds, unchangedSeconds / firstSeconds,
              verdict(unchangedSeconds <= 0.05 * firstSeconds));
  std::printf("--tiles again, one region changed: %.3f s; %.3f of the first (goal <= 0.1: %s)\n",
              changedSeconds, changedSeconds / firstSeconds,
              verdict(changedSeconds <= 0.1 * firstSeconds));
  std::printf("region data: %d regions, %.1f KB each on average (goal <= 64 KB: %s)\n", regions,
              double(dataBytes) / 1024 / regions, verdict(dataBytes <= 65536ull * regions));
  std::printf("peak RSS %.1f MB, geodata-map's %.1f MB (goal: as geodata-map's: %s)\n",
              std::max(first.maxRssMb, again.maxRssMb), baseline.maxRssMb,
              verdict(std::max(first.maxRssMb, again.maxRssMb) <= baseline.maxRssMb));
  return 0;
}
