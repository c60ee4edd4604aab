#pragma once

#include <cmath>
#include <cstdint>

#include "rates/currency.h"

namespace rates {

// The program's floating-point model: invalid operation, division by zero and
// overflow are errors, underflow and inexact pass silently. Errors are read
// from the results, never from the floating-point flags: with finite operands
// and rounding to nearest, an overflow always gives an infinity and an invalid
// operation always a NaN, whatever order a compiler puts the steps in.

// 64-bit significand, round to nearest, every exception masked.
inline constexpr std::uint16_t kX87ControlWord = 0x037F;

// Loads kX87ControlWord into the x87 unit of the calling thread. The program
// calls it first thing: a library or a launcher may leave another precision
// or rounding behind, and every extended result depends on both.
void SetUpExtendedArithmetic() noexcept;

[[noreturn]] void ThrowInvalidOp();
[[noreturn]] void ThrowOverflow();
[[noreturn]] void ThrowZeroDivide();

// EInvalidOp for a NaN, EOverflow for an infinity, else the result itself.
inline Extended CheckedResult(Extended result) {
  if (std::isnan(result)) ThrowInvalidOp();
  if (std::isinf(result)) ThrowOverflow();
  return result;
}

// a * b and a / b of finite operands, each rounded once to extended. Throw
// EOverflow for an infinite result, EInvalidOp for a NaN (0 / 0 among them)
// and EZeroDivide for any other division by zero. Inline: an extended
// argument goes through memory on every call.
inline Extended CheckedMul(Extended a, Extended b) { return CheckedResult(a * b); }

inline Extended CheckedDiv(Extended a, Extended b) {
  // Tested before dividing: the quotient alone cannot tell 1 / 0 from an
  // overflow.
  if (b == 0) {
    if (a == 0 || std::isnan(a)) ThrowInvalidOp();
    ThrowZeroDivide();
  }
  return CheckedResult(a / b);
}

// v rounded to the nearest integer, ties to even. Throws EInvalidOp when the
// rounded value (or a NaN) does not fit a signed 64-bit integer.
inline std::int64_t CheckedRoundToInt64(Extended v) {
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
