/*
 * Proves the three tables of powers of ten bit by bit, using integer arithmetic alone.
 * ExactPowerOfTen builds the full integer, RoundToExtended rounds it to an extended value's bits,
 * and the test compares these with each table entry.
 */
#include "rates/pow10.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/rates/extended_bits.h"

namespace rates {
namespace {

using test_support::BitsOf;
using test_support::ExtendedBits;

// 10^p as an exact binary integer, least significant 32-bit limb first.
std::vector<std::uint32_t> ExactPowerOfTen(int p) {
  std::vector<std::uint32_t> limbs{1};
  for (int i = 0; i < p; ++i) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      // At most (2^32 - 1) * 10 + 9, so 64 bits are ample and the carry stays below 10.
      const std::uint64_t product = std::uint64_t{limb} * 10 + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    // Appended only when nonzero, which keeps the top limb nonzero: 10^10 becomes {1410065408, 2}.
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  return limbs;
}

bool Bit(const std::vector<std::uint32_t>& limbs, std::size_t i) {
  return (limbs[i / 32] >> (i % 32)) & 1U;
}

// The integer rounded to 64 significant bits, ties to even, in the extended
// layout: value = significand * 2^(biased exponent - 16383 - 63).
ExtendedBits RoundToExtended(const std::vector<std::uint32_t>& limbs) {
  std::size_t length = limbs.size() * 32;
  while (!Bit(limbs, length - 1)) --length;
  const std::size_t shift = length > 64 ? length - 64 : 0;
  std::uint64_t significand = 0;
  // Runs from the top bit down to bit shift; testing before the decrement keeps the unsigned index
  // from wrapping.
  for (std::size_t i = length; i-- > shift;) significand = significand << 1 | Bit(limbs, i);
  // Moves the leading bit to bit 63: for 10^0 the shift is 63.
  significand <<= (64 - (length - shift));
  int exponent = static_cast<int>(length) - 1;
  if (shift > 0) {
    const bool half = Bit(limbs, shift - 1);
    bool sticky = false;
    for (std::size_t i = 0; i + 1 < shift; ++i) sticky = sticky || Bit(limbs, i);
    if (half && (sticky || (significand & 1))) {
      // A wrap to zero means 2^64, hence 2^63 with the next exponent.
      if (++significand == 0) {
        significand = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
  }
  return ExtendedBits{significand, static_cast<std::uint16_t>(exponent + 16383)};
}

void ExpectCorrectlyRounded(int p, Extended factor) {
  const ExtendedBits expected = RoundToExtended(ExactPowerOfTen(p));
  const ExtendedBits actual = BitsOf(factor);
  EXPECT_EQ(expected.significand, actual.significand) << "10^" << p;
  EXPECT_EQ(expected.sign_exponent, actual.sign_exponent) << "10^" << p;
}

// Index steps are 1, 32 and 512: 10^1000 is 10^8 * 10^480 * 10^512.
TEST(Pow10, EveryFactorIsTheCorrectlyRoundedPower) {
  for (std::size_t i = 0; i < kPow10Small.size(); ++i) {
    ExpectCorrectlyRounded(static_cast<int>(i), kPow10Small[i]);
  }
  for (std::size_t k = 0; k < kPow10Mid.size(); ++k) {
    ExpectCorrectlyRounded(32 * static_cast<int>(k), kPow10Mid[k]);
  }
  for (std::size_t k = 0; k < kPow10Large.size(); ++k) {
    ExpectCorrectlyRounded(512 * static_cast<int>(k), kPow10Large[k]);
  }
}

}  // namespace
}  // namespace rates
