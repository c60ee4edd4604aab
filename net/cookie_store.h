#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using Seconds = std::chrono::sys_seconds;

struct Cookie {
  std::string name;
  std::string value;
  // The DOMAIN attribute, else the host of the answer; never longer than
  // that host, since it must match it.
  std::string domain;
  std::string path;  // empty when the cookie came without one
  bool secure = false;
  std::optional<Seconds> expires;  // none: kept for the whole run
  // When it was last set or replaced, by the store's count: the lowest
  // makes room first.
  std::uint64_t last_set = 0;
};

// The client's cookies, in memory for the life of the client.
class CookieStore {
 public:
  // Past `max_cookies` the cookie set longest ago makes room (a cookie set
  // again counts from then), so that a server sending new names forever
  // cannot grow the process.
  static constexpr std::size_t kDefaultMaxCookies = 300;
  // The Cookie line of a request, "Cookie: " and CR LF included, stays
  // within 8 KiB: what common servers take for one header line (Apache's
  // default limit is 8190 bytes, nginx reads a line into an 8 KiB buffer),
  // past which they refuse the whole request, and with it every refresh.
  // Cookies that do not fit are left out whole: 8182 bytes for the cookies.
  static constexpr std::size_t kMaxCookieHeader = 8192 - std::string_view("Cookie: \r\n").size();
  // A cookie's name and value together, 4089 bytes: the most that lets two
  // of the largest, each with its "=" and the "; " between them, fill the
  // Cookie line exactly (2 * 4090 + 2 = 8182). A larger cookie is dropped
  // whole, never cut, so that a server cannot grow the store or our
  // requests by the megabyte.
  static constexpr std::size_t kMaxCookieBytes = (kMaxCookieHeader - 2) / 2 - 1;
  static_assert(2 * (kMaxCookieBytes + 1) + 2 == kMaxCookieHeader);
  // A longer Path leaves the cookie without one, which is kept but never
  // sent, as that path, not being "/", would not have been.
  static constexpr std::size_t kMaxPathBytes = 1024;
  explicit CookieStore(std::size_t max_cookies = kDefaultMaxCookies) : max_cookies_(max_cookies) {}

  // One Set-cookie (or, with `version2`, Set-cookie2) header value of an
  // answer from `host`, received at `now`. A cookie whose name or value
  // holds a control byte (other than tab) is dropped: it would go raw into
  // our own request head.
  void Add(std::string_view header_value, bool version2, std::string_view host, Seconds now);

  // Forgets every cookie whose time is up at `now`.
  void DropExpired(Seconds now);

  // The Cookie header value for a request of `path` to `host`, at most
  // kMaxCookieHeader bytes; empty when no cookie qualifies. The program
  // only ever asks for "/".
  std::string CookieHeader(std::string_view host, std::string_view path = "/") const;

  const std::vector<Cookie>& Cookies() const { return cookies_; }

 private:
  void AddOne(std::string_view text, std::string_view host, Seconds now);

  std::size_t max_cookies_;
  std::vector<Cookie> cookies_;  // in order of arrival; a replaced one keeps its place
  std::uint64_t sets_ = 0;       // cookies set or replaced so far
};

// An Expires date in the RFC 1123, RFC 850 or asctime form (GMT); nullopt
// when it does not read as a date.
std::optional<Seconds> ParseCookieDate(std::string_view text);

}  // namespace net
