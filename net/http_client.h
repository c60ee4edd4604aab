#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "net/socket_stream.h"
#include "net/stream.h"
#include "rates/form_view.h"

namespace net {

struct HttpSettings {
  // A connection attempt, and every wait for data but the error body's, ends here.
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds read_timeout{30000};
  // Every wait while the body of an error answer is read and dropped.
  std::chrono::milliseconds error_body_timeout{2000};
  // The whole Get, from the connection attempt to the last body byte: each
  // wait above ends by then, so a server trickling bytes inside every single
  // wait cannot hold the window. Past it: EIdReadTimeout, connection closed.
  std::chrono::milliseconds total_timeout{120000};
  std::size_t max_line_length = 16384;
  // All header blocks of one answer, interim 100 answers included.
  std::size_t max_header_bytes = 1024 * 1024;
  // A longer body fails with EInvalidOperation "Text exceeds memo capacity".
  std::size_t max_body_bytes = 16u * 1024u * 1024u;
  // An error body is drained (so the connection can be kept) up to this
  // much; a longer one costs the connection instead of the wait.
  std::size_t max_error_body_bytes = 64u * 1024u;
  // The cookie store forgets its oldest cookie beyond this many.
  std::size_t max_cookies = 300;
  // Host name lookup; empty: the system resolver (getaddrinfo).
  Resolver resolver;
  // Opens connections; empty: TCP sockets. Tests and fuzzers put scripted
  // streams here to run the whole client without a network.
  Connector connector;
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

  // "http://host[:port]/path": the body of a success answer, or one of the
  // errors of net/net_errors.h (or EInvalidOperation for a body past
  // max_body_bytes).
  std::string Get(const std::string& url) override;

 private:
  std::unique_ptr<HttpClientImpl> impl_;
};

}  // namespace net
