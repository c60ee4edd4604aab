/*
 * Runs a scripted HTTP server on one background thread, so that tests can drive a real client in
 * the same process. For each turn a responder picks a reply or an end to the connection; the
 * thread then reads one request head and sends the reply with whatever pauses it asks for. A byte
 * in a pipe stops the thread, because its poll calls watch that pipe as well. Results and the idle
 * flag are shared with the test under one mutex. Two helpers give ports that refuse a connection
 * or leave it unanswered.
 */
#include "tests/loopback/script_server.h"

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
#include <memory>
#include <stdexcept>
#include <utility>

namespace net_test {
namespace {

// Port 0 lets the system pick a free port, which getsockname then reads back into `port`. A
// negative backlog skips listen, so the port is taken but connections to it are refused. The
// caller owns the returned descriptor.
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
  // About two seconds at 1 ms a round; after that the reset goes ahead even if data is still
  // unread.
  for (int round = 0; round < 2000; ++round) {
    // First everything sent must have reached the client's side at all.
    int unacknowledged = 0;
    bool pending = ::ioctl(server_fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0;
    // The client's socket is recognised by its local address, which equals the peer address of the
    // server's end.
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

Responder Scripted(std::vector<ConnectionScript> script) {
  // Steps point into the script, so it is held by shared_ptr: copies of the responder share it and
  // the pointers stay valid.
  auto plays = std::make_shared<const std::vector<ConnectionScript>>(std::move(script));
  return [plays](const Turn& turn) -> Step {
    if (turn.connection >= plays->size()) return {};
    const ConnectionScript& connection = (*plays)[turn.connection];
    // With two replies, requests 0 and 1 are answered and turn 2 ends the connection as `after`
    // says.
    if (turn.request < connection.replies.size()) return {&connection.replies[turn.request]};
    return {nullptr, connection.after};
  };
}

Responder Always(Reply reply) {
  auto always = std::make_shared<const Reply>(std::move(reply));
  return [always](const Turn&) -> Step { return {always.get()}; };
}

ScriptServer::ScriptServer(std::vector<ConnectionScript> script, bool byte_at_a_time)
    : ScriptServer(Scripted(std::move(script)), Options{byte_at_a_time, true}) {}

ScriptServer::ScriptServer(Responder responder, Options options)
    : responder_(std::move(responder)), options_(options) {
  listen_fd_ = BoundLoopbackSocket(16, port_);
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe() failed");
  stop_read_ = pipe_fds[0];
  stop_write_ = pipe_fds[1];
  // Started last, since Run uses the listening socket and the pipe as soon as it begins.
  thread_ = std::thread([this] { Run(); });
}

ScriptServer::~ScriptServer() {
  // Nothing reads this byte, so the pipe stays readable and every later Wait or Pause fails too,
  // which unwinds the thread from any depth. The descriptors are closed after the join because the
  // thread polls them until then.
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

int ScriptServer::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::vector<std::vector<std::string>> ScriptServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptServer::LongestRequest() const {
  std::lock_guard lock(mutex_);
  return longest_request_;
}

// The server counts as idle exactly while it is inside this poll. A stop wins even when `fd` is
// ready as well. An error or hang-up on `fd` also returns true, and the recv or send that follows
// reports it.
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

// A poll result of 0 means the full time passed. The idle flag stays false here, as the server
// still has work of its own to do.
bool ScriptServer::Pause(std::chrono::milliseconds pause) {
  pollfd entry{stop_read_, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(pause.count())) == 0;
}

void ScriptServer::Run() {
  for (std::size_t connection = 0;; ++connection) {
    if (!Wait(listen_fd_, POLLIN)) return;
    // Non-blocking, so that the thread blocks in poll, where the stop byte can wake it, and not in
    // recv or send.
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
      // Added before any request arrives, so a connection that sends nothing still shows up as an
      // empty list.
      if (options_.record_requests) requests_.emplace_back();
    }
    // Each send leaves at once: Nagle would hold the last part of a reply
    // (or a byte of a trickle) for the client's delayed ACK.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Serve(fd, connection);
  }
}

void ScriptServer::Record(std::size_t connection, std::string request) {
  std::lock_guard lock(mutex_);
  // The size is taken before the string is moved away below.
  longest_request_ = std::max(longest_request_, request.size());
  if (options_.record_requests) requests_[connection].push_back(std::move(request));
}

void ScriptServer::Serve(int fd, std::size_t connection) {
  // Outlives the single request: bytes that arrive beyond one head are kept for the next.
  std::string pending;
  std::string request;
  for (std::size_t index = 0;; ++index) {
    // Asked before the request is read, so a connection can end without waiting for one.
    const Step step = responder_(Turn{connection, index, received_});
    if (step.reply == nullptr) {
      if (step.after == After::kReset) {
        WaitUntilClientDrained(fd);
        // Lingering for zero seconds makes the close below send a reset instead of an orderly end.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      } else if (step.after == After::kKeep) {
        while (ReadRequest(fd, pending, request)) Record(connection, std::move(request));
      }
      break;
    }
    if (!ReadRequest(fd, pending, request)) break;
    ++received_;
    Record(connection, std::move(request));
    // The reply is used up before the responder is asked again, so a responder may reuse one
    // buffer for all its replies.
    if (!Send(fd, *step.reply)) break;
  }
  ::close(fd);
}

bool ScriptServer::ReadRequest(int fd, std::string& pending, std::string& request) {
  for (;;) {
    const std::size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      // For "GET / HTTP/1.1" and a blank line, `end` is 14 and 18 bytes are taken. No body is
      // read: whatever follows the head counts as the start of the next request.
      request = pending.substr(0, end + 4);
      pending.erase(0, end + 4);
      return true;
    }
    if (!Wait(fd, POLLIN)) return false;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // Zero means the client closed; an incomplete head is dropped.
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ScriptServer::SendSome(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE that
    // would end the process.
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // A full send buffer is waited out, then the rest is sent from where it stopped.
      if (errno != EAGAIN || !Wait(fd, POLLOUT)) return false;
      continue;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool ScriptServer::SendPart(int fd, std::string_view bytes, std::chrono::milliseconds gap) {
  // A gap takes precedence over byte_at_a_time and comes before the first byte too: 3 bytes at 10
  // ms take at least 30 ms.
  if (gap.count() > 0) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!Pause(gap) || !SendSome(fd, bytes.data() + i, 1)) return false;
    }
    return true;
  }
  if (!options_.byte_at_a_time) return SendSome(fd, bytes.data(), bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!SendSome(fd, bytes.data() + i, 1)) return false;
  }
  return true;
}

bool ScriptServer::Send(int fd, const Reply& reply) {
  const std::string_view bytes = reply.bytes;
  // Clamped, so a position past the end puts the pause after the last byte.
  const std::size_t pause_at = std::min(reply.pause_at, bytes.size());
  if (!SendSome(fd, bytes.data(), pause_at)) return false;
  if (reply.pause.count() > 0 && !Pause(reply.pause)) return false;
  if (!SendPart(fd, bytes.substr(pause_at), reply.gap)) return false;
  if (reply.endless.empty()) return true;
  std::string endless = reply.endless;
  // Whole copies are appended, so the stream is unchanged: a 1000-byte piece is repeated 66 times,
  // to 66000 bytes.
  if (reply.gap.count() == 0 && !options_.byte_at_a_time) {
    // The same stream in fewer sends: megabytes of it go out quickly.
    while (endless.size() < 64 * 1024) endless += reply.endless;
  }
  for (;;) {
    // The sole way out of an endless reply: the client has gone or the server is stopping.
    if (!SendPart(fd, endless, reply.gap)) return false;
  }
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
    // Kept open until the destructor, because each one holds its place in the queue that nobody
    // accepts from.
    fillers_.push_back(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    if (errno != EINPROGRESS) break;
    pollfd entry{fd, POLLOUT, 0};
    // No event within 100 ms means the attempt went unanswered, so the queue is full. A completed
    // connection wakes the poll and the loop tries another, up to 16.
    full_ = ::poll(&entry, 1, 100) == 0;
  }
}

FullListener::~FullListener() {
  for (int fd : fillers_) ::close(fd);
  ::close(listen_fd_);
}

}  // namespace net_test
