#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// How much of an answer the parser takes in before it gives up on it.
struct AnswerLimits {
  // The status line, a header line or a chunk-size line, the CR before its
  // LF included: a longer one raises EIdReadLnMaxLineLengthExceeded.
  std::size_t max_line_length = 16384;
  // All header blocks of one answer, interim 100 answers included.
  std::size_t max_header_bytes = 1024 * 1024;
  // An error body is drained (so the connection can be kept) up to this
  // much; a longer one costs the connection instead of the wait.
  std::size_t max_error_body_bytes = 64 * 1024;
};

struct Header {
  std::string name;
  std::string value;  // trimmed, continuation lines joined with one space
};

// The headers of one block that the client acts on, one entry per name, a
// repeated one folded into it (see AnswerParser); the rest are dropped as
// they arrive.
using Headers = std::vector<Header>;

// Case-insensitive lookup; nullptr when absent.
const std::string* FindHeader(const Headers& headers, std::string_view name);

// The second blank-separated word of a status line as a decimal number; -1
// when it is missing or not a number.
int StatusCode(std::string_view status_line);

// The hexadecimal number before the first blank; 0 when it does not parse,
// UINT64_MAX when it does not fit (so that it is simply too large).
std::uint64_t ChunkSize(std::string_view line);

// The Content-Length: nullopt when absent, negative or not a number; a
// number beyond 64 bits is still a number, UINT64_MAX.
std::optional<std::uint64_t> ContentLength(const Headers& headers);

enum class BodyKind { kNone, kLength, kChunked, kUntilClose };

struct Framing {
  BodyKind kind = BodyKind::kNone;
  std::uint64_t length = 0;  // kLength only
  friend bool operator==(const Framing&, const Framing&) = default;
};

// How the body of an answer with `status` and `headers` is delimited.
Framing DecideFraming(int status, const Headers& headers);

// A 2xx status without a Location: any Location makes an answer a redirect,
// which this client never follows.
bool IsSuccess(int status, const Headers& headers);

// A Connection or Proxy-Connection header asks for the close.
bool CloseRequested(const Headers& headers);

// One answer, as far as the connection and the caller care.
struct Answer {
  int status = -1;
  std::string status_line;      // as received, without its line end
  bool success = false;         // IsSuccess: the body is the page
  bool body_too_large = false;  // success only: the body passed its limit, read no further
  std::string body;             // success only: error bodies are dropped
  bool reusable = false;        // the connection may carry the next request
};

// Receives every Set-cookie and Set-cookie2 header, of interim blocks too.
using SetCookieSink = std::function<void(const Header& set_cookie)>;

// Reads one answer, interim 100 answers included, from the bytes of a
// connection as they arrive. It knows nothing of sockets or time: the
// caller feeds what it receives, in pieces of any size, and says when the
// server has closed. The outcome is the same however the bytes are cut.
class AnswerParser {
 public:
  // A success body past `max_body_bytes` (its data: chunk framing does not
  // count) ends the answer with body_too_large.
  AnswerParser(const AnswerLimits& limits, std::uint64_t max_body_bytes,
               SetCookieSink on_set_cookie);

  // Takes bytes up to the end of the answer and returns how many it took:
  // the rest came after the answer. Raises the answer's failure
  // (EIdReadLnMaxLineLengthExceeded, EIdException) as soon as it shows.
  std::size_t Feed(std::string_view bytes);

  // The server has closed the connection: ends the answer, or raises what a
  // close at this point means (EIdConnClosedGracefully, EIdException).
  void Close();

  // The answer is complete: Take it.
  bool Done() const { return state_ == State::kDone; }
  // The answer once Done; before, what came of it so far.
  Answer Take();

  // True while the body of an error answer is drained: its waits have their
  // own limit.
  bool DrainingErrorBody() const;

  // The most bytes of use now: more would go past the body's end or its
  // limit (by one byte, so that the overrun shows).
  std::uint64_t Wants() const;

 private:
  enum class State {
    kStatusLine,
    kHeaderLine,
    kBodyLength,
    kBodyUntilClose,
    kChunkSize,
    kChunkData,
    kChunkDataEnd,
    kChunkLast,
    kDone,
  };

  bool InBody() const;
  // Feeds one complete line (without LF and CR) counted as `raw` bytes.
  void Line(std::string_view line, std::size_t raw);
  void HeaderLine(std::string_view line);
  void EndOfBlock();
  void CommitPending();
  void StartBody();
  // Counts body data against the limit; false once past it (the answer is then over).
  bool Count(std::uint64_t bytes);
  void Finish(bool complete);

  AnswerLimits limits_;
  std::uint64_t max_body_bytes_;
  SetCookieSink on_set_cookie_;

  State state_ = State::kStatusLine;
  std::string line_;  // the line received so far
  std::uint64_t header_bytes_ = 0;

  // The current header block.
  Headers headers_;
  std::optional<Header> pending_;  // the header line whose continuations may follow
  bool pending_wanted_ = false;    // kept or a cookie; otherwise its value is not even collected
  bool any_header_line_ = false;

  std::uint64_t body_limit_ = 0;
  std::uint64_t body_taken_ = 0;
  std::uint64_t left_ = 0;  // of the Content-Length or the chunk
  bool closed_ = false;

  Answer answer_;
};

}  // namespace net
