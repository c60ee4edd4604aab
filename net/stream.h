#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "net/deadline.h"

namespace net {

// One connection to a server, as the HTTP code sees it. The socket
// implements it; tests and fuzzers feed scripted bytes through the same
// calls, so framing, keep-alive and cookies run unchanged on both.
class Stream {
 public:
  virtual ~Stream() = default;

  // Some bytes into `into` (at least one), or 0 when the peer has closed.
  // Waits until `deadline`, then raises what it says for Wait::kReceive; a
  // broken connection raises EIdSocketError.
  virtual std::size_t Read(std::span<char> into, const Deadline& deadline) = 0;

  // All of `bytes`, or EIdSocketError; past `deadline`, what it says for
  // Wait::kSend.
  virtual void Write(std::string_view bytes, const Deadline& deadline) = 0;

  // True when nothing at all (no data, no close, no error) arrives within
  // `wait`: the connection may carry another request.
  virtual bool Quiet(std::chrono::milliseconds wait) = 0;
};

// Opens a connection to host:port, the lookup and the attempt within
// `deadline` (past it: what it says for Wait::kLookup or Wait::kConnect), or
// raises EIdSocketError.
using Connector = std::function<std::unique_ptr<Stream>(const std::string& host, std::uint16_t port,
                                                        const Deadline& deadline)>;

}  // namespace net
