#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

#include "rates-page/refusal.h"

namespace rates_page {

// The honest User-Agent: this program and its version.
inline constexpr const char* kUserAgent = "rates-page/" RATES_PAGE_VERSION;

struct FetchLimits {
  long connect_ms = 15'000;
  long transfer_ms = 60'000;
  std::size_t max_body = 1024 * 1024;
  long max_redirects = 3;
};

struct FetchRequest {
  std::string url;  // https only
  // A CA file to trust instead of the system's store; empty for the store.
  std::string ca_file;
  // Asks If-Modified-Since this time, where set.
  std::optional<std::time_t> if_modified_since;
  FetchLimits limits;
};

struct FetchAnswer {
  long status = 0;
  // 304 to the condition (or a 200 libcurl found unmodified by its date).
  bool unchanged = false;
  std::string body;
};

// One GET over https with libcurl: TLS verified, redirects followed only to
// https and at most limits.max_redirects times, the limits below, the proxy
// from the environment as libcurl takes it. Any status comes back as an
// answer; a failed transfer as a refusal. curl_global_init must have run.
Result<FetchAnswer> Fetch(const FetchRequest& request);

}  // namespace rates_page
