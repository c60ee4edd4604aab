#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "net/line_reader.h"

namespace net {

struct Header {
  std::string name;
  std::string value;  // trimmed, continuation lines joined with one space
};

// The headers of one block that the client acts on, first occurrence of
// each; the rest are dropped as they arrive.
using Headers = std::vector<Header>;

// Case-insensitive lookup; nullptr when absent.
const std::string* FindHeader(const Headers& headers, std::string_view name);

// The second blank-separated word of a status line as a decimal number; -1
// when it is missing or not a number.
int StatusCode(std::string_view status_line);

// The hexadecimal number before the first blank; 0 when it does not parse,
// UINT64_MAX when it does not fit (so that it is simply too large).
std::uint64_t ChunkSize(std::string_view line);

enum class BodyKind { kNone, kLength, kChunked, kUntilClose };

struct Framing {
  BodyKind kind = BodyKind::kNone;
  std::uint64_t length = 0;  // kLength only
};

// How the body of an answer with `status` and `headers` is delimited.
Framing DecideFraming(int status, const Headers& headers);

// One answer, as far as the connection and the caller care.
struct Answer {
  bool success = false;
  int status = -1;
  std::string status_line;  // as received, without its line end
  std::string body;         // success only: error bodies are dropped
  bool reusable = false;    // the connection may carry the next request
};

// Receives every Set-cookie and Set-cookie2 header, of interim blocks too.
using SetCookieSink = std::function<void(const Header& set_cookie)>;

// Reads one answer off `in`, interim 100 answers included. A success or an
// error answer is returned; anything else is raised and leaves the
// connection unusable.
Answer ReadAnswer(LineReader& in, const HttpSettings& settings, const SetCookieSink& on_set_cookie);

}  // namespace net
