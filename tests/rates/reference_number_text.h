#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "rates/currency.h"
#include "rates/pow10.h"

// The parser's rules written out one step at a time, with none of the
// product's shortcuts, for comparing the product against bit for bit.
namespace rates::reference {

// The digits and the scaling never go negative: the sign comes last.
inline constexpr Extended kLargestFinite = std::numeric_limits<Extended>::max();

// The value of the text, or nullopt when the text is not a number.
inline std::optional<Extended> ParseNumber(std::string_view text, char separator) {
  text = text.substr(0, text.find('\0'));
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  const auto digit = [&](std::size_t k) { return at(k) >= '0' && at(k) <= '9'; };

  while (at(i) == ' ') ++i;
  bool negative = false;
  if (at(i) == '-' || at(i) == '+') negative = text[i++] == '-';

  // Every digit: value * 10, rounded, then + digit, rounded; one statement
  // each, so that no compiler fuses them.
  Extended value = 0;
  bool any = false;
  std::int64_t fraction_digits = 0;
  while (digit(i)) {
    value = value * 10;
    value = value + (text[i++] - '0');
    any = true;
  }
  if (at(i) == separator) {
    ++i;
    any = true;
    while (digit(i)) {
      value = value * 10;
      value = value + (text[i++] - '0');
      ++fraction_digits;
    }
  }
  if (!any) return std::nullopt;

  std::int64_t exponent = 0;
  if (at(i) == 'E' || at(i) == 'e') {
    ++i;
    bool exponent_negative = false;
    if (at(i) == '-' || at(i) == '+') exponent_negative = text[i++] == '-';
    while (digit(i) && exponent < 500) exponent = exponent * 10 + (text[i++] - '0');
    if (exponent_negative) exponent = -exponent;
  }
  while (at(i) == ' ') ++i;
  if (i != text.size()) return std::nullopt;

  // An overflow while accumulating makes the text invalid, whatever the scale.
  if (!(value <= kLargestFinite)) return std::nullopt;

  const std::int64_t n = exponent - fraction_digits;
  if (n <= -5120) {
    value = 0;
  } else {
    const std::int64_t m = n < 0 ? -n : n;
    const auto apply = [&](Extended factor) {
      if (n > 0) {
        value = value * factor;
      } else {
        value = value / factor;
      }
    };
    apply(kPow10Small[static_cast<std::size_t>(m % 32)]);
    if ((m / 32) % 16 != 0) apply(kPow10Mid[static_cast<std::size_t>((m / 32) % 16)]);
    if (m / 512 != 0) apply(kPow10Large[static_cast<std::size_t>(m / 512)]);
    if (!(value <= kLargestFinite)) return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace rates::reference
