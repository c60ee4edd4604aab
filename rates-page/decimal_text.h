#pragma once

#include <string>
#include <string_view>

#include "rates-page/refusal.h"

namespace rates_page {

// An exact non-negative decimal: `digits` (no leading zeros; "0" for zero)
// times ten to the power of minus `scale`. Only text and integers, never
// binary floating point, so that "92,5012" stays 92.5012.
struct Decimal {
  std::string digits;
  int scale = 0;

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

// The source's figure: digits, at most one decimal comma with digits on both
// sides, surrounding blanks allowed ("92,5012", " 109,411 "). A sign, a point,
// an exponent or anything else is refused; the detail names what.
Result<Decimal> ParseFigure(std::string_view text);

// A Nominal: exactly 1, 10, 100, 1000 or 10000 (blanks around allowed);
// the power of ten it stands for.
Result<int> ParseNominal(std::string_view text);

// `value` / 10^`power`, trailing fractional zeros dropped: equal numbers
// compare equal.
Decimal Shift(Decimal value, int power);

// The figure as the page carries it: a point, no trailing fractional zeros,
// no trailing point ("88.4417", "100.25", "90", "0.5").
std::string FormatDecimal(const Decimal& value);

// Value / Nominal, checked as a rate: more than zero, at most kDecimals
// decimals once shifted, and at most kLargestRate (kRateTooLarge past it).
// `code` ("USD") names the currency in the detail.
Result<Decimal> RatePerUnit(std::string_view value_text, std::string_view nominal_text,
                            std::string_view code);

}  // namespace rates_page
