#include "app/world_screenshot.h"

#include <cstdio>

#include <QEventLoop>
#include <QFile>
#include <QImage>

#include "app/world_window.h"
#include "scene/world_view.h"

int TakeWorldScreenshot(const std::string& outPng, const std::string& folder,
                        const std::optional<ScreenshotView::Size>& size) {
  WorldWindow window;  // never shown: the frame is not bound by the screen
  WorldView& view = *window.view;
  if (!StartOffscreen(view, size)) return 3;

  QEventLoop loop;
  QObject::connect(&window, &WorldWindow::loaded, &loop, &QEventLoop::quit);
  window.OpenFolder(folder);
  if (!window.Loaded()) loop.exec();
  for (const std::string& line : window.Report())
    std::fprintf(stderr, "%s\n", line.c_str());

  window.GoHome();
  const QImage frame = view.grabFramebuffer();
  const QString error = WritePng(frame, QFile::decodeName(QByteArray::fromStdString(outPng)));
  if (!error.isEmpty()) {
    std::fprintf(stderr, "Cannot write %s: %s\n", outPng.c_str(), error.toLocal8Bit().constData());
    return 3;
  }
  return window.LoadStatus();
}
