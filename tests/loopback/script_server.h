#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/socket_handle.h"
#include "net/socket_library.h"

namespace net_test {

using net::sys::Socket;

// What a connection does once its replies are sent.
enum class After {
  kClose,  // close at once
  kKeep,   // stay open (recording further requests, answering none) until the client closes
  kReset,  // abort with a reset (SO_LINGER 0)
};

// Sent after one whole request head has arrived.
struct Reply {
  std::string bytes;
  std::size_t pause_at = 0;  // the pause comes before this byte
  std::chrono::milliseconds pause{0};
  // When set, every byte from pause_at on goes out on its own, this long
  // after the one before.
  std::chrono::milliseconds gap{0};
  // When set, sent over and over after `bytes` until the client goes: a
  // stream without end that no script could hold.
  std::string endless{};
};

struct ConnectionScript {
  std::vector<Reply> replies;  // one per request, in order
  After after = After::kClose;
};

// The next request the server waits for.
struct Turn {
  std::size_t connection = 0;  // connections accepted before this one
  std::size_t request = 0;     // requests received on this connection before
  std::uint64_t overall = 0;   // requests received on all connections before
};

// What the server does at a turn: answers the request with `*reply`, or,
// without a reply, ends the connection as `after` says, without waiting
// for the request.
struct Step {
  const Reply* reply = nullptr;  // valid until the next turn
  After after = After::kClose;
};

// Decides every step, on the server's thread.
using Responder = std::function<Step(const Turn&)>;

// Connection n plays script[n]; connections past the script are closed at once.
Responder Scripted(std::vector<ConnectionScript> script);

// The same reply to every request, on connections kept until the client closes them.
Responder Always(Reply reply);

// An HTTP server on 127.0.0.1 at a port the system picks, that answers as
// its responder says. Connections are served one after the other, as the
// client never holds two. Holds the socket library started for its life.
class ScriptServer {
 public:
  struct Options {
    // Every byte of a reply goes out in its own segment.
    bool byte_at_a_time = false;
    // Keep every request head for Requests(); a server that answers
    // thousands of requests keeps only the counts.
    bool record_requests = true;
  };

  // Plays `script`, recording every request head.
  explicit ScriptServer(std::vector<ConnectionScript> script, bool byte_at_a_time = false);
  ScriptServer(Responder responder, Options options);
  ~ScriptServer();  // stops the thread and joins it
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string Url() const;  // "http://127.0.0.1:<port>/"

  // Blocks until the server has done all it can and waits for the client
  // (a connection, a request or a close), so the next step is never racing
  // the server's last one.
  void WaitIdle();

  int Connections() const;
  // The request heads received, per connection (when recorded).
  std::vector<std::vector<std::string>> Requests() const;
  // The size of the longest request head received, recorded or not.
  std::size_t LongestRequest() const;

 private:
  void Run();
  void Serve(Socket fd, std::size_t connection);
  // Waits for `events` on `fd`; false when the server is stopping.
  bool Wait(Socket fd, short events);
  // Sleeps for `pause`; false when the server is stopping.
  bool Pause(std::chrono::milliseconds pause);
  bool ReadRequest(Socket fd, std::string& pending, std::string& request);
  void Record(std::size_t connection, std::string request);
  bool Send(Socket fd, const Reply& reply);
  // `bytes` as the feed says, or one per `gap` when that is set.
  bool SendPart(Socket fd, std::string_view bytes, std::chrono::milliseconds gap);
  bool SendSome(Socket fd, const char* data, std::size_t size);
  void SetIdle(bool idle);

  const Responder responder_;
  const Options options_;
  net::SocketLibrary sockets_;
  Socket listen_fd_ = net::sys::kNoSocket;
  // A connected pair: a byte written to stop_write_ stops the thread.
  Socket stop_read_ = net::sys::kNoSocket;
  Socket stop_write_ = net::sys::kNoSocket;
  std::uint16_t port_ = 0;
  std::uint64_t received_ = 0;  // the server thread's own

  mutable std::mutex mutex_;
  std::condition_variable idle_changed_;
  bool idle_ = false;
  int connections_ = 0;
  std::size_t longest_request_ = 0;
  std::vector<std::vector<std::string>> requests_;

  std::thread thread_;
};

// Whether a reset (After::kReset) reaches the client on this system: Wine
// closes a socket gracefully even with SO_LINGER 0. Tried once, on a pair
// of its own; rows that need a reset skip with kNoResetReason where not.
bool ResetsReachThePeer();
inline constexpr const char* kNoResetReason =
    "this system closes gracefully where a reset is asked for (Wine ignores SO_LINGER 0)";
// Whether a connection of `script` ends with a reset.
bool EndsWithReset(const std::vector<ConnectionScript>& script);

// A port on 127.0.0.1 that was just bound and released: connecting is refused.
std::uint16_t UnusedPort();

// A listening socket whose accept queue is full, so that a further
// connection attempt gets no answer at all.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  std::uint16_t Port() const { return port_; }
  // False when the system completed every attempt (the test must skip).
  bool Full() const { return full_; }

 private:
  net::SocketLibrary sockets_;
  Socket listen_fd_ = net::sys::kNoSocket;
  std::vector<Socket> fillers_;
  std::uint16_t port_ = 0;
  bool full_ = false;
};

}  // namespace net_test
