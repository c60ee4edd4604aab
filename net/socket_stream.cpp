#include "net/socket_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "net/net_errors.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Clock::time_point Deadline(milliseconds timeout) {
  // Settings are seconds in practice; the cap only keeps the addition in range.
  constexpr milliseconds kLongest = std::chrono::hours(24 * 365);
  return Clock::now() + std::clamp(timeout, milliseconds(0), kLongest);
}

// Waits for `events` on `fd` until `deadline`; the revents, or 0 on time-out.
short WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
    const int wait_ms = static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, INT_MAX));
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, wait_ms);
    if (ready > 0) return entry.revents;
    if (ready == 0) {
      if (Clock::now() >= deadline) return 0;
      continue;
    }
    if (errno != EINTR) throw EIdSocketError::FromErrno(errno);
  }
}

}  // namespace

int SystemResolve(const std::string& host, in_addr& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int eai = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (eai != 0) return eai;
  int result = EAI_NONAME;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
      result = 0;
      break;
    }
  }
  ::freeaddrinfo(list);
  return result;
}

SocketStream::SocketStream(int fd) : fd_(fd) {
  // Every wait goes through poll() so that it can end at its time limit.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

SocketStream::~SocketStream() { ::close(fd_); }

std::size_t SocketStream::Read(std::span<char> into, milliseconds timeout) {
  const auto deadline = Deadline(timeout);
  for (;;) {
    const ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throw EIdSocketError::FromErrno(errno);
    if (WaitFor(fd_, POLLIN, deadline) == 0) throw EIdReadTimeout();
  }
}

void SocketStream::Write(std::string_view bytes, milliseconds timeout) {
  const auto deadline = Deadline(timeout);
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone gives EPIPE here, never SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throw EIdSocketError::FromErrno(errno);
    if (WaitFor(fd_, POLLOUT, deadline) == 0) throw EIdSocketError::FromErrno(ETIMEDOUT);
  }
}

bool SocketStream::Quiet(milliseconds wait) {
  pollfd entry{fd_, POLLIN, 0};
  const int wait_ms = static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, INT_MAX));
  int ready;
  do {
    ready = ::poll(&entry, 1, wait_ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 0;
}

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   const Resolver& resolve, milliseconds timeout) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) {
    const int eai = resolve ? resolve(host, address) : SystemResolve(host, address);
    if (eai != 0) throw EIdSocketError::FromResolver(eai);
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw EIdSocketError::FromErrno(errno);
  auto stream = std::make_unique<SocketStream>(fd);

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // Non-blocking: the attempt goes on and its end is awaited with our own limit.
    if (errno != EINPROGRESS && errno != EINTR) throw EIdSocketError::FromErrno(errno);
    if (WaitFor(fd, POLLOUT, Deadline(timeout)) == 0) throw EIdSocketError::FromErrno(ETIMEDOUT);
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) throw EIdSocketError::FromErrno(error);
  }
  return stream;
}

}  // namespace net
