#pragma once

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

// a * b and a / b of finite operands, each rounded once to extended. Throw
// EOverflow for an infinite result, EInvalidOp for a NaN (0 / 0 among them)
// and EZeroDivide for any other division by zero.
Extended CheckedMul(Extended a, Extended b);
Extended CheckedDiv(Extended a, Extended b);

// v rounded to the nearest integer, ties to even. Throws EInvalidOp when the
// rounded value (or a NaN) does not fit a signed 64-bit integer.
std::int64_t CheckedRoundToInt64(Extended v);

}  // namespace rates
