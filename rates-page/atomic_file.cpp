#include "rates-page/atomic_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace rates_page {
namespace {

std::string Errno(const std::string& what) { return what + ": " + ::strerror(errno); }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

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

}  // namespace

Result<std::optional<ExistingFile>> ReadExisting(const std::string& path, std::size_t max_bytes) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::optional<ExistingFile>();
    return Refusal{Cause::kPageUnreadable, Errno(path)};
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return Refusal{Cause::kPageUnreadable, Errno(path)};
  if (!S_ISREG(status.st_mode)) {
    return Refusal{Cause::kPageUnreadable, path + ": not a regular file"};
  }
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
    if (existing.bytes.size() > max_bytes) {
      existing.bytes = std::string();
      existing.whole = false;
      break;
    }
  }
  return std::optional<ExistingFile>(std::move(existing));
}

Result<bool> ReplaceFile(const std::string& path, std::string_view bytes) {
  const std::string folder = FolderOf(path);
  std::string temporary = path + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  Descriptor file(::mkostemp(name.data(), O_CLOEXEC));
  if (file.get() < 0) return Refusal{Cause::kPageWrite, Errno("temporary file in " + folder)};
  temporary = name.data();

  const auto fail = [&](const std::string& what) {
    Refusal refusal{Cause::kPageWrite, Errno(what)};
    ::unlink(temporary.c_str());
    return refusal;
  };
  // mkstemp makes the file 0600; the web server reads it as another user.
  if (::fchmod(file.get(), 0644) != 0) return fail(temporary);
  if (!WriteAll(file.get(), bytes)) return fail(temporary);
  if (::fsync(file.get()) != 0) return fail(temporary);
  if (file.Close() != 0) return fail(temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(path);

  // The rename itself is durable only once the folder is.
  Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0 || ::fsync(directory.get()) != 0) {
    return Refusal{Cause::kPageWrite, Errno("fsync of " + folder) +
                                          " (the new page is in place, but a crash may lose it)"};
  }
  return true;
}

}  // namespace rates_page
