#pragma once
// The generated worlds the benchmarks share, made once with make-sample-geodata into the build's
// bench/ folder and reused: the large one of 16 x 14 squares with every defect, a 3 x 3 one for
// smoke runs, and worlds of any size asked for. Needs BENCH_DIR and MAKE_SAMPLE_GEODATA_PATH.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/child_process.h"

// The world's folder, made complete or not at all; `more` are further make-sample-geodata
// arguments.
inline std::filesystem::path World(const std::string& name, const std::string& xs,
                                   const std::string& ys,
                                   const std::vector<std::string>& more = {}) {
  std::filesystem::create_directories(BENCH_DIR);
  const std::filesystem::path dir = std::filesystem::path(BENCH_DIR) / name;
  if (std::filesystem::exists(dir)) return dir;
  const std::string fresh = dir.string() + ".new";
  std::filesystem::remove_all(fresh);
  std::vector<std::string> args = {
      MAKE_SAMPLE_GEODATA_PATH, "--world", fresh, "--regions", xs, ys, "--defects"};
  args.insert(args.end(), more.begin(), more.end());
  if (RunQuietly(args).status != 0) {
    std::fprintf(stderr, "make-sample-geodata failed for %s\n", fresh.c_str());
    std::exit(1);
  }
  std::filesystem::rename(fresh, dir);
  return dir;
}

inline std::filesystem::path LargeWorld() {
  return World("world", "10..25", "10..23");
}
// Regions xs by ys ("10..41" "10..41"), as make-sample-geodata takes them.
inline std::filesystem::path SizedWorld(const std::string& xs, const std::string& ys) {
  return World("world-" + xs + "-" + ys, xs, ys);
}
inline std::filesystem::path SmokeWorld() {
  return World("world-smoke", "10..12", "10..12");
}
