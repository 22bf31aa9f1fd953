/*
 * Turns bursts of file and folder events into single changed() signals. Watch() takes a stamp of
 * the file and watches it and its folder; an event from either runs ChangeSeen(), which restarts
 * the timer, and when that runs out Settled() compares a new stamp with the kept one.
 */
#include "app/file_watcher.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

QtDebounceTimer::QtDebounceTimer() {
  timer_.setSingleShot(true);
  timer_.setInterval(kMilliseconds);
}

void QtDebounceTimer::OnTimeout(std::function<void()> timeout) {
  QObject::connect(&timer_, &QTimer::timeout, std::move(timeout));
}

FileWatcher::FileWatcher(std::unique_ptr<DebounceTimer> timer) : timer_(std::move(timer)) {
  if (!timer_) timer_ = std::make_unique<QtDebounceTimer>();
  timer_->OnTimeout([this] { Settled(); });
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileWatcher::ChangeSeen);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &FileWatcher::ChangeSeen);
}

void FileWatcher::Watch(const std::string& path) {
  // Qt prints a warning when removePaths() gets an empty list, hence the tests.
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  path_ = path;
  file_ = QFile::decodeName(QByteArray::fromStdString(path));
  folder_ = QFileInfo(file_).absolutePath();
  stamp_ = StampNow();
  if (QFileInfo::exists(folder_)) watcher_.addPath(folder_);
  if (stamp_.exists) watcher_.addPath(file_);
}

FileWatcher::Stamp FileWatcher::StampNow() const {
  struct stat info {};
  // A failed stat gives the default stamp, so a file that stays missing compares equal and is not
  // reported again.
  if (::stat(path_.c_str(), &info) != 0) return {};
  const auto nanoseconds = [](const timespec& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  };
  return {true,
          static_cast<std::uint64_t>(info.st_dev),
          static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          nanoseconds(info.st_mtim),
          nanoseconds(info.st_ctim)};
}

// A file replaced by a rename is a new file, which the watcher no longer follows: the path is
// added again after every change, so it follows whatever file now bears the name.
void FileWatcher::ChangeSeen() {
  if (watcher_.files().contains(file_)) watcher_.removePath(file_);
  if (QFileInfo::exists(file_)) watcher_.addPath(file_);
  timer_->Restart();
}

void FileWatcher::Settled() {
  const Stamp now = StampNow();
  if (now == stamp_) return;
  // Stored before the signal, so a slot that calls Watch() does not have its new stamp
  // overwritten.
  stamp_ = now;
  emit changed();
}
