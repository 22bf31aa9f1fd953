#pragma once
// Worker threads that run until asked to stop, as the world's loaders use them.

#include <algorithm>
#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // Starts `count` threads running work(stop), at most `needed`; count 0 means one per core.
  WorkerPool(unsigned count, std::size_t needed, const std::function<void(std::stop_token)>& work) {
    if (count == 0) count = std::max(std::thread::hardware_concurrency(), 1u);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, needed); ++i) {
      ++running_;
      threads_.emplace_back([this, work](std::stop_token stop) {
        work(stop);
        --running_;
      });
    }
  }

  // Asks every thread to stop, then waits for them all.
  void Stop() {
    for (std::jthread& thread : threads_)
      thread.request_stop();
    for (std::jthread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  // How many threads have not yet returned from work: none once Stop has returned.
  std::size_t Running() const { return running_; }

 private:
  std::atomic<std::size_t> running_{0};
  std::vector<std::jthread> threads_;
};
