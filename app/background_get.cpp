#include "app/background_get.h"

#include <stdexcept>
#include <utility>

#include "rates/fp_env.h"

namespace app {

BackgroundGet::BackgroundGet(rates::HttpGet& inner, Wait wait, Notify notify, Start start)
    : inner_(inner),
      wait_(std::move(wait)),
      notify_(std::move(notify)),
      start_(start ? std::move(start)
                   : Start([](std::function<void()> run) { return std::thread(std::move(run)); })) {
}

BackgroundGet::~BackgroundGet() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::optional<std::string> BackgroundGet::Get(const std::string& url, std::size_t max_body_bytes) {
  {
    const std::lock_guard lock(mutex_);
    if (busy_) throw std::logic_error("BackgroundGet: a Get is already running");
  }
  // Started by the first Get, not with the window: start-up stays as fast
  // as it was, and a run without a refresh never has the thread. If it
  // cannot be started, nothing has changed and the next Get tries again.
  if (!worker_.joinable()) worker_ = start_([this] { Run(); });
  {
    const std::lock_guard lock(mutex_);
    busy_ = true;
    has_job_ = true;
    done_ = false;
    url_ = url;
    max_body_bytes_ = max_body_bytes;
  }
  job_ready_.notify_all();
  std::exception_ptr wait_error;
  try {
    wait_([this] { return Done(); });
  } catch (...) {
    wait_error = std::current_exception();
  }

  std::unique_lock lock(mutex_);
  // A wait that broke its promise, or threw, must not hand back a result
  // not yet there, nor leave one for the next Get.
  job_ready_.wait(lock, [this] { return done_; });
  busy_ = false;
  std::optional<std::string> body = std::move(body_);
  body_.reset();
  const std::exception_ptr error = std::exchange(error_, nullptr);
  lock.unlock();
  if (wait_error) std::rethrow_exception(wait_error);
  if (error) std::rethrow_exception(error);
  return body;
}

bool BackgroundGet::Done() {
  const std::lock_guard lock(mutex_);
  return done_;
}

void BackgroundGet::Run() {
  // A thread need not start with the program's arithmetic (one from Windows'
  // CreateThread has 53-bit precision): whatever the inner Get computes here
  // rounds as on the window's thread.
  rates::SetUpExtendedArithmetic();
  std::unique_lock lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [this] { return has_job_ || stopping_; });
    if (!has_job_) return;
    has_job_ = false;
    const std::string url = std::move(url_);
    const std::size_t max_body_bytes = max_body_bytes_;
    lock.unlock();

    std::optional<std::string> body;
    std::exception_ptr error;
    try {
      body = inner_.Get(url, max_body_bytes);
    } catch (...) {
      error = std::current_exception();
    }

    lock.lock();
    body_ = std::move(body);
    error_ = std::move(error);
    done_ = true;
    lock.unlock();
    job_ready_.notify_all();
    notify_();
    lock.lock();
  }
}

}  // namespace app
