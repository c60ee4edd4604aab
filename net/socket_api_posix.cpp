/*
 * Maps the net::sys calls onto POSIX sockets, mostly with one system call each. Failures leave
 * their code in errno, so a caller has to fetch LastError before another call overwrites it;
 * PendingError returns its code directly instead.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "net/socket_api.h"

namespace net::sys {

// The flags go in with the call itself, so there is no moment at which a child process could
// inherit the socket.
Socket OpenTcp() { return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

Socket Accept(Socket listening) {
  return ::accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void Close(Socket socket) { ::close(socket); }

bool MakeNonBlocking(Socket socket) {
  // The flags are read first because F_SETFL replaces the whole set; the others must survive.
  const int flags = ::fcntl(socket, F_GETFL);
  return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int LastError() { return errno; }
bool Interrupted(int error) { return error == EINTR; }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
// A signal that interrupts connect does not cancel the attempt: it goes on as after EINPROGRESS.
bool ConnectPending(int error) { return error == EINPROGRESS || error == EINTR; }
EIdSocketError ErrorOf(int error) { return EIdSocketError::FromErrno(error); }

std::ptrdiff_t Send(Socket socket, std::string_view bytes) {
  // MSG_NOSIGNAL: a peer that has gone gives EPIPE here, never SIGPIPE.
  return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::ptrdiff_t Receive(Socket socket, std::span<char> into) {
  return ::recv(socket, into.data(), into.size(), 0);
}

int Poll(pollfd* entries, std::size_t count, int timeout_ms) {
  return ::poll(entries, static_cast<nfds_t>(count), timeout_ms);
}

int WaitConnected(Socket socket, int timeout_ms) {
  pollfd entry{socket, POLLOUT, 0};
  return ::poll(&entry, 1, timeout_ms);
}

// Reading SO_ERROR also clears it, so the result has to be kept: a second call would give 0.
int PendingError(Socket socket) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

void SetNoDelay(Socket socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void ResetOnClose(Socket socket) {
  const linger abort{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

}  // namespace net::sys
