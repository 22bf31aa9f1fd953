// bench-world [--smoke]: the world view on the large generated world (16 x 14 squares with every
// defect), each figure against its baseline measured in this run:
//   folder to first complete frame: `vardok-viewer --world W --screenshot` against `geodata-map W`,
//     wall time, median of 3 runs; goal at most 2 x;
//   frame at home: a frame of the world window at home against a frame of the region view with
//     the sample region (each through grabFramebuffer), median of 31; goal at most 1.5 x;
//   peak RSS: of the world screenshot run against `vardok-viewer --screenshot` with the sample
//     region, median of 3 runs; goal at most 150 MB more.
// --smoke uses the 3 x 3 world and one run of each. Needs a display (xvfb-run).

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QEventLoop>

#include "app/viewer_model.h"
#include "app/world_window.h"
#include "bench/child_process.h"
#include "bench/ignore_reader_events.h"
#include "bench/sample_worlds.h"
#include "geodata/reader.h"
#include "scene/scene_viewer.h"
#include "scene/world_view.h"
#include "tools/sample_region.h"

namespace {

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

const char* Verdict(bool met) {
  return met ? "met" : "missed";
}

// Median wall time (s) and peak RSS (MB) of `runs` runs of a program that must exit with one of
// the accepted statuses.
struct Timed {
  double seconds = 0;
  double maxRssMb = 0;
};
Timed TimeProgram(int runs, const std::vector<std::string>& args, std::vector<int> accepted) {
  std::vector<double> rss;
  const double seconds = Median(runs, [&] {
    const ChildRun run = RunQuietly(args);
    if (std::find(accepted.begin(), accepted.end(), run.status) == accepted.end()) {
      std::fprintf(stderr, "%s exited %d\n", args.front().c_str(), run.status);
      std::exit(1);
    }
    rss.push_back(run.maxRssMb);
  });
  return {seconds, MedianOf(rss)};
}

// Median milliseconds of `frames` frames drawn by each of two views, taken in turns so that
// both see the same load on the machine.
std::pair<double, double> FrameMilliseconds(int frames, const std::function<void()>& first,
                                            const std::function<void()>& second) {
  std::vector<double> a, b;
  for (int i = 0; i < frames; ++i) {
    a.push_back(1000 * Median(1, first));
    b.push_back(1000 * Median(1, second));
  }
  return {MedianOf(a), MedianOf(b)};
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  if (argc != 1 && !smoke) {
    std::fputs("usage: bench-world [--smoke]\n", stderr);
    return 2;
  }
  const std::filesystem::path world = smoke ? SmokeWorld() : LargeWorld();
  const int runs = smoke ? 1 : 3;
  const int frames = smoke ? 1 : 31;
  const std::string out = (std::filesystem::path(BENCH_DIR) / "world-bench.png").string();
  const std::string map = (std::filesystem::path(BENCH_DIR) / "world-bench-map.png").string();

  // Folder to first complete frame, and peak RSS, from outside; first, as a child forked
  // from this process later would count this process's pages in its own peak.
  const Timed shot =
      TimeProgram(runs, {VIEWER_PATH, "--world", world.string(), "--screenshot", out}, {1});
  const Timed tool = TimeProgram(runs, {GEODATA_MAP_PATH, world.string(), "-o", map}, {1});
  const Timed region =
      TimeProgram(runs, {VIEWER_PATH, "--screenshot", out, SAMPLE_REGION_PATH}, {0});
  std::filesystem::remove(out);
  std::filesystem::remove(map);

  // Frames at home, in this process: the world window's and the region view's.
  QApplication app(argc, argv);
  WorldWindow window;
  window.view->grabFramebuffer();  // makes the context
  QEventLoop loop;
  QObject::connect(&window, &WorldWindow::loaded, &loop, &QEventLoop::quit);
  window.OpenFolder(world.string());
  if (!window.Loaded()) loop.exec();
  window.GoHome();

  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  SceneViewer view(*scene);
  view.grabFramebuffer();
  auto state = std::make_unique<GeodataState>();
  IgnoreReaderEvents events;
  ReadGeodata(MakeSampleRegion(20, 18, 1), "20_18_conv.dat", *state, events);
  BuildTerrain(*scene, *state, true, true);
  const auto [worldFrame, regionFrame] = FrameMilliseconds(
      frames, [&] { window.view->grabFramebuffer(); }, [&] { view.grabFramebuffer(); });
  std::printf(
      "world of %s: folder to first complete frame %.3f s, geodata-map %.3f s, "
      "ratio %.2f (goal <= 2: %s), median of %d\n",
      world.filename().c_str(), shot.seconds, tool.seconds, shot.seconds / tool.seconds,
      Verdict(shot.seconds <= 2 * tool.seconds), runs);
  std::printf(
      "frame at home %.1f ms, region view's frame of the sample region %.1f ms, "
      "ratio %.2f (goal <= 1.5: %s), median of %d\n",
      worldFrame, regionFrame, worldFrame / regionFrame, Verdict(worldFrame <= 1.5 * regionFrame),
      frames);
  std::printf(
      "peak RSS %.1f MB, region viewer on the sample region %.1f MB: %.1f MB more "
      "(goal <= 150: %s), median of %d\n",
      shot.maxRssMb, region.maxRssMb, shot.maxRssMb - region.maxRssMb,
      Verdict(shot.maxRssMb - region.maxRssMb <= 150), runs);
  return 0;
}
