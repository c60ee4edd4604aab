#pragma once

#include <string>
#include <string_view>

#include "rates/currency.h"

namespace rates {

// The text after the first StartMarker in Text up to the next StopMarker;
// empty when any argument is empty or either marker is missing.
std::string ExtractBetween(std::string_view StartMarker, std::string_view Text,
                           std::string_view StopMarker);

// Picks both figures out of the page text and stores them into the rates,
// both or neither. Throws the parser's or the store's error.
void ScrapeAndStore(std::string_view page_text, RateStore& rates, char decimal_separator);

// The day a page states its rates are for: the text after "<b> DATE </b>" up
// to the next "<", when that is a calendar date written DD.MM.YYYY; empty
// otherwise, so that a page without it reads as before.
std::string OfficialRateDate(std::string_view page_text);

}  // namespace rates
