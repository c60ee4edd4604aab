#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rates_page {

// Why a run ends without a new page. kCauses below maps each cause to its
// exit status and message; the steps only name the cause and the detail.
enum class Cause {
  kUsage,             // the command line
  kPageUnreadable,    // the page already written cannot be read
  kUnreachable,       // no connection to the source (its name, its address)
  kTls,               // TLS: no trusted certificate for the host, or no handshake
  kTimeout,           // a time limit passed
  kRedirect,          // a redirect to anything but https, or too many
  kTransfer,          // any other transfer failure, an answer that is not HTTP
  kProxy,             // the proxy from the environment failed (name, connect, tunnel)
  kStatus,            // an HTTP status other than 200 (or 304 to our condition)
  kTooLarge,          // the body passed its limit
  kNotXml,            // an HTML page (a protection challenge) instead of the document
  kMalformed,         // bytes libxml2 does not accept as XML
  kNotDailyDocument,  // XML, but not the daily document, or a currency missing
  kDeclaration,       // a DOCTYPE: a DTD, entity declarations
  kTextTooLong,       // a text of the document past its bound
  kDuplicateField,    // a field given twice in the USD or EUR entry
  kFigure,            // a Value, Nominal or VunitRate refused
  kRateTooLarge,      // a rate above the largest the page carries
  kDate,              // the document's date does not parse
  kStale,             // the document is older than the page already written
  kFutureDate,        // the document's date is too far after the host's
  kPageWrite,         // the new page could not be written
  kLocked,            // another run held the page's lock past the wait
};

// Every refusal's exit status and the words its line on stderr starts with,
// the one table of them: the README's and the manual page's tables are
// checked against it. Tens group them: 1x the transfer, 2x the answer, 3x the
// document, 4x its contents, 5x the local page.
struct CauseRow {
  Cause cause;
  int status;
  const char* says;
};
inline constexpr CauseRow kCauses[] = {
    {Cause::kUsage, 2, "usage"},
    {Cause::kPageUnreadable, 3, "cannot read the page already written"},
    {Cause::kUnreachable, 10, "cannot reach the source"},
    {Cause::kTls, 11, "TLS with the source failed"},
    {Cause::kTimeout, 12, "the source passed a time limit"},
    {Cause::kRedirect, 13, "redirect refused"},
    {Cause::kTransfer, 14, "transfer failed"},
    {Cause::kProxy, 15, "the proxy failed"},
    {Cause::kStatus, 20, "the source answered"},
    {Cause::kTooLarge, 21, "the answer is too large"},
    {Cause::kNotXml, 30, "not the daily document"},
    {Cause::kMalformed, 31, "not the daily document"},
    {Cause::kNotDailyDocument, 32, "not the daily document"},
    {Cause::kDeclaration, 33, "DTD refused"},
    {Cause::kTextTooLong, 34, "text too long"},
    {Cause::kFigure, 40, "figure refused"},
    {Cause::kDate, 41, "date refused"},
    {Cause::kStale, 42, "older than the page already written"},
    {Cause::kFutureDate, 43, "dated too far ahead"},
    {Cause::kDuplicateField, 44, "field given twice"},
    {Cause::kRateTooLarge, 45, "rate too large"},
    {Cause::kPageWrite, 50, "page not written"},
    {Cause::kLocked, 51, "another run is writing the page"},
};

struct Refusal {
  Cause cause;
  std::string detail;
};

// A step's value, or why it refused.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT: implicit by design
  Result(Refusal refusal) : state_(std::move(refusal)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const Refusal& refusal() const { return std::get<1>(state_); }

 private:
  std::variant<T, Refusal> state_;
};

// Up to `limit` bytes of `bytes` for a one-line message: printable ASCII as it
// is, anything else (line breaks, control bytes, non-ASCII) as \xNN, and "..."
// where it was cut.
std::string QuoteBytes(std::string_view bytes, std::size_t limit = 60);

// The same without the quotes, for a library's message that names source bytes.
std::string ShowBytes(std::string_view bytes, std::size_t limit = 60);

// The text with ASCII letters in lower case, for comparisons that ignore case.
std::string Lowered(std::string_view text);

// A time limit for a message: 60000 is "60 s", 1500 "1.5 s".
std::string Seconds(long ms);

}  // namespace rates_page
