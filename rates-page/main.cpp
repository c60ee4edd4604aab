// rates-page: fetches the Bank of Russia's daily document and writes the page
// the converter reads. A refusal leaves the page already written as it was.

#include <curl/curl.h>
#include <libxml/parser.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "rates-page/atomic_file.h"
#include "rates-page/daily_document.h"
#include "rates-page/fetch.h"
#include "rates-page/page_text.h"
#include "rates-page/refusal.h"

namespace rates_page {
namespace {

constexpr const char* kDefaultSource = "https://www.cbr.ru/scripts/XML_daily.asp";
constexpr const char* kDefaultOutput = "/var/lib/rates-page/index.html";

// Every refusal's exit status and the words its line on stderr starts with.
// Tens group them: 1x the transfer, 2x the answer, 3x the document, 4x its
// contents, 50 the local page.
struct CauseRow {
  Cause cause;
  int status;
  const char* says;
};
constexpr CauseRow kCauses[] = {
    {Cause::kUsage, 2, "usage"},
    {Cause::kPageUnreadable, 3, "cannot read the page already written"},
    {Cause::kUnreachable, 10, "cannot reach the source"},
    {Cause::kTls, 11, "TLS with the source failed"},
    {Cause::kTimeout, 12, "the source passed a time limit"},
    {Cause::kRedirect, 13, "redirect refused"},
    {Cause::kTransfer, 14, "transfer failed"},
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
};

// Exactly one line on stderr, whatever a library put in the detail.
int Refuse(const Refusal& refusal) {
  std::string detail = refusal.detail;
  for (char& c : detail) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  for (const CauseRow& row : kCauses) {
    if (row.cause == refusal.cause) {
      std::cerr << "rates-page: " << row.says << ": " << detail << std::endl;
      return row.status;
    }
  }
  std::cerr << "rates-page: " << detail << std::endl;
  return 1;
}

// The defaults come from the constants above, so that the help cannot drift from them.
void PrintHelp() {
  std::cout << "Usage: rates-page [--source URL] [--output FILE] [--ca-file FILE]\n"
               "Fetches the Bank of Russia's daily rates and writes the page the converter "
               "reads.\n"
               "\n"
               "  --source URL    the daily document, https only (default\n"
               "                  "
            << kDefaultSource
            << ")\n"
               "  --output FILE   the page to replace (default "
            << kDefaultOutput
            << ")\n"
               "  --ca-file FILE  trust the CAs in FILE instead of the system's store\n"
               "  --version       print the version\n"
               "  --help          print this help\n"
               "\n"
               "Exit status 0: page written, or the source unchanged and the page kept.\n"
               "Anything else: refused, one line on stderr says why, the page is kept.\n";
}

struct Options {
  std::string source = kDefaultSource;
  std::string output = kDefaultOutput;
  std::string ca_file;
  FetchLimits limits;
  bool help = false;
  bool version = false;
};

bool IsHttps(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

std::optional<long> Milliseconds(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  const long value = std::stol(text);
  return value > 0 ? std::optional<long>(value) : std::nullopt;
}

Result<Options> ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inline_value;
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      inline_value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    if (arg == "--help" || arg == "--version") {
      if (inline_value) return Refusal{Cause::kUsage, arg + " takes no value"};
      (arg == "--help" ? options.help : options.version) = true;
      continue;
    }
    std::string* target = nullptr;
    std::string transfer_ms;
    if (arg == "--source") {
      target = &options.source;
    } else if (arg == "--output") {
      target = &options.output;
    } else if (arg == "--ca-file") {
      target = &options.ca_file;
    } else if (arg == "--test-transfer-ms") {
      // Not in --help: lets the tests' stalled source end in a second.
      target = &transfer_ms;
    } else {
      return Refusal{Cause::kUsage, "unknown argument " + QuoteBytes(arg) + " (see --help)"};
    }
    if (inline_value) {
      *target = *inline_value;
    } else if (i + 1 < argc) {
      *target = argv[++i];
    } else {
      return Refusal{Cause::kUsage, arg + " needs a value"};
    }
    if (target->empty()) return Refusal{Cause::kUsage, arg + " needs a value"};
    if (target == &transfer_ms) {
      const std::optional<long> ms = Milliseconds(transfer_ms);
      if (!ms) return Refusal{Cause::kUsage, arg + " needs milliseconds"};
      options.limits.transfer_ms = *ms;
    }
  }
  if (!IsHttps(options.source)) {
    return Refusal{Cause::kUsage,
                   "the source must be an https address, not " + QuoteBytes(options.source)};
  }
  if (options.source.size() > kMaxSourceBytes) {
    return Refusal{Cause::kUsage, "the source's address is longer than " +
                                      std::to_string(kMaxSourceBytes) + " bytes"};
  }
  return options;
}

// The steps in order; each refusal returns before the page is touched.
int Run(const Options& options) {
  const Result<std::optional<ExistingFile>> existing =
      ReadExisting(options.output, kMaxOldPageBytes);
  if (!existing.ok()) return Refuse(existing.refusal());
  const std::optional<ExistingFile>& page = existing.value();
  const Date today = DayOf(std::time(nullptr));
  const std::optional<PageJudgement> judged =
      page ? std::optional<PageJudgement>(JudgePage(*page, today)) : std::nullopt;
  const bool usable = judged && judged->usable();

  FetchRequest request;
  request.url = options.source;
  request.ca_file = options.ca_file;
  request.limits = options.limits;
  // A page that is not a usable one of ours is replaced, whatever the source's date.
  if (usable) request.if_modified_since = page->modified;
  const Result<FetchAnswer> fetched = Fetch(request);
  if (!fetched.ok()) return Refuse(fetched.refusal());
  const FetchAnswer& answer = fetched.value();
  if (answer.unchanged) {
    std::cout << "rates-page: the source is unchanged; " << options.output << " kept" << std::endl;
    return 0;
  }
  if (answer.status != 200) {
    std::string detail = "HTTP " + std::to_string(answer.status) + " instead of 200";
    if (answer.status == 304) detail += " (to a request that was not conditional)";
    if (!answer.body.empty()) detail += ", first bytes " + QuoteBytes(answer.body);
    return Refuse(Refusal{Cause::kStatus, detail});
  }

  const Result<DailyDocument> document = ParseDailyDocument(answer.body);
  if (!document.ok()) return Refuse(document.refusal());
  const Result<OfficialRates> rates = ReadOfficialRates(document.value(), today);
  if (!rates.ok()) return Refuse(rates.refusal());
  if (usable && rates.value().date < *judged->date) {
    return Refuse(Refusal{Cause::kStale, "the document is dated " + FormatDate(rates.value().date) +
                                             ", the page " + FormatDate(*judged->date) +
                                             "; the page is kept"});
  }

  const std::string text = PageText(rates.value(), options.source, std::time(nullptr));
  const Result<bool> replaced = ReplaceFile(options.output, text);
  if (!replaced.ok()) return Refuse(replaced.refusal());
  std::cout << "rates-page: wrote " << options.output << ": USD "
            << FormatDecimal(rates.value().usd) << ", EUR " << FormatDecimal(rates.value().eur)
            << ", official date " << FormatDate(rates.value().date);
  if (judged && !usable) std::cout << "; replaced a page that was not usable, " << judged->flaw;
  std::cout << std::endl;
  return 0;
}

}  // namespace
}  // namespace rates_page

int main(int argc, char** argv) {
  using namespace rates_page;
  const Result<Options> options = ParseOptions(argc, argv);
  if (!options.ok()) return Refuse(options.refusal());
  if (options.value().help) {
    PrintHelp();
    return 0;
  }
  if (options.value().version) {
    std::cout << kUserAgent << std::endl;
    return 0;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Refuse(Refusal{Cause::kTransfer, "curl_global_init failed"});
  }
  xmlInitParser();
  const int status = Run(options.value());
  xmlCleanupParser();
  curl_global_cleanup();
  return status;
}
