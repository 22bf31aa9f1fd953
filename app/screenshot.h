#pragma once
// vardok-viewer --screenshot OUT.png [FILE]: the first frame of the view, as at start-up or
// after reading FILE, written as a PNG (also when FILE cannot be read: then as at start-up),
// at any size and from any orbit or walk pose.

#include <optional>
#include <string>

#include <QString>

#include "app/view_pose.h"

class GlView;
class QImage;

// What the picture shows besides the file: by default the 500 x 500 view from the orbit
// camera's home, with the HUD text.
struct ScreenshotView {
  struct Size {
    int width, height;  // pixels, each 16 to 8192
  };
  std::optional<Size> size;
  std::optional<OrbitPose> orbit;
  std::optional<WalkPose> walk;  // the walk camera, with its coordinates in the HUD text
  bool hud = true;
};

// Both names are bytes as the command line gave them; OUT must already be checked (see
// ParseCommandLine). Exit status: 0 read without a message (or no file), 1 read with messages,
// 2 the file could not be opened or has a wrong signature, 3 no picture (no rendering context,
// or OUT not written: OUT is then as it was). Messages go to stderr, the first 1000 of a read in
// full. Needs a QApplication.
int TakeScreenshot(const std::string& outPng, const std::optional<std::string>& geodataFile,
                   const ScreenshotView& shot);

// Makes the context of a view that is never shown, so the frame is not bound by the screen, at
// `size` (the view's own size without it). False, with the reason on stderr, when it cannot draw.
bool StartOffscreen(GlView& view, const std::optional<ScreenshotView::Size>& size);
