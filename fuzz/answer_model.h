/*
 * Works out in one pass over a complete byte string how a Get must end, as a body or as an error
 * name with its message. Head blocks are read until one carries a status other than 100; its
 * headers then decide success and how the body is framed. The line and body readers advance one
 * shared position, so each step must run in wire order and an object serves a single run. Failures
 * travel as private exceptions, which the entry point or the final step turns into the result, so
 * none of them reaches the caller.
 */
#pragma once

// The answer rules written afresh, not taken from the client: what
// one Get must give when the server sends `wire` and then closes. Used by
// fuzz_http_answer to compare the client with it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "rates/errors.h"

namespace rates::fuzz::model {

// On failure `body` stays empty, even if part of it had been read; on success `error` and
// `message` are empty.
struct Outcome {
  bool ok = false;
  std::string body;
  std::string error, message;
};

class AnswerModel {
 public:
  AnswerModel(std::string_view wire, const net::HttpSettings& settings)
      : wire_(wire), settings_(settings) {}

  Outcome Run() {
    try {
      for (;;) {
        const std::optional<std::string> status_line = HeadLine();
        if (!status_line) Throw("EIdConnClosedGracefully", net::messages::kConnClosedGracefully);
        const int status = Status(*status_line);
        Headers headers;
        const End end = Block(headers);
        // A close straight after the status line outranks the status: even a 404 is then reported
        // as a closed connection, not by its status line.
        if (end == End::kClosedAtStart) {
          Throw("EIdConnClosedGracefully", net::messages::kConnClosedGracefully);
        }
        if (status == 100) continue;  // interim: the real status line follows
        const bool two_hundred = status >= 200 && status <= 299;
        // With at least one header line read, only a 2xx fails here for want of the blank line. A
        // 404 goes on to Finish and is reported by its status line.
        if (end == End::kClosedInside && two_hundred) {
          Throw("EIdException", net::messages::kUndefinedSituation);
        }
        return Finish(status, *status_line, headers);
      }
    } catch (const Error& e) {
      return Outcome{false, "", e.error, e.message};
    }
  }

 private:
  struct Error {
    std::string error, message;
  };
  // Kept apart from Error because the same overrun is an error in a success body but is ignored in
  // an error body.
  struct OverLimit {};
  using Headers = std::vector<std::pair<std::string, std::string>>;
  enum class End { kComplete, kClosedAtStart, kClosedInside };
  // Serves both as the value that oversized numbers saturate to and as "no bound" when reading up
  // to the close.
  static constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

  [[noreturn]] static void Throw(std::string_view error, std::string_view message) {
    throw Error{std::string(error), std::string(message)};
  }

  static bool Blank(char c) { return c == ' ' || c == '\t'; }
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  static bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Upper(x) == Upper(y); });
  }
  // Strips control characters as well as blanks. The unsigned cast keeps bytes from 0x80 up from
  // comparing as negative and being trimmed.
  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
  }

  // A line ends at LF, one CR before it dropped; a close first gives
  // nothing and leaves the unfinished line unread.
  std::optional<std::string> Line(std::uint64_t& counted) {
    const std::string_view rest = wire_.substr(at_);
    const std::size_t lf = rest.find('\n');
    const std::size_t length = lf == std::string_view::npos ? rest.size() : lf;
    // Tested before the LF is known to exist, so an overlong unfinished line gives this error and
    // not a close. The CR counts: with a limit of 256, 256 characters and CR LF make 257 and fail.
    if (length > settings_.max_line_length) {
      Throw("EIdReadLnMaxLineLengthExceeded", net::messages::kMaxLineLength);
    }
    if (lf == std::string_view::npos) return std::nullopt;
    std::string_view line = rest.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ += lf + 1;
    counted += lf + 1;
    return std::string(line);
  }

  // Status and header lines of all blocks count against one bound.
  std::optional<std::string> HeadLine() {
    std::optional<std::string> line = Line(header_bytes_);
    // The total includes line ends and is never reset between blocks, so a run of 100 answers
    // cannot avoid the bound.
    if (header_bytes_ > settings_.max_header_bytes) {
      Throw("EIdException", net::messages::kHeaderTooLarge);
    }
    return line;
  }

  // The second blank-separated word as a decimal number, else -1.
  static int Status(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && Blank(line[i])) ++i;
    while (i < line.size() && !Blank(line[i])) ++i;
    while (i < line.size() && Blank(line[i])) ++i;
    std::size_t end = i;
    while (end < line.size() && !Blank(line[end])) ++end;
    std::string_view word = line.substr(i, end - i);
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
      negative = word[0] == '-';
      word.remove_prefix(1);
    }
    if (word.empty()) return -1;
    long long value = 0;
    for (char c : word) {
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
      // Leaving at the first value past int also keeps `value` from overflowing on a long run of
      // digits; leading zeros do no harm, so "000200" is 200.
      if (value > std::numeric_limits<int>::max()) return -1;
    }
    return static_cast<int>(negative ? -value : value);
  }

  End Block(Headers& headers) {
    // A header is held back until the next line shows whether it continues: "A: b" followed by a
    // line of tab and "c" is stored as "b c".
    std::optional<std::pair<std::string, std::string>> pending;
    const auto commit = [&] {
      if (pending) headers.emplace_back(pending->first, std::string(Trim(pending->second)));
      pending.reset();
    };
    bool any = false;
    for (;;) {
      const std::optional<std::string> line = HeadLine();
      if (!line || line->empty()) {
        commit();
        if (line) return End::kComplete;
        return any ? End::kClosedInside : End::kClosedAtStart;
      }
      any = true;
      // An indented line with no header before it is parsed as a header of its own.
      if (Blank(line->front()) && pending) {
        pending->second += ' ';
        pending->second += Trim(*line);
        continue;
      }
      commit();
      // Without a colon the whole line becomes the name and the value is empty.
      const std::size_t colon = line->find(':');
      pending.emplace(std::string(Trim(std::string_view(*line).substr(0, colon))),
                      colon == std::string::npos ? "" : line->substr(colon + 1));
    }
  }

  static const std::string* Find(const Headers& headers, std::string_view name) {
    for (const auto& [n, v] : headers) {
      if (SameName(n, name)) return &v;
    }
    return nullptr;
  }

  // Absent, negative or not a number: nullopt. Past 64 bits: huge.
  static std::optional<std::uint64_t> Length(const Headers& headers) {
    const std::string* found = Find(headers, "Content-Length");
    if (found == nullptr) return std::nullopt;
    std::string_view text = *found;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
      negative = text[0] == '-';
      text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // The test avoids wrapping: 18446744073709551615 is still exact, one more saturates. Once
      // huge the value stays huge, yet the loop goes on, so a later non-digit still gives nullopt.
      value = value > (kHuge - digit) / 10 ? kHuge : value * 10 + digit;
    }
    // "-0" passes as 0.
    if (negative && value != 0) return std::nullopt;
    return value;
  }

  // Hexadecimal before the first blank; 0 when it is not, huge past 64 bits.
  static std::uint64_t ChunkSize(std::string_view line) {
    std::uint64_t value = 0;
    bool huge = false;
    for (char c : line.substr(0, line.find_first_of(" \t"))) {
      int digit = 0;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return 0;
      }
      // If the top four bits are in use, the next shift would lose them. Leading zeros therefore
      // cost nothing, and "1a ;ext" gives 26.
      if (value >> 60 != 0) huge = true;
      value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return huge ? kHuge : value;
  }

  // The body as framed; every byte off the wire, framing too, counts
  // against `limit`, and passing it ends the read at once.
  std::string Body(const Headers& headers, int status, std::uint64_t limit) {
    std::string body;
    std::uint64_t taken = 0;
    const auto take = [&](std::uint64_t n) {
      taken += n;
      if (taken > limit) throw OverLimit{};
    };
    // Up to `n` raw bytes; false when the close comes first.
    const auto bytes = [&](std::uint64_t n) {
      // Capped at what is left, so `at_` never passes the end of the wire and kHuge is a valid
      // request. The limit is checked before the close is reported, so an overrun wins over a
      // short body.
      const std::uint64_t got = std::min<std::uint64_t>(n, wire_.size() - at_);
      take(got);
      body.append(wire_.substr(at_, static_cast<std::size_t>(got)));
      at_ += static_cast<std::size_t>(got);
      return got == n;
    };
    if (status == 204) return body;
    const std::optional<std::uint64_t> length = Length(headers);
    const std::string* coding = Find(headers, "Transfer-Encoding");
    // A positive length wins over chunked framing. A length of 0 still lets chunked framing apply;
    // without it the body is empty and nothing is read up to the close.
    if (length && *length > 0) {
      bytes(*length);  // a close before the end only shortens the body
    } else if (coding != nullptr && coding->find("chunked") != std::string::npos) {
      for (;;) {
        std::uint64_t counted = 0;
        const std::optional<std::string> size_line = Line(counted);
        // Framing is charged too: "5", "hello" and the closing "0" with its empty line, all ended
        // by CR LF, take 15 bytes for a body of 5.
        take(counted);
        if (!size_line) Throw("EIdConnClosedGracefully", net::messages::kConnClosedGracefully);
        const std::uint64_t size = ChunkSize(*size_line);
        if (size == 0) {
          counted = 0;
          // The result is ignored: a close here still leaves the body complete.
          Line(counted);  // exactly one more line
          take(counted);
          break;
        }
        if (!bytes(size)) Throw("EIdConnClosedGracefully", net::messages::kConnClosedGracefully);
        counted = 0;
        // Whatever stands between the chunk's data and the next LF is skipped unexamined.
        const std::optional<std::string> end = Line(counted);
        take(counted);
        if (!end) Throw("EIdConnClosedGracefully", net::messages::kConnClosedGracefully);
      }
    } else if (!length) {
      bytes(kHuge);  // up to the close
    }
    return body;
  }

  Outcome Finish(int status, const std::string& status_line, const Headers& headers) {
    const std::string* location = Find(headers, "Location");
    const bool success =
        status >= 200 && status <= 299 && (location == nullptr || location->empty());
    if (success) {
      try {
        return Outcome{true, Body(headers, status, settings_.max_body_bytes), "", ""};
      } catch (const OverLimit&) {
        // Thrown from inside the handler, this goes past Finish to the catch in Run.
        Throw("EInvalidOperation", rates::messages::kMemoCapacity);
      }
    }
    // The error body is read and dropped; whatever breaks it costs only the connection.
    try {
      Body(headers, status, settings_.max_error_body_bytes);
    } catch (const OverLimit&) {
    } catch (const Error&) {
    }
    Throw("EIdHTTPProtocolException", status_line);
  }

  // The wire and the settings are only referred to, so both must outlive the model.
  std::string_view wire_;
  const net::HttpSettings& settings_;
  std::size_t at_ = 0;
  std::uint64_t header_bytes_ = 0;
};

}  // namespace rates::fuzz::model
