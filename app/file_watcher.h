#pragma once
// Tells when a file has changed on disk: written in place, replaced by a rename, truncated,
// deleted or created again. Change events come in bursts while a file is written, so the report
// waits until none has come for 200 ms, and then only if the file is not as it was at the last
// report (its folder is watched too, and other files there change as well).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// The wait after the last change event; tests put in one they run out by hand.
class DebounceTimer {
 public:
  virtual ~DebounceTimer() = default;
  // Starts the wait anew; when it has run out, call the function given to OnTimeout.
  virtual void Restart() = 0;
  virtual void OnTimeout(std::function<void()> timeout) = 0;
};

class QtDebounceTimer final : public DebounceTimer {
 public:
  static constexpr int kMilliseconds = 200;
  QtDebounceTimer();
  void Restart() override { timer_.start(); }
  void OnTimeout(std::function<void()> timeout) override;

 private:
  QTimer timer_;
};

class FileWatcher : public QObject {
  Q_OBJECT

 public:
  // `timer` null: a QtDebounceTimer.
  explicit FileWatcher(std::unique_ptr<DebounceTimer> timer = nullptr);

  // Watches `path` (the file name's bytes) from now on, in place of the file watched before;
  // the file need not exist yet.
  void Watch(const std::string& path);
  const std::string& Path() const { return path_; }

 signals:
  void changed();

 private:
  struct Stamp {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0, statusChanged = 0;  // nanoseconds
    bool operator==(const Stamp&) const = default;
  };
  Stamp StampNow() const;
  void ChangeSeen();
  void Settled();

  QFileSystemWatcher watcher_;
  std::unique_ptr<DebounceTimer> timer_;
  std::string path_;
  QString file_, folder_;
  Stamp stamp_;  // as the file was at the last report, or when it began to be watched
};
