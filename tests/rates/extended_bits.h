#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "rates/currency.h"

namespace test_support {

// The ten bytes of an extended value: the 64-bit significand with its explicit
// leading bit, then sign and biased exponent. The padding after them is junk.
struct ExtendedBits {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  friend bool operator==(const ExtendedBits&, const ExtendedBits&) = default;
};

inline ExtendedBits BitsOf(rates::Extended v) {
  ExtendedBits bits;
  std::memcpy(&bits.significand, &v, sizeof bits.significand);
  std::memcpy(&bits.sign_exponent, reinterpret_cast<const char*>(&v) + 8,
              sizeof bits.sign_exponent);
  return bits;
}

// "0x1.8p+1 [4000:c000000000000000]" so a failure shows every bit.
inline std::string Describe(rates::Extended v) {
  const ExtendedBits bits = BitsOf(v);
  char text[96];
  std::snprintf(text, sizeof text, "%La [%04x:%016llx]", v, bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

}  // namespace test_support

// Bit-for-bit equality of two extended values, the sign of zero included.
#define EXPECT_SAME_EXTENDED(expected, actual) \
  EXPECT_EQ(::test_support::Describe(expected), ::test_support::Describe(actual))
