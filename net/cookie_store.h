#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using Seconds = std::chrono::sys_seconds;

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;  // the DOMAIN attribute, else the host of the answer
  std::string path;    // empty when the cookie came without one
  bool secure = false;
  std::optional<Seconds> expires;  // none: kept for the whole run
};

// The client's cookies, in memory for the life of the client.
class CookieStore {
 public:
  // Past `max_cookies` the oldest cookie makes room, so that a server
  // sending new names forever cannot grow the process.
  static constexpr std::size_t kDefaultMaxCookies = 300;
  explicit CookieStore(std::size_t max_cookies = kDefaultMaxCookies) : max_cookies_(max_cookies) {}

  // One Set-cookie (or, with `version2`, Set-cookie2) header value of an
  // answer from `host`, received at `now`.
  void Add(std::string_view header_value, bool version2, std::string_view host, Seconds now);

  // Forgets every cookie whose time is up at `now`.
  void DropExpired(Seconds now);

  // The Cookie header value for a request of `path` to `host`; empty when no
  // cookie qualifies. The program only ever asks for "/".
  std::string CookieHeader(std::string_view host, std::string_view path = "/") const;

  const std::vector<Cookie>& Cookies() const { return cookies_; }

 private:
  void AddOne(std::string_view text, std::string_view host, Seconds now);

  std::size_t max_cookies_;
  std::vector<Cookie> cookies_;  // in order of arrival
};

// An Expires date in the RFC 1123, RFC 850 or asctime form (GMT); nullopt
// when it does not read as a date.
std::optional<Seconds> ParseCookieDate(std::string_view text);

}  // namespace net
