// bench-drag [--smoke] [--size W,H]: how quickly the orbit camera follows a left-button drag. The
// real window, with the viewer's heap policy, opens the sample region, then a recorded drag of
// 200 pointer moves is replayed through the window system's input path (the window's handlers,
// the camera code and Qt's update coalescing all run as for a user). Each move is timed from
// posting it to the end of the frame it causes; the same view's bare frame (a redraw with nothing
// changed) is timed the same way; and as many frames of the floor (bench/frame_floor.h): the bare
// draw of the region's arrays in a process with no heap policy. The view is W x H pixels (the
// window's 500 x 500 without --size). --smoke replays the first 10 moves only. Needs a display
// (xvfb-run).

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "app/heap.h"
#include "app/main_window.h"
#include "bench/frame_floor.h"
#include "scene/scene_viewer.h"
#include "tools/sample_region.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMoves = 200;

// No modal box may stall the run: a message means the open failed, so it is printed instead.
class PrintedDialogs : public UserDialogs {
 public:
  std::optional<QString> ChooseFile() override { return std::nullopt; }
  void ShowMessage(const QString&, const QString& text, QMessageBox::Icon) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    shown = true;
  }
  bool shown = false;
};

// The recorded drag in view pixels: a figure of eight around `centre`, about 3 px per move and
// never twice the same point in a row, so every move turns the camera.
std::vector<QPoint> RecordedDrag(QPoint centre) {
  std::vector<QPoint> path;
  for (int i = 1; i <= kMoves; ++i) {
    const double t = 2 * 3.14159265358979 * i / kMoves;
    path.emplace_back(centre.x() + static_cast<int>(std::lround(90 * std::sin(t))),
                      centre.y() + static_cast<int>(std::lround(45 * std::sin(2 * t))));
  }
  return path;
}

// Milliseconds from calling `post` to the end of the next frame the view draws, or -1 when none
// comes within 2 s. A frame ends when the window has composed the view's new image and swapped
// (frameSwapped after Frames() has advanced; a compose caused by another widget does not count);
// glFinish on the context that composed makes sure no drawing is still queued.
double TimeToFrame(SceneViewer& view, const std::function<void()>& post) {
  const int before = view.Frames();
  Clock::time_point end{};
  QEventLoop loop;
  QObject::connect(&view, &QOpenGLWidget::frameSwapped, &loop, [&] {
    if (view.Frames() == before || end != Clock::time_point{}) return;
    if (QOpenGLContext::currentContext()) glFinish();
    end = Clock::now();
    loop.quit();
  });
  QTimer::singleShot(2000, &loop, &QEventLoop::quit);
  const Clock::time_point start = Clock::now();
  post();
  if (end == Clock::time_point{}) loop.exec();
  if (end == Clock::time_point{}) return -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Runs the event loop for `ms` so that any frame still due is drawn.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  bool smoke = false;
  int width = SceneViewer::kSize, height = SceneViewer::kSize;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else if (std::strcmp(argv[i], "--size") != 0 || i + 1 == argc ||
               std::sscanf(argv[++i], "%d,%d", &width, &height) != 2) {
      std::fputs("usage: bench-drag [--smoke] [--size W,H]\n", stderr);
      return 2;
    }
  }
  FrameFloor floor(width, height);
  ApplyHeapPolicy();
  QApplication app(argc, argv);
  std::vector<QPoint> drag = RecordedDrag({width / 2, height / 2});
  if (smoke) drag.resize(10);

  auto dialogs = std::make_unique<PrintedDialogs>();
  const PrintedDialogs& messages = *dialogs;
  TForm1 form(std::move(dialogs));
  SceneViewer& view = *form.GLSceneViewer1;
  if (width != SceneViewer::kSize || height != SceneViewer::kSize) {
    // The view grows right and down from its place; the controls beside it stay where they are.
    view.setFixedSize(width, height);
    form.resize(std::max(form.width(), view.x() + width + 8),
                std::max(form.height(), view.y() + height + 8));
  }
  form.show();
  QWindow& window = *form.windowHandle();
  if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitFor([&] { return view.Frames() > 0; }) ||
      !view.ErrorText().isEmpty()) {
    std::fputs("the view draws nothing (run under xvfb-run)\n", stderr);
    return 1;
  }

  QTemporaryDir folder;
  const QString path = folder.filePath("20_18_conv.dat");
  QFile file(path);
  const std::vector<std::byte> bytes = MakeSampleRegion(20, 18, 1);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    std::fputs("cannot write the sample region\n", stderr);
    return 1;
  }
  file.close();
  if (TimeToFrame(view, [&] { form.OpenFile(path); }) < 0 || messages.shown) {
    std::fputs("the sample region did not open\n", stderr);
    return 1;
  }

  // Events enter Qt's window system interface, where the platform plugin hands X events over
  // (here delivered at once rather than queued), at the window's client pixels, with rising
  // timestamps 8 ms apart (a 125 Hz mouse). Each move is posted once the
  // previous one's frame is out, so its time is its own, not a wait behind earlier frames.
  const QPoint viewOrigin = view.mapTo(&form, QPoint(0, 0));
  int timestamp = 0;
  const auto post = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held,
                        Qt::MouseButton button) {
    const QPoint local = viewOrigin + at;
    qt_handleMouseEvent(&window, local, window.mapToGlobal(local), held, button, type,
                        Qt::NoModifier, timestamp += 8);
  };
  post(QEvent::MouseButtonPress, {width / 2, height / 2}, Qt::LeftButton, Qt::LeftButton);
  Settle(50);

  // Moves, bare frames and floor frames alternate in blocks, so a change in the machine's load
  // during the run weighs on all alike, and most frames follow one of their own kind, as a
  // user's do (the first after another process drew is slower: bench/frame_floor.h). The frames a
  // block of moves draws are counted once it has settled.
  constexpr std::size_t kBlock = 20;
  std::vector<double> eventToFrame, bareFrame, floorFrame;
  int frames = 0;
  for (std::size_t first = 0; first < drag.size(); first += kBlock) {
    const std::size_t last = std::min(first + kBlock, drag.size());
    const int framesBefore = view.Frames();
    for (std::size_t i = first; i < last; ++i) {
      eventToFrame.push_back(TimeToFrame(
          view, [&] { post(QEvent::MouseMove, drag[i], Qt::LeftButton, Qt::NoButton); }));
      if (eventToFrame.back() < 0) {
        std::fprintf(stderr, "move %zu drew no frame\n", i + 1);
        return 1;
      }
    }
    Settle(50);
    frames += view.Frames() - framesBefore;
    for (std::size_t i = first; i < last; ++i) {
      bareFrame.push_back(TimeToFrame(view, [&] { view.update(); }));
      if (bareFrame.back() < 0) {
        std::fputs("a redraw drew no frame\n", stderr);
        return 1;
      }
    }
    for (std::size_t i = first; i < last; ++i)
      floorFrame.push_back(floor.FrameMs());
  }
  post(QEvent::MouseButtonRelease, drag.back(), Qt::NoButton, Qt::LeftButton);

  const double event = MedianOf(eventToFrame), bare = MedianOf(bareFrame);
  const double againstFloor = MedianRatio(eventToFrame, floorFrame);
  std::printf(
      "drag of %zu moves over the sample region at %d x %d: event to frame %.2f ms median, bare "
      "frame %.2f ms median, ratio %.2f; floor (bare, no heap policy, own process) %.2f ms median, "
      "event to frame / floor %.2f (goal <= 1.15: %s), median of the moves' ratios; load %s\n",
      drag.size(), width, height, event, bare, event / bare, MedianOf(floorFrame), againstFloor,
      againstFloor <= 1.15 ? "met" : "missed", LoadAverage().c_str());
  const bool atMostOne = frames <= static_cast<int>(drag.size());
  std::printf("frames drawn during the drag: %d for %zu moves, %.2f per move (%s)\n", frames,
              drag.size(), static_cast<double>(frames) / static_cast<double>(drag.size()),
              atMostOne ? "at most one each" : "MORE THAN ONE PER MOVE");
  return atMostOne ? 0 : 1;
}
