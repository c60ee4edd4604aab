/*
 * Plays scripted HTTP answers on a loopback port from one background thread, which serves one
 * connection at a time. On each connection it reads a request up to the blank line, records it and
 * sends the next reply, then closes, resets or keeps reading as the script says. Waits for socket
 * events and pauses also watch a stop pipe, which is how the destructor ends the thread. The mutex
 * guards the recorded requests and the idle flag, shared with the threads that call the accessors.
 * Two helpers at the end give clients a port without a listener and a listener whose queue is
 * full.
 */
#include "script_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace net_test {
namespace {

// Binding to port 0 lets the kernel choose a port, which getsockname then reads back. A negative
// backlog leaves the socket bound but not listening. The caller owns the returned descriptor; on
// failure it is closed before the throw.
int BoundLoopbackSocket(int backlog, std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (backlog >= 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// A reset makes the receiving side drop what it has not read yet. The client
// lives in this process, so find its end of the connection and wait until it
// has read everything: the reset then lands where the script puts it.
void WaitUntilClientDrained(int server_fd) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(server_fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return;
  // About two seconds at least, in steps of 1 ms, and then the reset goes ahead even if the client
  // has not read everything.
  for (int round = 0; round < 2000; ++round) {
    // First everything sent must have reached the client's side at all.
    int unacknowledged = 0;
    bool pending = ::ioctl(server_fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0;
    // The client's end is the descriptor whose own address equals the server's peer address.
    // Numbers that are closed or are not sockets fail getsockname and are skipped.
    for (int fd = 0; fd < 1024; ++fd) {
      sockaddr_in local{};
      socklen_t local_size = sizeof local;
      if (fd == server_fd ||
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
          local.sin_family != AF_INET || !SameAddress(local, peer)) {
        continue;
      }
      int unread = 0;
      pending = pending || (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0);
      break;
    }
    if (!pending) return;
    ::usleep(1000);
  }
}

}  // namespace

// The socket listens before the thread starts, so a client may connect as soon as the constructor
// returns. The thread comes last because Run uses the descriptors set up above it.
ScriptServer::ScriptServer(std::vector<ConnectionScript> script, bool byte_at_a_time)
    : script_(std::move(script)), byte_at_a_time_(byte_at_a_time) {
  listen_fd_ = BoundLoopbackSocket(16, port_);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe() failed");
  stop_read_ = pipe_fds[0];
  stop_write_ = pipe_fds[1];
  thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() {
  // Nobody reads this byte, so the pipe stays readable and every later Wait or Pause sees the stop
  // too. The join must precede the closes, as the thread still uses these descriptors.
  const char stop = 's';
  (void)!::write(stop_write_, &stop, 1);
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_read_);
  ::close(stop_write_);
}

std::string ScriptServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void ScriptServer::SetIdle(bool idle) {
  {
    std::lock_guard lock(mutex_);
    idle_ = idle;
  }
  idle_changed_.notify_all();
}

void ScriptServer::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_changed_.wait(lock, [this] { return idle_; });
}

// Counts accepted connections, including those that have not sent a request yet, because Run adds
// an empty list at each accept.
int ScriptServer::Connections() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(requests_.size());
}

std::vector<std::vector<std::string>> ScriptServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Returns false on a stop, even if fd is ready as well. True may also mean a hangup or an error on
// fd, which the caller's next recv or send then reports.
bool ScriptServer::Wait(int fd, short events) {
  pollfd entries[2] = {{fd, events, 0}, {stop_read_, POLLIN, 0}};
  SetIdle(true);
  int ready;
  do {
    ready = ::poll(entries, 2, -1);
  } while (ready < 0 && errno == EINTR);
  SetIdle(false);
  return ready > 0 && entries[1].revents == 0;
}

// Sleeps in poll so that a stop cuts the pause short: only a full timeout returns 0 and so gives
// true.
bool ScriptServer::Pause(std::chrono::milliseconds pause) {
  pollfd entry{stop_read_, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(pause.count())) == 0;
}

void ScriptServer::Run() {
  for (std::size_t index = 0;; ++index) {
    if (!Wait(listen_fd_, POLLIN)) return;
    // The connection is non-blocking, so an empty or full socket buffer gives EAGAIN and the
    // waiting happens in Wait, where a stop is noticed.
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      requests_.emplace_back();
    }
    if (byte_at_a_time_) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    Serve(fd, index, index < script_.size() ? script_[index] : ConnectionScript{});
  }
}

void ScriptServer::Serve(int fd, std::size_t index, const ConnectionScript& script) {
  // Lives as long as the connection, because one recv may bring the end of one request and the
  // start of the next.
  std::string pending;
  const auto record = [&](std::string request) {
    std::lock_guard lock(mutex_);
    requests_[index].push_back(std::move(request));
  };
  for (const Reply& reply : script.replies) {
    std::string request;
    if (!ReadRequest(fd, pending, request)) {
      ::close(fd);
      return;
    }
    // Recorded before the reply goes out, so a client that has its answer already finds the
    // request in Requests().
    record(std::move(request));
    if (!Send(fd, reply)) {
      ::close(fd);
      return;
    }
  }
  if (script.after == After::kReset) {
    WaitUntilClientDrained(fd);
    // Lingering on with a time of zero makes the close below send a reset instead of an orderly
    // end.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  } else if (script.after == After::kKeep) {
    std::string request;
    while (ReadRequest(fd, pending, request)) record(std::move(request));
  }
  ::close(fd);
}

// A request ends at its first blank line; a body would count as the start of the next one. With
// "GET / HTTP/1.1\r\n\r\nGET" pending, end is 14, the request takes 18 bytes and "GET" stays for
// the next call.
bool ScriptServer::ReadRequest(int fd, std::string& pending, std::string& request) {
  for (;;) {
    const std::size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      request = pending.substr(0, end + 4);
      pending.erase(0, end + 4);
      return true;
    }
    if (!Wait(fd, POLLIN)) return false;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ScriptServer::SendSome(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; the default SIGPIPE would
    // kill the whole test process.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN || !Wait(fd, POLLOUT)) return false;
      continue;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// The gap comes before each byte, the first included: three bytes with a 5 ms gap take at least 15
// ms.
bool ScriptServer::SendPart(int fd, std::string_view bytes, std::chrono::milliseconds gap) {
  if (gap.count() > 0) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!Pause(gap) || !SendSome(fd, bytes.data() + i, 1)) return false;
    }
    return true;
  }
  if (!byte_at_a_time_) return SendSome(fd, bytes.data(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!SendSome(fd, bytes.data() + i, 1)) return false;
  }
  return true;
}

bool ScriptServer::Send(int fd, const Reply& reply) {
  const std::string_view bytes = reply.bytes;
  // Clamped because substr below throws for a start past the end. A pause_at beyond the reply thus
  // pauses after its last byte.
  const std::size_t pause_at = std::min(reply.pause_at, bytes.size());
  if (reply.gap.count() > 0) {
    // Each byte must leave at once, not wait for the previous one's ACK.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  if (!SendSome(fd, bytes.data(), pause_at)) return false;
  if (reply.pause.count() > 0 && !Pause(reply.pause)) return false;
  if (!SendPart(fd, bytes.substr(pause_at), reply.gap)) return false;
  while (!reply.endless.empty()) {
    if (!SendPart(fd, reply.endless, reply.gap)) return false;
  }
  return true;
}

std::uint16_t UnusedPort() {
  std::uint16_t port = 0;
  ::close(BoundLoopbackSocket(-1, port));
  return port;
}

FullListener::FullListener() {
  // A backlog of 0 still admits one connection; the next SYN is dropped, and
  // a connecting client waits for an answer that never comes.
  listen_fd_ = BoundLoopbackSocket(0, port_);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  for (int attempt = 0; attempt < 16 && !full_; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    // Kept open until the destructor, since closing a filler could free its place in the queue.
    fillers_.push_back(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    if (errno != EINPROGRESS) break;
    pollfd entry{fd, POLLOUT, 0};
    // No result within 100 ms means the handshake is not being answered, so the queue is full. If
    // poll reports the socket ready, the loop tries another filler.
    full_ = ::poll(&entry, 1, 100) == 0;
  }
}

FullListener::~FullListener() {
  for (int fd : fillers_) ::close(fd);
  ::close(listen_fd_);
}

}  // namespace net_test
