#include "net/url.h"

#include "net/ascii.h"
#include "net/net_errors.h"

namespace net {

Url ParseUrl(std::string_view text) {
  constexpr std::string_view kScheme = "http://";
  const auto invalid = [] { return EIdException(messages::kInvalidUrl); };
  if (text.size() < kScheme.size() || !EqualsNoCase(text.substr(0, kScheme.size()), kScheme)) {
    throw invalid();
  }
  text.remove_prefix(kScheme.size());

  Url url;
  const std::size_t path_at = text.find_first_of("/?#");
  std::string_view authority = text.substr(0, path_at);
  if (path_at != std::string_view::npos) {
    std::string_view rest = text.substr(path_at);
    rest = rest.substr(0, rest.find('#'));  // a fragment never goes on the wire
    for (char c : rest) {
      // A blank or line break would end the request line early.
      if (static_cast<unsigned char>(c) <= ' ') throw invalid();
    }
    if (!rest.empty()) {
      // "?q" alone asks for "/?q". Appended rather than "/" + rest, which
      // GCC 12 misreads as an overlapping copy (-Wrestrict) at -O3.
      url.path = rest.front() == '/' ? "" : "/";
      url.path += rest;
    }
  }

  const std::size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) throw invalid();
    unsigned value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') throw invalid();
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) throw invalid();
    url.port = static_cast<std::uint16_t>(value);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) throw invalid();
  for (char c : authority) {
    // No credentials, no blanks or control bytes: the name goes into the
    // resolver and the Host line as it is.
    if (static_cast<unsigned char>(c) <= ' ' || c == '@' || c == '[' || c == ']') throw invalid();
  }
  url.host = std::string(authority);
  return url;
}

}  // namespace net
