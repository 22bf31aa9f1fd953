#define GL_GLEXT_PROTOTYPES

#include "bench/frame_floor.h"

#include <GL/gl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <QApplication>

#include "app/viewer_model.h"
#include "bench/bare_frame.h"
#include "bench/sample_state.h"
#include "geodata/mesh_builder.h"
#include "scene/scene_viewer.h"

namespace {

// The child: the region view at home on the sample region draws once, for its context and its
// frame's transforms, and says it is ready; then each byte read asks for one bare frame,
// answered with its milliseconds. It ends when the benchmark's end of the socket closes.
[[noreturn]] void ServeFloor(int width, int height, int socket) {
  int argc = 1;
  char name[] = "frame-floor";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  SceneViewer view(*scene);
  view.setFixedSize(width, height);
  auto state = std::make_unique<GeodataState>(SampleRegion());
  BuildTerrain(*scene, *state, true, true);
  view.grabFramebuffer();
  if (!view.isValid() || !view.ErrorText().isEmpty()) ::_exit(1);
  view.makeCurrent();
  // The list keeps its own copy of the arrays. Dropping them here leaves glibc's heap as the
  // benchmark's own bare draw finds it, which has dropped such arrays too: the first large
  // blocks freed set glibc's thresholds, and with only the frames' blocks freed they stay so low
  // that the heap's top is given back and faulted in again on every frame.
  const GLuint list =
      RecordBareList(BuildTerrainMesh(*state, true), BuildTerrainMesh(*state, false));
  const FrameTransforms frame = view.LastFrame();
  DrawBareFrame(frame, width, height, list);
  char asked = 'r';
  if (::send(socket, &asked, 1, MSG_NOSIGNAL) != 1) ::_exit(1);
  while (::recv(socket, &asked, 1, 0) == 1) {
    const auto start = std::chrono::steady_clock::now();
    DrawBareFrame(frame, width, height, list);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (::send(socket, &ms, sizeof ms, MSG_NOSIGNAL) != sizeof ms) break;
  }
  ::_exit(0);
}

[[noreturn]] void Fail() {
  std::fputs("the frame floor's process draws nothing (run under xvfb-run)\n", stderr);
  std::exit(1);
}

}  // namespace

FrameFloor::FrameFloor(int width, int height) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
    std::perror("frame floor: socketpair");
    std::exit(1);
  }
  child_ = ::fork();
  if (child_ < 0) {
    std::perror("frame floor: fork");
    std::exit(1);
  }
  if (child_ == 0) {
    ::close(ends[0]);
    ServeFloor(width, height, ends[1]);
  }
  ::close(ends[1]);
  socket_ = ends[0];
  char ready = 0;
  if (::recv(socket_, &ready, 1, 0) != 1) Fail();
}

FrameFloor::~FrameFloor() {
  ::close(socket_);
  ::waitpid(child_, nullptr, 0);
}

double FrameFloor::FrameMs() {
  const char ask = 'f';
  double ms = 0;
  if (::send(socket_, &ask, 1, MSG_NOSIGNAL) != 1 ||
      ::recv(socket_, &ms, sizeof ms, MSG_WAITALL) != sizeof ms) {
    Fail();
  }
  return ms;
}

std::vector<std::vector<double>> FramesInTurns(int rounds,
                                               const std::vector<std::function<double()>>& timed) {
  std::vector<std::vector<double>> times(timed.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < timed.size(); ++i) {
      // The first frame after another process drew finds the caches filled with that process's
      // memory and is a fifth to a third slower; a user's frames follow one another, so the
      // second is timed.
      timed[i]();
      times[i].push_back(timed[i]());
    }
  }
  return times;
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MedianRatio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size(); ++i)
    ratios.push_back(a[i] / b[i]);
  return MedianOf(ratios);
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}
