#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/stream.h"

namespace net {

// Looks up a host name: 0 and its first IPv4 address, or a getaddrinfo
// error code (EAI_*). Replaceable so tests never need a real name server.
using Resolver = std::function<int(const std::string& host, in_addr& address)>;

// getaddrinfo, IPv4 only, first address.
int SystemResolve(const std::string& host, in_addr& address);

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
// resolver) and connects within `timeout`, else 10060.
std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   const Resolver& resolve, std::chrono::milliseconds timeout);

}  // namespace net
