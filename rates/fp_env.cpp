#include "rates/fp_env.h"

#include <cfenv>
#include <cmath>

#include "rates/errors.h"

namespace rates {

void ClearFpFlags() noexcept { std::feclearexcept(FE_ALL_EXCEPT); }

void RaiseOnFpError() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  ClearFpFlags();
  if (raised & FE_INVALID) throw EInvalidOp(std::string(messages::kInvalidOp));
  if (raised & FE_DIVBYZERO) throw EZeroDivide(std::string(messages::kZeroDivide));
  if (raised & FE_OVERFLOW) throw EOverflow(std::string(messages::kOverflow));
}

Extended CheckedMul(Extended a, Extended b) {
  ClearFpFlags();
  const Extended product = a * b;
  RaiseOnFpError();
  return product;
}

Extended CheckedDiv(Extended a, Extended b) {
  ClearFpFlags();
  const Extended quotient = a / b;
  RaiseOnFpError();
  return quotient;
}

std::int64_t CheckedRoundToInt64(Extended v) {
  // Both bounds are powers of two, so exact; the range is tested on the
  // rounded value as the hardware store does, and before the cast, which
  // would be undefined outside the range.
  constexpr Extended kLow = -0x1p63L;
  constexpr Extended kHigh = 0x1p63L;
  ClearFpFlags();
  const Extended rounded = std::nearbyint(v);
  if (!(rounded >= kLow && rounded < kHigh)) {
    ClearFpFlags();
    throw EInvalidOp(std::string(messages::kInvalidOp));
  }
  const auto count = static_cast<std::int64_t>(rounded);
  ClearFpFlags();
  return count;
}

}  // namespace rates
