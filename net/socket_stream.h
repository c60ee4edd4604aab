#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "net/resolver.h"
#include "net/stream.h"

namespace net {

// A connected TCP socket. Owns the descriptor; never raises SIGPIPE.
class SocketStream final : public Stream {
 public:
  // `fd` must be a connected stream socket; it is switched to non-blocking.
  explicit SocketStream(int fd);
  ~SocketStream() override;
  SocketStream(const SocketStream&) = delete;
  SocketStream& operator=(const SocketStream&) = delete;

  std::size_t Read(std::span<char> into, std::chrono::milliseconds timeout) override;
  void Write(std::string_view bytes, std::chrono::milliseconds timeout) override;
  bool Quiet(std::chrono::milliseconds wait) override;

 private:
  int fd_;
};

// Resolves `host` (a dotted IPv4 address is used as it is, without the
// resolver) and connects, the two within `timeout`: a lookup past it is
// 11002 ("try again"), a connection attempt past it 10060.
std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   BoundedResolver& resolver, std::chrono::milliseconds timeout);

// The same with a lookup of its own; an empty `resolve` is SystemResolve.
std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   const Resolver& resolve, std::chrono::milliseconds timeout);

}  // namespace net
