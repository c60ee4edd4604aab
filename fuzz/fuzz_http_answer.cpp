// The HTTP client on arbitrary server answers, through the same Stream
// calls a socket serves, so that framing, keep-alive and cookies run as
// they do on the wire.
// Input: byte 0 holds flags (bits 0-2 the most bytes per read, bits 3-4
// what follows the last byte: close, read time-out, reset, or the last
// part again forever; bit 5 a second request; bit 6 through a real socket
// pair instead), byte 1 times 16 is where the answer to the second request
// starts, the rest is what the server sends.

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
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/answer_model.h"
#include "fuzz/fuzz_check.h"
#include "net/http_answer.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/socket_stream.h"
#include "net/stream.h"
#include "rates/errors.h"

namespace rates::fuzz {
namespace {

// Small limits, so that short inputs run into every one of them.
net::HttpSettings Settings() {
  net::HttpSettings s;
  s.max_line_length = 256;
  s.max_header_bytes = 1024;
  s.max_body_bytes = 512;
  s.max_error_body_bytes = 256;
  s.max_cookies = 8;
  return s;
}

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

  std::size_t Read(std::span<char> into, std::chrono::milliseconds) override {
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

  void Write(std::string_view bytes, std::chrono::milliseconds) override {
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
  std::string body;
  std::string error, message;
  int status = 0;
};

Outcome Get(net::TIdHTTP& client, Script& script) {
  Outcome out;
  script.delivered = 0;
  g_live = g_peak = 0;
  t_counting = true;
  try {
    out.body = client.Get("http://rates.test/");
    out.ok = true;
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

void CheckOutcome(const Outcome& out, const Script& script, const net::HttpSettings& settings) {
  const std::string shown =
      out.ok ? "body " + Quoted(out.body) : out.error + " " + Quoted(out.message);
  if (out.ok) {
    FUZZ_CHECK(out.body.size() <= settings.max_body_bytes, shown);
    // Without chunked framing a body is bytes as they came, in one run.
    if (!Sent(script, "chunked")) FUZZ_CHECK(Sent(script, out.body), shown);
    return;
  }
  using namespace net::messages;
  const std::string& e = out.error;
  const std::string& m = out.message;
  if (e == "EIdHTTPProtocolException") {
    // The status line as received, of a final answer that is not a plain success.
    FUZZ_CHECK(m.find('\n') == std::string::npos && Sent(script, m), shown);
    FUZZ_CHECK(out.status == net::StatusCode(m) && out.status != 100, shown);
  } else if (e == "EIdConnClosedGracefully") {
    FUZZ_CHECK(m == kConnClosedGracefully, shown);
  } else if (e == "EIdReadLnMaxLineLengthExceeded") {
    FUZZ_CHECK(m == kMaxLineLength, shown);
  } else if (e == "EIdReadTimeout") {
    FUZZ_CHECK(m == kReadTimeout && script.timed_out, shown);
  } else if (e == "EIdSocketError") {
    FUZZ_CHECK(m == net::EIdSocketError::FromErrno(ECONNRESET).Message() && script.reset, shown);
  } else if (e == "EIdException") {
    FUZZ_CHECK(m == kUndefinedSituation || m == kHeaderTooLarge, shown);
  } else if (e == "EInvalidOperation") {
    FUZZ_CHECK(m == rates::messages::kMemoCapacity, shown);
  } else {
    Fail(__FILE__, __LINE__, "an error of the client's table", shown);
  }
}

}  // namespace
}  // namespace rates::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(rates::fuzz::OnMalloc, rates::fuzz::OnFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rates::fuzz;
  if (size < 2) return 0;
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
  settings.connector = [&](const std::string& host, std::uint16_t port) {
    FUZZ_CHECK(host == "rates.test" && port == 80, host + ":" + std::to_string(port));
    ++script.connections;
    if (sockets) return server.Connect();
    return std::unique_ptr<net::Stream>(std::make_unique<ScriptedStream>(script));
  };
  net::TIdHTTP client(settings);

  const Outcome first = Get(client, script);
  CheckOutcome(first, script, settings);
  if (!two_requests && script.end == End::kClose && !sockets) {
    // One answer and then the close: the rules alone fix the outcome,
    // however the bytes were cut into reads.
    const model::Outcome expected = model::AnswerModel(answers, settings).Run();
    FUZZ_CHECK(
        first.ok == expected.ok && first.body == expected.body && first.error == expected.error &&
            first.message == expected.message,
        "answer " + Quoted(answers) + "\ngave " +
            (first.ok ? "body " + Quoted(first.body) : first.error + " " + Quoted(first.message)) +
            "\nexpected " +
            (expected.ok ? "body " + Quoted(expected.body)
                         : expected.error + " " + Quoted(expected.message)));
  }
  if (!two_requests) return 0;

  const int connections = script.connections;
  const Outcome second = Get(client, script);
  CheckOutcome(second, script, settings);
  // Whatever broke an answer left its connection unusable.
  if (!first.ok && first.error != "EIdHTTPProtocolException") {
    FUZZ_CHECK(script.connections == connections + 1,
               "the connection of a broken answer (" + first.error + ") was used again");
  }
  return 0;
}
