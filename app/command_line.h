#pragma once
// The viewer's command line, read before the application object exists, so that --help,
// --version and usage errors need no display. FILE and OUT are kept as argv holds them: bytes,
// whatever their encoding.

#include <optional>
#include <string>

#include "app/screenshot.h"
#include "app/view_pose.h"

struct CommandLine {
  enum class Action { OpenWindow, Screenshot, Help, Version, UsageError };
  Action action = Action::OpenWindow;
  std::optional<std::string> file;   // FILE
  std::optional<std::string> world;  // --world DIR: the folder shown in the world window
  bool watch = false;                // --watch: read the open file again when it changes
  std::string screenshotOut;         // OUT.png of --screenshot
  ScreenshotView shot;               // --size, --orbit, --walk, --no-hud
  WorldPose worldPose;               // with --world: --goto, --orbit
  std::string error;                 // UsageError: the line said before the usage
  bool showUsage = true;             // false when the line itself says what a value must be
};

// Printed by --help on stdout, and after a usage error on stderr.
extern const char kUsage[];

// A refused OUT.png (not ending in .png, existing but not a regular file, a file shown, or a name
// the picture writer cannot spell) is a usage error: then nothing is read or written. So is a
// screenshot option without --screenshot, or --walk with --orbit; a bad value of one is an error
// of one line.
CommandLine ParseCommandLine(int argc, const char* const* argv);
