// bench-world [--smoke | --regions X0..X1 Y0..Y1]: the world view on the large generated world
// (16 x 14 squares with every defect; or the regions given, the world made once and kept beside
// it), each figure against its baseline measured in this run. The benchmark applies the viewer's
// heap policy; the floor of every frame is the bare draw of the sample region's arrays in a
// process with no heap policy (bench/frame_floor.h), both views and the floor 1000 x 800:
//   folder to first complete frame: `vardok-viewer --world W --screenshot` against `geodata-map W`,
//     wall time, median of 3 runs; goal at most 2 x;
//   in this process, folder to every file in (every summary made and placed) against
//     `geodata-info --json` over the same files on one core; goal at most 1.2 x; and from every
//     file in to the first complete frame at home, on a second world opened in the process,
//     against the floor's frame; goal at most 3 x (the first world's, which waits for the driver
//     to compile its shader variants, printed beside it);
//   frame at home: a frame of the world window at home (through grabFramebuffer) against the
//     region view's frame of the sample region and against the floor, in turns, median of 31
//     ratios; goals at most 1.5 x the floor;
//   peak RSS: of the world screenshot run against `vardok-viewer --screenshot` with the sample
//     region, median of 3 runs; goal at most 150 MB and 25 KB a region more;
//   per pose (home, high over a corner, low over a shore, low in a valley, along the long side,
//     straight down near a region's corner), once its chunks are in: the quads drawn and the
//     frame against the region view's frame and the floor, median of 11; goal at most 1.5 x the
//     floor, 2 x with heights drawn 16 times as high (each pose again so, the pivot on the ground
//     drawn); and the files the chunks' workers read, divided by the regions whose chunks they
//     built; goal at most 1.2;
//   RSS across 400 scripted moves low across the world's diagonal and back, twice, against RSS at
//     the first complete frame at home (before the region view is built in this process): after
//     move 200 at most that and the view's cache budgets, plus 10%; from move 200 to 400 less than
//     2% more;
//   cancel: closing the world window while the world loads, wall time; goal at most 100 ms;
//   RSS of this process with the empty world window shown, once the world is loaded, and after
//     the window is closed (the region view gone first); goal after closing at most 10 MB above
//     the empty window; and after a second world is loaded and closed, against the first closing;
//   with reads slowed to about 20 ms per megabyte, every event the application delivers timed,
//     paints apart: while the world loads, while the pointer sweeps across it, and while it is
//     closed during loading; goal no event but a paint longer than 50 ms, and the closing at most
//     100 ms.
// --smoke uses the 3 x 3 world and one run (one frame) of each. Needs a display (xvfb-run).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include "app/heap.h"
#include "app/viewer_model.h"
#include "app/world_window.h"
#include "bench/child_process.h"
#include "bench/event_timer.h"
#include "bench/frame_floor.h"
#include "bench/ignore_reader_events.h"
#include "bench/sample_worlds.h"
#include "geodata/reader.h"
#include "scene/scene_viewer.h"
#include "scene/world_view.h"
#include "tools/sample_region.h"
#include "world/catalogue.h"
#include "world/grid_cache.h"

namespace {

// Both views' size for the frames: a world window given room, against the region view at
// --size 1000,800.
constexpr int kViewWidth = 1000, kViewHeight = 800;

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

// A frame of the world view against the region view's and the floor's, drawn in turns so that
// all three see the same load on the machine: each view's median and the medians of the ratios.
struct FrameFigures {
  double world = 0, region = 0, floor = 0;
  double worldToRegion = 0, worldToFloor = 0, regionToFloor = 0;
};
FrameFigures TimeFrames(int frames, FrameFloor& floor, const std::function<void()>& world,
                        const std::function<void()>& region) {
  const auto ms = [](const std::function<void()>& draw) { return 1000 * Median(1, draw); };
  const auto times = FramesInTurns(frames, {[&] { return ms(world); }, [&] { return ms(region); },
                                            [&] { return floor.FrameMs(); }});
  return {MedianOf(times[0]),
          MedianOf(times[1]),
          MedianOf(times[2]),
          MedianRatio(times[0], times[1]),
          MedianRatio(times[0], times[2]),
          MedianRatio(times[1], times[2])};
}

double RssMb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kb = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> kb;
      break;
    }
  }
  return kb / 1024;
}

// Draws frames, letting chunks arrive, until the view draws every chunk it wants (at most 20 s).
void DrawUntilComplete(WorldView& view) {
  for (int k = 0; k < 2000; ++k) {
    view.grabFramebuffer();
    if (view.ChunksComplete()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  std::fputs("chunks did not all arrive in 20 s\n", stderr);
}

// About 20 ms per megabyte read, as from a slow disk.
void SlowRead(std::size_t bytes) {
  std::this_thread::sleep_for(std::chrono::microseconds(bytes * 20000 / (std::size_t{1} << 20)));
}

// Runs the event loop for `ms` milliseconds.
void RunEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

void PrintEvents(const char* phase, const TimedApplication::Longest& longest) {
  std::printf(
      "slowed reads, %s: longest event %.1f ms (%s) (goal <= 50: %s), longest paint %.1f ms\n",
      phase, longest.eventMs, longest.EventName(), Verdict(longest.eventMs <= 50), longest.paintMs);
}

struct Pose {
  const char* name;
  glm::dvec3 pivot;
  glm::vec3 camera;  // from the pivot
};

// The six poses, around a whole region of the world (its file, its square's centre in the
// view) and along the world, whose squares reach halfLength from its centre along x: a shore is a
// block whose water stands above its ground beside one where it does not, a valley the region's
// lowest ground.
std::vector<Pose> Poses(WorldWindow& window, const CachedGrid& grid, const glm::dvec3& centre,
                        double halfLength) {
  const auto place = [&](int i, int j) {
    const TBlockRecord& block =
        grid.state.BlockGrid[static_cast<std::size_t>(i * kBlocksPerSide + j)];
    return centre + glm::dvec3(-kRegionSize / 2 + (i + 0.5) * kBlockSize,
                               kRegionSize / 2 - (j + 0.5) * kBlockSize, block.Height);
  };
  int shoreI = kBlocksPerSide / 2, shoreJ = kBlocksPerSide / 2, lowI = shoreI, lowJ = shoreJ;
  bool shore = false;
  for (int i = 0; i < kBlocksPerSide; ++i) {
    for (int j = 0; j + 1 < kBlocksPerSide; ++j) {
      const auto& a = grid.state.BlockGrid[static_cast<std::size_t>(i * kBlocksPerSide + j)];
      const auto& b = grid.state.BlockGrid[static_cast<std::size_t>(i * kBlocksPerSide + j + 1)];
      if (!shore && (a.WaterLevel > a.Height) != (b.WaterLevel > b.Height)) {
        shoreI = i, shoreJ = j, shore = true;
      }
      const auto& low =
          grid.state.BlockGrid[static_cast<std::size_t>(lowI * kBlocksPerSide + lowJ)];
      if (a.Height < low.Height) lowI = i, lowJ = j;
    }
  }
  if (!shore) std::fputs("no shore in the region: the shore pose looks at its centre\n", stderr);
  window.GoHome();
  const glm::vec3 home = window.view->OrbitCamera().Position();
  const glm::dvec3 homePivot = window.view->Pivot().Position();
  const glm::dvec3 corner = place(0, kBlocksPerSide - 1);
  return {
      {"home", homePivot, home},
      {"high over a corner", corner, {0, -20000, 60000}},
      {"low over a shore", place(shoreI, shoreJ), {0, -1500, 600}},
      {"low in a valley", place(lowI, lowJ), {0, -2000, 500}},
      // From just inside the world's end along x, low, toward the far end.
      {"along the long side", homePivot, {halfLength - 4000, 0, 2000}},
      {"straight down near a corner", corner, {0, -1, 3000}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  const bool sized = argc == 4 && std::string_view(argv[1]) == "--regions";
  if (argc != 1 && !smoke && !sized) {
    std::fputs("usage: bench-world [--smoke | --regions X0..X1 Y0..Y1]\n", stderr);
    return 2;
  }
  FrameFloor floor(kViewWidth, kViewHeight);
  const std::filesystem::path world = smoke   ? SmokeWorld()
                                      : sized ? SizedWorld(argv[2], argv[3])
                                              : LargeWorld();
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
  // Parsing the same files on one core, their bytes in the page cache.
  std::error_code error;
  const std::vector<std::string> files = ListGeodataFiles(world.string(), error);
  std::vector<std::string> info = {"/usr/bin/taskset", "-c", "0", GEODATA_INFO_PATH, "--json"};
  info.insert(info.end(), files.begin(), files.end());
  const Timed parse = TimeProgram(runs, info, {1});
  std::filesystem::remove(out);
  std::filesystem::remove(map);

  // The world window in this process, with the heap as the viewer sets it.
  ApplyHeapPolicy();
  TimedApplication app(argc, argv);
  WorldWindow window;
  window.view->setFixedSize(kViewWidth, kViewHeight);
  window.show();
  window.view->grabFramebuffer();  // makes the context
  QCoreApplication::processEvents();
  const double emptyRss = RssMb();
  QEventLoop loop;
  QObject::connect(&window, &WorldWindow::loaded, &loop, &QEventLoop::quit);
  // Opens the world: seconds to every file in, and to the first complete frame at home.
  struct Load {
    double filesIn = 0, complete = 0;
    int framesWhileLoading = 0;
  };
  const auto load = [&] {
    const auto opened = std::chrono::steady_clock::now();
    const auto seconds = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    };
    Load timed;
    window.OpenFolder(world.string());
    const int framesBefore = window.view->Frames();
    if (!window.Loaded()) loop.exec();
    timed.filesIn = seconds();
    timed.framesWhileLoading = window.view->Frames() - framesBefore;
    window.GoHome();
    DrawUntilComplete(*window.view);
    timed.complete = seconds();
    return timed;
  };
  // The first world waits for the driver to compile the shader variants its frames need; the
  // second, the same folder opened again, shows what every later world costs.
  const Load first = load();
  const Load second = load();

  // Flying low across the world's diagonal and back, twice, after the first complete frame at
  // home.
  const double firstRss = RssMb();
  const int moves = 200;
  const glm::dvec3 homePivot = window.view->Pivot().Position();
  const double reach = glm::length(window.view->OrbitCamera().Position()) / 2;
  std::vector<double> movedRss;
  for (int pass = 0; pass < 2; ++pass) {
    for (int move = 0; move < moves; ++move) {
      const double t = std::abs(2.0 * move / (moves - 1) - 1);  // 1 .. 0 .. 1
      const glm::dvec3 at = homePivot + glm::dvec3(reach * (2 * t - 1), reach * (2 * t - 1), 0);
      window.view->Pivot().SetPosition(glm::vec3(at));
      window.view->OrbitCamera().SetPosition({0, -3000, 3000});
      window.view->grabFramebuffer();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    DrawUntilComplete(*window.view);
    movedRss.push_back(RssMb());
  }
  window.GoHome();

  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  auto view = std::make_unique<SceneViewer>(*scene);
  view->setFixedSize(kViewWidth, kViewHeight);  // as --size 1000,800, before the first frame
  view->grabFramebuffer();
  auto state = std::make_unique<GeodataState>();
  IgnoreReaderEvents events;
  ReadGeodata(MakeSampleRegion(20, 18, 1), "20_18_conv.dat", *state, events);
  BuildTerrain(*scene, *state, true, true);
  const FrameFigures home = TimeFrames(
      frames, floor, [&] { window.view->grabFramebuffer(); }, [&] { view->grabFramebuffer(); });
  std::printf("world of %s, views %d x %d, load %s\n", world.filename().c_str(), kViewWidth,
              kViewHeight, LoadAverage().c_str());
  std::printf(
      "folder to first complete frame %.3f s, geodata-map %.3f s, ratio %.2f (goal <= 2: %s), "
      "median of %d\n",
      shot.seconds, tool.seconds, shot.seconds / tool.seconds,
      Verdict(shot.seconds <= 2 * tool.seconds), runs);
  std::printf(
      "frame at home %.1f ms, region view's frame of the sample region %.1f ms, ratio %.2f; "
      "floor %.1f ms: world / floor %.2f (goal <= 1.5: %s), region view / floor %.2f; medians "
      "of %d\n",
      home.world, home.region, home.worldToRegion, home.floor, home.worldToFloor,
      Verdict(home.worldToFloor <= 1.5), home.regionToFloor, frames);
  std::printf(
      "in the process, the second world opened: folder to every file in %.3f s (the first world "
      "%.3f s), geodata-info --json on one core %.3f s (median of %d), ratio %.2f (goal <= 1.2: "
      "%s); %d frames drawn meanwhile (the first world %d)\n",
      second.filesIn, first.filesIn, parse.seconds, runs, second.filesIn / parse.seconds,
      Verdict(second.filesIn <= 1.2 * parse.seconds), second.framesWhileLoading,
      first.framesWhileLoading);
  const double settle = 1000 * (second.complete - second.filesIn);
  std::printf(
      "in the process: every file in to the first complete frame %.1f ms, %.2f floor frames "
      "(goal <= 3: %s) on the second world opened; the first world's %.1f ms (%.2f floor "
      "frames), its extra %.1f ms the driver compiling its shader variants\n",
      settle, settle / home.floor, Verdict(settle <= 3 * home.floor),
      1000 * (first.complete - first.filesIn), 1000 * (first.complete - first.filesIn) / home.floor,
      1000 * (first.complete - first.filesIn) - settle);
  // 150 MB, and a summary of 25 KB for each region.
  const double allowance = 150 + 0.025 * static_cast<double>(files.size());
  std::printf(
      "peak RSS %.1f MB, region viewer on the sample region %.1f MB: %.1f MB more "
      "(goal <= %.1f, 150 + 25 KB x %zu files: %s), median of %d\n",
      shot.maxRssMb, region.maxRssMb, shot.maxRssMb - region.maxRssMb, allowance, files.size(),
      Verdict(shot.maxRssMb - region.maxRssMb <= allowance), runs);

  // The whole region nearest the world's middle, for the poses near the ground, so that they
  // look over the world rather than out of it.
  int lowX = INT_MAX, highX = INT_MIN, lowY = INT_MAX, highY = INT_MIN;
  for (const std::string& path : files) {
    if (const auto named = ParseRegionFileName(std::filesystem::path(path).filename().string())) {
      lowX = std::min(lowX, named->x), highX = std::max(highX, named->x);
      lowY = std::min(lowY, named->y), highY = std::max(highY, named->y);
    }
  }
  GridCache grids(1);
  std::shared_ptr<const CachedGrid> grid;
  std::string middle;
  double nearest = INFINITY;
  for (const std::string& path : files) {
    const auto named = ParseRegionFileName(std::filesystem::path(path).filename().string());
    if (!named) continue;
    const double off = std::hypot(named->x - (lowX + highX) / 2.0, named->y - (lowY + highY) / 2.0);
    if (off >= nearest) continue;
    std::shared_ptr<const CachedGrid> read = grids.Grid(path);
    if (read->storedBlocks != kBlockCount) continue;
    nearest = off, middle = path, grid = std::move(read);
  }
  if (middle.empty()) {
    std::fputs("no whole region in the world\n", stderr);
    return 1;
  }
  window.FlyTo(window.PanelRow(middle));
  const glm::dvec3 centre = window.view->Pivot().Position();
  const double halfLength = (highX - lowX + 1) * kRegionSize / 2;
  const std::vector<Pose> poses = Poses(window, *grid, centre, halfLength);
  grid.reset();
  grids.Clear();  // this benchmark's own grid is not counted in the RSS after closing
  const int poseFrames = smoke ? 1 : 11;
  // Each pose with heights as they are and drawn 16 times as high, the pivot on the ground drawn.
  for (const int k : {1, 16}) {
    window.view->SetExaggeration(k);
    for (const Pose& pose : poses) {
      const std::string name =
          pose.name + (k == 1 ? std::string() : " (height x " + std::to_string(k) + ")");
      window.view->SetTruePivot(pose.pivot);
      window.view->OrbitCamera().SetPosition(pose.camera);
      window.view->TakeChunkTally();
      DrawUntilComplete(*window.view);
      const ChunkService::Tally tally = window.view->TakeChunkTally();
      const long long quads = window.view->QuadsDrawn();
      const std::array<int, kChunkLevels> chunks = window.view->ChunksDrawn();
      const int tiles = window.view->TilesDrawn();
      const FrameFigures figures = TimeFrames(
          poseFrames, floor, [&] { window.view->grabFramebuffer(); },
          [&] { view->grabFramebuffer(); });
      const double goal = k == 1 ? 1.5 : 2;
      std::printf(
          "pose %s: %lld quads (chunks at levels 0/1/2: %d/%d/%d, merged tiles %d), frame %.1f ms, "
          "region view %.1f ms, ratio %.2f; floor %.1f ms: frame / floor %.2f (goal <= %.1f: %s); "
          "medians of %d\n",
          name.c_str(), quads, chunks[0], chunks[1], chunks[2], tiles, figures.world,
          figures.region, figures.worldToRegion, figures.floor, figures.worldToFloor, goal,
          Verdict(figures.worldToFloor <= goal), poseFrames);
      const double perRegion =
          tally.regionsBuilt > 0 ? double(tally.gridReads) / double(tally.regionsBuilt) : 0;
      std::printf(
          "pose %s: %zu file reads for chunks of %zu regions, %.2f per region (goal <= 1.2: "
          "%s)\n",
          name.c_str(), tally.gridReads, tally.regionsBuilt, perRegion, Verdict(perRegion <= 1.2));
    }
  }
  window.view->SetExaggeration(1);
  // What the view's caches may hold: squares' and tiles' buffers, chunks' buffers, chunks' grids.
  const double budgets =
      static_cast<double>(WorldView::kMeshBytes + WorldView::kChunkBytes +
                          (WorldView::kChunkGrids + ChunkService::kMostGridsKept) *
                              sizeof(CachedGrid)) /
      (1 << 20);
  const double allowed = 1.1 * firstRss + budgets;
  std::printf(
      "RSS after the first complete frame %.1f MB, after move %d %.1f MB (goal <= %.1f, 110%% "
      "and the caches' %.1f MB: %s), after move %d %.1f MB, %+.1f%% (goal < 2%%: %s)\n",
      firstRss, moves, movedRss[0], allowed, budgets, Verdict(movedRss[0] <= allowed), 2 * moves,
      movedRss[1], 100 * (movedRss[1] / movedRss[0] - 1),
      Verdict(movedRss[1] < 1.02 * movedRss[0]));

  // Closing while the world loads, after the region view has gone.
  view.reset();
  scene.reset();
  state.reset();
  window.OpenFolder(world.string());
  while (window.FilesRead() < 8 && !window.Loaded())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double cancel = 1000 * Median(1, [&] { window.close(); });
  RunEventsFor(500);  // what the closing posted has run
  const double closedRss = RssMb();
  std::printf("cancel: closing while loading took %.1f ms (goal <= 100: %s)\n", cancel,
              Verdict(cancel <= 100));
  std::printf(
      "RSS with the empty world window shown %.1f MB, loaded %.1f MB, after closing %.1f MB: "
      "%.1f MB above the empty window (goal <= 10: %s)\n",
      emptyRss, firstRss, closedRss, closedRss - emptyRss, Verdict(closedRss - emptyRss <= 10));

  // The window's events with slow reads: loading, the pointer sweeping across the world's
  // diagonal at home, and closing while loading.
  SetFileReadHook(SlowRead);
  window.show();
  RunEventsFor(200);  // shown again: its first expose is not the loading's
  app.StartTiming();
  window.OpenFolder(world.string());
  if (!window.Loaded()) loop.exec();
  PrintEvents("loading", app.StopTiming());
  app.StartTiming();
  const int sweeps = smoke ? 20 : 100;
  for (int k = 0; k < sweeps; ++k) {
    const double t = 0.05 + 0.9 * k / (sweeps - 1);
    const QPointF at(t * window.view->width(), t * window.view->height());
    QCoreApplication::postEvent(window.view,
                                new QMouseEvent(QEvent::MouseMove, at, window.view->mapToGlobal(at),
                                                Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    RunEventsFor(20);
  }
  PrintEvents("pointer sweeping", app.StopTiming());
  window.OpenFolder(world.string());
  while (window.FilesRead() < 8 && !window.Loaded())
    RunEventsFor(5);
  app.StartTiming();
  const double slowCancel = 1000 * Median(1, [&] { window.close(); });
  RunEventsFor(50);
  PrintEvents("closing while loading", app.StopTiming());
  SetFileReadHook(nullptr);
  std::printf("slowed reads, cancel: closing while loading took %.1f ms (goal <= 100: %s)\n",
              slowCancel, Verdict(slowCancel <= 100));
  // A second world's loading, drawing and closing leaves the memory where the first closing did.
  RunEventsFor(500);
  const double closedAgainRss = RssMb();
  std::printf("RSS after closing the world a second time %.1f MB, %+.1f MB from the first\n",
              closedAgainRss, closedAgainRss - closedRss);
  return 0;
}
