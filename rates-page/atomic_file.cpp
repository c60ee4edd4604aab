/*
 * Replaces a page in one step, so that a reader sees either the old file or the new one, never a
 * half-written mix. ReplaceFile writes a temporary file beside the page, syncs it and renames it
 * over the page. Its name is also kept in g_temporary, where the signal handler finds it;
 * RemoveLeftTemporaries clears up what a killed run left behind. LockPage keeps runs apart through
 * a lock file, but no other function here takes that lock, so holding it is up to the caller.
 * Failures come back as a Refusal with a cause and a text.
 */
#include "rates-page/atomic_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace rates_page {
namespace {

// Reads errno, so it has to come before any clean-up call that could change it.
std::string Errno(const std::string& what) { return what + ": " + ::strerror(errno); }

// "/srv/page.html" gives "/srv", "/page.html" gives "/", and a bare "page.html" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ReplaceFile builds names with this and RemoveLeftTemporaries recognises them by it, so the two
// must keep to the same pattern.
constexpr std::string_view kTemporaryInfix = ".tmp.";
constexpr std::size_t kTemporarySuffix = 6;  // mkostemp's XXXXXX

const char* Kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

Refusal NotRegular(const std::string& path, mode_t mode) {
  return Refusal{Cause::kPageUnreadable, path + ": " + Kind(mode) + ", not a regular file"};
}

// Closes on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, for the error close reports.
  int Close() {
    const int result = ::close(fd_);
    // Forgotten even when close failed, so that the destructor cannot close a number that may by
    // then belong to another file.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// On false, errno still holds the error of write for the caller's message.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The temporary file being written, for the signal handler: a fixed buffer,
// changed only while the signals are blocked.
char g_temporary[4096];

void RemoveTemporaryAndDie(int signal_number) {
  // Only calls allowed in a signal handler are used here. With the default action restored, the
  // raised signal stays pending while the handler runs and ends the process on return, so the
  // parent sees a death by that signal.
  if (g_temporary[0] != '\0') ::unlink(g_temporary);
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

constexpr int kCleanupSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The cleanup signals held back for the object's life.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal_number : kCleanupSignals) sigaddset(&blocked, signal_number);
    ::sigprocmask(SIG_BLOCK, &blocked, &previous_);
  }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;
  // Puts the former mask back rather than unblocking, so that objects can nest: the one in `fail`
  // leaves the signals held if ReplaceFile already held them for the rename.
  ~BlockedSignals() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// Called with the signals blocked.
void SetTemporary(const std::string& name) {
  // A name of 4096 bytes or more does not fit with its terminator. It is stored as empty, not cut
  // short, because the handler would otherwise unlink some other path.
  const std::size_t size = name.size() < sizeof g_temporary ? name.size() : 0;
  std::memcpy(g_temporary, name.data(), size);
  g_temporary[size] = '\0';
}

}  // namespace

Result<bool> CheckOutput(const std::string& path) {
  struct stat status {};
  // Looks without opening, since opening a FIFO could block. A page that does not exist yet is
  // fine.
  if (::stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return true;
    return Refusal{Cause::kPageUnreadable, Errno(path)};
  }
  if (!S_ISREG(status.st_mode)) return NotRegular(path, status.st_mode);
  return true;
}

Result<std::optional<ExistingFile>> ReadExisting(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK: whatever took the page's place since CheckOutput, open
  // returns at once; the type is checked again on what was opened.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    // A missing page is an ordinary result, an empty optional, and not a refusal.
    if (errno == ENOENT) return std::optional<ExistingFile>();
    return Refusal{Cause::kPageUnreadable, Errno(path)};
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return Refusal{Cause::kPageUnreadable, Errno(path)};
  if (!S_ISREG(status.st_mode)) return NotRegular(path, status.st_mode);
  ExistingFile existing;
  existing.modified = status.st_mtim.tv_sec;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Refusal{Cause::kPageUnreadable, Errno(path)};
    }
    if (got == 0) break;
    existing.bytes.append(buffer, static_cast<std::size_t>(got));
    // A file of exactly max_bytes is kept. With a limit of 100000, a file of 100001 bytes passes
    // after the first 65536 and is dropped after the next read; the caller then gets no bytes,
    // whole set to false and the modification time.
    if (existing.bytes.size() > max_bytes) {
      existing.bytes = std::string();
      existing.whole = false;
      break;
    }
  }
  return std::optional<ExistingFile>(std::move(existing));
}

// The source gives up its descriptor, or its destructor would close it and release the lock the
// new object holds.
PageLock::PageLock(PageLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

PageLock::~PageLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<PageLock> LockPage(const std::string& page, long wait_ms) {
  const std::string path = PageLock::PathFor(page);
  // Read-only is enough for flock, and lets a run as another user share a
  // lock file that root made.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return Refusal{Cause::kPageWrite, Errno("lock " + path)};
  // Owns the descriptor from here on, so each refusal below closes it.
  PageLock lock(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return Refusal{Cause::kPageWrite, "lock " + path + ": not a regular file"};
  }
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // flock has no time limit of its own, so it is tried without blocking every 50 ms. The try
    // comes before the clock check: even a wait_ms of 0 gets one attempt.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return Refusal{Cause::kPageWrite, Errno("lock " + path)};
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s is 2000 - 800 = 1200 ms.
    const long waited =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= wait_ms) {
      return Refusal{Cause::kLocked, path + " is still held after " + Seconds(wait_ms)};
    }
    const timespec pause{0, 50 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
}

void RemoveLeftTemporaries(const std::string& page) {
  const std::string folder = FolderOf(page);
  const std::string prefix = NameOf(page) + std::string(kTemporaryInfix);
  DIR* const dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  // Names are collected first and removed after the folder is closed, so that it does not change
  // while it is being read.
  std::vector<std::string> left;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // For "index.html" the prefix is "index.html.tmp.", 15 characters, so only names of 21 go
    // further.
    if (name.size() != prefix.size() + kTemporarySuffix || !name.starts_with(prefix)) continue;
    bool made_by_mkostemp = true;
    for (const char c : name.substr(prefix.size())) {
      made_by_mkostemp = made_by_mkostemp && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                              (c >= '0' && c <= '9'));
    }
    if (made_by_mkostemp) left.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : left) {
    const std::string path = folder + "/" + name;
    struct stat status {};
    // lstat does not follow links, so a symbolic link with a matching name is left alone.
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) ::unlink(path.c_str());
  }
}

void RemoveTemporaryOnSignals() {
  struct sigaction action {};
  action.sa_handler = &RemoveTemporaryAndDie;
  sigemptyset(&action.sa_mask);
  // Each handler run holds back the other cleanup signals too, so a second one cannot cut in.
  for (const int signal_number : kCleanupSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kCleanupSignals) ::sigaction(signal_number, &action, nullptr);
}

Result<bool> ReplaceFile(const std::string& path, std::string_view bytes,
                         const std::function<void()>& before_rename) {
  const std::string folder = FolderOf(path);
  // In the page's own folder, because rename cannot move a file across file systems.
  std::string temporary = path + std::string(kTemporaryInfix) + "XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  int fd = -1;
  {
    // Made and named for the handler in one step, so that no signal falls
    // between.
    const BlockedSignals blocked;
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) SetTemporary(name.data());
  }
  Descriptor file(fd);
  if (file.get() < 0) return Refusal{Cause::kPageWrite, Errno("temporary file in " + folder)};
  temporary = name.data();

  const auto fail = [&](const std::string& what) {
    // The refusal is built first, while errno still belongs to the step that failed; unlink may
    // change it.
    Refusal refusal{Cause::kPageWrite, Errno(what)};
    const BlockedSignals blocked;
    ::unlink(temporary.c_str());
    g_temporary[0] = '\0';
    return refusal;
  };
  // mkstemp makes the file 0600; the web server reads it as another user.
  if (::fchmod(file.get(), 0644) != 0) return fail(temporary);
  if (!WriteAll(file.get(), bytes)) return fail(temporary);
  // The contents must reach the disk before the rename, or a crash could leave the page's name on
  // an empty or partial file.
  if (::fsync(file.get()) != 0) return fail(temporary);
  if (file.Close() != 0) return fail(temporary);
  // At this point the new file is complete and the old page still stands.
  if (before_rename) before_rename();
  {
    // Rename and clearing form one step for the handler, which therefore never holds a name that
    // has already been moved away.
    const BlockedSignals blocked;
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(path);
    g_temporary[0] = '\0';
  }

  // The rename itself is durable only once the folder is.
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
    return Refusal{Cause::kPageWrite, Errno("fsync of " + folder) +
                                          " (the new page is in place, but a crash may lose it)"};
  }
  return true;
}

}  // namespace rates_page
