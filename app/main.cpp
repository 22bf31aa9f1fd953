// vardok-viewer: the geodata viewer. `vardok-viewer FILE` opens FILE once the window is up, as
// the Open command would. `vardok-viewer --screenshot OUT.png [FILE]` writes the view's first
// frame instead of opening the window.

#include <malloc.h>

#include <cstdio>

#include <QApplication>
#include <QFileInfo>

#include "app/main_window.h"
#include "app/screenshot.h"

int main(int argc, char** argv) {
  // Mesh arrays (12.5 MB each) get pages of their own, so freeing one after its upload gives
  // the memory back instead of leaving it in the heap.
  mallopt(M_MMAP_THRESHOLD, 8 << 20);
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() >= 3 && args.size() <= 4 && args[1] == "--screenshot") {
    return TakeScreenshot(args[2], args.size() == 4 ? std::optional(args[3]) : std::nullopt);
  }
  if (args.size() > 2 || (args.size() == 2 && args[1].startsWith("--"))) {
    std::fputs("usage: vardok-viewer [FILE]\n       vardok-viewer --screenshot OUT.png [FILE]\n",
               stderr);
    return 2;
  }
  TForm1 form;
  Form1 = &form;
  form.show();
  if (args.size() == 2) form.OpenFileLater(QFileInfo(args[1]).absoluteFilePath());
  return QApplication::exec();
}
