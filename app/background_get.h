#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "rates/http_get.h"

namespace app {

// The window's side of the HttpGet port: each Get runs on one long-lived
// worker thread (started by the first Get) while the calling thread waits
// in `wait`, which keeps the window alive (painting, answering the window
// manager). The result, or the exception the inner Get threw, comes back to
// the calling thread: the caller sees exactly what the inner Get gave.
class BackgroundGet final : public rates::HttpGet {
 public:
  // Returns once `done()` is true, and not before; `done` may be asked as
  // often as the wait likes.
  using Wait = std::function<void(const std::function<bool()>& done)>;
  // Called on the worker thread once a result is ready: wakes the waiting
  // thread. Must be safe to call from any thread.
  using Notify = std::function<void()>;

  // Starts the worker thread running `run`, or throws as std::thread does
  // when the system has no thread to give.
  using Start = std::function<std::thread(std::function<void()> run)>;

  // `inner` runs only on the worker thread and must outlive this object.
  // An empty `start` is std::thread's own.
  BackgroundGet(rates::HttpGet& inner, Wait wait, Notify notify, Start start = {});
  // Joins the worker; no Get may be running (none can be: Get waits for its
  // result).
  ~BackgroundGet() override;
  BackgroundGet(const BackgroundGet&) = delete;
  BackgroundGet& operator=(const BackgroundGet&) = delete;

  // One at a time: a Get from inside `wait` is a std::logic_error. A worker
  // that cannot be started, or a `wait` that throws, fails this Get with
  // that error and leaves the adapter ready for the next; a Get whose wait
  // threw still waits, without events, for its result, so that nothing of
  // it reaches a later Get.
  std::optional<std::string> Get(const std::string& url, std::size_t max_body_bytes) override;

 private:
  void Run();
  bool Done();

  rates::HttpGet& inner_;
  const Wait wait_;
  const Notify notify_;
  const Start start_;

  std::mutex mutex_;
  std::condition_variable job_ready_;
  bool busy_ = false;      // a Get is between its start and its return
  bool has_job_ = false;   // the worker has a request to take
  bool done_ = false;      // the worker has put the result below
  bool stopping_ = false;  // the worker must end
  std::string url_;
  std::size_t max_body_bytes_ = 0;
  std::optional<std::string> body_;
  std::exception_ptr error_;

  std::thread worker_;  // only the calling thread starts and joins it
};

}  // namespace app
