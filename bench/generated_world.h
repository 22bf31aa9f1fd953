#pragma once
// The generated worlds the benchmarks share, made with make-sample-geodata into the build's
// bench folder once and reused. Needs BENCH_DIR and MAKE_SAMPLE_GEODATA_PATH.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/child_process.h"

// The world of regions xs by ys (as make-sample-geodata's --regions takes them) with every
// defect, in BENCH_DIR/name: made complete or not at all.
inline std::filesystem::path GeneratedWorld(const std::string& name, const std::string& xs,
                                            const std::string& ys) {
  std::filesystem::create_directories(BENCH_DIR);
  const std::filesystem::path dir = std::filesystem::path(BENCH_DIR) / name;
  if (std::filesystem::exists(dir)) return dir;
  const std::string fresh = dir.string() + ".new";
  std::filesystem::remove_all(fresh);
  if (RunQuietly({MAKE_SAMPLE_GEODATA_PATH, "--world", fresh, "--regions", xs, ys, "--defects"})
          .status != 0) {
    std::fprintf(stderr, "make-sample-geodata failed for %s\n", fresh.c_str());
    std::exit(1);
  }
  std::filesystem::rename(fresh, dir);
  return dir;
}
