#pragma once
// vardok-viewer --world DIR --screenshot OUT.png: the world window's frame (home, or the pose
// asked for) once every file of DIR is read and the chunks near the camera are built (or 30 s have
// passed), written as the region screenshot writes its picture.

#include <optional>
#include <string>

#include "app/screenshot.h"
#include "app/view_pose.h"

// OUT must already be checked (see ParseCommandLine). Exit status: 0 every file read without
// messages, 1 some file had messages, was broken or a duplicate, or chunks were still missing
// after 30 s (said on stderr; the picture shows coarse ground in their place), 2 no file
// readable (also when DIR cannot be listed), 3 no picture (no rendering context, or OUT not
// written: OUT is then as it was). When no file sits at a square (DIR empty or not listed, or
// its files placed nowhere) no picture is written either, and OUT is left as it was. Each file
// that is not ok is named on stderr with its status and first message. Needs a QApplication. The
// camera is put at `pose` (WorldWindow::PlaceCamera); a point outside the world's box is a usage
// error: said on stderr with the box, exit status 2, nothing written.
int TakeWorldScreenshot(const std::string& outPng, const std::string& folder,
                        const std::optional<ScreenshotView::Size>& size, const WorldPose& pose);
