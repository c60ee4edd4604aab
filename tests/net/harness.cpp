/*
 * Builds the expected outcomes and request heads the tests compare against, and runs one client
 * against a scripted server. A script is played either by a loopback server or by in-memory
 * streams handed out by the client's connector. In memory, each connection opens a new request log
 * and takes the script at the same index; a write logs the request and releases a reply, which
 * reads then hand out. The harness holds either a server or the shared memory, and its queries go
 * to whichever is set.
 */
#include "harness.h"

#include <algorithm>
#include <deque>
#include <span>
#include <thread>

#include "gtest/gtest.h"

namespace net_test {

std::string FeedName(Feed feed) {
  switch (feed) {
    case Feed::kWhole:
      return "Whole";
    case Feed::kByteAtATime:
      return "ByteAtATime";
    case Feed::kMemory:
      return "Memory";
  }
  // Reached only by a value outside the enumerators; a new feed needs its own case, since "?" is
  // not valid in a gtest test name.
  return "?";
}

void PrintTo(const Outcome& outcome, std::ostream* out) {
  // Tested first: a too-large outcome has an empty error as well and would otherwise print as an
  // empty body.
  if (outcome.too_large) {
    *out << "a body past its limit";
  } else if (outcome.error.empty()) {
    *out << "body " << testing::PrintToString(outcome.body);
  } else {
    *out << outcome.error << " (" << outcome.code << ") "
         << testing::PrintToString(outcome.message);
  }
}

Outcome Ok(std::string body) { return {std::move(body), "", "", 0}; }
Outcome TooLarge() { return {"", "", "", 0, true}; }
Outcome Fails(std::string error_class, std::string_view message) {
  return {"", std::move(error_class), std::string(message), 0};
}
Outcome Status(int status, std::string status_line) {
  return {"", "EIdHTTPProtocolException", std::move(status_line), status};
}
Outcome SocketError(int code, std::string_view message) {
  return {"", "EIdSocketError", std::string(message), code};
}
Outcome SocketError(int code) { return SocketError(code, net::SocketErrorMessage(code)); }

net::HttpSettings Tune::Default() {
  net::HttpSettings settings;
  settings.connect_timeout = 2s;
  settings.read_timeout = 2s;
  settings.error_body_timeout = 2s;
  return settings;
}

std::string RequestHead(const std::string& host, const std::string& cookie) {
  std::string head =
      "GET / HTTP/1.1\r\n"
      "Content-Type: text/html\r\n"
      "Host: " +
      host +
      "\r\n"
      "Accept: text/html, */*\r\n"
      "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  // An empty cookie means no Cookie line at all, while "a=1" adds "Cookie: a=1" as the last
  // header.
  if (!cookie.empty()) head += "Cookie: " + cookie + "\r\n";
  return head + "\r\n";
}

namespace {

// A connection that plays a script without a network: each written request
// releases the next reply, read back one byte per call (its pause and gaps
// slept as a socket would wait), and the end of the script behaves as the
// loopback server's would.
class ScriptedStream final : public net::Stream {
 public:
  ScriptedStream(ConnectionScript script, std::vector<std::string>& requests, std::size_t& writes)
      : script_(std::move(script)), requests_(requests), writes_(writes) {}

  std::size_t Read(std::span<char> into, const net::Deadline& deadline) override {
    while (!ready_.empty()) {
      Released& reply = ready_.front();
      const std::string& bytes = *reply.bytes;
      const std::string& endless = *reply.endless;
      // Popping here also keeps the modulo below from dividing by zero: past the end of bytes,
      // only a reply with a non-empty endless part goes on. An empty reply is dropped without
      // giving a byte, so the script's end shows at once.
      if (reply.at >= bytes.size() && endless.empty()) {
        ready_.pop_front();
        continue;
      }
      // Marked before the wait, because Pause may throw with the position unchanged; a later read
      // then does not sit through the same pause again.
      if (reply.at == reply.pause_at && !reply.paused) {
        reply.paused = true;
        Pause(reply.pause, deadline);
      }
      // The gap comes before each byte from pause_at on. With pause_at 0 and a gap of 20 ms, a
      // 39-byte answer takes at least 780 ms, past a total limit of 400 ms.
      if (reply.at >= reply.pause_at) Pause(reply.gap, deadline);
      // With 10 bytes and an endless part "abc", position 14 gives (14 - 10) % 3 = 1, so 'b'.
      into[0] = reply.at < bytes.size() ? bytes[reply.at]
                                        : endless[(reply.at - bytes.size()) % endless.size()];
      ++reply.at;
      return 1;
    }
    // Awaiting a request, or silent for good: no byte comes before the
    // deadline, so the wait fails at once as it would at its end.
    if (next_ < script_.replies.size()) deadline.Expire(net::Wait::kReceive);
    switch (script_.after) {
      case After::kClose:
        return 0;
      case After::kKeep:
        deadline.Expire(net::Wait::kReceive);
      case After::kReset:
        throw net::EIdSocketError::FromCode(net::kWsaConnectionReset);
    }
    return 0;
  }

  // One call counts as one request: a head split over two writes would be logged twice and release
  // two replies. Past the end of the script, a request is logged but releases nothing.
  void Write(std::string_view bytes, const net::Deadline&) override {
    ++writes_;
    requests_.emplace_back(bytes);
    if (next_ < script_.replies.size()) {
      const Reply& reply = script_.replies[next_++];
      ready_.push_back({&reply.bytes, &reply.endless, reply.pause_at, reply.pause, reply.gap});
    }
  }

  // Answers at once, without using the wait it is given. Unread bytes make it false, and so does a
  // script that has run out and ends in a close or reset; with replies still to come, the end does
  // not show yet.
  bool Quiet(std::chrono::milliseconds) override {
    const bool drained = std::all_of(ready_.begin(), ready_.end(), [](const Released& reply) {
      return reply.at >= reply.bytes->size() && reply.endless->empty();
    });
    return drained && (next_ < script_.replies.size() || script_.after == After::kKeep);
  }

 private:
  // A reply released by a request, and how far it has been read.
  struct Released {
    // Points into script_.replies, which must stay unchanged while the stream lives.
    const std::string* bytes;
    const std::string* endless;
    std::size_t pause_at;
    std::chrono::milliseconds pause;
    std::chrono::milliseconds gap;
    std::size_t at = 0;
    bool paused = false;
  };

  // The server's silence of `pause` as a read until `deadline` meets it.
  static void Pause(std::chrono::milliseconds pause, const net::Deadline& deadline) {
    if (pause.count() <= 0) return;
    const auto end = net::Clock::now() + pause;
    // Sleeps no longer than the deadline, then fails only if the pause would have run past it.
    std::this_thread::sleep_until(std::min(end, deadline.End()));
    if (end > deadline.End()) deadline.Expire(net::Wait::kReceive);
  }

  ConnectionScript script_;
  std::vector<std::string>& requests_;
  std::size_t& writes_;
  std::deque<Released> ready_;
  std::size_t next_ = 0;
};

}  // namespace

struct Harness::Memory {
  std::vector<ConnectionScript> script;
  std::deque<std::vector<std::string>> requests;  // a deque: streams keep references into it
  std::size_t writes = 0;
};

Harness::Harness(std::vector<ConnectionScript> script, Feed feed, const Tune& tune)
    : body_limit_(tune.body_limit) {
  net::HttpSettings settings = tune.settings;
  if (feed == Feed::kMemory) {
    memory_ = std::make_shared<Memory>();
    memory_->script = std::move(script);
    // The connector holds its own share of the memory, so the log outlives whichever of client and
    // harness goes first.
    settings.connector = [memory = memory_](const std::string&, std::uint16_t,
                                            const net::Deadline&) {
      const std::size_t index = memory->requests.size();
      memory->requests.emplace_back();
      // A connection beyond the script gets a default one instead of failing here, so the surplus
      // still shows in Connections().
      ConnectionScript connection =
          index < memory->script.size() ? memory->script[index] : ConnectionScript{};
      return std::make_unique<ScriptedStream>(std::move(connection), memory->requests[index],
                                              memory->writes);
    };
  } else {
    server_ = std::make_unique<ScriptServer>(std::move(script), feed == Feed::kByteAtATime);
  }
  client_ = std::make_unique<net::TIdHTTP>(std::move(settings));
}

Harness::~Harness() {
  client_.reset();  // closes its connection before the server stops
  server_.reset();
}

Outcome Harness::Get() {
  if (server_) server_->WaitIdle();
  const std::string url = server_ ? server_->Url() : "http://127.0.0.1/";
  return Capture([&] { return client_->Get(url, body_limit_); });
}

int Harness::Connections() const {
  return server_ ? server_->Connections() : static_cast<int>(memory_->requests.size());
}

std::vector<std::vector<std::string>> Harness::Requests() const {
  if (server_) return server_->Requests();
  return {memory_->requests.begin(), memory_->requests.end()};
}

std::size_t Harness::Writes() const { return memory_ ? memory_->writes : 0; }

}  // namespace net_test
