// The viewer's heap policy, in a process of its own as it holds for the whole process: frames
// drawn one after another take the GL driver's per-frame memory from the heap as the last frame
// left it, not from pages mapped afresh and faulted in for every frame.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>

#include "app/heap.h"
#include "app/viewer_model.h"
#include "geodata/quiet_reader_events.h"
#include "geodata/reader.h"
#include "scene/scene_viewer.h"
#include "tools/sample_region.h"

namespace {

class DrawnView : public SceneViewer {
 public:
  using SceneViewer::SceneViewer;
  void Draw() {
    makeCurrent();
    paintGL();
    glFinish();
  }
};

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

}  // namespace

TEST(HeapPolicy, RedrawnFramesFaultInAlmostNoPages) {
  ApplyHeapPolicy();
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  DrawnView view(*scene);
  view.setFixedSize(1000, 800);
  view.grabFramebuffer();
  ASSERT_TRUE(view.isValid() && view.ErrorText().isEmpty()) << "needs a display (xvfb-run)";
  auto state = std::make_unique<GeodataState>();
  QuietReaderEvents events;
  ReadGeodata(MakeSampleRegion(20, 18, 1), "20_18_conv.dat", *state, events);
  BuildTerrain(*scene, *state, true, true);
  for (int frame = 0; frame < 10; ++frame)
    view.Draw();  // the driver's caches and the heap settle

  constexpr int kFrames = 10;
  const long before = MinorFaults();
  for (int frame = 0; frame < kFrames; ++frame)
    view.Draw();
  const long perFrame = (MinorFaults() - before) / kFrames;
  // A frame of this view bins thousands of pages of scene data: mapped afresh, every one of them
  // faults in again on every frame (6000 to 7000). Taken from the heap, a frame faults in a few
  // hundred pages at most, where the driver's threads or the heap still grow.
  EXPECT_LT(perFrame, 1000) << "pages faulted in per frame";
}
