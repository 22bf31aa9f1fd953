// bench-map [--smoke]: geodata-map over a generated world of 16 × 14 squares with every defect,
// against reading the same files' bytes plus writing the map's picture as a PNG with the same
// encoder, in this run. Goals: wall time at most 2 × that baseline; peak RSS at most the
// picture's size + 64 MB. The world is made once with make-sample-geodata into the build's
// bench/world/ and reused; --smoke uses a 3 × 3 world and one run.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/child_process.h"
#include "bench/sample_worlds.h"
#include "tools/png_reading.h"
#include "tools/png_writer.h"

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  if (argc != 1 && !smoke) {
    std::fputs("usage: bench-map [--smoke]\n", stderr);
    return 2;
  }
  const int columns = smoke ? 3 : 16, rows = smoke ? 3 : 14;  // squares of the world
  const std::filesystem::path world = smoke ? SmokeWorld() : LargeWorld();
  const std::string map = (std::filesystem::path(BENCH_DIR) / "map.png").string();
  const int runs = smoke ? 1 : 3;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(world))
    files.push_back(entry.path().string());

  ChildRun tool;
  const double toolSeconds = Median(runs, [&] {
    const ChildRun run = RunQuietly({GEODATA_MAP_PATH, world.string(), "-o", map});
    tool.status = run.status;
    tool.maxRssMb = std::max(tool.maxRssMb, run.maxRssMb);
  });
  if (tool.status != 1) {  // the defects make it 1
    std::fprintf(stderr, "geodata-map exited %d\n", tool.status);
    return 1;
  }

  // The baseline encodes the map just drawn: the same pixels compress at the same speed.
  const std::optional<ReadPicture> drawn = ReadPng(map);
  if (!drawn || drawn->colourType != PNG_COLOR_TYPE_RGBA || drawn->bitDepth != 8) {
    std::fprintf(stderr, "cannot read back %s as 8-bit RGBA\n", map.c_str());
    return 1;
  }
  const Rgba8Picture picture{drawn->width, drawn->height, drawn->bytes};
  const std::string baselinePng = (std::filesystem::path(BENCH_DIR) / "baseline.png").string();
  const double baseline = Median(runs, [&] {
    ReadAll(files);
    if (WritePng(baselinePng.c_str(), picture) != 0) std::exit(1);
  });
  std::filesystem::remove(baselinePng);

  const double pictureMb = static_cast<double>(picture.bytes.size()) / (1024 * 1024);
  std::printf("geodata-map over %d x %d squares (%d x %d px): %.3f s\n", columns, rows,
              picture.width, picture.height, toolSeconds);
  std::printf("baseline (read the bytes + encode the PNG): %.3f s; ratio %.2f (goal <= 2: %s)\n",
              baseline, toolSeconds / baseline, toolSeconds <= 2 * baseline ? "met" : "missed");
  std::printf("peak RSS %.1f MB, picture %.1f MB (goal <= picture + 64 MB: %s)\n", tool.maxRssMb,
              pictureMb, tool.maxRssMb - pictureMb <= 64 ? "met" : "missed");
  return 0;
}
