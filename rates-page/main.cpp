// rates-page: fetches the Bank of Russia's daily document and writes the page
// the converter reads. A refusal leaves the page already written as it was.

#include <curl/curl.h>
#include <libxml/parser.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "rates-page/atomic_file.h"
#include "rates-page/daily_document.h"
#include "rates-page/fetch.h"
#include "rates-page/page_text.h"
#include "rates-page/refusal.h"
#include "rates-page/source_time.h"

namespace rates_page {
namespace {

constexpr const char* kDefaultSource = "https://www.cbr.ru/scripts/XML_daily.asp";
constexpr const char* kDefaultOutput = "/var/lib/rates-page/index.html";
// How long a run waits for another run of the same page: that run's whole
// transfer (60 s) and then some for its write.
constexpr long kLockWaitMs = 70'000;
// How far ahead of this host's clock the source's Last-Modified kept in the
// page may be and still be asked about: a day, past any clock drift.
constexpr std::time_t kSourceTimeAhead = 24 * 60 * 60;

// Exactly one line on stderr, whatever a library put in the detail.
int Refuse(const Refusal& refusal) {
  // A copy, because line breaks are blanked in it: "a\nb" prints as "a b".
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
  // Reached only for a cause without a row; status 1 is used by no row, so it stays
  // distinguishable.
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
  long lock_wait_ms = kLockWaitMs;
  bool help = false;
  bool version = false;
  bool stop_before_rename = false;
};

// Accepts plain digits only, so no sign or blank. The cap of 9 digits keeps the value at 999999999
// or less, which fits even a 32-bit long, so stol cannot throw. "0" and "000" are refused.
std::optional<long> Milliseconds(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
    return std::nullopt;
  }
  const long value = std::stol(text);
  return value > 0 ? std::optional<long>(value) : std::nullopt;
}

// Test-only options, kept out of --help: shorter limits, so that the tests'
// stalled source or held lock end in a second, and a stop (SIGSTOP) with the
// new page complete in its temporary file, so that a test can signal the run
// there.
struct TestLimit {
  const char* name;
  long Options::*target;
  long FetchLimits::*limit;
};
constexpr TestLimit kTestLimits[] = {
    {"--test-transfer-ms", nullptr, &FetchLimits::transfer_ms},
    {"--test-connect-ms", nullptr, &FetchLimits::connect_ms},
    {"--test-lock-ms", &Options::lock_wait_ms, nullptr},
};

// --help answers whatever else the line holds; otherwise the first fault.
Result<Options> ParseOptions(int argc, char** argv) {
  Options options;
  std::optional<Refusal> fault;
  const auto refuse = [&fault](std::string detail) {
    if (!fault) fault = Refusal{Cause::kUsage, std::move(detail)};
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::optional<std::string> inline_value;
    if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
      inline_value = arg.substr(equals + 1);
      arg.resize(equals);
    }
    if (arg == "--help" || arg == "--version" || arg == "--test-stop-before-rename") {
      if (inline_value) {
        refuse(arg + " takes no value");
        continue;
      }
      (arg == "--help"      ? options.help
       : arg == "--version" ? options.version
                            : options.stop_before_rename) = true;
      continue;
    }
    std::string* target = nullptr;
    std::string milliseconds;
    const TestLimit* test_limit = nullptr;
    for (const TestLimit& limit : kTestLimits) {
      if (arg == limit.name) test_limit = &limit;
    }
    if (arg == "--source") {
      target = &options.source;
    } else if (arg == "--output") {
      target = &options.output;
    } else if (arg == "--ca-file") {
      target = &options.ca_file;
    } else if (test_limit != nullptr) {
      target = &milliseconds;
    } else {
      refuse("unknown argument " + QuoteBytes(arg) + " (see --help)");
      continue;
    }
    if (inline_value) {
      *target = *inline_value;
    } else if (i + 1 < argc) {
      *target = argv[++i];
    } else {
      refuse(arg + " needs a value");
      continue;
    }
    if (target->empty()) {
      refuse(arg + " needs a value");
    } else if (test_limit != nullptr) {
      const std::optional<long> ms = Milliseconds(milliseconds);
      if (!ms) {
        refuse(arg + " needs milliseconds");
      } else if (test_limit->target != nullptr) {
        options.*(test_limit->target) = *ms;
      } else {
        options.limits.*(test_limit->limit) = *ms;
      }
    }
  }
  if (options.help) return options;
  if (fault) return *fault;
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

// The steps in order; each refusal returns before the page is touched. The
// lock is held from before the old page is read until after the rename, so
// that a run that read an older page cannot write over a newer one.
int Run(const Options& options) {
  const Result<bool> output = CheckOutput(options.output);
  if (!output.ok()) return Refuse(output.refusal());
  const Result<PageLock> lock = LockPage(options.output, options.lock_wait_ms);
  if (!lock.ok()) return Refuse(lock.refusal());
  RemoveLeftTemporaries(options.output);
  const Result<std::optional<ExistingFile>> existing =
      ReadExisting(options.output, kMaxOldPageBytes);
  if (!existing.ok()) return Refuse(existing.refusal());
  const std::optional<ExistingFile>& page = existing.value();
  const std::time_t now = std::time(nullptr);
  const Date today = DayOf(now);
  const std::optional<PageJudgement> judged =
      page ? std::optional<PageJudgement>(JudgePage(*page, today)) : std::nullopt;
  const bool usable = judged && judged->usable();

  FetchRequest request;
  request.url = options.source;
  request.ca_file = options.ca_file;
  request.limits = options.limits;
  // Only a usable page of ours asks a condition, and only in the source's own
  // time: anything else is fetched whole and replaced. A source's time far
  // ahead of this host's (its clock was wrong once) would hold every later
  // document back as unmodified, so it asks none either.
  if (usable) {
    const std::optional<std::time_t> since = PageSourceTime(page->bytes);
    if (since && *since <= now + kSourceTimeAhead) {
      request.if_modified_since = since;
    }
  }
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

  std::string text = PageText(rates.value(), options.source, now);
  if (answer.last_modified) text += SourceTimeNote(*answer.last_modified);
  const auto stop = [] { ::raise(SIGSTOP); };
  const Result<bool> replaced = ReplaceFile(
      options.output, text, options.stop_before_rename ? std::function<void()>(stop) : nullptr);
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
  RemoveTemporaryOnSignals();
  xmlInitParser();
  const int status = Run(options.value());
  xmlCleanupParser();
  curl_global_cleanup();
  return status;
}
