#include "net/cookie_store.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "net/ascii.h"

namespace net {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

int SmallNumber(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

std::string_view Unquote(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// Max-Age: whole seconds; nullopt when it is not a number. Huge values are
// capped far beyond any run of the program.
std::optional<std::int64_t> ParseMaxAge(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (!AllDigits(text)) return std::nullopt;
  constexpr std::int64_t kCap = std::int64_t{100} * 366 * 24 * 3600;
  std::int64_t value = 0;
  for (char c : text) {
    value = std::min(kCap, value * 10 + (c - '0'));
  }
  return negative ? -value : value;
}

// Whether a cookie's name=value begins `text`: a name without blanks or
// control bytes, then "=" before any ";" or ",".
bool StartsCookie(std::string_view text) {
  const std::size_t eq = text.find_first_of("=;,");
  if (eq == std::string_view::npos || text[eq] != '=') return false;
  const std::string_view name = Trim(text.substr(0, eq));
  return !name.empty() && std::none_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Set-cookie2 may carry several cookies separated by commas. Only a comma
// that a name=value follows starts a new one: the others belong to the
// cookie before, as the comma of an Expires date does, and so do commas
// inside quotes.
std::vector<std::string_view> SplitCookies2(std::string_view text) {
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == ',' && !quoted && StartsCookie(text.substr(i + 1))) {
      parts.push_back(text.substr(from, i - from));
      from = i + 1;
    }
  }
  parts.push_back(text.substr(from));
  return parts;
}

// Bytes that must never reach a request head: the controls but tab, and DEL.
bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// The domain rule: equal to the host, or a "."-domain equal to the host
// from its first "." on.
bool DomainMatchesHost(std::string_view domain, std::string_view host) {
  if (EqualsNoCase(domain, host)) return true;
  const std::size_t dot = host.find('.');
  return !domain.empty() && domain.front() == '.' && dot != std::string_view::npos &&
         EqualsNoCase(domain, host.substr(dot));
}

}  // namespace

std::optional<Seconds> ParseCookieDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // The three forms differ only in their order and separators, so the date
  // is read as words: a time h:m:s, a month name, a day and a year.
  int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = text.find_first_of(" ,-\t", i);
    const std::string_view word = text.substr(i, end == std::string_view::npos ? end : end - i);
    i = end == std::string_view::npos ? text.size() : end + 1;
    if (word.empty()) continue;
    if (word.find(':') != std::string_view::npos) {
      const std::size_t c1 = word.find(':');
      const std::size_t c2 = word.find(':', c1 + 1);
      if (c2 == std::string_view::npos) return std::nullopt;
      const std::string_view h = word.substr(0, c1), m = word.substr(c1 + 1, c2 - c1 - 1),
                             s = word.substr(c2 + 1);
      if (!AllDigits(h) || !AllDigits(m) || !AllDigits(s) || h.size() > 2 || m.size() > 2 ||
          s.size() > 2) {
        return std::nullopt;
      }
      hour = SmallNumber(h);
      minute = SmallNumber(m);
      second = SmallNumber(s);
    } else if (AllDigits(word)) {
      if (word.size() == 4 && year < 0) {
        year = SmallNumber(word);
      } else if (word.size() <= 2 && day < 0) {
        day = SmallNumber(word);
      } else if (word.size() == 2 && year < 0) {
        const int yy = SmallNumber(word);
        year = yy < 70 ? 2000 + yy : 1900 + yy;  // RFC 850's two-digit years
      } else {
        return std::nullopt;
      }
    } else if (word.size() >= 3 && month < 0) {
      const std::string upper = AsciiUpper(word.substr(0, 3));
      const auto found = std::find(kMonths.begin(), kMonths.end(), upper);
      if (found != kMonths.end()) month = static_cast<int>(found - kMonths.begin()) + 1;
      // Anything else (weekday, "GMT") carries nothing.
    }
  }
  if (day < 0 || month < 0 || year < 0 || hour < 0 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

void CookieStore::Add(std::string_view header_value, bool version2, std::string_view host,
                      Seconds now) {
  if (!version2) {
    // Set-cookie's Expires dates contain commas: one cookie per header.
    AddOne(header_value, host, now);
    return;
  }
  for (std::string_view part : SplitCookies2(header_value)) AddOne(part, host, now);
}

void CookieStore::AddOne(std::string_view text, std::string_view host, Seconds now) {
  std::size_t semicolon = text.find(';');
  const std::string_view pair = text.substr(0, semicolon);
  const std::size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view name = Trim(pair.substr(0, eq));
  const std::string_view value = Trim(pair.substr(eq + 1));
  if (name.empty() || name.size() + value.size() > kMaxCookieBytes || HasControlByte(name) ||
      HasControlByte(value)) {
    return;
  }

  std::string_view domain;
  std::string_view path;
  bool secure = false;
  std::optional<std::int64_t> max_age;
  std::optional<Seconds> expires;
  while (semicolon != std::string_view::npos) {
    const std::size_t from = semicolon + 1;
    semicolon = text.find(';', from);
    const std::string_view attribute =
        text.substr(from, semicolon == std::string_view::npos ? semicolon : semicolon - from);
    const std::size_t attribute_eq = attribute.find('=');
    const std::string_view key = Trim(attribute.substr(0, attribute_eq));
    const std::string_view attribute_value =
        attribute_eq == std::string_view::npos ? std::string_view()
                                               : Unquote(Trim(attribute.substr(attribute_eq + 1)));
    if (EqualsNoCase(key, "domain")) {
      domain = attribute_value;
    } else if (EqualsNoCase(key, "path")) {
      path = attribute_value.size() <= kMaxPathBytes ? attribute_value : std::string_view();
    } else if (EqualsNoCase(key, "secure")) {
      secure = true;
    } else if (EqualsNoCase(key, "max-age")) {
      if (auto seconds = ParseMaxAge(attribute_value)) max_age = seconds;
    } else if (EqualsNoCase(key, "expires")) {
      if (auto date = ParseCookieDate(attribute_value)) expires = date;
    }
  }
  if (domain.empty()) domain = host;
  if (!DomainMatchesHost(domain, host)) return;

  Cookie cookie{std::string(name),
                std::string(value),
                std::string(domain),
                std::string(path),
                secure,
                expires,
                ++sets_};
  // Max-Age counts from now and wins over a date; 0 or less means already gone.
  if (max_age) cookie.expires = now + std::chrono::seconds(std::max<std::int64_t>(*max_age, 0));

  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& stored) {
    return stored.name == cookie.name && EqualsNoCase(stored.domain, cookie.domain);
  });
  if (same != cookies_.end()) {
    *same = std::move(cookie);
    return;
  }
  // Already gone: it deletes the cookie it replaces, and nothing else. Room
  // made for it would cost a live cookie.
  if (cookie.expires && *cookie.expires <= now) return;
  if (max_cookies_ == 0) return;
  if (cookies_.size() >= max_cookies_) {
    cookies_.erase(
        std::min_element(cookies_.begin(), cookies_.end(),
                         [](const Cookie& a, const Cookie& b) { return a.last_set < b.last_set; }));
  }
  cookies_.push_back(std::move(cookie));
}

void CookieStore::DropExpired(Seconds now) {
  std::erase_if(cookies_, [now](const Cookie& c) { return c.expires && *c.expires <= now; });
}

std::string CookieStore::CookieHeader(std::string_view host, std::string_view path) const {
  const std::string upper_host = AsciiUpper(host);
  path = path.substr(0, path.find('?'));
  std::string header;
  for (const Cookie& c : cookies_) {
    // The cookie's path must be a prefix of the request path; for "/" only
    // "/" is, and a cookie without a path is never sent.
    const bool sent = upper_host.find(AsciiUpper(c.domain)) != std::string::npos &&
                      !c.path.empty() && path.starts_with(c.path) && !c.secure && !c.value.empty();
    if (!sent) continue;
    const std::size_t separator = header.empty() ? 0 : 2;
    // A cookie that does not fit is left out whole; a later, smaller one may still go.
    if (header.size() + separator + c.name.size() + 1 + c.value.size() > kMaxCookieHeader) {
      continue;
    }
    if (!header.empty()) header += "; ";
    header += c.name;
    header += '=';
    header += c.value;
  }
  return header;
}

}  // namespace net
