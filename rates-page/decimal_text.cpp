/*
 * Turns figures written with a decimal comma into exact decimals, held as a string of digits and a
 * scale: how many of those digits follow the decimal point. RatePerUnit joins the steps:
 * ParseFigure reads the value, ParseNominal gives a power of ten, Shift divides by it, and the
 * result is then checked for zero, decimals and size. ParseFigure and Shift both hand back
 * normalised values, and the later checks rely on that form.
 */
#include "rates-page/decimal_text.h"

#include <array>
#include <string>
#include <utility>

#include "contract/rate_page.h"

namespace rates_page {
namespace {

constexpr std::size_t kMaxFigureDigits = 24;

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Decimal Normalised(Decimal value) {
  // Only zeros after the point go, and one digit is left: "7500" with scale 2 becomes "75" with
  // scale 0, while "100" with scale 0 stays.
  while (value.scale > 0 && value.digits.size() > 1 && value.digits.back() == '0') {
    value.digits.pop_back();
    --value.scale;
  }
  if (value.digits == "0") value.scale = 0;
  return value;
}

// Whether a normalised rate is more than the largest the page carries.
bool AboveLargestRate(const Decimal& rate) {
  const std::size_t scale = static_cast<std::size_t>(rate.scale);
  if (rate.digits.size() <= scale) return false;  // below 1
  const std::string_view whole =
      std::string_view(rate.digits).substr(0, rate.digits.size() - scale);
  const std::string largest = std::to_string(rates_contract::kLargestRate);
  // With no leading zeros the longer whole part is the larger number; at equal length, comparing
  // as text gives the numeric order.
  if (whole.size() != largest.size()) return whole.size() > largest.size();
  // Normalised: any decimals left are not all zeros.
  return whole > largest || (whole == largest && scale > 0);
}

}  // namespace

Result<Decimal> ParseFigure(std::string_view text) {
  const std::string_view figure = TrimBlanks(text);
  if (figure.empty()) return Refusal{Cause::kFigure, "is empty"};
  if (figure.front() == '-') return Refusal{Cause::kFigure, QuoteBytes(figure) + " is negative"};
  const std::size_t comma = figure.find(',');
  const std::string_view whole = figure.substr(0, comma);
  const std::string_view fraction =
      comma == std::string_view::npos ? std::string_view{} : figure.substr(comma + 1);
  // AllDigits is false for empty text, so "5," and ",5" are refused, as is a second comma, which
  // would fall in the fraction.
  if (!AllDigits(whole) || (comma != std::string_view::npos && !AllDigits(fraction))) {
    return Refusal{Cause::kFigure, QuoteBytes(figure) + " is not a decimal with a comma"};
  }
  // Counts digits as written, leading and trailing zeros included.
  if (whole.size() + fraction.size() > kMaxFigureDigits) {
    return Refusal{Cause::kFigure, QuoteBytes(figure) + " has too many digits"};
  }
  Decimal value;
  value.digits.append(whole).append(fraction);
  value.scale = static_cast<int>(fraction.size());
  // Leading zeros go, but an all-zero figure keeps one digit. "0,0450" gives "00450" with scale 4,
  // then "450", and normalised "45" with scale 3.
  const std::size_t first = value.digits.find_first_not_of('0');
  value.digits.erase(0, first == std::string::npos ? value.digits.size() - 1 : first);
  return Normalised(std::move(value));
}

// The result is the exponent, not the nominal itself: "100" gives 2. The text must match exactly,
// so "0100" is refused.
Result<int> ParseNominal(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kNominals = {"1", "10", "100", "1000", "10000"};
  const std::string_view nominal = TrimBlanks(text);
  for (std::size_t power = 0; power < kNominals.size(); ++power) {
    if (nominal == kNominals[power]) return static_cast<int>(power);
  }
  return Refusal{Cause::kFigure,
                 "Nominal " + QuoteBytes(nominal) + " is not 1, 10, 100, 1000 or 10000"};
}

Decimal Shift(Decimal value, int power) {
  // Dividing by a power of ten only raises the scale: 12,34 for a nominal of 100 goes from scale 2
  // to 4, which is 0,1234.
  if (value.digits != "0") value.scale += power;
  return Normalised(std::move(value));
}

std::string FormatDecimal(const Decimal& value) {
  const Decimal shown = Normalised(value);
  if (shown.scale == 0) return shown.digits;
  const auto scale = static_cast<std::size_t>(shown.scale);
  std::string digits = shown.digits;
  // Pads so that a digit stands before the point: "45" with scale 3 becomes "0045", and the point
  // goes in after the first zero.
  if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
  digits.insert(digits.size() - scale, 1, rates_contract::kDecimalPoint);
  return digits;
}

Result<Decimal> RatePerUnit(std::string_view value_text, std::string_view nominal_text,
                            std::string_view code) {
  const std::string name = std::string(code) + " Value";
  Result<Decimal> value = ParseFigure(value_text);
  if (!value.ok()) return Refusal{Cause::kFigure, name + " " + value.refusal().detail};
  const Result<int> power = ParseNominal(nominal_text);
  if (!power.ok()) {
    return Refusal{Cause::kFigure, std::string(code) + " " + power.refusal().detail};
  }
  Decimal rate = Shift(std::move(value.value()), power.value());
  if (rate.digits == "0") {
    return Refusal{Cause::kFigure, name + " " + QuoteBytes(TrimBlanks(value_text)) + " is zero"};
  }
  // Judged after the division and without trailing zeros: "12,3400" for a nominal of 10 counts
  // three decimals.
  if (rate.scale > rates_contract::kDecimals) {
    return Refusal{Cause::kFigure, name + " " + QuoteBytes(TrimBlanks(value_text)) + " / " +
                                       std::string(TrimBlanks(nominal_text)) + " has more than " +
                                       std::to_string(rates_contract::kDecimals) + " decimals"};
  }
  if (AboveLargestRate(rate)) {
    return Refusal{Cause::kRateTooLarge, name + " " + QuoteBytes(TrimBlanks(value_text)) + " / " +
                                             std::string(TrimBlanks(nominal_text)) + " is " +
                                             FormatDecimal(rate) + ", more than " +
                                             std::to_string(rates_contract::kLargestRate) +
                                             " rubles per unit"};
  }
  return rate;
}

}  // namespace rates_page
