#pragma once
// What geodata-map's passes share: progress on a terminal, and work spread over every core with a
// block grid per thread.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "geodata/reader.h"

// Reads only to draw: messages were counted by the first pass.
class CountOnly final : public ReaderEvents {
 public:
  void SetFileNameCaption(const std::string&) override {}
  void SetCoordsCaption(const std::string&) override {}
  bool ShowMessage(const ReaderMessage&, bool) override { return false; }
};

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

// Runs work(index, state) for 0 .. count-1 on every core, each thread with a block grid of its
// own.
inline void ForEachOnEveryCore(std::size_t count, Progress& progress,
                               const std::function<void(std::size_t, GeodataState&)>& work) {
  std::atomic<std::size_t> next{0};
  const unsigned threads =
      std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), unsigned(count)));
  std::vector<std::jthread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      auto state = std::make_unique<GeodataState>();
      for (std::size_t i; (i = next++) < count;) {
        work(i, *state);
        progress.Advance();
      }
    });
  }
}
