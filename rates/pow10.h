#pragma once

#include <array>
#include <cassert>
#include <cstddef>

#include "rates/currency.h"

namespace rates {

// Correctly rounded extended powers of ten, the factors shared by the parser
// and the formatter. Entry 0 of each table is 1.
//   kPow10Small[i] = 10^i         for i = 0..31 (exact up to 10^27)
//   kPow10Mid[k]   = 10^(32 * k)  for k = 0..15
//   kPow10Large[k] = 10^(512 * k) for k = 0..9 (up to 10^4608)
extern const std::array<Extended, 32> kPow10Small;
extern const std::array<Extended, 16> kPow10Mid;
extern const std::array<Extended, 10> kPow10Large;

// The largest |n| ScaleByPow10 takes: 10^(512 * 10) has no factor.
inline constexpr int kMaxPow10Scale = 5119;

// value * 10^n for n >= 0, value / 10^-n for n < 0, with m = |n| applied as
// up to three steps, each rounded: 10^(m mod 32), then 10^(32 * ((m div 32)
// mod 16)) and 10^(512 * (m div 512)) when their exponents are not 0.
// The caller checks the result; |n| <= kMaxPow10Scale. Inline: an extended
// argument goes through memory on every call.
inline Extended ScaleByPow10(Extended value, int n) {
  assert(n >= -kMaxPow10Scale && n <= kMaxPow10Scale);
  const int m = n < 0 ? -n : n;
  const auto apply = [&](Extended factor) { value = n > 0 ? value * factor : value / factor; };
  apply(kPow10Small[static_cast<std::size_t>(m % 32)]);
  if (const int mid = (m / 32) % 16; mid != 0) apply(kPow10Mid[static_cast<std::size_t>(mid)]);
  if (const int large = m / 512; large != 0) apply(kPow10Large[static_cast<std::size_t>(large)]);
  return value;
}

}  // namespace rates
