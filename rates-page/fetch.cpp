/*
 * Performs one https GET through a fresh libcurl handle and turns the outcome into an answer or a
 * refusal. Fetch sets the options, runs the blocking transfer and then reads the status from the
 * handle. During the transfer libcurl hands body chunks to Collect, which gathers them in a Sink
 * on Fetch's stack. If the transfer fails, TransferRefusal derives the cause from the curl code
 * and from the flag Collect left in that Sink.
 */
#include "rates-page/fetch.h"

#include <curl/curl.h>

#include <memory>

namespace rates_page {
namespace {

// Lets the unique_ptr release the handle on each return path of Fetch, refusals included.
struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// Invariant: body never grows past max_body. too_large separates the abort Collect asks for from
// other write errors, as both reach Fetch as CURLE_WRITE_ERROR.
struct Sink {
  std::string body;
  std::size_t max_body = 0;
  bool too_large = false;
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  // Comparing with the room left cannot wrap, because body.size() never exceeds max_body. With a
  // limit of 1048576 and 1048000 bytes held, a chunk of 576 still fits and one of 577 ends the
  // transfer.
  if (bytes > sink->max_body - sink->body.size()) {
    sink->too_large = true;
    return 0;  // any short count ends the transfer with CURLE_WRITE_ERROR
  }
  sink->body.append(data, bytes);
  return bytes;
}

// Needs the handle still open, since the redirect case asks it for the effective URL.
Refusal TransferRefusal(CURL* easy, CURLcode code, const char* error_buffer, const Sink& sink,
                        const FetchRequest& request) {
  // The buffer starts zeroed, so an empty one means libcurl wrote no detail and the generic text
  // for the code is used.
  const std::string said = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return Refusal{Cause::kUnreachable, said};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return Refusal{Cause::kTls, said};
    case CURLE_OPERATION_TIMEDOUT:
      return Refusal{Cause::kTimeout, said};
    case CURLE_TOO_MANY_REDIRECTS:
      return Refusal{Cause::kRedirect,
                     "more than " + std::to_string(request.limits.max_redirects) + " redirects"};
    case CURLE_UNSUPPORTED_PROTOCOL: {
      // The source itself is https (checked before); so this is a redirect,
      // and the address libcurl would not follow is the effective one.
      const char* target = nullptr;
      curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &target);
      return Refusal{Cause::kRedirect,
                     "a redirect to " + QuoteBytes(target ? target : "?", 200) + ", not https"};
    }
    // libcurl itself stopped the body for its size; the write-error case below gives the same
    // refusal when Collect did.
    case CURLE_FILESIZE_EXCEEDED:
      return Refusal{Cause::kTooLarge,
                     "more than " + std::to_string(request.limits.max_body) + " bytes"};
    case CURLE_WRITE_ERROR:
      if (sink.too_large) {
        return Refusal{Cause::kTooLarge,
                       "more than " + std::to_string(request.limits.max_body) + " bytes"};
      }
      break;
    default:
      break;
  }
  return Refusal{Cause::kTransfer, said};
}

}  // namespace

Result<FetchAnswer> Fetch(const FetchRequest& request) {
  const Easy easy(curl_easy_init());
  if (!easy) return Refusal{Cause::kTransfer, "curl_easy_init failed"};
  CURL* const handle = easy.get();
  Sink sink;
  sink.max_body = request.limits.max_body;
  char error_buffer[CURL_ERROR_SIZE] = {};

  // The whole transfer in one list. Verification stays on; a test gives its
  // own CA instead of turning it off.
  bool set = curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
  // Once one option fails, set stays false and the remaining calls are skipped, so a single test
  // after the list covers them all.
  set = set && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set =
      set && curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.limits.max_redirects) == CURLE_OK;
  set = set &&
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.limits.connect_ms) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, request.limits.transfer_ms) == CURLE_OK;
  // Lets libcurl give up early on an announced length over the limit; Collect still counts the
  // bytes that really arrive.
  set = set && curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                                static_cast<curl_off_t>(request.limits.max_body)) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  // 2 requires the certificate to match the host name, which the peer check above does not cover.
  set = set && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (!request.ca_file.empty()) {
    // That CA and no other: the folder of system certificates is dropped too.
    set = set && curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str()) == CURLE_OK;
    set = set && curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  set = set && curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK;
  if (request.if_modified_since) {
    // libcurl sends the header and also compares the date of a 200 itself, which is why
    // CURLINFO_CONDITION_UNMET is read later.
    set = set && curl_easy_setopt(handle, CURLOPT_TIMECONDITION,
                                  static_cast<long>(CURL_TIMECOND_IFMODSINCE)) == CURLE_OK;
    set = set && curl_easy_setopt(handle, CURLOPT_TIMEVALUE_LARGE,
                                  static_cast<curl_off_t>(*request.if_modified_since)) == CURLE_OK;
  }
  set = set && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK;
  set = set && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
  if (!set) return Refusal{Cause::kTransfer, "this libcurl lacks an option rates-page needs"};

  const CURLcode code = curl_easy_perform(handle);
  // An HTTP error such as 404 does not end here: CURLOPT_FAILONERROR is not set, so it counts as a
  // completed transfer and the caller judges the status.
  if (code != CURLE_OK) return TransferRefusal(handle, code, error_buffer, sink, request);

  FetchAnswer answer;
  long unmet = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_getinfo(handle, CURLINFO_CONDITION_UNMET, &unmet);
  // Stays false without a condition, so a 304 nobody asked for reaches the caller as an ordinary
  // status.
  answer.unchanged = request.if_modified_since && (answer.status == 304 || unmet != 0);
  answer.body = std::move(sink.body);
  return answer;
}

}  // namespace rates_page
