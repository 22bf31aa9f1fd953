#pragma once
// Worker threads that run until asked to stop, as the world's loaders use them.

#include <algorithm>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // Starts `count` threads running work(stop), at most `needed`; count 0 means one per core.
  WorkerPool(unsigned count, std::size_t needed, const std::function<void(std::stop_token)>& work) {
    if (count == 0) count = std::max(std::thread::hardware_concurrency(), 1u);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, needed); ++i)
      threads_.emplace_back(work);
  }

  // Asks every thread to stop, then waits for them all.
  void Stop() {
    for (std::jthread& thread : threads_)
      thread.request_stop();
    for (std::jthread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

 private:
  std::vector<std::jthread> threads_;
};
