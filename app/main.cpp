// vardok-viewer: the geodata viewer. `vardok-viewer FILE` opens FILE once the window is up, as
// the Open command would. `vardok-viewer --screenshot OUT.png [options] [FILE]` writes the
// view's first frame instead of opening the window. `vardok-viewer --world DIR` opens the world
// window on DIR instead, and with --screenshot writes its home frame.

#include <algorithm>
#include <cstdio>
#include <string>

#include <xcb/xcb.h>
#include <QApplication>

#include "app/command_line.h"
#include "app/heap.h"
#include "app/main_window.h"
#include "app/screenshot.h"
#include "app/viewer_windows.h"
#include "app/world_screenshot.h"

namespace {

// Empty when Qt can start; otherwise the line that says why not. Without a display, or with an X
// display that does not answer, Qt's platform plugin aborts before it can say why.
std::string DisplayProblem() {
  const char* hint = "; xvfb-run can supply one: xvfb-run -a vardok-viewer ...\n";
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    return {};
  }
  const QByteArray display = qgetenv("DISPLAY");
  if (display.isEmpty()) {
    return std::string(
               "vardok-viewer needs a display and none is set (DISPLAY, WAYLAND_DISPLAY, "
               "QT_QPA_PLATFORM)") +
           hint;
  }
  xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (reached) return {};
  return "vardok-viewer needs a display and cannot reach DISPLAY=" + display.toStdString() + hint;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::Action::Version:
      std::puts("vardok-viewer " VARDOK_VERSION);
      return 0;
    case CommandLine::Action::UsageError:
      std::fprintf(stderr, "vardok-viewer: %s\n", line.error.c_str());
      if (line.showUsage) std::fputs(kUsage, stderr);
      return 2;
    case CommandLine::Action::OpenWindow:
    case CommandLine::Action::Screenshot:
      break;
  }
  if (const std::string problem = DisplayProblem(); !problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return 3;
  }

  ApplyHeapPolicy();
  // Qt sees only the program name: every argument was ours.
  int qtArgc = std::min(argc, 1);
  QApplication app(qtArgc, argv);
  if (line.action == CommandLine::Action::Screenshot) {
    if (line.world) {
      return TakeWorldScreenshot(line.screenshotOut, *line.world, line.shot.size, line.worldPose);
    }
    return TakeScreenshot(line.screenshotOut, line.file, line.shot);
  }

  ViewerWindows windows(line.watch);
  if (line.world) {
    windows.ShowWorld(*line.world);
  } else {
    TForm1& form = windows.Region();
    if (line.file) form.OpenFileLater(*line.file);
  }
  return QApplication::exec();
}
