#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace net {

// An IPv4 address as its four numbers, in the order a dotted address writes them.
using Ipv4Address = std::array<std::uint8_t, 4>;

// What a host name lookup found: error 0 and the first IPv4 address, or the
// getaddrinfo error code (EAI_*) it ended with.
struct Resolution {
  int error = 0;
  Ipv4Address address{};
};

// Looks up a host name. Replaceable so that tests never need a real name server.
using Resolver = std::function<Resolution(const std::string& host)>;

// getaddrinfo, IPv4 only, first address.
Resolution SystemResolve(const std::string& host);

}  // namespace net
