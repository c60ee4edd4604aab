#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "rates/errors.h"
#include "tests/loopback/script_server.h"

namespace net_test {

using namespace std::chrono_literals;

// How a scripted answer reaches the client.
enum class Feed {
  kWhole,        // loopback server, each reply sent at once
  kByteAtATime,  // loopback server, one segment per byte
  kMemory,       // scripted in-memory streams through the client's connector, one byte per read
};

std::string FeedName(Feed feed);
// Test names and failure output show the feed by name, not as raw bytes.
inline void PrintTo(Feed feed, std::ostream* out) { *out << FeedName(feed); }

// What one Get gave: a body, a body past its limit, or an error's class,
// message and code (status for EIdHTTPProtocolException, socket code for
// EIdSocketError).
struct Outcome {
  std::string body;
  std::string error;
  std::string message;
  int code = 0;
  bool too_large = false;
  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& outcome, std::ostream* out);

Outcome Ok(std::string body);
Outcome TooLarge();
Outcome Fails(std::string error_class, std::string_view message);
Outcome Status(int status, std::string status_line);
Outcome SocketError(int code, std::string_view message);
// With the message the client's table gives the code.
Outcome SocketError(int code);

// The body limit of a Get: far above every row's page.
inline constexpr std::size_t kBodyLimit = 1024 * 1024;

// Short limits so that failing rows end quickly, and the body limit each Get
// is given.
struct Tune {
  net::HttpSettings settings = Default();
  std::size_t body_limit = kBodyLimit;
  static net::HttpSettings Default();
  Tune& ReadTimeout(std::chrono::milliseconds v) {
    settings.read_timeout = v;
    return *this;
  }
  Tune& ErrorBodyTimeout(std::chrono::milliseconds v) {
    settings.error_body_timeout = v;
    return *this;
  }
  Tune& TotalTimeout(std::chrono::milliseconds v) {
    settings.total_timeout = v;
    return *this;
  }
  Tune& ConnectTimeout(std::chrono::milliseconds v) {
    settings.connect_timeout = v;
    return *this;
  }
  Tune& BodyLimit(std::size_t v) {
    body_limit = v;
    return *this;
  }
  Tune& DrainLimit(std::size_t v) {
    settings.answer.max_error_body_bytes = v;
    return *this;
  }
  Tune& HeaderLimit(std::size_t v) {
    settings.answer.max_header_bytes = v;
    return *this;
  }
  operator net::HttpSettings() const { return settings; }
};

// One client against one script, fed as `feed` says.
class Harness {
 public:
  Harness(std::vector<ConnectionScript> script, Feed feed, const Tune& tune = Tune());
  ~Harness();

  // One Get of the script's address, once the server waits for the client.
  Outcome Get();
  int Connections() const;
  std::vector<std::vector<std::string>> Requests() const;
  // Write calls the client made (in-memory feed only).
  std::size_t Writes() const;

 private:
  struct Memory;
  std::unique_ptr<ScriptServer> server_;
  std::shared_ptr<Memory> memory_;
  std::unique_ptr<net::TIdHTTP> client_;
  std::size_t body_limit_;
};

// The exact request head the client sends for "/" to `host`, with an
// optional Cookie value.
std::string RequestHead(const std::string& host, const std::string& cookie = "");

// Runs `get` and describes how it ended.
template <typename F>
Outcome Capture(F&& get) {
  try {
    const std::optional<std::string> body = get();
    return body ? Ok(*body) : TooLarge();
  } catch (const net::EIdHTTPProtocolException& e) {
    return {"", e.ClassName(), e.Message(), e.StatusCode()};
  } catch (const net::EIdSocketError& e) {
    return {"", e.ClassName(), e.Message(), e.Code()};
  } catch (const rates::Exception& e) {
    return {"", e.ClassName(), e.Message(), 0};
  }
}

}  // namespace net_test
