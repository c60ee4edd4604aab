#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "rates/errors.h"
#include "script_server.h"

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

// What one Get gave: a body, or an error's class, message and code (status
// for EIdHTTPProtocolException, socket code for EIdSocketError).
struct Outcome {
  std::string body;
  std::string error;
  std::string message;
  int code = 0;
  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& outcome, std::ostream* out);

Outcome Ok(std::string body);
Outcome Fails(std::string error_class, std::string message);
Outcome Status(int status, std::string status_line);
Outcome SocketError(int code, std::string message);

// Short limits so that failing rows end quickly.
struct Tune {
  net::HttpSettings settings = Default();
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
    settings.max_body_bytes = v;
    return *this;
  }
  Tune& DrainLimit(std::size_t v) {
    settings.max_error_body_bytes = v;
    return *this;
  }
  Tune& HeaderLimit(std::size_t v) {
    settings.max_header_bytes = v;
    return *this;
  }
  operator net::HttpSettings() const { return settings; }
};

// One client against one script, fed as `feed` says.
class Harness {
 public:
  Harness(std::vector<ConnectionScript> script, Feed feed, net::HttpSettings settings = Tune());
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
};

// The exact request head the client sends for "/" to `host`, with an
// optional Cookie value.
std::string RequestHead(const std::string& host, const std::string& cookie = "");

// Runs `get` and describes how it ended.
template <typename F>
Outcome Capture(F&& get) {
  try {
    return Ok(get());
  } catch (const net::EIdHTTPProtocolException& e) {
    return {"", e.ClassName(), e.Message(), e.StatusCode()};
  } catch (const net::EIdSocketError& e) {
    return {"", e.ClassName(), e.Message(), e.Code()};
  } catch (const rates::Exception& e) {
    return {"", e.ClassName(), e.Message(), 0};
  }
}

}  // namespace net_test
