#pragma once

// What the answer parser made of some bytes fed in pieces, so that the
// parser's tests and its fuzz target can compare the cuts of one input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_answer.h"
#include "net/net_errors.h"

namespace net_test {

// The answer, or the failure the parser raised.
struct Parsed {
  std::string failure;  // class and message
  int status = -1;
  std::string status_line;
  bool success = false;
  bool too_large = false;
  std::string body;
  bool reusable = false;
  std::size_t consumed = 0;
  std::vector<std::string> cookies;  // "name: value" of each Set-cookie, in turn
  bool operator==(const Parsed&) const = default;
};

inline Parsed Failed(std::string failure) {
  Parsed parsed;
  parsed.failure = std::move(failure);
  return parsed;
}
// The failure an error of the client's table gives: its class, then its message.
inline Parsed Failed(std::string_view error_class, std::string_view message) {
  return Failed(std::string(error_class) + " " + std::string(message));
}

// Feeds `pieces` in turn, then the close when `closed`.
inline Parsed Parse(const std::vector<std::string_view>& pieces, bool closed,
                    const net::AnswerLimits& limits, std::uint64_t body_limit) {
  Parsed parsed;
  std::vector<std::string> cookies;
  try {
    net::AnswerParser parser(limits, body_limit, [&](const net::Header& set_cookie) {
      cookies.push_back(set_cookie.name + ": " + set_cookie.value);
    });
    for (std::string_view piece : pieces) {
      if (parser.Done()) break;
      parsed.consumed += parser.Feed(piece);
    }
    if (closed && !parser.Done()) parser.Close();
    if (!parser.Done()) return Failed("not done");
    net::Answer answer = parser.Take();
    parsed.status = answer.status;
    parsed.status_line = std::move(answer.status_line);
    parsed.success = answer.success;
    parsed.too_large = answer.body_too_large;
    parsed.body = std::move(answer.body);
    parsed.reusable = answer.reusable;
    parsed.cookies = std::move(cookies);
  } catch (const net::EIdException& e) {
    parsed = Failed(std::string(e.ClassName()) + " " + e.Message());
  }
  return parsed;
}

inline std::string Describe(const Parsed& p, std::string (*quote)(std::string_view)) {
  if (!p.failure.empty()) return quote(p.failure);
  std::string text = std::to_string(p.status) + " " + quote(p.status_line) +
                     (p.success ? " success" : " error") + (p.too_large ? " too large" : "") +
                     " body " + quote(p.body) + (p.reusable ? " reusable" : " not reusable") +
                     ", took " + std::to_string(p.consumed) + ", cookies";
  for (const std::string& cookie : p.cookies) text += " " + quote(cookie);
  return text;
}

}  // namespace net_test
