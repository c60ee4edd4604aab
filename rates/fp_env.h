#pragma once

#include <cstdint>

#include "rates/currency.h"

namespace rates {

// The program's floating-point model on top of the x87 flags: invalid
// operation, division by zero and overflow are errors, underflow and inexact
// pass silently. Traps stay masked; each checked step clears the flags, does
// its one operation and turns a raised error flag into an exception.

// Clears every floating-point exception flag.
void ClearFpFlags() noexcept;

// Throws EInvalidOp, EZeroDivide or EOverflow (checked in that order) when its
// flag is raised. Every flag is clear afterwards, whether it throws or not.
void RaiseOnFpError();

// a * b and a / b, each rounded once to extended and checked.
Extended CheckedMul(Extended a, Extended b);
Extended CheckedDiv(Extended a, Extended b);

// v rounded to the nearest integer, ties to even. Throws EInvalidOp when the
// rounded value (or a NaN) does not fit a signed 64-bit integer.
std::int64_t CheckedRoundToInt64(Extended v);

}  // namespace rates
