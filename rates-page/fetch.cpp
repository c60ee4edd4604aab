/*
 * Runs one HTTPS GET through libcurl and turns every outcome into an answer or a refusal with a
 * cause. Fetch settles the proxy through ProxyFor, which matches the host against the exclusion
 * list, then sets the options on a fresh handle and performs the transfer. Body bytes pass through
 * Collect into a Sink that lives in Fetch and also remembers whether the size limit ended the
 * transfer. On failure TransferRefusal weighs libcurl's code, the elapsed time, the Sink and the
 * proxy, and it queries the handle, so the handle must still be open then.
 */
#include "rates-page/fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace rates_page {
namespace {

// A deleter without state: the handle is released on each return path of Fetch, the early refusals
// included.
struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlCleanup>;

// Invariant: body.size() never exceeds max_body, which the subtraction in Collect relies on.
struct Sink {
  std::string body;
  std::size_t max_body = 0;
  bool too_large = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  // Compared by subtraction, since adding bytes to the size held could wrap. With max_body 10 and
  // 8 bytes held, a chunk of 2 fits; a chunk of 3 is refused whole and the 8 stay.
  if (bytes > sink->max_body - sink->body.size()) {
    sink->too_large = true;
    return 0;  // any short count ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, bytes);
  return bytes;
}

// Unset and empty both give "", so ProxyFor passes over an empty variable and tries the next name.
std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A part of `address` as libcurl reads it ("" where it has none); a proxy
// may be written without its scheme.
std::string UrlPart(const std::string& address, CURLUPart part) {
  const Url url(curl_url());
  // The first flag lets an address without a scheme parse; the second accepts a scheme this
  // libcurl cannot transfer with, as only the parts are wanted here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(),
                           CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return "";
  }
  // Allocated by libcurl, so it is copied and then released with curl_free. A part the address
  // does not hold, such as an unwritten port, comes back as an error code and so as "".
  char* text = nullptr;
  if (curl_url_get(url.get(), part, &text, 0) != CURLUE_OK || text == nullptr) return "";
  std::string out = text;
  curl_free(text);
  return out;
}

// URLs write IPv6 hosts in brackets, which inet_pton does not accept: "[::1]" becomes "::1". Text
// without a matching pair is returned unchanged.
std::string Unbracketed(std::string text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// An IPv4 or IPv6 address as its bytes, or nothing for a name.
struct Address {
  int family = 0;
  // In network order; IPv4 fills the first four and leaves the rest zero.
  unsigned char bytes[16] = {};
  int bits = 0;
};
std::optional<Address> ParseAddress(const std::string& text) {
  Address address;
  if (::inet_pton(AF_INET, text.c_str(), address.bytes) == 1) {
    address.family = AF_INET;
    address.bits = 32;
  } else if (::inet_pton(AF_INET6, text.c_str(), address.bytes) == 1) {
    address.family = AF_INET6;
    address.bits = 128;
  } else {
    return std::nullopt;
  }
  return address;
}

// The caller keeps `bits` within the family's width, or the loop would read past `bytes`. Zero
// bits match every address of the same family.
bool InRange(const Address& host, const Address& range, int bits) {
  if (host.family != range.family) return false;
  for (int bit = 0; bit < bits; ++bit) {
    const unsigned mask = 0x80u >> (bit % 8);
    if ((host.bytes[bit / 8] & mask) != (range.bytes[bit / 8] & mask)) return false;
  }
  return true;
}

// One no_proxy entry against the host (lower case, without brackets).
bool Excludes(std::string entry, const std::string& host) {
  if (entry == "*") return true;
  // Minus one means no prefix was written, as 0 is a valid prefix length.
  int bits = -1;
  if (const std::size_t slash = entry.find('/'); slash != std::string::npos) {
    const std::string prefix = entry.substr(slash + 1);
    // At most three digits keep atoi in range; a length too great for the family, such as 999, is
    // turned down further below. A malformed prefix makes the whole entry match nothing.
    if (prefix.empty() || prefix.size() > 3 ||
        prefix.find_first_not_of("0123456789") != prefix.npos) {
      return false;
    }
    bits = std::atoi(prefix.c_str());
    entry.resize(slash);
  }
  entry = Unbracketed(entry);
  const std::optional<Address> host_address = ParseAddress(host);
  const std::optional<Address> entry_address = ParseAddress(entry);
  if (host_address || entry_address) {
    if (!host_address || !entry_address) return false;
    // A bare address is a range of exactly one: all 32 or 128 bits must agree.
    if (bits < 0) bits = entry_address->bits;
    return bits <= entry_address->bits && InRange(*host_address, *entry_address, bits);
  }
  // A prefix length after a name has no meaning, so the entry matches nothing.
  if (bits >= 0) return false;
  while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
  while (!entry.empty() && entry.back() == '.') entry.pop_back();
  // An entry of dots alone ends up empty here and would equal the empty host that UrlPart gives
  // for an address it cannot read.
  if (entry.empty()) return false;
  return host == entry || (host.size() > entry.size() && host.ends_with(entry) &&
                           host[host.size() - entry.size() - 1] == '.');
}

// The proxy's host and port for a message: never its user or password.
std::string ProxyName(const std::string& proxy) {
  const std::string host = UrlPart(proxy, CURLUPART_HOST);
  // The raw variable is not echoed even when it cannot be parsed, because it may carry a password.
  if (host.empty()) return "from the environment";
  const std::string port = UrlPart(proxy, CURLUPART_PORT);
  return QuoteBytes(port.empty() ? host : host + ":" + port);
}

struct Outcome {
  CURLcode code;
  const char* error_buffer;
  long elapsed_ms;
};

// The order decides the cause: time limits first, then faults of the proxy, and what remains is
// laid to the source or the transfer.
Refusal TransferRefusal(CURL* easy, const Outcome& outcome, const Sink& sink,
                        const FetchRequest& request, const std::string& proxy) {
  const CURLcode code = outcome.code;
  // The buffer holds the more specific text; libcurl may leave it empty, and then the general text
  // for the code stands in.
  const std::string said =
      outcome.error_buffer[0] != '\0' ? outcome.error_buffer : curl_easy_strerror(code);
  const FetchLimits& limits = request.limits;
  if (code == CURLE_OPERATION_TIMEDOUT) {
    // The connection's limit counts inside the transfer's: where the whole
    // time has not passed, it was the connection's.
    if (outcome.elapsed_ms >= limits.transfer_ms) {
      return Refusal{Cause::kTimeout, "the transfer passed its limit of " +
                                          Seconds(limits.transfer_ms) + " in all, " +
                                          std::to_string(sink.body.size()) +
                                          " bytes of the answer received"};
    }
    return Refusal{Cause::kTimeout,
                   "no connection within the connection's limit of " + Seconds(limits.connect_ms) +
                       (proxy.empty() ? "" : " (through the proxy " + ProxyName(proxy) + ")")};
  }
  if (!proxy.empty()) {
    // Stays 0 when no answer to CONNECT arrived, which is why 0 is not taken for a refused tunnel.
    long connect_code = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_code);
    curl_off_t tls_done = 0;
    curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tls_done);
    const std::string name = ProxyName(proxy);
    // The proxy's own answer to CONNECT first: libcurl's code for a refused
    // tunnel differs between versions.
    if (connect_code != 0 && connect_code != 200) {
      return Refusal{Cause::kProxy, "the proxy " + name +
                                        " refused the tunnel to the source: HTTP " +
                                        std::to_string(connect_code)};
    }
    switch (code) {
      case CURLE_COULDNT_RESOLVE_PROXY:
        return Refusal{Cause::kProxy, "cannot resolve the proxy " + name + ": " + said};
      case CURLE_COULDNT_CONNECT:
        // With a proxy, the only connection rates-page makes is to it.
        return Refusal{Cause::kProxy, "no connection to the proxy " + name + ": " + said};
      case CURLE_PROXY:
        return Refusal{Cause::kProxy, "the proxy " + name + " failed: " + said};
      // Other codes, a failed certificate check among them, go on to the source's switch even when
      // a proxy is in use.
      default:
        break;
    }
    // Zero means no TLS handshake was completed, so a broken exchange is still put down to the
    // proxy. After the handshake the same codes count as transfer failures.
    if (tls_done == 0 && (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
                          code == CURLE_GOT_NOTHING || code == CURLE_WEIRD_SERVER_REPLY)) {
      return Refusal{Cause::kProxy, "the proxy " + name + " failed before the tunnel: " + said};
    }
  }
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return Refusal{Cause::kUnreachable, said};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return Refusal{Cause::kTls, said};
    case CURLE_TOO_MANY_REDIRECTS:
      return Refusal{Cause::kRedirect,
                     "more than " + std::to_string(limits.max_redirects) + " redirects"};
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // libcurl names both a redirect off https and an answer that is not
      // HTTP (HTTP/0.9, a garbage status line) so; the address it stopped at
      // tells them apart, as the source itself is https.
      const char* target = nullptr;
      curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &target);
      const std::string effective = target != nullptr ? target : "";
      if (!IsHttps(effective)) {
        return Refusal{Cause::kRedirect,
                       "a redirect to " + QuoteBytes(effective, 200) + ", not https"};
      }
      return Refusal{Cause::kTransfer, "not an HTTP answer (" + said + ")"};
    }
    case CURLE_WEIRD_SERVER_REPLY:
      return Refusal{Cause::kTransfer, "not an HTTP answer (" + said + ")"};
    case CURLE_FILESIZE_EXCEEDED:
      return Refusal{Cause::kTooLarge, "more than " + std::to_string(limits.max_body) + " bytes"};
    case CURLE_WRITE_ERROR:
      // Without the flag, a write error is not about size and ends as a plain transfer failure.
      if (sink.too_large) {
        return Refusal{Cause::kTooLarge, "more than " + std::to_string(limits.max_body) + " bytes"};
      }
      break;
    default:
      break;
  }
  return Refusal{Cause::kTransfer, said};
}

}  // namespace

bool IsHttps(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  return url.size() > kScheme.size() && Lowered(url.substr(0, kScheme.size())) == kScheme;
}

std::string ProxyFor(const std::string& url) {
  std::string proxy;
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    proxy = Getenv(name);
    if (!proxy.empty()) break;
  }
  if (proxy.empty()) return "";
  std::string no_proxy = Getenv("no_proxy");
  if (no_proxy.empty()) no_proxy = Getenv("NO_PROXY");
  // Host and entries are both put through Lowered, as Excludes compares them byte by byte.
  const std::string host = Lowered(Unbracketed(UrlPart(url, CURLUPART_HOST)));
  std::size_t at = 0;
  while (at < no_proxy.size()) {
    // Commas, blanks and tabs all separate, so "a, b" yields "a", an empty entry and "b"; the
    // empty one is skipped below.
    const std::size_t end = no_proxy.find_first_of(", \t", at);
    const std::string entry =
        Lowered(no_proxy.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (!entry.empty() && Excludes(entry, host)) return "";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return proxy;
}

Result<FetchAnswer> Fetch(const FetchRequest& request) {
  // What libcurl writes into outlives the handle: declared before it, so
  // destroyed after curl_easy_cleanup.
  Sink sink;
  sink.max_body = request.limits.max_body;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string proxy = ProxyFor(request.url);
  const Easy easy(curl_easy_init());
  if (!easy) return Refusal{Cause::kTransfer, "curl_easy_init failed"};
  CURL* const handle = easy.get();

  // The whole transfer in one list. Verification stays on; a test gives its
  // own CA instead of turning it off.
  bool set = curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  // Each step runs only if the ones before it succeeded, so the single check of `set` at the end
  // covers the whole list.
  set = set && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set =
      set && curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.limits.max_redirects) == CURLE_OK;
  set = set &&
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.limits.connect_ms) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.limits.transfer_ms) == CURLE_OK;
  // Stops an answer that declares too great a length before its body is read; Collect holds the
  // same limit against the bytes that really arrive, for answers that declare none.
  set = set && curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(request.limits.max_body)) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  // The value 2 requires the certificate to name the host, not merely to be signed by a trusted
  // CA.
  set = set && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!request.ca_file.empty()) {
    // That CA and no other: the folder of system certificates is dropped too.
    set = set && curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str()) == CURLE_OK;
    set = set && curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  // Decided above: "" turns libcurl's own reading of the environment off.
  set = set && curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK;
  // ProxyFor has already applied the exclusions; set here so that libcurl does not read no_proxy
  // itself and decide otherwise.
  set = set && curl_easy_setopt(handle, CURLOPT_NOPROXY, "") == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
  // Without this libcurl does not collect the document's date, and last_modified would stay unset.
  set = set && curl_easy_setopt(handle, CURLOPT_FILETIME, 1L) == CURLE_OK;
  if (request.if_modified_since) {
    set = set && curl_easy_setopt(handle, CURLOPT_TIMECONDITION,
                                  static_cast<long>(CURL_TIMECOND_IFMODSINCE)) == CURLE_OK;
    set = set && curl_easy_setopt(handle, CURLOPT_TIMEVALUE_LARGE,
                                  static_cast<curl_off_t>(*request.if_modified_since)) == CURLE_OK;
  }
  // Keeps libcurl from using signals for its timeouts in a program that has signal handling of its
  // own.
  set = set && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  if (!set) return Refusal{Cause::kTransfer, "this libcurl lacks an option rates-page needs"};

  // A steady clock, since TransferRefusal compares this span with the limits and a change of the
  // system time must not shift it.
  const auto started = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(handle);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  if (code != CURLE_OK) {
    return TransferRefusal(handle, Outcome{code, error_buffer, static_cast<long>(elapsed.count())},
                           sink, request, proxy);
  }

  FetchAnswer answer;
  long unmet = 0;
  // Minus one is libcurl's mark for an unknown date; 0 is a real time, hence the test for >= 0
  // below.
  curl_off_t file_time = -1;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_getinfo(handle, CURLINFO_CONDITION_UNMET, &unmet);
  curl_easy_getinfo(handle, CURLINFO_FILETIME_T, &file_time);
  // A 304 to a request without a condition is not "unchanged": it goes back with its status, and
  // Run refuses it.
  answer.unchanged = request.if_modified_since && (answer.status == 304 || unmet != 0);
  if (file_time >= 0) answer.last_modified = static_cast<std::time_t>(file_time);
  answer.body = std::move(sink.body);
  return answer;
}

}  // namespace rates_page
