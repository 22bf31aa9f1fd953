// bench-info-scan [--regions N]: one geodata-info run over N regions (default 200), output to
// /dev/null, against reading the same files' bytes in this process, median of 3 runs each. The
// regions are made once with make-sample-geodata --region X Y into the build's bench/regions/ and
// reused. Goal: the geodata-info run under 2 s for 200 regions.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/child_process.h"

namespace {

constexpr double kGoalSeconds = 2.0;

// The region files, made where missing: X from 10, Y from 10 to 25, a seed of their own each.
std::vector<std::string> Regions(int count) {
  const std::filesystem::path dir = REGIONS_DIR;
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const int x = 10 + i / 16;
    const int y = 10 + i % 16;
    const std::string path = (dir / (std::to_string(x) + "_" + std::to_string(y) + "_conv.dat"));
    if (!std::filesystem::exists(path) &&
        RunQuietly({MAKE_SAMPLE_GEODATA_PATH, path, "--region", std::to_string(x),
                    std::to_string(y), "--seed", std::to_string(i + 1)})
                .status != 0) {
      std::fprintf(stderr, "make-sample-geodata failed for %s\n", path.c_str());
      std::exit(1);
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 200;
  if (argc == 3 && std::string_view(argv[1]) == "--regions") count = std::atoi(argv[2]);
  if (count < 1 || (argc != 1 && argc != 3)) {
    std::fputs("usage: bench-info-scan [--regions N]\n", stderr);
    return 2;
  }
  const std::vector<std::string> regions = Regions(count);
  std::vector<std::string> args{GEODATA_INFO_PATH};
  args.insert(args.end(), regions.begin(), regions.end());

  int status = 0;
  const double scan = Median(3, [&] { status = std::max(status, RunQuietly(args).status); });
  if (status != 0) {
    std::fprintf(stderr, "geodata-info exited %d\n", status);
    return 1;
  }
  const double read = Median(3, [&] { ReadAll(regions); });
  std::uintmax_t bytes = 0;
  for (const std::string& path : regions)
    bytes += std::filesystem::file_size(path);
  std::printf("geodata-info over %d regions (%.1f MB): %.3f s (goal < %.0f s for 200: %s)\n", count,
              static_cast<double>(bytes) / 1e6, scan, kGoalSeconds,
              count < 200           ? "not measured"
              : scan < kGoalSeconds ? "met"
                                    : "missed");
  std::printf("reading the same bytes in this process: %.3f s; ratio %.1f\n", read, scan / read);
  return 0;
}
