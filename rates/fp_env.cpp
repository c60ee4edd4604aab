#include "rates/fp_env.h"

#include <cmath>
#include <string>

#include "rates/errors.h"

namespace rates {
namespace {

[[noreturn]] void ThrowInvalidOp() { throw EInvalidOp(std::string(messages::kInvalidOp)); }

Extended Checked(Extended result) {
  if (std::isnan(result)) ThrowInvalidOp();
  if (std::isinf(result)) throw EOverflow(std::string(messages::kOverflow));
  return result;
}

}  // namespace

void SetUpExtendedArithmetic() noexcept {
  const std::uint16_t control = kX87ControlWord;
  // The clobber keeps memory accesses, and with them the arithmetic on
  // them, from moving across the load.
  __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
}

Extended CheckedMul(Extended a, Extended b) { return Checked(a * b); }

Extended CheckedDiv(Extended a, Extended b) {
  // Tested before dividing: the quotient alone cannot tell 1 / 0 from an
  // overflow.
  if (b == 0) {
    if (a == 0 || std::isnan(a)) ThrowInvalidOp();
    throw EZeroDivide(std::string(messages::kZeroDivide));
  }
  return Checked(a / b);
}

std::int64_t CheckedRoundToInt64(Extended v) {
  // Both bounds are powers of two, so exact; the range is tested on the
  // rounded value as the hardware store does, and before the cast, which
  // would be undefined outside the range. A NaN fails both comparisons.
  constexpr Extended kLow = -0x1p63L;
  constexpr Extended kHigh = 0x1p63L;
  const Extended rounded = std::rint(v);
  if (!(rounded >= kLow && rounded < kHigh)) ThrowInvalidOp();
  return static_cast<std::int64_t>(rounded);
}

}  // namespace rates
