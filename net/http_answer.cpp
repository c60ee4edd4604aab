#include "net/http_answer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "net/ascii.h"
#include "net/net_errors.h"

namespace net {
namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// The most a Content-Length reserves for a success body at once; a longer
// body grows as it arrives.
constexpr std::uint64_t kLargestReservation = 32 * 1024 * 1024;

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

// A kept header that comes again in the same block. Transfer-Encoding is a
// list: its lines read as one value joined by ", ", as HTTP joins them. A
// Location counts when any occurrence is non-empty, and a Connection or
// Proxy-Connection asks for the close when any occurrence says "close". The
// first Content-Length stands: a second one that differs leaves the framing
// in doubt either way, and the first is what this client has always read.
void Fold(Header& kept, std::string value) {
  if (EqualsNoCase(kept.name, "Transfer-Encoding")) {
    kept.value += ", ";
    kept.value += value;
  } else if (EqualsNoCase(kept.name, "Location")) {
    if (kept.value.empty()) kept.value = std::move(value);
  } else if (EqualsNoCase(kept.name, "Connection") || EqualsNoCase(kept.name, "Proxy-Connection")) {
    if (EqualsNoCase(value, "close")) kept.value = std::move(value);
  }
}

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

bool IsSuccess(int status, const Headers& headers) {
  const std::string* location = FindHeader(headers, "Location");
  return status >= 200 && status <= 299 && (location == nullptr || location->empty());
}

bool CloseRequested(const Headers& headers) {
  for (std::string_view name : {"Connection", "Proxy-Connection"}) {
    const std::string* value = FindHeader(headers, name);
    if (value != nullptr && EqualsNoCase(*value, "close")) return true;
  }
  return false;
}

AnswerParser::AnswerParser(const AnswerLimits& limits, std::uint64_t max_body_bytes,
                           SetCookieSink on_set_cookie)
    : limits_(limits), max_body_bytes_(max_body_bytes), on_set_cookie_(std::move(on_set_cookie)) {}

std::size_t AnswerParser::Feed(std::string_view bytes) {
  std::size_t taken = 0;
  while (taken < bytes.size() && state_ != State::kDone) {
    const std::string_view rest = bytes.substr(taken);
    switch (state_) {
      case State::kBodyLength:
      case State::kChunkData:
      case State::kBodyUntilClose: {
        // No further than the body goes, or one byte past its limit.
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(Wants(), rest.size()));
        taken += n;
        if (!Count(n)) break;  // past the limit: the answer is over
        if (answer_.success) answer_.body.append(rest.data(), n);
        if (state_ == State::kBodyUntilClose) break;
        left_ -= n;
        if (left_ > 0) break;
        if (state_ == State::kBodyLength) {
          Finish(true);
        } else {
          state_ = State::kChunkDataEnd;
        }
        break;
      }
      default: {  // a line
        const auto* lf = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
        const std::size_t length =
            lf == nullptr ? rest.size() : static_cast<std::size_t>(lf - rest.data());
        // Fails as soon as the bytes are in, without waiting for the LF.
        if (line_.size() + length > limits_.max_line_length) {
          throw EIdReadLnMaxLineLengthExceeded();
        }
        if (lf == nullptr) {
          line_.append(rest);
          taken += rest.size();
          break;
        }
        taken += length + 1;
        std::string_view line = rest.substr(0, length);
        if (!line_.empty()) {
          line_.append(line);
          line = line_;
        }
        const std::size_t raw = line.size() + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        Line(line, raw);
        line_.clear();
        break;
      }
    }
  }
  return taken;
}

void AnswerParser::Close() {
  if (state_ == State::kDone) return;
  closed_ = true;
  // A line the close cut short is dropped.
  line_.clear();
  switch (state_) {
    case State::kStatusLine:
      throw EIdConnClosedGracefully();
    case State::kHeaderLine: {
      if (!any_header_line_) throw EIdConnClosedGracefully();
      CommitPending();
      // An interim answer: the real status line never comes.
      if (answer_.status == 100) throw EIdConnClosedGracefully();
      if (answer_.status >= 200 && answer_.status <= 299) {
        throw EIdException(messages::kUndefinedSituation);
      }
      // An error answer all the same, which the close ends.
      Finish(false);
      return;
    }
    // A close before the end is no error: the body is just shorter.
    case State::kBodyLength:
    // The close is the end.
    case State::kBodyUntilClose:
    // After the last chunk, the one more line may be missing.
    case State::kChunkLast:
      Finish(true);
      return;
    // Inside a chunk, of an error answer too.
    case State::kChunkSize:
    case State::kChunkData:
    case State::kChunkDataEnd:
      throw EIdConnClosedGracefully();
    case State::kDone:
      return;
  }
}

Answer AnswerParser::Take() { return std::move(answer_); }

bool AnswerParser::InBody() const {
  return state_ != State::kStatusLine && state_ != State::kHeaderLine && state_ != State::kDone;
}

bool AnswerParser::DrainingErrorBody() const { return InBody() && !answer_.success; }

std::uint64_t AnswerParser::Wants() const {
  // Never more than one byte past the limit, so that an endless or
  // oversized body stops right there.
  const std::uint64_t left = body_limit_ - body_taken_;
  const std::uint64_t room = left == kMax64 ? kMax64 : left + 1;
  switch (state_) {
    case State::kBodyLength:
    case State::kChunkData:
      return std::min(left_, room);
    case State::kBodyUntilClose:
      return room;
    default:
      return kMax64;
  }
}

void AnswerParser::Line(std::string_view line, std::size_t raw) {
  switch (state_) {
    case State::kStatusLine:
    case State::kHeaderLine:
      // Status and header lines of all blocks count against one bound.
      header_bytes_ += raw;
      if (header_bytes_ > limits_.max_header_bytes) throw EIdException(messages::kHeaderTooLarge);
      if (state_ == State::kStatusLine) {
        answer_.status_line = std::string(line);
        answer_.status = StatusCode(line);
        headers_.clear();
        pending_.reset();
        any_header_line_ = false;
        state_ = State::kHeaderLine;
      } else if (line.empty()) {
        EndOfBlock();
      } else {
        any_header_line_ = true;
        HeaderLine(line);
      }
      return;
    // Chunk framing lines are not the page's: only their length bounds them.
    case State::kChunkSize: {
      const std::uint64_t size = ChunkSize(line);
      if (size == 0) {
        // Exactly one more line (the empty one, or the first trailer).
        state_ = State::kChunkLast;
      } else {
        left_ = size;
        state_ = State::kChunkData;
      }
      return;
    }
    case State::kChunkDataEnd:
      // The line end after the chunk's data.
      state_ = State::kChunkSize;
      return;
    case State::kChunkLast:
      Finish(true);
      return;
    default:
      return;
  }
}

void AnswerParser::HeaderLine(std::string_view line) {
  if (IsBlank(line.front()) && pending_) {
    // A continuation line: more of the previous value.
    if (pending_wanted_) {
      pending_->value += ' ';
      pending_->value += Trim(line);
    }
    return;
  }
  CommitPending();
  const std::size_t colon = line.find(':');
  Header next;
  next.name = std::string(Trim(line.substr(0, colon)));
  pending_wanted_ = IsKept(next.name) || IsSetCookie(next.name);
  if (pending_wanted_ && colon != std::string_view::npos) {
    next.value = std::string(line.substr(colon + 1));
  }
  pending_ = std::move(next);
}

void AnswerParser::CommitPending() {
  if (!pending_) return;
  Header& header = *pending_;
  header.value = std::string(Trim(header.value));
  if (IsSetCookie(header.name)) {
    on_set_cookie_(header);
  } else if (pending_wanted_) {
    const auto kept = std::find_if(headers_.begin(), headers_.end(), [&](const Header& h) {
      return EqualsNoCase(h.name, header.name);
    });
    if (kept == headers_.end()) {
      headers_.push_back(std::move(header));
    } else {
      Fold(*kept, std::move(header.value));
    }
  }
  pending_.reset();
}

void AnswerParser::EndOfBlock() {
  CommitPending();
  // An interim answer: its block is dropped (its cookies kept) and the real
  // status line follows.
  if (answer_.status == 100) {
    state_ = State::kStatusLine;
    return;
  }
  StartBody();
}

void AnswerParser::StartBody() {
  answer_.success = IsSuccess(answer_.status, headers_);
  body_limit_ = answer_.success ? max_body_bytes_ : limits_.max_error_body_bytes;
  body_taken_ = 0;
  const Framing framing = DecideFraming(answer_.status, headers_);
  switch (framing.kind) {
    case BodyKind::kNone:
      Finish(true);
      return;
    case BodyKind::kLength:
      left_ = framing.length;
      // The page in one allocation instead of a doubling series, but never
      // more than the limit lets in, nor a length no page has before its
      // bytes arrive.
      if (answer_.success) {
        answer_.body.reserve(
            static_cast<std::size_t>(std::min({framing.length, body_limit_, kLargestReservation})));
      }
      state_ = State::kBodyLength;
      return;
    case BodyKind::kUntilClose:
      state_ = State::kBodyUntilClose;
      return;
    case BodyKind::kChunked:
      state_ = State::kChunkSize;
      return;
  }
}

bool AnswerParser::Count(std::uint64_t bytes) {
  // Data only: endless chunk framing holds no more than one line at a time,
  // and the whole Get's time limit ends it.
  body_taken_ += bytes;
  if (body_taken_ <= body_limit_) return true;
  if (answer_.success) {
    answer_.body_too_large = true;
    answer_.body = std::string();
  }
  Finish(false);
  return false;
}

void AnswerParser::Finish(bool complete) {
  state_ = State::kDone;
  answer_.reusable = complete && !closed_ && !CloseRequested(headers_);
}

}  // namespace net
