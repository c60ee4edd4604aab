#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "net/cookie_store.h"
#include "net/http_answer.h"
#include "net/resolver.h"
#include "net/socket_library.h"
#include "net/stream.h"
#include "rates/http_get.h"

namespace net {

struct HttpSettings {
  // The name lookup and the connection attempt together end here (a lookup
  // past it: 11002, "try again"; an attempt: 10060); every wait for data
  // but the error body's ends at read_timeout.
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds read_timeout{30000};
  // Every wait while the body of an error answer is read and dropped.
  std::chrono::milliseconds error_body_timeout{2000};
  // The whole Get, from the connection attempt to the last body byte: each
  // wait above ends by then, so a server trickling bytes inside every single
  // wait cannot hold the window. Past it: EIdReadTimeout (a lookup still
  // gives 11002), connection closed.
  std::chrono::milliseconds total_timeout{120000};
  // Lines, header blocks and error bodies.
  AnswerLimits answer;
  std::size_t max_cookies = CookieStore::kDefaultMaxCookies;
  // Host name lookup; empty: the system resolver (getaddrinfo). It runs on
  // a helper thread, which a lookup past its limit leaves running: what it
  // refers to must outlive every call, the client too.
  Resolver resolver;
  // Opens connections, each within the deadline of connect_timeout and the
  // whole Get; empty: TCP sockets. Tests and fuzzers put scripted streams
  // here to run the whole client without a network.
  Connector connector;
  // Started with the client and shut down with it (Winsock on Windows).
  SocketLibraryCalls socket_library = SystemSocketLibrary();
};

class HttpClientImpl;

// The window's HTTP client: one blocking GET at a time, a kept-alive
// connection and an in-memory cookie store for the whole run.
class TIdHTTP : public rates::HttpGet {
 public:
  explicit TIdHTTP(HttpSettings settings = {});
  ~TIdHTTP() override;
  TIdHTTP(const TIdHTTP&) = delete;
  TIdHTTP& operator=(const TIdHTTP&) = delete;

  // "http://host[:port]/path": the body of a success answer, nullopt for a
  // success body past `max_body_bytes` (its data: chunk framing does not
  // count), or one of the errors of net/net_errors.h.
  std::optional<std::string> Get(const std::string& url, std::size_t max_body_bytes) override;

 private:
  std::unique_ptr<HttpClientImpl> impl_;
};

}  // namespace net
