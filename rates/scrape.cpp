#include "rates/scrape.h"

#include <algorithm>

#include "rates/number_text.h"

namespace rates {
namespace {

constexpr std::string_view kDollarMarker = "<b> USD </b>";
constexpr std::string_view kEuroMarker = "<b> EUR </b>";
constexpr std::string_view kFigureEnd = "<";
constexpr std::string_view kSummaryHead = "USD: ";
constexpr std::string_view kSummarySeparator = "      EUR: ";
constexpr std::string_view kSummaryEnd = "`";

}  // namespace

std::string ExtractBetween(std::string_view StartMarker, std::string_view Text,
                           std::string_view StopMarker) {
  if (StartMarker.empty() || Text.empty() || StopMarker.empty()) return {};
  const std::size_t start = Text.find(StartMarker);
  if (start == std::string_view::npos) return {};
  const std::string_view rest = Text.substr(start + StartMarker.size());
  const std::size_t stop = rest.find(StopMarker);
  if (stop == std::string_view::npos) return {};
  return std::string(rest.substr(0, stop));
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
  std::replace(summary.begin(), summary.end(), '.', decimal_separator);

  const std::string dollar_figure = ExtractBetween(kSummaryHead, summary, kSummarySeparator);
  const Currency usd_rate = StoreRate(dollar_figure, decimal_separator);
  const std::string euro_figure = ExtractBetween(kSummarySeparator, summary, kSummaryEnd);
  const Currency eur_rate = StoreRate(euro_figure, decimal_separator);

  // Both or neither: a half-stored refresh would convert at a rate no label shows.
  rates.UsdRate = usd_rate;
  rates.EurRate = eur_rate;
}

}  // namespace rates
