#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "rates/form_view.h"

namespace net {

struct HttpSettings {
  // A connection attempt, and every wait for data but the error body's, ends here.
  std::chrono::milliseconds connect_timeout{30000};
  std::chrono::milliseconds read_timeout{30000};
  // Every wait while the body of an error answer is read and dropped.
  std::chrono::milliseconds error_body_timeout{2000};
  std::size_t max_line_length = 16384;
  // All header blocks of one answer, interim 100 answers included.
  std::size_t max_header_bytes = 1024 * 1024;
  // A longer body fails with EInvalidOperation "Text exceeds memo capacity".
  std::size_t max_body_bytes = 16u * 1024u * 1024u;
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

  std::string Get(const std::string& url) override;

 private:
  std::unique_ptr<HttpClientImpl> impl_;
};

}  // namespace net
