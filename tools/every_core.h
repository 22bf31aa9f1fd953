#pragma once
// Work spread over every core for the tools that read many files, each thread with a workspace
// of its own (a block grid, buffers), and the progress shown meanwhile.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "geodata/geodata_state.h"

// "what done/total" on stderr as work goes, when stderr is a terminal.
class Progress {
 public:
  Progress(const char* what, std::size_t total)
      : what_(what), total_(total), shown_(::isatty(STDERR_FILENO) == 1) {}
  ~Progress() {
    if (shown_) std::fprintf(stderr, "\r%s %zu/%zu\n", what_, total_, total_);
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  void Advance() {
    const std::size_t done = ++done_;
    if (shown_) std::fprintf(stderr, "\r%s %zu/%zu", what_, done, total_);
  }

 private:
  const char* what_;
  std::size_t total_;
  std::atomic<std::size_t> done_{0};
  bool shown_;
};

// Threads for count pieces of work: one per core, and no more than pieces.
inline unsigned ThreadsFor(std::size_t count) {
  return std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), unsigned(count)));
}

// Runs work(index, workspace) for 0 .. count-1 on every core.
template <typename Workspace>
void ForEachOnEveryCore(std::size_t count, Progress& progress,
                        const std::function<void(std::size_t, Workspace&)>& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < ThreadsFor(count); ++t) {
    pool.emplace_back([&] {
      auto workspace = std::make_unique<Workspace>();
      for (std::size_t i; (i = next++) < count;) {
        work(i, *workspace);
        progress.Advance();
      }
    });
  }
}

// Runs work(index, workspace) for 0 .. count-1 on every core and, on the calling thread,
// done(index) in the order of the indices, each as soon as its work and all before it are finished:
// output comes in order while the work runs in parallel. Work returns how many bytes its result
// holds until done has taken it; no further work starts while the results waiting hold more than
// maxHeld bytes, so that one slow piece holds up the others only once that much is waiting. Once
// done returns false, no further work starts and done is not called again.
template <typename Workspace>
void ForEachInOrder(std::size_t count, Progress& progress, std::size_t maxHeld,
                    const std::function<std::size_t(std::size_t, Workspace&)>& work,
                    const std::function<bool(std::size_t)>& done) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::size_t> held(count, 0);  // by finished pieces not yet reported
  std::vector<char> finished(count, 0);
  std::size_t next = 0, reported = 0, heldInAll = 0;
  bool stopped = false;
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < ThreadsFor(count); ++t) {
    pool.emplace_back([&] {
      auto workspace = std::make_unique<Workspace>();
      for (;;) {
        std::size_t i = 0;
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return stopped || next == count || heldInAll <= maxHeld; });
          if (stopped || next == count) return;
          i = next++;
        }
        const std::size_t bytes = work(i, *workspace);
        progress.Advance();
        {
          std::lock_guard lock(mutex);
          finished[i] = 1;
          held[i] = bytes;
          heldInAll += bytes;
        }
        changed.notify_all();
      }
    });
  }
  for (; reported < count; changed.notify_all()) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return finished[reported] != 0; });
    }
    const bool goOn = done(reported);
    std::lock_guard lock(mutex);
    heldInAll -= held[reported];
    ++reported;
    if (!goOn) {
      stopped = true;
      break;
    }
  }
  changed.notify_all();
}
