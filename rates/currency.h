#pragma once

#include <cstdint>
#include <limits>

#include "contract/rate_page.h"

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

// The page's figures carry as many decimals as a count holds, and its largest
// rate is one a count can store.
static_assert(rates_contract::kDecimals == 4 && Currency::kScale == 10000);
static_assert(rates_contract::kLargestStorableRate ==
              std::numeric_limits<std::int64_t>::max() / Currency::kScale);
static_assert(rates_contract::kLargestRate <= rates_contract::kLargestStorableRate);

// The two rates the window converts at; they outlive every handler.
struct RateStore {
  Currency UsdRate;  // rubles per US dollar
  Currency EurRate;  // rubles per euro
};

}  // namespace rates
