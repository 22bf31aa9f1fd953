#include "app/world_screenshot.h"

#include <cstdio>

#include <algorithm>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

#include "app/save_picture.h"
#include "app/world_window.h"
#include "scene/world_view.h"

namespace {

constexpr int kChunkWaitMilliseconds = 30000;

}  // namespace

int TakeWorldScreenshot(const std::string& outPng, const std::string& folder,
                        const std::optional<ScreenshotView::Size>& size, const WorldPose& pose) {
  WorldWindow window;  // never shown: the frame is not bound by the screen
  WorldView& view = *window.view;
  if (!StartOffscreen(view,
                      size.value_or(ScreenshotView::Size{WorldView::kSize, WorldView::kSize})))
    return 3;

  QEventLoop loop;
  QObject::connect(&window, &WorldWindow::loaded, &loop, &QEventLoop::quit);
  window.OpenFolder(folder);
  if (!window.Loaded()) loop.exec();
  for (const std::string& line : window.Report())
    std::fprintf(stderr, "%s\n", line.c_str());
  // A picture of no square would only put a blank one in place of whatever OUT holds.
  if (!window.PlacesSomeSquare()) {
    std::fprintf(stderr, "vardok-viewer: no region to draw; %s not written\n", outPng.c_str());
    return window.LoadStatus();
  }

  if (!window.PlaceCamera(pose)) {
    std::fprintf(stderr, "vardok-viewer: --goto X,Y must lie in the world's box: %s\n",
                 window.WorldBox().c_str());
    return 2;
  }
  // The chunks near the camera are built in the background: frames are drawn until one asks for
  // no chunk it does not have, or the time is up.
  QImage frame = view.grabFramebuffer();
  QElapsedTimer clock;
  clock.start();
  while (!view.ChunksComplete() && clock.elapsed() < kChunkWaitMilliseconds) {
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
    frame = view.grabFramebuffer();
  }
  const bool complete = view.ChunksComplete();
  if (!complete) {
    std::fprintf(stderr, "Chunks still missing after %d s: coarse ground drawn in their place\n",
                 kChunkWaitMilliseconds / 1000);
  }
  const QString error = WritePng(frame, QFile::decodeName(QByteArray::fromStdString(outPng)));
  if (!error.isEmpty()) {
    std::fprintf(stderr, "Cannot write %s: %s\n", outPng.c_str(), error.toLocal8Bit().constData());
    return 3;
  }
  return complete ? window.LoadStatus() : std::max(window.LoadStatus(), 1);
}
