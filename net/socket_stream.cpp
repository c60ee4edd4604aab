/*
 * Gives a byte stream over a non-blocking TCP socket. Reading and writing try the system call
 * first and sleep in poll() only when it would block, so that a deadline can end the wait; then
 * they try again. Their system errors leave as EIdSocketError, a missed deadline through
 * Deadline::Expire. ConnectTcp makes such streams from a host name or a dotted address.
 */
#include "net/socket_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "net/deadline.h"
#include "net/net_errors.h"

namespace net {
namespace {

using std::chrono::milliseconds;

// Waits for `events` on `fd` until `deadline` and returns the revents;
// past it, raises what the deadline says for `what`.
short WaitFor(int fd, short events, const Deadline& deadline, Wait what) {
  for (;;) {
    // poll() takes an int, so a longer remainder is cut to INT_MAX and the loop waits again for
    // the rest.
    const int wait_ms =
        static_cast<int>(std::min<milliseconds::rep>(deadline.Left().count(), INT_MAX));
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, wait_ms);
    // May hold POLLERR or POLLHUP, which poll() reports unasked. The callers ignore the value: the
    // recv, send or getsockopt that follows tells the error.
    if (ready > 0) return entry.revents;
    if (ready == 0) {
      if (Clock::now() >= deadline.End()) deadline.Expire(what);
      continue;
    }
    if (errno != EINTR) throw EIdSocketError::FromErrno(errno);
  }
}

}  // namespace

SocketStream::SocketStream(int fd) : fd_(fd) {
  // Every wait goes through poll() so that it can end at its time limit.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
}

SocketStream::~SocketStream() { ::close(fd_); }

std::size_t SocketStream::Read(std::span<char> into, const Deadline& deadline) {
  for (;;) {
    const ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throw EIdSocketError::FromErrno(errno);
    WaitFor(fd_, POLLIN, deadline, Wait::kReceive);
  }
}

void SocketStream::Write(std::string_view bytes, const Deadline& deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone gives EPIPE here, never SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) throw EIdSocketError::FromErrno(errno);
    WaitFor(fd_, POLLOUT, deadline, Wait::kSend);
  }
}

bool SocketStream::Quiet(milliseconds wait) {
  pollfd entry{fd_, POLLIN, 0};
  // poll() would take a negative timeout as "for ever", so it becomes 0: look once and return.
  const int wait_ms = static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, INT_MAX));
  int ready;
  do {
    ready = ::poll(&entry, 1, wait_ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 0;
}

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   BoundedResolver& resolver, const Deadline& deadline) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) {
    const Resolution found = resolver.Resolve(host, deadline);
    if (found.error != 0) throw EIdSocketError::FromResolver(found.error);
    // Both sides are in network order, so the bytes are copied as they stand, without htonl.
    std::memcpy(&address.s_addr, found.address.data(), found.address.size());
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw EIdSocketError::FromErrno(errno);
  // From here the stream owns `fd`: each throw below closes it, and nothing else here may.
  auto stream = std::make_unique<SocketStream>(fd);

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // Non-blocking: the attempt goes on and its end is awaited with our own limit.
    if (errno != EINPROGRESS && errno != EINTR) throw EIdSocketError::FromErrno(errno);
    // A socket turns writable when the attempt ends, whether it succeeded or failed; only SO_ERROR
    // tells which.
    WaitFor(fd, POLLOUT, deadline, Wait::kConnect);
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    if (error != 0) throw EIdSocketError::FromErrno(error);
  }
  return stream;
}

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   const Resolver& resolve, const Deadline& deadline) {
  // Lives for this call only. A lookup given up on runs on in its detached thread, with its own
  // copy of `resolve`.
  BoundedResolver resolver(resolve);
  return ConnectTcp(host, port, resolver, deadline);
}

}  // namespace net
