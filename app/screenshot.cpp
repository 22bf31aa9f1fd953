#include "app/screenshot.h"

#include <cstdio>

#include <QFile>
#include <QImage>

#include "app/viewer_model.h"
#include "geodata/reader.h"
#include "scene/scene_viewer.h"

namespace {

class StderrEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage& message, bool) override {
    std::fprintf(stderr, "%s\n", MessageText(message).c_str());
    return true;
  }
};

// Reads the file into Geodata and builds the terrain as the Open command does (both toggles
// are down at start). Returns the exit status of the read.
int ReadAndBuild(Scene& scene, const QString& path) {
  StderrEvents events;
  const FileRead file = ReadGeodataFile(QFile::encodeName(path).toStdString(), Geodata, events);
  if (file.summary.signatureOk) BuildTerrain(scene, Geodata, true, true);
  if (!file.error.empty()) std::fprintf(stderr, "%s\n", file.error.c_str());
  if (!file.error.empty() || !file.summary.signatureOk) return 2;
  return file.summary.messages == 0 ? 0 : 1;
}

}  // namespace

int TakeScreenshot(const QString& outPng, const std::optional<QString>& geodataFile) {
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  SceneViewer view(*scene);
  QImage frame = view.grabFramebuffer();  // makes the context, as showing the window does
  if (!view.isValid() || !view.ErrorText().isEmpty()) {
    const QString error =
        view.ErrorText().isEmpty() ? "Failed to create RenderingContext." : view.ErrorText();
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 3;
  }

  // A file that cannot be read leaves the start-up picture, as the Open command would.
  const int status = geodataFile ? ReadAndBuild(*scene, *geodataFile) : 0;
  if (geodataFile) frame = view.grabFramebuffer();
  if (!frame.save(outPng, "PNG")) {
    std::fprintf(stderr, "Cannot write %s\n", QFile::encodeName(outPng).constData());
    return 3;
  }
  return status;
}
