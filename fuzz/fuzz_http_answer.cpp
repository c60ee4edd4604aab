// The HTTP client and its answer parser on server answers. The checks need
// no second copy of the answer rules: the same bytes cut in any way give the
// same outcome, limits hold, errors come from the client's table, and an
// answer built from known parts gives back what it was built from.
//
// Input: byte 0 picks the mode.
// - Bit 7 clear, raw answers: bits 0-2 the most bytes per read, bits 3-4
//   what follows the last byte (close, read time-out, reset, or the last
//   part again forever), bit 5 a second request, bit 6 through a real
//   socket pair instead; byte 1 times 16 is where the answer to the second
//   request starts (and picks the cuts); the rest is what the server sends.
// - Bit 7 set, a built answer: the rest of the input picks its parts (see
//   Build).

#include <sanitizer/allocator_interface.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "net/http_answer.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/socket_stream.h"
#include "net/stream.h"
#include "rates/errors.h"
#include "tests/net/parsed.h"

namespace rates::fuzz {
namespace {

using net_test::Parsed;

// Small limits, so that short inputs run into every one of them.
net::HttpSettings Settings() {
  net::HttpSettings s;
  s.answer.max_line_length = 256;
  s.answer.max_header_bytes = 1024;
  s.answer.max_error_body_bytes = 256;
  s.max_cookies = 8;
  return s;
}
constexpr std::size_t kBodyLimit = 512;

// Far above what those limits let one Get take or hold (a 32 KiB read-ahead
// included), far below what ignoring them would.
constexpr std::uint64_t kReadCeiling = 1024 * 1024;
constexpr std::int64_t kHeapCeiling = 256 * 1024;

// Live heap bytes of this thread while a Get runs.
thread_local bool t_counting = false;
std::int64_t g_live = 0;
std::int64_t g_peak = 0;

void OnMalloc(const volatile void*, std::size_t size) {
  if (!t_counting) return;
  g_live += static_cast<std::int64_t>(size);
  g_peak = std::max(g_peak, g_live);
}

void OnFree(const volatile void* ptr) {
  if (!t_counting || ptr == nullptr) return;
  g_live -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(ptr));
}

enum class End { kClose, kTimeout, kReset, kEndless };

// The server's side: part k is what it sends after the k-th request.
struct Script {
  std::vector<std::string_view> parts;
  std::size_t per_read = 0;
  End end = End::kClose;

  int released = -1;  // the part being sent
  std::size_t at = 0;
  std::uint64_t delivered = 0;  // during the current Get
  int connections = 0;
  int requests = 0;
  bool timed_out = false;  // a read time-out was raised
  bool reset = false;      // a reset was raised

  bool LastPart() const { return released + 1 == static_cast<int>(parts.size()); }
  bool Drained() const {
    return released < 0 || at >= parts[static_cast<std::size_t>(released)].size();
  }
};

const std::string kHead =
    "GET / HTTP/1.1\r\n"
    "Content-Type: text/html\r\n"
    "Host: rates.test\r\n"
    "Accept: text/html, */*\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

// The server's ends of socket pairs: connection k is sent part k at once,
// then shut for writing (a close) when that is the last part, or left open
// (silence) before a later part or when the script ends in a time-out.
class SocketServer {
 public:
  explicit SocketServer(Script& script) : script_(script) {}
  ~SocketServer() {
    for (int fd : fds_) ::close(fd);
  }
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  std::unique_ptr<net::Stream> Connect() {
    int pair[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0, "socketpair");
    fds_.push_back(pair[1]);
    const auto k = fds_.size() - 1;
    const std::string_view part = k < script_.parts.size() ? script_.parts[k] : "";
    // Far below the socket buffer, so one send takes it all.
    FUZZ_CHECK(::send(pair[1], part.data(), part.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(part.size()),
               "send");
    if (k + 1 < script_.parts.size() || script_.end == End::kTimeout) {
      script_.timed_out = true;  // the client may wait in vain
    } else {
      ::shutdown(pair[1], SHUT_WR);
    }
    return std::make_unique<net::SocketStream>(pair[0]);
  }

 private:
  Script& script_;
  std::vector<int> fds_;
};

class ScriptedStream final : public net::Stream {
 public:
  explicit ScriptedStream(Script& script) : script_(script) {}

  std::size_t Read(std::span<char> into, const net::Deadline&) override {
    FUZZ_CHECK(!into.empty(), "Read asked for no bytes");
    FUZZ_CHECK(!ended_, "Read again after the connection reported its end");
    Script& s = script_;
    // Nothing is sent before the request, and nothing past the last part
    // until the next request.
    if (!wrote_ || (s.Drained() && !s.LastPart())) return TimeOut();
    if (s.Drained()) {
      switch (s.end) {
        case End::kClose:
          ended_ = true;
          return 0;
        case End::kTimeout:
          return TimeOut();
        case End::kReset:
          ended_ = true;
          s.reset = true;
          throw net::EIdSocketError::FromErrno(ECONNRESET);
        case End::kEndless:
          if (s.parts.back().empty()) {
            ended_ = true;
            return 0;
          }
          s.at = 0;
          break;
      }
    }
    const std::string_view part = s.parts[static_cast<std::size_t>(s.released)];
    const std::size_t n = std::min({into.size(), s.per_read, part.size() - s.at});
    std::memcpy(into.data(), part.data() + s.at, n);
    s.at += n;
    s.delivered += n;
    FUZZ_CHECK(s.delivered <= kReadCeiling, "one Get read " + std::to_string(s.delivered) +
                                                " bytes: the limits do not hold it back");
    return n;
  }

  void Write(std::string_view bytes, const net::Deadline&) override {
    Script& s = script_;
    FUZZ_CHECK(!ended_, "a request was sent on a connection known to be dead");
    FUZZ_CHECK(bytes.size() >= kHead.size() + 2 && bytes.substr(0, kHead.size()) == kHead &&
                   bytes.substr(bytes.size() - 2) == "\r\n",
               "request head " + Quoted(bytes));
    const std::string_view cookie = bytes.substr(kHead.size(), bytes.size() - kHead.size() - 2);
    FUZZ_CHECK(cookie.empty() || (s.requests > 0 && cookie.substr(0, 8) == "Cookie: " &&
                                  cookie.size() > 10 && cookie.find('\n') == cookie.size() - 1 &&
                                  cookie.substr(cookie.size() - 2) == "\r\n"),
               "request head " + Quoted(bytes));
    wrote_ = true;
    ++s.requests;
    if (s.released + 1 < static_cast<int>(s.parts.size())) {
      ++s.released;
      s.at = 0;
    } else if (s.end != End::kEndless) {
      s.at = s.parts.back().size();  // no answer left for this request
    }
  }

  bool Quiet(std::chrono::milliseconds) override {
    const Script& s = script_;
    if (ended_ || !s.Drained()) return false;
    return !s.LastPart() || s.end == End::kTimeout;
  }

 private:
  std::size_t TimeOut() {
    ended_ = true;
    script_.timed_out = true;
    throw net::EIdReadTimeout();
  }

  Script& script_;
  bool wrote_ = false;
  bool ended_ = false;
};

struct Outcome {
  bool ok = false;
  bool too_large = false;
  std::string body;
  std::string error, message;
  int status = 0;
  bool operator==(const Outcome&) const = default;
};

std::string Show(const Outcome& out) {
  if (out.too_large) return "a body past its limit";
  if (out.ok) return "body " + Quoted(out.body);
  return out.error + " " + std::to_string(out.status) + " " + Quoted(out.message);
}

Outcome Get(net::TIdHTTP& client, Script& script, std::size_t body_limit) {
  Outcome out;
  script.delivered = 0;
  g_live = g_peak = 0;
  t_counting = true;
  try {
    const std::optional<std::string> body = client.Get("http://rates.test/", body_limit);
    out.ok = body.has_value();
    out.too_large = !body;
    if (body) out.body = *body;
  } catch (const net::EIdHTTPProtocolException& e) {
    out.error = e.ClassName();
    out.message = e.Message();
    out.status = e.StatusCode();
  } catch (const Exception& e) {
    out.error = e.ClassName();
    out.message = e.Message();
  } catch (...) {
    t_counting = false;
    Fail(__FILE__, __LINE__, "Get throws only the errors of the client", "");
  }
  t_counting = false;
  FUZZ_CHECK(g_peak <= kHeapCeiling,
             "one Get held " + std::to_string(g_peak) + " heap bytes at its peak");
  return out;
}

// What the client makes of what the parser made of the answer.
Outcome AsGet(const Parsed& parsed) {
  Outcome out;
  if (!parsed.failure.empty()) {
    const std::size_t space = parsed.failure.find(' ');
    out.error = parsed.failure.substr(0, space);
    out.message = parsed.failure.substr(space + 1);
  } else if (!parsed.success) {
    out.error = "EIdHTTPProtocolException";
    out.message = parsed.status_line;
    out.status = parsed.status;
  } else if (parsed.too_large) {
    out.too_large = true;
  } else {
    out.ok = true;
    out.body = parsed.body;
  }
  return out;
}

std::string Show(const Parsed& parsed) { return net_test::Describe(parsed, Quoted); }

// Whether `text` went over the wire in one piece: within a part, or, for an
// endless last part, across its repetitions.
bool Sent(const Script& script, std::string_view text) {
  std::vector<std::string> streams(script.parts.begin(), script.parts.end());
  const std::string_view last = script.parts.back();
  if (script.end == End::kEndless && !last.empty()) {
    while (streams.back().size() < text.size() + 2 * last.size()) streams.back() += last;
  }
  return std::any_of(streams.begin(), streams.end(),
                     [text](const std::string& sent) { return sent.find(text) != sent.npos; });
}

// Whether `text` went over the wire, in any letter case.
bool SentNoCase(const Script& script, std::string_view text) {
  const auto lower = [](std::string s) {
    for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
  };
  const std::string wanted = lower(std::string(text));
  return std::any_of(script.parts.begin(), script.parts.end(), [&](std::string_view part) {
    return lower(std::string(part)).find(wanted) != std::string::npos;
  });
}

void CheckOutcome(const Outcome& out, const Script& script) {
  const std::string shown = Show(out);
  if (out.too_large) return;
  if (out.ok) {
    FUZZ_CHECK(out.body.size() <= kBodyLimit, shown);
    // Without chunked framing a body is bytes as they came, in one run.
    if (!Sent(script, "chunked")) FUZZ_CHECK(Sent(script, out.body), shown);
    return;
  }
  using namespace net::messages;
  const std::string& e = out.error;
  const std::string& m = out.message;
  if (e == "EIdHTTPProtocolException") {
    // The status line as received, of a final answer that is not a plain
    // success: a 2xx fails only for the Location it carries.
    FUZZ_CHECK(m.find('\n') == std::string::npos && Sent(script, m), shown);
    FUZZ_CHECK(out.status != 100, shown);
    if (out.status >= 200 && out.status <= 299) FUZZ_CHECK(SentNoCase(script, "location"), shown);
  } else if (e == "EIdConnClosedGracefully") {
    FUZZ_CHECK_TEXT(m, kConnClosedGracefully, shown);
  } else if (e == "EIdReadLnMaxLineLengthExceeded") {
    FUZZ_CHECK_TEXT(m, kMaxLineLength, shown);
  } else if (e == "EIdReadTimeout") {
    FUZZ_CHECK_TEXT(m, kReadTimeout, shown);
    FUZZ_CHECK(script.timed_out, shown);
  } else if (e == "EIdSocketError") {
    FUZZ_CHECK_TEXT(m, net::EIdSocketError::FromErrno(ECONNRESET).Message(), shown);
    FUZZ_CHECK(script.reset, shown);
  } else if (e == "EIdException") {
    FUZZ_CHECK(m == kUndefinedSituation || m == kHeaderTooLarge, shown);
  } else {
    Fail(__FILE__, __LINE__, "an error of the client's table", shown);
  }
}

// The parser on `bytes` and then the close: whole, byte by byte and cut at
// points picked by `seed` give one outcome, which is returned.
Parsed ParseEveryWay(std::string_view bytes, std::uint8_t seed, bool closed,
                     const net::AnswerLimits& limits, std::uint64_t body_limit) {
  const Parsed whole = net_test::Parse({bytes}, closed, limits, body_limit);
  std::vector<std::string_view> single;
  for (std::size_t at = 0; at < bytes.size(); ++at) single.push_back(bytes.substr(at, 1));
  const Parsed bytewise = net_test::Parse(single, closed, limits, body_limit);
  FUZZ_CHECK(bytewise == whole, "answer " + Quoted(bytes) + "\nwhole: " + Show(whole) +
                                    "\nbyte by byte: " + Show(bytewise));
  // Every cut of a short answer, a spread of them in a long one.
  const std::size_t step = bytes.size() <= 256 ? 1 : bytes.size() / 32;
  for (std::size_t at = seed % step; at <= bytes.size(); at += step) {
    const std::size_t second = at + (bytes.size() - at) * (seed % 7) / 7;
    const Parsed cut =
        net_test::Parse({bytes.substr(0, at), bytes.substr(at, second - at), bytes.substr(second)},
                        closed, limits, body_limit);
    FUZZ_CHECK(cut == whole, "answer " + Quoted(bytes) + "\nwhole: " + Show(whole) + "\ncut at " +
                                 std::to_string(at) + " and " + std::to_string(second) + ": " +
                                 Show(cut));
  }
  return whole;
}

void RawAnswers(const std::uint8_t* data, std::size_t size) {
  constexpr std::array<std::size_t, 8> kPerRead = {SIZE_MAX, 1, 2, 3, 7, 16, 64, 1000};
  const std::string_view answers(reinterpret_cast<const char*>(data) + 2, size - 2);

  Script script;
  script.per_read = kPerRead[data[0] & 7u];
  script.end = static_cast<End>((data[0] >> 3) & 3u);
  const bool two_requests = (data[0] & 32u) != 0;
  if (two_requests) {
    const std::size_t split = std::min<std::size_t>(data[1] * 16u, answers.size());
    script.parts = {answers.substr(0, split), answers.substr(split)};
  } else {
    script.parts = {answers};
  }

  const bool sockets = (data[0] & 64u) != 0;
  SocketServer server(script);
  net::HttpSettings settings = Settings();
  if (sockets) {
    // A silent socket must not hold the fuzzer up.
    settings.read_timeout = settings.error_body_timeout = std::chrono::milliseconds(1);
  }
  settings.connector = [&](const std::string& host, std::uint16_t port, const net::Deadline&) {
    FUZZ_CHECK(host == "rates.test" && port == 80, host + ":" + std::to_string(port));
    ++script.connections;
    if (sockets) return server.Connect();
    return std::unique_ptr<net::Stream>(std::make_unique<ScriptedStream>(script));
  };
  net::TIdHTTP client(settings);

  const Outcome first = Get(client, script, kBodyLimit);
  CheckOutcome(first, script);
  if (!two_requests && script.end == End::kClose && !sockets) {
    // One answer and then the close: the client's reads, however the
    // stream cuts them, end as the parser ends on the bytes in any cut.
    const Parsed parsed = ParseEveryWay(answers, data[1], true, settings.answer, kBodyLimit);
    FUZZ_CHECK(first == AsGet(parsed), "answer " + Quoted(answers) + "\nthe client gave " +
                                           Show(first) + "\nthe parser " + Show(parsed));
  }
  if (!two_requests) return;

  const int connections = script.connections;
  const Outcome second = Get(client, script, kBodyLimit);
  CheckOutcome(second, script);
  // Whatever broke an answer left its connection unusable.
  if (!first.ok && !first.too_large && first.error != "EIdHTTPProtocolException") {
    FUZZ_CHECK(script.connections == connections + 1,
               "the connection of a broken answer (" + first.error + ") was used again");
  }
}

// Takes the input's bytes in turn; zeros once they run out.
class Picks {
 public:
  Picks(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  unsigned Below(unsigned n) { return Byte() % n; }
  // Up to `most` bytes of the input, none of them CR or LF.
  std::string Text(std::size_t most) {
    std::string text;
    for (std::size_t n = Below(static_cast<unsigned>(most) + 1); n > 0; --n) {
      const auto c = static_cast<char>(Byte());
      text += c == '\r' || c == '\n' ? '.' : c;
    }
    return text;
  }
  // Up to `most` bytes of the input as they are.
  std::string Bytes(std::size_t most) {
    std::string bytes;
    for (std::size_t n = Below(static_cast<unsigned>(most) + 1); n > 0; --n) {
      bytes += static_cast<char>(Byte());
    }
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A header name as written in one of three letter cases.
std::string Cased(std::string name, unsigned how) {
  for (char& c : name) {
    if (how == 1 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (how == 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::string Hex(std::size_t n, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  do {
    hex.insert(hex.begin(), digits[n % 16]);
    n /= 16;
  } while (n > 0);
  return hex;
}

// An answer made of parts whose meaning is known, and that meaning.
struct Built {
  std::string wire;     // what the server sends
  bool closed = false;  // and then closes
  Parsed expected;
};

// Blanks of one kind, one or two of them.
std::string Blanks(Picks& in) {
  const std::size_t count = 1 + in.Below(2);
  return std::string(count, in.Below(2) == 1 ? '\t' : ' ');
}

std::string NoiseLines(Picks& in) {
  static const char* const kNoise[] = {"Server", "Date", "X-Rates", "Content-Type", "Via"};
  std::string lines;
  for (unsigned n = in.Below(3); n > 0; --n) {
    const std::string name = Cased(kNoise[in.Below(5)], in.Below(3));
    lines += name + ":" + in.Text(12) + "\r\n";
  }
  return lines;
}

// A Set-Cookie line, its value beginning and ending with a letter so that
// trimming leaves it as written; a second part may follow on a
// continuation line. Adds what the parser must hand on to `cookies`.
std::string CookieLines(Picks& in, std::vector<std::string>& cookies) {
  const std::string name = Cased("Set-Cookie", in.Below(3));
  std::string value = "c" + in.Text(10) + "z";
  std::string lines = name + ": " + value + "\r\n";
  if (in.Below(2) == 1) {
    const std::string blanks = Blanks(in);
    const std::string more = "d" + in.Text(6) + "y";
    lines += blanks + more + "\r\n";
    value += " " + more;
  }
  cookies.push_back(name + ": " + value);
  return lines;
}

Built Build(Picks& in) {
  Built built;
  Parsed& expected = built.expected;
  std::string head;
  for (unsigned n = in.Below(3); n > 0; --n) {
    head += "HTTP/1.1 100 Continue\r\n" + NoiseLines(in);
    if (in.Below(2) == 1) head += CookieLines(in, expected.cookies);
    head += "\r\n";
  }

  // The status line: the code written in one of several ways, or no number.
  int status = static_cast<int>((in.Byte() << 8 | in.Byte()) % 1000);
  if (in.Below(2) == 1) status = 200 + static_cast<int>(in.Below(100));  // success half the time
  if (status == 100) status = 200;
  std::string word = std::to_string(status);
  switch (in.Below(4)) {
    case 1:
      word = std::string(1 + in.Below(12), '0') + word;
      break;
    case 2:
      word = "+" + word;
      break;
    case 3:
      word.insert(word.size() / 2, "x");
      status = -1;
      break;
    default:
      break;
  }
  const std::string version = in.Below(2) == 1 ? "HTTP/1.0" : "HTTP/1.1";
  const std::string blanks = Blanks(in);
  const std::string reason = in.Text(16);
  const std::string status_line = version + blanks + word + (reason.empty() ? "" : " " + reason);
  head += status_line + "\r\n" + NoiseLines(in);
  expected.status = status;
  expected.status_line = status_line;

  // Each header the client acts on may come again: a Location makes a
  // redirect when any of its lines is non-empty, a close in any Connection
  // or Proxy-Connection line closes.
  bool redirect = false;
  for (unsigned n = in.Below(3); n > 0; --n) {
    if (in.Below(2) == 1) {
      head += Cased("Location", in.Below(3)) + ": /" + in.Text(8) + "\r\n";
      redirect = true;
    } else {  // an empty Location is none
      head += Cased("Location", in.Below(3)) + ":" + std::string(in.Below(3), ' ') + "\r\n";
    }
  }
  bool close = false;
  for (unsigned n = in.Below(3); n > 0; --n) {
    switch (in.Below(3)) {
      case 0:
        head += Cased("Connection", in.Below(3)) + ": " + Cased("close", in.Below(3)) + " \r\n";
        close = true;
        break;
      case 1:
        head +=
            Cased("Proxy-Connection", in.Below(3)) + ":\t" + Cased("Close", in.Below(3)) + "\r\n";
        close = true;
        break;
      default:
        head += Cased(in.Below(2) == 1 ? "Proxy-Connection" : "Connection", in.Below(3)) +
                ": keep-alive\r\n";
        break;
    }
    head += NoiseLines(in);
  }
  if (in.Below(2) == 1) head += CookieLines(in, expected.cookies);

  const std::string body = in.Bytes(100);
  std::string framed;
  bool until_close = false;
  switch (in.Below(3)) {
    case 0: {
      // Content-Length, however written; 0 is no body.
      static const char* const kLeads[] = {"", "+", "00"};
      const std::string name = Cased("Content-Length", in.Below(3));
      const std::string lead = kLeads[in.Below(3)];
      head += name + ": " + lead + std::to_string(body.size()) + "\r\n";
      // The first Content-Length stands.
      if (in.Below(2) == 1) {
        head += Cased("Content-Length", in.Below(3)) + ": " +
                std::to_string(body.size() + 1 + in.Below(200)) + "\r\n";
      }
      framed = body;
      break;
    }
    case 1: {
      // One list, on one line or several.
      static const char* const kCodings[][2] = {{"chunked", nullptr},
                                                {"gzip, chunked", nullptr},
                                                {"gzip", "chunked"},
                                                {"chunked", "gzip"}};
      for (const char* coding : kCodings[in.Below(4)]) {
        if (coding != nullptr)
          head += Cased("Transfer-Encoding", in.Below(3)) + ": " + coding + "\r\n";
      }
      for (std::size_t at = 0; at < body.size();) {
        const std::size_t size = std::min<std::size_t>(1 + in.Below(40), body.size() - at);
        const std::string hex = Hex(size, in.Below(2) == 1);
        framed += hex + (in.Below(2) == 1 ? " ;ext" : "") + "\r\n" + body.substr(at, size) + "\r\n";
        at += size;
      }
      // Exactly one line after the last chunk: empty, or a trailer.
      framed += std::string(in.Below(3), '0') + "0\r\n";
      framed += in.Below(2) == 1 ? "X-T: 1\r\n" : "\r\n";
      break;
    }
    default:
      framed = body;
      until_close = true;
      break;
  }
  head += "\r\n";

  // A 204 has no body whatever the headers say: its answer ends with the
  // head, and what would have been a body is left after it.
  const bool no_content = status == 204;
  const std::string answer = no_content ? head : head + framed;
  built.closed = until_close || in.Below(2) == 1;
  built.wire = answer + (no_content ? framed : "") + (built.closed ? "" : "HTTP/1.1 200 OK\r\n");

  expected.success = status >= 200 && status <= 299 && !redirect;
  expected.body = expected.success && !no_content ? body : "";
  expected.reusable = !close && (no_content || !until_close);
  expected.consumed = answer.size();
  return built;
}

void BuiltAnswer(const std::uint8_t* data, std::size_t size) {
  Picks in(data, size);
  const Built built = Build(in);
  constexpr std::size_t kRoomyLimit = 64 * 1024;
  const net::AnswerLimits limits;
  const Parsed parsed = ParseEveryWay(built.wire, data[0], built.closed, limits, kRoomyLimit);
  FUZZ_CHECK(parsed == built.expected, "answer " + Quoted(built.wire) + "\nparsed as " +
                                           Show(parsed) + "\nbuilt as " + Show(built.expected));

  // The whole client, its reads cut by the stream, gives the same.
  Script script;
  script.parts = {built.wire};
  script.per_read = 1 + in.Below(64);
  script.end = built.closed ? End::kClose : End::kTimeout;
  net::HttpSettings settings;
  settings.connector = [&](const std::string&, std::uint16_t, const net::Deadline&) {
    return std::unique_ptr<net::Stream>(std::make_unique<ScriptedStream>(script));
  };
  net::TIdHTTP client(settings);
  const Outcome got = Get(client, script, kRoomyLimit);
  FUZZ_CHECK(got == AsGet(built.expected), "answer " + Quoted(built.wire) + "\nthe client gave " +
                                               Show(got) + "\nbuilt as " + Show(built.expected));
}

}  // namespace
}  // namespace rates::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(rates::fuzz::OnMalloc, rates::fuzz::OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  if ((data[0] & 0x80u) != 0) {
    rates::fuzz::BuiltAnswer(data + 1, size - 1);
  } else {
    rates::fuzz::RawAnswers(data, size);
  }
  return 0;
}
