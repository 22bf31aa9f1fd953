// bench-world-load [--smoke]: the world view's background load (list the folder, read every
// file once on one worker per core, build the coarse meshes, place the files) over the
// generated world of 16 × 14 squares with every defect, against geodata-map on the same folder
// in this run (which reads and draws every region). The window's figure (folder to first
// complete frame at most 2 × geodata-map) rests on this load; it also prints how much memory the
// coarse regions take. --smoke uses a 3 × 3 world and one run.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "bench/child_process.h"
#include "bench/generated_world.h"
#include "world/region_loader.h"

namespace {

struct Load {
  std::size_t files = 0;
  std::size_t regions = 0;  // with coarse meshes
  double firstRegionSeconds = 0;
  double vertexMb = 0;  // the coarse vertex arrays, ground and water
};

Load LoadWorld(const std::string& folder) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  RegionLoader loader(folder);
  Load load;
  load.files = loader.Files().size();
  std::size_t vertexBytes = 0;
  for (;;) {
    const bool finished = loader.Catalogue().has_value();
    for (const ArrivedRegion& region : loader.TakeArrived()) {
      if (!region.coarse) continue;
      if (load.regions++ == 0)
        load.firstRegionSeconds = std::chrono::duration<double>(Clock::now() - start).count();
      vertexBytes +=
          (region.coarse->ground.size() + region.coarse->water.size()) * sizeof(TMeshVertex);
    }
    if (finished) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  load.vertexMb = static_cast<double>(vertexBytes) / (1024 * 1024);
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  if (argc != 1 && !smoke) {
    std::fputs("usage: bench-world-load [--smoke]\n", stderr);
    return 2;
  }
  const std::filesystem::path world = smoke ? GeneratedWorld("world-smoke", "10..12", "10..12")
                                            : GeneratedWorld("world", "10..25", "10..23");
  const std::string map = (std::filesystem::path(BENCH_DIR) / "world-load-map.png").string();
  const int runs = smoke ? 1 : 3;

  const double toolSeconds = Median(runs, [&] {
    if (RunQuietly({GEODATA_MAP_PATH, world.string(), "-o", map}).status != 1) {  // defects: 1
      std::fputs("geodata-map failed\n", stderr);
      std::exit(1);
    }
  });
  std::filesystem::remove(map);

  Load load;
  const double loadSeconds = Median(runs, [&] { load = LoadWorld(world.string()); });
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);

  std::printf("geodata-map over %s: %.3f s\n", world.filename().c_str(), toolSeconds);
  std::printf(
      "world load, %zu files, %zu regions on %u threads: %.3f s (first region after "
      "%.3f s); ratio to geodata-map %.2f\n",
      load.files, load.regions, std::max(std::thread::hardware_concurrency(), 1u), loadSeconds,
      load.firstRegionSeconds, loadSeconds / toolSeconds);
  std::printf("coarse vertex arrays %.1f MB (%.0f kB a region); peak RSS of this process %.1f MB\n",
              load.vertexMb,
              load.vertexMb * 1024 / static_cast<double>(std::max<std::size_t>(load.regions, 1)),
              static_cast<double>(usage.ru_maxrss) / 1024);
  return 0;
}
