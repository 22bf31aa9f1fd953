// bench-render [--runs N]: the sample region through the view against a bare draw of the same
// vertex arrays from one display list, in the same context and the same run, timed to glFinish.
// Each run times the two one right after the other, and each ratio is the median of the runs'
// ratios, so that a busy moment of the machine, which slows both, does not decide it.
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
#include <glm/gtc/type_ptr.hpp>

#include "app/viewer_model.h"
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of the ratios of the runs, each run's view time over its bare time.
double MedianRatio(const std::vector<double>& view, const std::vector<double>& bare) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < view.size(); ++i)
    ratios.push_back(view[i] / bare[i]);
  return Median(ratios);
}

// The view's frame state with nothing but one display list in it.
void BareFrame(const FrameTransforms& frame, GLuint list) {
  const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1};
  const GLfloat black[] = {0, 0, 0, 1};
  const GLfloat white[] = {1, 1, 1, 1};
  const GLfloat light[] = {0, 0, 100000, 1};
  glViewport(0, 0, 500, 500);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glEnable(GL_NORMALIZE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glClearColor(0.752941f, 0.752941f, 0.752941f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(glm::value_ptr(frame.projection));
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(glm::value_ptr(frame.modelView));
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glLightfv(GL_LIGHT0, GL_AMBIENT, black);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, black);
  glEnable(GL_LIGHT0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glCallList(list);
  glDisable(GL_COLOR_MATERIAL);
  glFinish();
}

GLuint RecordBare(const std::vector<TMeshVertex>& water, const std::vector<TMeshVertex>& ground) {
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  for (const auto* mesh : {&water, &ground}) {
    glInterleavedArrays(GL_T2F_C4F_N3F_V3F, 0, mesh->data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(mesh->size()));
  }
  glEndList();
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int runs = 21;
  if (argc == 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));

  const std::vector<std::byte> bytes = MakeSampleRegion(20, 18, 1);
  auto state = std::make_unique<GeodataState>();
  IgnoreReaderEvents events;
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  BenchViewer view(*scene);
  view.grabFramebuffer();  // makes the context, as showing the window does
  if (!view.isValid()) {
    std::fputs("no OpenGL context (run under xvfb-run)\n", stderr);
    return 1;
  }

  std::vector<double> viewerFirst, bareFirst, viewerFrame, bareFrame;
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
      list = RecordBare(water, ground);
      BareFrame(view.LastFrame(), list);
    }));
    glDeleteLists(list, 1);
  }

  const std::vector<TMeshVertex> water = BuildTerrainMesh(*state, true);
  const std::vector<TMeshVertex> ground = BuildTerrainMesh(*state, false);
  view.makeCurrent();
  const GLuint list = RecordBare(water, ground);
  for (int run = 0; run < runs; ++run) {
    viewerFrame.push_back(Milliseconds([&] { view.DrawFrame(); }));
    view.makeCurrent();
    bareFrame.push_back(Milliseconds([&] { BareFrame(view.LastFrame(), list); }));
  }
  glDeleteLists(list, 1);

  std::printf(
      "frame of the sample region: view %.2f ms, bare display list %.2f ms, ratio %.2f "
      "(goal <= 1.15), medians of %d runs\n",
      Median(viewerFrame), Median(bareFrame), MedianRatio(viewerFrame, bareFrame), runs);
  std::printf(
      "read to first frame: view %.2f ms (read, build, upload, draw), bare record and "
      "draw %.2f ms, ratio %.2f (goal <= 1.3), medians of %zu runs\n",
      Median(viewerFirst), Median(bareFirst), MedianRatio(viewerFirst, bareFirst),
      viewerFirst.size());
  return 0;
}
