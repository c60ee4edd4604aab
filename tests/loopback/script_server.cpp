#include "tests/loopback/script_server.h"

#ifndef _WIN32
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "net/socket_api.h"

namespace net_test {

namespace sys = net::sys;

namespace {

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// A negative backlog binds without listening, which is enough to learn a free port number. On
// success the caller owns the socket and `port` holds the system's choice in host byte order.
Socket BoundLoopbackSocket(int backlog, std::uint16_t& port) {
  const Socket fd = sys::OpenTcp();
  if (fd == sys::kNoSocket) throw std::runtime_error("socket() failed");
  sockaddr_in address = Loopback(0);  // the system picks the port
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (backlog >= 0 && ::listen(fd, backlog) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    sys::Close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// An error or hang-up on the socket also counts as readable, because poll reports those unasked; a
// timeout or a failed poll gives false.
bool WaitReadable(Socket fd, int timeout_ms) {
  pollfd entry{};
  entry.fd = fd;
  entry.events = POLLIN;
  return sys::Poll(&entry, 1, timeout_ms) > 0;
}

// Two ends of one loopback connection: a pipe that Winsock can poll too.
void ConnectedPair(Socket& one, Socket& other) {
  std::uint16_t port = 0;
  const Socket listening = BoundLoopbackSocket(1, port);
  one = sys::OpenTcp();
  const sockaddr_in address = Loopback(port);
  const bool started =
      one != sys::kNoSocket &&
      (::connect(one, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
       sys::ConnectPending(sys::LastError()));
  // The connection attempt may still be pending here, so the accept waits for it to arrive at the
  // listener. The listener has done its work after this one accept and is closed before the
  // outcome is checked.
  other = started && WaitReadable(listening, 5000) ? sys::Accept(listening) : sys::kNoSocket;
  sys::Close(listening);
  if (other == sys::kNoSocket || sys::WaitConnected(one, 5000) <= 0 ||
      sys::PendingError(one) != 0) {
    throw std::runtime_error("cannot connect on 127.0.0.1");
  }
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Bytes that have arrived at `fd` and wait to be read.
unsigned long Unread(Socket fd) {
#ifdef _WIN32
  u_long unread = 0;
  return ::ioctlsocket(fd, FIONREAD, &unread) == 0 ? unread : 0;
#else
  int unread = 0;
  return ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0 ? static_cast<unsigned long>(unread) : 0;
#endif
}

// Bytes sent on `fd` that the peer has not acknowledged yet. Winsock cannot
// tell; its loopback (and Wine's, which is Linux's) has delivered them by
// the time send returns.
bool Unacknowledged(Socket fd) {
#ifdef _WIN32
  (void)fd;
  return false;
#else
  int unacknowledged = 0;
  return ::ioctl(fd, TIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0;
#endif
}

// The sockets this process may hold: descriptors, or Windows handle values,
// which are multiples of 4.
#ifdef _WIN32
constexpr Socket kFirstSocket = 4, kSocketStep = 4, kSocketsEnd = 4096;
#else
constexpr Socket kFirstSocket = 0, kSocketStep = 1, kSocketsEnd = 1024;
#endif

// A reset makes the receiving side drop what it has not read yet. The client
// lives in this process, so find its end of the connection and wait until it
// has read everything: the reset then lands where the script puts it.
void WaitUntilClientDrained(Socket server_fd) {
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(server_fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return;
  // Gives up after 2000 rounds of at least 1 ms each, so a client that stops reading delays the
  // reset by some seconds but cannot hang the server.
  for (int round = 0; round < 2000; ++round) {
    // First everything sent must have reached the client's side at all.
    bool pending = Unacknowledged(server_fd);
    // The client's socket is the one whose local address equals the peer address of the server's
    // socket. Descriptors that are closed or are no sockets fail getsockname and are passed over.
    // If none matches, only the unacknowledged bytes decide.
    for (Socket fd = kFirstSocket; fd < kSocketsEnd; fd += kSocketStep) {
      sockaddr_in local{};
      socklen_t local_size = sizeof local;
      if (fd == server_fd ||
          ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
          local.sin_family != AF_INET || !SameAddress(local, peer)) {
        continue;
      }
      pending = pending || Unread(fd) > 0;
      break;
    }
    if (!pending) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

// Steps point into the script, so the lambda shares ownership of it and the pointers stay good
// while a copy of the responder lives. With two replies on connection 0, requests 0 and 1 get them
// and turn 2 gets the connection's `after`; a connection past the script's end gets a default
// Step.
Responder Scripted(std::vector<ConnectionScript> script) {
  auto plays = std::make_shared<const std::vector<ConnectionScript>>(std::move(script));
  return [plays](const Turn& turn) -> Step {
    if (turn.connection >= plays->size()) return {};
    const ConnectionScript& connection = (*plays)[turn.connection];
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
  // Both the listener and the stop pair must exist before the thread starts, since Run polls them
  // at once.
  listen_fd_ = BoundLoopbackSocket(16, port_);
  ConnectedPair(stop_write_, stop_read_);
  thread_ = std::thread([this] { Run(); });
}

// The stop byte is never read, so stop_read_ stays readable and each later Wait or Pause ends at
// once too. The sockets are closed after the join, when the thread can no longer use them.
ScriptServer::~ScriptServer() {
  (void)sys::Send(stop_write_, "s");
  thread_.join();
  sys::Close(listen_fd_);
  sys::Close(stop_read_);
  sys::Close(stop_write_);
}

std::string ScriptServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void ScriptServer::SetIdle(bool idle) {
  {
    std::lock_guard lock(mutex_);
    idle_ = idle;
  }
  idle_changed_.notify_all();
}

// Returns once the server thread is inside Wait. A Pause within a reply does not count as idle.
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

// True when `fd` has an event, errors included; false on a stop or a failed poll. A stop wins when
// both are ready.
bool ScriptServer::Wait(Socket fd, short events) {
  pollfd entries[2] = {};
  entries[0].fd = fd;
  entries[0].events = events;
  entries[1].fd = stop_read_;
  entries[1].events = POLLIN;
  SetIdle(true);
  int ready;
  do {
    ready = sys::Poll(entries, 2, -1);
  } while (ready < 0 && sys::Interrupted(sys::LastError()));
  SetIdle(false);
  return ready > 0 && entries[1].revents == 0;
}

// Sleeps by polling the stop socket, so a long pause does not hold up the destructor. False means
// stop.
bool ScriptServer::Pause(std::chrono::milliseconds pause) {
  return !WaitReadable(stop_read_, static_cast<int>(pause.count()));
}

void ScriptServer::Run() {
  for (std::size_t connection = 0;; ++connection) {
    if (!Wait(listen_fd_, POLLIN)) return;
    const Socket fd = sys::Accept(listen_fd_);
    if (fd == sys::kNoSocket) continue;
    {
      std::lock_guard lock(mutex_);
      ++connections_;
      if (options_.record_requests) requests_.emplace_back();
    }
    // Each send leaves at once: Nagle would hold the last part of a reply
    // (or a byte of a trickle) for the client's delayed ACK.
    sys::SetNoDelay(fd);
    Serve(fd, connection);
  }
}

void ScriptServer::Record(std::size_t connection, std::string request) {
  std::lock_guard lock(mutex_);
  longest_request_ = std::max(longest_request_, request.size());
  if (options_.record_requests) requests_[connection].push_back(std::move(request));
}

// The responder is asked before the request is read, so a Step without a reply ends the connection
// without waiting for another request. received_ then still counts only the requests before this
// one: the first turn sees 0, and the count runs on across connections.
void ScriptServer::Serve(Socket fd, std::size_t connection) {
  std::string pending;
  std::string request;
  for (std::size_t index = 0;; ++index) {
    const Step step = responder_(Turn{connection, index, received_});
    if (step.reply == nullptr) {
      if (step.after == After::kReset) {
        // Must come before the close below, which sends the reset.
        WaitUntilClientDrained(fd);
        sys::ResetOnClose(fd);
      } else if (step.after == After::kKeep) {
        while (ReadRequest(fd, pending, request)) Record(connection, std::move(request));
      }
      break;
    }
    if (!ReadRequest(fd, pending, request)) break;
    ++received_;
    Record(connection, std::move(request));
    if (!Send(fd, *step.reply)) break;
  }
  sys::Close(fd);
}

// Bytes after the blank line stay in `pending` and begin the next request, so pipelined requests
// come out one by one; a request body would be taken for the start of the next head. A peer that
// closes halfway through a head gives false and the partial text is dropped.
bool ScriptServer::ReadRequest(Socket fd, std::string& pending, std::string& request) {
  for (;;) {
    const std::size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      request = pending.substr(0, end + 4);
      pending.erase(0, end + 4);
      return true;
    }
    if (!Wait(fd, POLLIN)) return false;
    char buffer[4096];
    const std::ptrdiff_t got = sys::Receive(fd, buffer);
    if (got < 0) {
      const int error = sys::LastError();
      if (sys::WouldBlock(error) || sys::Interrupted(error)) continue;
    }
    if (got <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(got));
  }
}

// A send may take only part of the data, so the rest is tried again, waiting for room when the
// socket is full. False means the connection failed or the server is stopping.
bool ScriptServer::SendSome(Socket fd, const char* data, std::size_t size) {
  while (size > 0) {
    const std::ptrdiff_t sent = sys::Send(fd, std::string_view(data, size));
    if (sent < 0) {
      const int error = sys::LastError();
      if (sys::Interrupted(error)) continue;
      if (!sys::WouldBlock(error) || !Wait(fd, POLLOUT)) return false;
      continue;
    }
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// A gap comes before each byte, the first included, and takes precedence over byte_at_a_time.
bool ScriptServer::SendPart(Socket fd, std::string_view bytes, std::chrono::milliseconds gap) {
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

bool ScriptServer::Send(Socket fd, const Reply& reply) {
  const std::string_view bytes = reply.bytes;
  // Clamped because substr throws past the end. For 10 bytes, a pause_at of 4 sends 4, pauses and
  // sends 6; a pause_at of 50 sends all 10 and then pauses.
  const std::size_t pause_at = std::min(reply.pause_at, bytes.size());
  if (!SendSome(fd, bytes.data(), pause_at)) return false;
  if (reply.pause.count() > 0 && !Pause(reply.pause)) return false;
  if (!SendPart(fd, bytes.substr(pause_at), reply.gap)) return false;
  if (reply.endless.empty()) return true;
  std::string endless = reply.endless;
  if (reply.gap.count() == 0 && !options_.byte_at_a_time) {
    // The same stream in fewer sends: megabytes of it go out quickly.
    while (endless.size() < 64 * 1024) endless += reply.endless;
  }
  // Ends only when a send fails or the server stops, so an endless reply returns false and Serve
  // closes the connection.
  for (;;) {
    if (!SendPart(fd, endless, reply.gap)) return false;
  }
}

// Tries it once per process on a connected pair and keeps the answer: one end closes with a reset,
// and the other must see its receive fail with that error rather than an ordinary end of stream.
bool ResetsReachThePeer() {
  static const bool reaches = [] {
    net::SocketLibrary sockets;
    Socket client = sys::kNoSocket;
    Socket server = sys::kNoSocket;
    ConnectedPair(client, server);
    sys::ResetOnClose(server);
    sys::Close(server);
    char byte;
    const bool reset = WaitReadable(client, 5000) && sys::Receive(client, {&byte, 1}) < 0 &&
                       sys::ErrorOf(sys::LastError()).Code() == net::kWsaConnectionReset;
    sys::Close(client);
    return reset;
  }();
  return reaches;
}

bool EndsWithReset(const std::vector<ConnectionScript>& script) {
  return std::any_of(script.begin(), script.end(), [](const ConnectionScript& connection) {
    return connection.after == After::kReset;
  });
}

// The port is free when this returns but no longer held, so a connection attempt to it should find
// no listener.
std::uint16_t UnusedPort() {
  net::SocketLibrary sockets;
  std::uint16_t port = 0;
  sys::Close(BoundLoopbackSocket(-1, port));
  return port;
}

FullListener::FullListener() {
  // A backlog of 0 still admits one connection; the next SYN is dropped, and
  // a connecting client waits for an answer that never comes.
  listen_fd_ = BoundLoopbackSocket(0, port_);
  const sockaddr_in address = Loopback(port_);
  // Connects until one attempt is still pending after 100 ms, which shows that the queue is full.
  // The sockets stay open in fillers_ to keep it so. full_ stays false if all 16 get through or an
  // attempt fails outright.
  for (int attempt = 0; attempt < 16 && !full_; ++attempt) {
    const Socket fd = sys::OpenTcp();
    if (fd == sys::kNoSocket) break;
    fillers_.push_back(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) continue;
    if (!sys::ConnectPending(sys::LastError())) break;
    full_ = sys::WaitConnected(fd, 100) == 0;
  }
}

FullListener::~FullListener() {
  for (Socket fd : fillers_) sys::Close(fd);
  sys::Close(listen_fd_);
}

}  // namespace net_test
