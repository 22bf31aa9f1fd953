// bench-render [--runs N] [--size W,H]: the sample region through the view against bare draws of
// the same vertex arrays from one display list, timed to glFinish, W x H pixels (500 x 500, the
// region window's size, without --size). The benchmark applies the viewer's heap policy; the bare
// draw is timed twice: in the same context, and in a child process that applies no heap policy
// (the floor, bench/frame_floor.h). Each run times them one right after the other, and each ratio
// is the median of the runs' ratios, so that a busy moment of the machine, which slows all of
// them, does not decide it.
//   frame:       one frame of the read region (both meshes), N runs;
//   first frame: from parsing the file's bytes to the first finished frame (read, build, upload,
//                draw) against compiling the same arrays into a display list and drawing it.
// Needs a display (xvfb-run).

#define GL_GLEXT_PROTOTYPES

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <QApplication>

#include "app/heap.h"
#include "app/viewer_model.h"
#include "bench/bare_frame.h"
#include "bench/frame_floor.h"
#include "bench/ignore_reader_events.h"
#include "geodata/mesh_builder.h"
#include "geodata/reader.h"
#include "scene/scene_viewer.h"
#include "tools/sample_region.h"

namespace {

using Clock = std::chrono::steady_clock;

// The view with its frame callable from here; the context is made current first.
class BenchViewer : public SceneViewer {
 public:
  using SceneViewer::SceneViewer;
  void DrawFrame() {
    makeCurrent();
    paintGL();
    glFinish();
  }
};

double Milliseconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21, width = SceneViewer::kSize, height = SceneViewer::kSize;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--size") == 0 &&
        std::sscanf(argv[i + 1], "%d,%d", &width, &height) != 2) {
      std::fputs("usage: bench-render [--runs N] [--size W,H]\n", stderr);
      return 2;
    }
  }
  FrameFloor floor(width, height);
  ApplyHeapPolicy();
  QApplication app(argc, argv);

  const std::vector<std::byte> bytes = MakeSampleRegion(20, 18, 1);
  auto state = std::make_unique<GeodataState>();
  IgnoreReaderEvents events;
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  BenchViewer view(*scene);
  view.setFixedSize(width, height);
  view.grabFramebuffer();  // makes the context, as showing the window does
  if (!view.isValid()) {
    std::fputs("no OpenGL context (run under xvfb-run)\n", stderr);
    return 1;
  }

  std::vector<double> viewerFirst, bareFirst;
  for (int run = 0; run < std::max(3, runs / 4); ++run) {
    viewerFirst.push_back(Milliseconds([&] {
      ReadGeodata(bytes, "20_18_conv.dat", *state, events);
      BuildTerrain(*scene, *state, true, true);
      view.DrawFrame();
    }));
    const std::vector<TMeshVertex> water = BuildTerrainMesh(*state, true);
    const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state, false);
    view.makeCurrent();
    GLuint list = 0;
    bareFirst.push_back(Milliseconds([&] {
      list = RecordBareList(water, ground);
      DrawBareFrame(view.LastFrame(), width, height, list);
    }));
    glDeleteLists(list, 1);
  }

  const std::vector<TMeshVertex> water = BuildTerrainMesh(*state, true);
  const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state, false);
  view.makeCurrent();
  const GLuint list = RecordBareList(water, ground);
  const auto viewFrameMs = [&] { return Milliseconds([&] { view.DrawFrame(); }); };
  const auto bareFrameMs = [&] {
    view.makeCurrent();
    return Milliseconds([&] { DrawBareFrame(view.LastFrame(), width, height, list); });
  };
  const auto times =
      FramesInTurns(runs, {viewFrameMs, bareFrameMs, [&] { return floor.FrameMs(); }});
  glDeleteLists(list, 1);
  const std::vector<double>&viewFrame = times[0], &bareFrame = times[1], &floorFrame = times[2];

  std::printf(
      "frame of the sample region at %d x %d: view %.2f ms, bare display list %.2f ms, ratio "
      "%.2f; floor (bare, no heap policy, own process) %.2f ms, view / floor %.2f (goal <= 1.15: "
      "%s), bare / floor %.2f; medians of %d runs; load %s\n",
      width, height, MedianOf(viewFrame), MedianOf(bareFrame), MedianRatio(viewFrame, bareFrame),
      MedianOf(floorFrame), MedianRatio(viewFrame, floorFrame),
      MedianRatio(viewFrame, floorFrame) <= 1.15 ? "met" : "missed",
      MedianRatio(bareFrame, floorFrame), runs, LoadAverage().c_str());
  std::printf(
      "read to first frame: view %.2f ms (read, build, upload, draw), bare record and "
      "draw %.2f ms, ratio %.2f (goal <= 1.3), medians of %zu runs\n",
      MedianOf(viewerFirst), MedianOf(bareFirst), MedianRatio(viewerFirst, bareFirst),
      viewerFirst.size());
  return 0;
}
