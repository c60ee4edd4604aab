#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// "http://host[:port][/path]". The program's own address has no port; the
// port is there so that tests can reach a loopback server.
struct Url {
  std::string host;  // as written: it goes into the Host header unchanged
  std::uint16_t port = 80;
  std::string path = "/";
};

// Raises EIdException "Invalid URL." for anything else (https included:
// there is no TLS layer).
Url ParseUrl(std::string_view text);

}  // namespace net
