/*
 * Makes each window on demand, keeps it for later calls and carries requests between the two. Each
 * window's signal is connected to the method that brings up the other: openWorld leads to
 * ShowWorld, openRegionFile to OpenRegionFile, which gets its window through Region().
 */
#include "app/viewer_windows.h"

#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "app/world_window.h"

ViewerWindows::ViewerWindows(bool watch, DialogMaker makeDialogs)
    : watch_(watch), makeDialogs_(std::move(makeDialogs)) {}

ViewerWindows::~ViewerWindows() {
  // Runs before the members are destroyed, so Form1 doesn't outlive the window it points to; a
  // Form1 set to another window is left alone.
  if (Form1 == region_.get()) Form1 = nullptr;
}

TForm1& ViewerWindows::Region() {
  if (!region_) {
    region_ = std::make_unique<TForm1>(makeDialogs_ ? makeDialogs_() : nullptr);
    Form1 = region_.get();
    connect(region_.get(), &TForm1::openWorld, this, &ViewerWindows::ShowWorld);
    region_->show();
    if (watch_) region_->WatchOpenedFiles();
  }
  return *region_;
}

void ViewerWindows::ShowWorld(const std::string& folder) {
  if (!world_) {
    world_ = std::make_unique<WorldWindow>(makeDialogs_ ? makeDialogs_() : nullptr);
    connect(world_.get(), &WorldWindow::openRegionFile, this, &ViewerWindows::OpenRegionFile);
  }
  // Outside the `if`, since a window hidden by closing is still held in world_ and has to be shown
  // again.
  world_->show();
  world_->raise();
  world_->activateWindow();
  world_->OpenFolder(folder);
}

void ViewerWindows::OpenRegionFile(const std::string& path) {
  TForm1& region = Region();
  // Region() shows the window only when making it; one closed since then needs this call.
  region.show();
  region.raise();
  region.activateWindow();
  region.OpenFileLater(path);
}
