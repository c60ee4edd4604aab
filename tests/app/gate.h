#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds a thread (a download's connector, a server's answer) until the test
// has done what it does meanwhile. Opens by itself after `bound`, so that a
// window that does not run events fails the test rather than hanging it.
class Gate {
 public:
  explicit Gate(std::chrono::milliseconds bound = std::chrono::seconds(10)) : bound_(bound) {}

  void Open() {
    {
      const std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, bound_, [this] { return open_; });
  }

 private:
  const std::chrono::milliseconds bound_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};
