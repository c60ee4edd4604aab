#include "rates/scrape.h"

#include <algorithm>
#include <functional>

#include "contract/rate_page.h"
#include "rates/number_text.h"

namespace rates {
namespace {

using rates_contract::kDateForm;
using rates_contract::kDateMarker;
using rates_contract::kDecimalPoint;
using rates_contract::kFigureEnd;
constexpr std::string_view kDollarMarker = rates_contract::kUsdMarker;
constexpr std::string_view kEuroMarker = rates_contract::kEurMarker;
constexpr std::string_view kSummaryHead = "USD: ";
constexpr std::string_view kSummarySeparator = "      EUR: ";
constexpr std::string_view kSummaryEnd = "`";

// The first occurrence of a non-empty `needle`, or nullptr. A page is full of
// "<", the first byte of the markers, so a search that stops at each of them
// (as string_view::find does) costs far more than one that skips ahead by the
// needle's length (memmem is not in every C library).
const char* Find(std::string_view haystack, std::string_view needle) {
  const auto found = std::search(haystack.begin(), haystack.end(),
                                 std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
  return found == haystack.end() ? nullptr : haystack.data() + (found - haystack.begin());
}

// A day written in the page's date form: a digit where the form has D, M or
// Y, the form's own character elsewhere.
bool IsCalendarDate(std::string_view text) {
  if (text.size() != kDateForm.size()) return false;
  int day = 0;
  int month = 0;
  int year = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int* field = kDateForm[i] == 'D'   ? &day
                 : kDateForm[i] == 'M' ? &month
                 : kDateForm[i] == 'Y' ? &year
                                       : nullptr;
    if (field == nullptr) {
      if (text[i] != kDateForm[i]) return false;
    } else if (text[i] < '0' || text[i] > '9') {
      return false;
    } else {
      *field = *field * 10 + (text[i] - '0');
    }
  }
  if (day < 1 || month < 1 || month > 12 || year < 1) return false;
  constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kMonthDays[month - 1] && (month != 2 || day <= 28 || leap);
}

}  // namespace

std::string ExtractBetween(std::string_view StartMarker, std::string_view Text,
                           std::string_view StopMarker) {
  if (StartMarker.empty() || Text.empty() || StopMarker.empty()) return {};
  const char* start = Find(Text, StartMarker);
  if (start == nullptr) return {};
  const std::string_view rest =
      Text.substr(static_cast<std::size_t>(start - Text.data()) + StartMarker.size());
  const char* stop = Find(rest, StopMarker);
  if (stop == nullptr) return {};
  return std::string(rest.data(), stop);
}

void ScrapeAndStore(std::string_view page_text, RateStore& rates, char decimal_separator) {
  const std::string dollar_text = ExtractBetween(kDollarMarker, page_text, kFigureEnd);
  const std::string euro_text = ExtractBetween(kEuroMarker, page_text, kFigureEnd);

  // The figures are cut out of this summary again, so a figure holding a
  // backtick or the separator changes where they are cut.
  std::string summary;
  summary.reserve(kSummaryHead.size() + dollar_text.size() + kSummarySeparator.size() +
                  euro_text.size() + kSummaryEnd.size());
  summary.append(kSummaryHead).append(dollar_text).append(kSummarySeparator);
  summary.append(euro_text).append(kSummaryEnd);

  // The page writes its figures with full stops; read them with the user's mark.
  std::replace(summary.begin(), summary.end(), kDecimalPoint, decimal_separator);

  const std::string dollar_figure = ExtractBetween(kSummaryHead, summary, kSummarySeparator);
  const Currency usd_rate = StoreRate(dollar_figure, decimal_separator);
  const std::string euro_figure = ExtractBetween(kSummarySeparator, summary, kSummaryEnd);
  const Currency eur_rate = StoreRate(euro_figure, decimal_separator);

  // Both or neither: a half-stored refresh would convert at a rate no label shows.
  rates.UsdRate = usd_rate;
  rates.EurRate = eur_rate;
}

std::string OfficialRateDate(std::string_view page_text) {
  std::string date = ExtractBetween(kDateMarker, page_text, kFigureEnd);
  if (!IsCalendarDate(date)) date.clear();
  return date;
}

}  // namespace rates
