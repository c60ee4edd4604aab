#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rates-page/refusal.h"

namespace rates_page {

// Refuses (kPageUnreadable) an output that exists and is not a regular file:
// a FIFO, a device or a folder, judged without opening it, so that nothing
// blocks and no device is touched.
Result<bool> CheckOutput(const std::string& path);

// A file as it is now: its bytes and its modification time, or nothing where
// it does not exist. It is opened without blocking and read only where it is
// a regular file; any other failure to read it is kPageUnreadable. At most
// `max_bytes` are kept: a larger file comes back with `whole` false and no
// bytes, so that its size costs no memory.
struct ExistingFile {
  std::string bytes;
  std::time_t modified = 0;
  bool whole = true;
};
Result<std::optional<ExistingFile>> ReadExisting(const std::string& path, std::size_t max_bytes);

// One run at a time per page: an exclusive flock on "PATH.lock" beside the
// page (made where missing, and left there), held until the object goes.
class PageLock {
 public:
  PageLock(PageLock&& other) noexcept;
  PageLock& operator=(PageLock&&) = delete;
  PageLock(const PageLock&) = delete;
  ~PageLock();

  static std::string PathFor(const std::string& page) { return page + ".lock"; }

 private:
  friend Result<PageLock> LockPage(const std::string& page, long wait_ms);
  explicit PageLock(int fd) : fd_(fd) {}
  int fd_;
};
// Waits up to wait_ms for another run to let go (kLocked after that); a lock
// file that cannot be made is kPageWrite.
Result<PageLock> LockPage(const std::string& page, long wait_ms);

// The temporary files of ReplaceFile are "PATH.tmp.XXXXXX". Removes those a
// run that was killed left in the page's folder; call it under the lock, so
// that no live run's file goes. A folder it cannot list is left alone.
void RemoveLeftTemporaries(const std::string& page);

// From now on SIGTERM, SIGINT and SIGHUP remove the temporary file being
// written before the run ends by that signal.
void RemoveTemporaryOnSignals();

// Replaces `path` with `bytes`, mode 0644, so that a reader sees the old file
// or the new one, never part of one: a temporary file in the same folder,
// fsync, rename over `path`, fsync the folder. On failure (kPageWrite) the
// old file is as it was and the temporary file is gone; only where the
// folder's fsync fails is the new file already in place. `before_rename`, where
// given, runs once the temporary file is complete (a test's seam).
Result<bool> ReplaceFile(const std::string& path, std::string_view bytes,
                         const std::function<void()>& before_rename = nullptr);

}  // namespace rates_page
