// rates-page's reading of the daily document on any bytes: whatever the
// source sends, a refusal is one short line of printable ASCII, and a document
// taken holds only bounded USD and EUR texts and makes a small page that reads
// back as a usable page of ours.

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contract/rate_page.h"
#include "fuzz/fuzz_check.h"
#include "rates-page/daily_document.h"
#include "rates-page/page_text.h"

namespace {

using rates::fuzz::Quoted;

void CheckLine(const rates_page::Refusal& refusal, std::string_view input) {
  FUZZ_CHECK(refusal.detail.size() <= 600, "detail of " + std::to_string(refusal.detail.size()) +
                                               " bytes for " + Quoted(input.substr(0, 200)));
  for (const char c : refusal.detail) {
    FUZZ_CHECK(c >= 0x20 && c < 0x7f, "detail " + Quoted(refusal.detail));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rates_page;
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const Result<DailyDocument> document = ParseDailyDocument(input);
  if (!document.ok()) {
    CheckLine(document.refusal(), input);
    return 0;
  }
  FUZZ_CHECK(document.value().date.size() <= kMaxFieldBytes, Quoted(document.value().date));
  for (const auto& [code, text] : document.value().currencies) {
    FUZZ_CHECK(code == "USD" || code == "EUR", Quoted(code));
    FUZZ_CHECK(text.name.size() <= kMaxNameBytes, Quoted(text.name));
    for (const std::string* field : {&text.nominal, &text.value}) {
      FUZZ_CHECK(field->size() <= kMaxFieldBytes, Quoted(*field));
    }
    FUZZ_CHECK(!text.vunit_rate || text.vunit_rate->size() <= kMaxFieldBytes, code);
  }

  // The document's own date as the host's: no date refusal from the clock.
  Date today{2026, 12, 25};
  if (const std::optional<Date> date = ParseDate(document.value().date)) today = *date;
  const Result<OfficialRates> rates = ReadOfficialRates(document.value(), today);
  if (!rates.ok()) {
    CheckLine(rates.refusal(), input);
    return 0;
  }
  for (const Decimal* rate : {&rates.value().usd, &rates.value().eur}) {
    FUZZ_CHECK(rate->scale <= rates_contract::kDecimals, FormatDecimal(*rate));
    FUZZ_CHECK(rate->digits.size() - static_cast<std::size_t>(rate->scale) <=
                   std::to_string(rates_contract::kLargestRate).size(),
               FormatDecimal(*rate));
  }
  const std::string page = PageText(rates.value(), std::string(kMaxSourceBytes, '"'), 0);
  FUZZ_CHECK(page.size() <= kMaxPageBytes, std::to_string(page.size()) + " bytes");
  const PageJudgement judged = JudgePage(ExistingFile{page, 0, true}, today);
  FUZZ_CHECK(judged.date == rates.value().date, judged.flaw);
  return 0;
}
