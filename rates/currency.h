#pragma once

#include <cstdint>
#include <limits>

namespace rates {

// All arithmetic outside a stored rate is done in the x87 80-bit format.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the number rules need the 80-bit extended format (64-bit significand)");

// A signed count of ten-thousandths of a unit.
struct Currency {
  std::int64_t count = 0;

  static constexpr std::int64_t kScale = 10000;
  friend constexpr bool operator==(Currency, Currency) = default;
};

// The two rates the window converts at; they outlive every handler.
struct RateStore {
  Currency UsdRate;  // rubles per US dollar
  Currency EurRate;  // rubles per euro
};

}  // namespace rates
