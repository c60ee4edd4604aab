#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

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
  // Asks If-Modified-Since this time, where set: the source's own
  // Last-Modified of the document the page was written from, never a local time.
  std::optional<std::time_t> if_modified_since;
  FetchLimits limits;
};

struct FetchAnswer {
  long status = 0;
  // 304 to the condition (or a 200 libcurl found unmodified by its date).
  bool unchanged = false;
  std::string body;
  // The answer's Last-Modified, where it sent one libcurl could read.
  std::optional<std::time_t> last_modified;
};

// The proxy a transfer to `url` goes through, from the environment, or ""
// for none: https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, the first set,
// unless no_proxy (or NO_PROXY) names the host: "*", the host itself, a
// domain it is in (".example.org" or "example.org"), or an address range
// ("192.0.2.0/24"). Fetch decides with it and passes the decision to libcurl,
// so that a failure can name the proxy.
std::string ProxyFor(const std::string& url);

// Whether `url` is an https address with something after the scheme (any case).
bool IsHttps(std::string_view url);

// One GET over https with libcurl: TLS verified, redirects followed only to
// https and at most limits.max_redirects times, the limits above (the
// connection's time counts inside the transfer's), the proxy ProxyFor names.
// Any status comes back as an answer; a failed transfer as a refusal that
// tells the proxy from the source and names the time limit that passed.
// curl_global_init must have run.
Result<FetchAnswer> Fetch(const FetchRequest& request);

}  // namespace rates_page
