#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "rates-page/daily_document.h"

namespace rates_page {

// The page the converter reads, UTF-8 HTML. It carries each of
// "<b> USD </b>FIGURE<", "<b> EUR </b>FIGURE<" and "<b> DATE </b>DD.MM.YYYY<"
// exactly once, in that order, and around them for people: the date in
// words, the currencies' official names, the source and the time written
// (UTC). No I/O.
std::string PageText(const OfficialRates& rates, std::string_view source, std::time_t written);

// The official date of a page PageText wrote, from its DATE marker; nothing
// for a page without one.
std::optional<Date> PageDate(std::string_view page);

// Text for HTML: &, <, > and " as references.
std::string EscapeHtml(std::string_view text);

}  // namespace rates_page
