#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/deadline.h"
#include "net/resolver.h"
#include "net/socket_handle.h"
#include "net/stream.h"

namespace net {

// A connected TCP socket. Owns the socket; never raises SIGPIPE.
class SocketStream final : public Stream {
 public:
  // `socket` must be a connected stream socket; it is switched to non-blocking.
  explicit SocketStream(sys::Socket socket);
  ~SocketStream() override;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  std::size_t Read(std::span<char> into, const Deadline& deadline) override;
  void Write(std::string_view bytes, const Deadline& deadline) override;
  bool Quiet(std::chrono::milliseconds wait) override;

 private:
  sys::Socket socket_;
};

// Resolves `host` (a dotted IPv4 address is used as it is, without the
// resolver) and connects, the two within `deadline`: past it, a lookup
// fails as Wait::kLookup, a connection attempt as Wait::kConnect.
std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   BoundedResolver& resolver, const Deadline& deadline);

// The same with a lookup of its own; an empty `resolve` is SystemResolve.
std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   const Resolver& resolve, const Deadline& deadline);

}  // namespace net
