#include "app/screenshot.h"

#include "app/save_picture.h"

#include <cstdint>
#include <cstdio>

#include <QFile>
#include <QImage>

#include "app/decimal_separator.h"
#include "app/save_picture.h"
#include "app/viewer_model.h"
#include "geodata/reader.h"
#include "navigation/view_input.h"
#include "scene/scene_viewer.h"

namespace {

constexpr std::uint64_t kShownMessages = 1000;

// Prints the first kShownMessages messages; the reader only counts the rest.
class StderrEvents : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage& message, bool) override {
    std::fprintf(stderr, "%s\n", MessageText(message).c_str());
    return ++shown_ < kShownMessages;
  }

 private:
  std::uint64_t shown_ = 0;
};

// Reads the file into Geodata and builds the terrain as the Open command does (both toggles
// are down at start). Returns the exit status of the read.
int ReadAndBuild(Scene& scene, const std::string& path) {
  StderrEvents events;
  const FileRead file = ReadGeodataFile(path, Geodata, events);
  if (file.summary.messages > kShownMessages) {
    std::fprintf(stderr, "  ... and %llu more\n",
                 static_cast<unsigned long long>(file.summary.messages - kShownMessages));
  }
  if (file.summary.signatureOk) BuildTerrain(scene, Geodata, true, true);
  if (!file.error.empty()) std::fprintf(stderr, "%s\n", file.error.c_str());
  if (!file.error.empty() || !file.summary.signatureOk) return 2;
  return file.summary.messages == 0 ? 0 : 1;
}

}  // namespace

bool StartOffscreen(GlView& view, const std::optional<ScreenshotView::Size>& size) {
  // The size is set before the first frame: an unshown view keeps the framebuffer that its first
  // frame made.
  if (size) view.setFixedSize(size->width, size->height);
  view.grabFramebuffer();  // makes the context, as showing the window does
  if (view.isValid() && view.ErrorText().isEmpty()) return true;
  const QString error =
      view.ErrorText().isEmpty() ? "Failed to create RenderingContext." : view.ErrorText();
  std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
  return false;
}

int TakeScreenshot(const std::string& outPng, const std::optional<std::string>& geodataFile,
                   const ScreenshotView& shot) {
  std::unique_ptr<Scene> scene = MakeScene();
  StartScene(*scene);
  SceneViewer view(*scene);  // never shown
  if (!StartOffscreen(view, shot.size)) return 3;

  // A file that cannot be read leaves the start-up picture, as the Open command would.
  const int status = geodataFile ? ReadAndBuild(*scene, *geodataFile) : 0;
  // After the read, which puts the orbit camera home and gives the walker's world its corner.
  if (shot.orbit) PlaceOrbitCamera(*scene->camView, *shot.orbit);
  if (shot.walk) {
    PlaceWalker(*scene->ptPerson, Geodata, *shot.walk);
    ShowWalkerPosition(*scene, Geodata, SystemDecimalSeparator());
    view.SetCamera(scene->camPerson);
  }
  scene->txtCoords->SetVisible(shot.hud);
  const QImage frame = view.grabFramebuffer();
  const QString error = WritePng(frame, QFile::decodeName(QByteArray::fromStdString(outPng)));
  if (!error.isEmpty()) {
    std::fprintf(stderr, "Cannot write %s: %s\n", outPng.c_str(), error.toLocal8Bit().constData());
    return 3;
  }
  return status;
}
