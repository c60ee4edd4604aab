#include "net/http_answer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "net/ascii.h"
#include "net/net_errors.h"
#include "rates/errors.h"

namespace net {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Only these are ever looked at; keeping nothing else bounds the memory of
// a long header block by what these few headers hold.
constexpr std::array<std::string_view, 5> kKeptHeaders = {
    "Location", "Content-Length", "Transfer-Encoding", "Connection", "Proxy-Connection"};

bool IsSetCookie(std::string_view name) {
  return EqualsNoCase(name, "Set-cookie") || EqualsNoCase(name, "Set-cookie2");
}

bool IsKept(std::string_view name) {
  return std::any_of(kKeptHeaders.begin(), kKeptHeaders.end(),
                     [name](std::string_view kept) { return EqualsNoCase(kept, name); });
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Content-Length: nullopt when absent, negative or not a number; a number
// beyond 64 bits is still a number, only a huge one.
std::optional<std::uint64_t> ContentLength(const Headers& headers) {
  const std::string* found = FindHeader(headers, "Content-Length");
  if (found == nullptr) return std::nullopt;
  std::string_view text = *found;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (kMax64 - digit) / 10 ? kMax64 : value * 10 + digit;
  }
  if (negative && value != 0) return std::nullopt;
  return value;
}

bool CloseRequested(const Headers& headers) {
  for (std::string_view name : {"Connection", "Proxy-Connection"}) {
    const std::string* value = FindHeader(headers, name);
    if (value != nullptr && EqualsNoCase(*value, "close")) return true;
  }
  return false;
}

// Thrown inside body reading when more than the allowed bytes have come in.
struct OverLimit {};

// Reads one body as framed, counting every byte it takes off the
// connection (chunk framing too) against `limit`.
class BodyReader {
 public:
  BodyReader(LineReader& in, std::chrono::milliseconds timeout, std::size_t max_line,
             std::uint64_t limit, std::string* keep)
      : in_(in), timeout_(timeout), max_line_(max_line), limit_(limit), keep_(keep) {}

  // Returns false (and reads no further) once more than `limit` bytes are in.
  bool Read(const Framing& framing) {
    try {
      switch (framing.kind) {
        case BodyKind::kNone:
          break;
        // A close before the end is no error: the body is just shorter.
        case BodyKind::kLength:
          Bytes(framing.length);
          break;
        // The close is the end.
        case BodyKind::kUntilClose:
          Bytes(kMax64);
          break;
        case BodyKind::kChunked:
          Chunks();
          break;
      }
    } catch (const OverLimit&) {
      return false;
    }
    return true;
  }

 private:
  // Up to `count` bytes; false when the peer closes first.
  bool Bytes(std::uint64_t count) {
    std::array<char, 32768> block;
    while (count > 0) {
      // Never more than one byte past the limit, so that an endless or
      // oversized body stops right there.
      const std::uint64_t left = limit_ - taken_;
      const std::uint64_t room = left == kMax64 ? kMax64 : left + 1;
      const auto want = static_cast<std::size_t>(
          std::min({count, room, static_cast<std::uint64_t>(block.size())}));
      const std::size_t got = in_.Read(std::span<char>(block.data(), want), timeout_);
      if (got == 0) return false;
      Take(got);
      if (keep_ != nullptr) keep_->append(block.data(), got);
      count -= got;
    }
    return true;
  }

  std::optional<std::string> Line() {
    const std::uint64_t before = in_.Consumed();
    std::optional<std::string> line = in_.ReadLine(max_line_, timeout_);
    Take(in_.Consumed() - before);
    return line;
  }

  void Take(std::uint64_t bytes) {
    taken_ += bytes;
    if (taken_ > limit_) throw OverLimit{};
  }

  void Chunks() {
    for (;;) {
      const std::optional<std::string> size_line = Line();
      if (!size_line) throw EIdConnClosedGracefully();
      const std::uint64_t size = ChunkSize(*size_line);
      if (size == 0) {
        // Exactly one more line (the empty one, or the first trailer).
        Line();
        return;
      }
      if (!Bytes(size)) throw EIdConnClosedGracefully();
      // The line end after the chunk's data.
      if (!Line()) throw EIdConnClosedGracefully();
    }
  }

  LineReader& in_;
  std::chrono::milliseconds timeout_;
  std::size_t max_line_;
  std::uint64_t limit_;
  std::string* keep_;
  std::uint64_t taken_ = 0;
};

enum class BlockEnd { kComplete, kClosedAtStart, kClosedInside };

class AnswerReader {
 public:
  AnswerReader(LineReader& in, const HttpSettings& settings, const SetCookieSink& on_set_cookie)
      : in_(in), settings_(settings), on_set_cookie_(on_set_cookie) {}

  Answer Read() {
    for (;;) {
      std::optional<std::string> status_line = HeadLine();
      if (!status_line) throw EIdConnClosedGracefully();
      const int status = StatusCode(*status_line);
      Headers headers;
      const BlockEnd end = HeaderBlock(headers);
      if (end == BlockEnd::kClosedAtStart) throw EIdConnClosedGracefully();
      // An interim answer: its block is dropped (its cookies kept) and the
      // real status line follows; a close meanwhile shows at that line.
      if (status == 100) continue;
      const bool two_hundred = status >= 200 && status <= 299;
      if (end == BlockEnd::kClosedInside && two_hundred) {
        throw EIdException(messages::kUndefinedSituation);
      }
      return Finish(status, std::move(*status_line), headers);
    }
  }

 private:
  Answer Finish(int status, std::string status_line, const Headers& headers) {
    Answer answer;
    answer.status = status;
    answer.status_line = std::move(status_line);
    const std::string* location = FindHeader(headers, "Location");
    // Any Location makes it a redirect, which this client never follows.
    answer.success = status >= 200 && status <= 299 && (location == nullptr || location->empty());
    const Framing framing = DecideFraming(status, headers);
    bool complete = true;
    if (answer.success) {
      BodyReader body(in_, settings_.read_timeout, settings_.max_line_length,
                      settings_.max_body_bytes, &answer.body);
      if (!body.Read(framing)) {
        throw rates::EInvalidOperation(std::string(rates::messages::kMemoCapacity));
      }
    } else {
      complete = DrainErrorBody(framing);
    }
    answer.reusable = complete && !in_.PeerClosed() && !CloseRequested(headers);
    return answer;
  }

  // Reads and drops an error body; false when the connection cannot be kept.
  bool DrainErrorBody(const Framing& framing) {
    BodyReader body(in_, settings_.error_body_timeout, settings_.max_line_length,
                    settings_.max_error_body_bytes, nullptr);
    try {
      return body.Read(framing);
    } catch (const EIdReadTimeout&) {
      throw;  // a stalled error body takes the place of the status-line error
    } catch (const EIdException&) {
      // A broken error body (a close inside a chunk, a reset, an over-long
      // chunk-size line) only costs the connection: the status line is what
      // the user needs to see.
      return false;
    }
  }

  // A status or header line, counted against the bound for all header blocks.
  std::optional<std::string> HeadLine() {
    const std::uint64_t before = in_.Consumed();
    std::optional<std::string> line =
        in_.ReadLine(settings_.max_line_length, settings_.read_timeout);
    header_bytes_ += in_.Consumed() - before;
    if (header_bytes_ > settings_.max_header_bytes) throw EIdException(messages::kHeaderTooLarge);
    return line;
  }

  struct Pending {
    Header header;
    bool wanted = false;  // kept or a cookie; otherwise its value is not even collected
  };

  BlockEnd HeaderBlock(Headers& headers) {
    std::optional<Pending> pending;
    bool any_line = false;
    for (;;) {
      std::optional<std::string> line = HeadLine();
      if (!line || line->empty()) {
        Commit(pending, headers);
        if (line) return BlockEnd::kComplete;
        return any_line ? BlockEnd::kClosedInside : BlockEnd::kClosedAtStart;
      }
      any_line = true;
      if (IsBlank(line->front()) && pending) {
        // A continuation line: more of the previous value.
        if (pending->wanted) {
          pending->header.value += ' ';
          pending->header.value += Trim(*line);
        }
        continue;
      }
      Commit(pending, headers);
      const std::size_t colon = line->find(':');
      Pending next;
      next.header.name = std::string(Trim(std::string_view(*line).substr(0, colon)));
      next.wanted = IsKept(next.header.name) || IsSetCookie(next.header.name);
      if (next.wanted && colon != std::string::npos) {
        next.header.value = line->substr(colon + 1);
      }
      pending = std::move(next);
    }
  }

  void Commit(std::optional<Pending>& pending, Headers& headers) {
    if (!pending) return;
    Header& header = pending->header;
    header.value = std::string(Trim(header.value));
    if (IsSetCookie(header.name)) {
      on_set_cookie_(header);
    } else if (pending->wanted && FindHeader(headers, header.name) == nullptr) {
      headers.push_back(std::move(header));
    }
    pending.reset();
  }

  LineReader& in_;
  const HttpSettings& settings_;
  const SetCookieSink& on_set_cookie_;
  std::uint64_t header_bytes_ = 0;
};

}  // namespace

const std::string* FindHeader(const Headers& headers, std::string_view name) {
  for (const Header& header : headers) {
    if (EqualsNoCase(header.name, name)) return &header.value;
  }
  return nullptr;
}

int StatusCode(std::string_view status_line) {
  // Skip the first word and the blanks after it.
  std::size_t at = 0;
  while (at < status_line.size() && IsBlank(status_line[at])) ++at;
  while (at < status_line.size() && !IsBlank(status_line[at])) ++at;
  while (at < status_line.size() && IsBlank(status_line[at])) ++at;
  std::size_t end = at;
  while (end < status_line.size() && !IsBlank(status_line[end])) ++end;
  std::string_view word = status_line.substr(at, end - at);
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  if (word.empty()) return -1;
  // Leading zeros are still a number; one past the int range is none.
  long long value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int>::max()) return -1;
  }
  return static_cast<int>(negative ? -value : value);
}

std::uint64_t ChunkSize(std::string_view line) {
  const std::string_view word = line.substr(0, line.find_first_of(" \t"));
  std::uint64_t value = 0;
  bool overflow = false;
  for (char c : word) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    if (value > (kMax64 >> 4)) overflow = true;
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return overflow ? kMax64 : value;
}

Framing DecideFraming(int status, const Headers& headers) {
  // 204 No Content: never a body, whatever the headers say.
  if (status == 204) return {BodyKind::kNone};
  const std::optional<std::uint64_t> length = ContentLength(headers);
  // A Content-Length above 0: that many bytes, fewer if the server closes first.
  if (length && *length > 0) return {BodyKind::kLength, *length};
  // Else "chunked" anywhere in Transfer-Encoding, in lower case as written.
  const std::string* coding = FindHeader(headers, "Transfer-Encoding");
  if (coding != nullptr && coding->find("chunked") != std::string::npos) {
    return {BodyKind::kChunked};
  }
  // Else no valid Content-Length (absent, negative, not a number): up to the close.
  if (!length) return {BodyKind::kUntilClose};
  // Else Content-Length 0: no body.
  return {BodyKind::kNone};
}

Answer ReadAnswer(LineReader& in, const HttpSettings& settings,
                  const SetCookieSink& on_set_cookie) {
  return AnswerReader(in, settings, on_set_cookie).Read();
}

}  // namespace net
