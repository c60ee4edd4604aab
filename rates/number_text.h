#pragma once

#include <string>
#include <string_view>

#include "rates/currency.h"

namespace rates {

// Text to number under the given decimal separator. Throws EConvertError
// naming the whole text when it is not a number.
Extended ParseNumber(std::string_view text, char decimal_separator);

// Number to text: general form, at most 15 significant digits.
std::string FormatNumber(Extended value, char decimal_separator);

// The text's value scaled to ten-thousandths and rounded to nearest even.
// Throws the parser's error, EOverflow, or EInvalidOp when outside 64 bits.
Currency StoreRate(std::string_view text, char decimal_separator);

// A count as the extended number it stands for (count / 10000, rounded once).
Extended CurrencyToExtended(Currency value);

// "USD: 30" and "EUR: 40" for the two labels.
std::string DollarRateText(Currency usd_rate, char decimal_separator);
std::string EuroRateText(Currency eur_rate, char decimal_separator);

}  // namespace rates
