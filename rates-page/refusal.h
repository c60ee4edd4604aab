#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace rates_page {

// Why a run ends without a new page. main.cpp maps each cause to its exit
// status and message; the steps only name the cause and the detail.
enum class Cause {
  kUsage,             // the command line
  kPageUnreadable,    // the page already written cannot be read
  kUnreachable,       // no connection to the source (name, connect, proxy)
  kTls,               // TLS: no trusted certificate for the host, or no handshake
  kTimeout,           // a time limit passed
  kRedirect,          // a redirect to anything but https, or too many
  kTransfer,          // any other transfer failure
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

}  // namespace rates_page
