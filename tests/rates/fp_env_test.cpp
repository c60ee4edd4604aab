#include "rates/fp_env.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <limits>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "rates/errors.h"
#include "tests/rates/extended_bits.h"
#include "tests/x87_control_word.h"

namespace rates {
namespace {

using Limits = std::numeric_limits<Extended>;

// Passes only if the step throws Error with this exact message. Another Exception is reported with
// its class name, which needs the handler for Error to stand first. Failures are not fatal, so the
// remaining steps of a test still run.
template <typename Error, typename Step>
void ExpectFpError(Step step, std::string_view message) {
  try {
    step();
    ADD_FAILURE() << "no " << message;
  } catch (const Error& error) {
    EXPECT_EQ(error.Message(), message);
  } catch (const Exception& error) {
    ADD_FAILURE() << error.ClassName() << ": " << error.Message();
  }
}

TEST(FpEnv, ArithmeticRoundsToA64BitSignificand) {
  // 1 + 2^-63 survives only at 64-bit precision (not at double's 53).
  volatile Extended tiny = 0x1p-63L;
  // The last significand bit of 1.0 is worth 2^-63, so this sum differs from 1 by exactly one bit.
  EXPECT_NE(1.0L + tiny, 1.0L);
  EXPECT_SAME_EXTENDED(1.0L, 1.0L + tiny / 2);  // the tie goes to even
}

using test_support::ControlWord;
using test_support::LoadControlWord;

// Every operand and result below volatile, so that no arithmetic moves
// across a change of the control word.
TEST(FpEnv, SetUpUndoesAForeignControlWord) {
  const std::uint16_t saved = ControlWord();
  volatile Extended one = 1;
  volatile Extended tiny = 0x1p-63L;
  // 53-bit precision and rounding toward zero, as a library might leave them.
  LoadControlWord(0x0E7F);
  volatile Extended under_foreign = one + tiny;

  SetUpExtendedArithmetic();
  const std::uint16_t control = ControlWord();
  volatile Extended sum = one + tiny;
  volatile Extended tie = one + tiny * 3 / 2;  // halfway: goes up to the even neighbour
  LoadControlWord(saved);

  EXPECT_SAME_EXTENDED(1.0L, under_foreign);
  EXPECT_EQ(control, 0x037F) << "64-bit precision, round to nearest, every exception masked";
  EXPECT_SAME_EXTENDED(1.0L + 0x1p-63L, sum);
  EXPECT_SAME_EXTENDED(1.0L + 0x1p-62L, tie);
}

#ifdef _WIN32
// A thread from CreateThread starts at Windows' default control word (53-bit
// precision), not at the one the C runtime gives main and std::thread: every
// thread that computes sets the program's own first.
TEST(FpEnv, SetUpGivesAWindowsThreadTheProgramsArithmetic) {
  struct Seen {
    std::uint16_t at_start = 0;
    std::uint16_t after = 0;
    Extended sum = 0;
  } seen;
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* arg) -> DWORD {
        Seen& out = *static_cast<Seen*>(arg);
        out.at_start = ControlWord();
        SetUpExtendedArithmetic();
        out.after = ControlWord();
        volatile Extended one = 1;
        volatile Extended tiny = 0x1p-63L;
        out.sum = one + tiny;
        return 0;
      },
      &seen, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(seen.after, 0x037F) << "the thread started at " << std::hex << seen.at_start;
  EXPECT_SAME_EXTENDED(1.0L + 0x1p-63L, seen.sum);
}
#endif

TEST(FpEnv, CheckedStepsRaiseTheirErrors) {
  ExpectFpError<EOverflow>([] { CheckedMul(Limits::max(), 2); }, messages::kOverflow);
  ExpectFpError<EOverflow>([] { CheckedMul(-Limits::max(), Limits::max()); }, messages::kOverflow);
  ExpectFpError<EOverflow>([] { CheckedDiv(Limits::max(), 0.5L); }, messages::kOverflow);
  ExpectFpError<EZeroDivide>([] { CheckedDiv(1, 0); }, messages::kZeroDivide);
  // Any nonzero dividend over either zero is a zero divide, even the smallest denormal; only zero
  // over zero is an invalid operation.
  ExpectFpError<EZeroDivide>([] { CheckedDiv(-Limits::denorm_min(), -0.0L); },
                             messages::kZeroDivide);
  ExpectFpError<EInvalidOp>([] { CheckedDiv(0, 0); }, messages::kInvalidOp);
  ExpectFpError<EInvalidOp>([] { CheckedDiv(-0.0L, 0); }, messages::kInvalidOp);
  ExpectFpError<EInvalidOp>([] { CheckedMul(Limits::infinity(), 0); }, messages::kInvalidOp);
}

TEST(FpEnv, UnderflowAndInexactPassSilently) {
  // The smallest normal value is 2^-16382, and 2^-63 times that is 2^-16445, the smallest
  // denormal: an exact result, not zero.
  EXPECT_SAME_EXTENDED(Limits::denorm_min(), CheckedMul(Limits::min(), 0x1p-63L));
  EXPECT_SAME_EXTENDED(0.0L, CheckedMul(Limits::min(), Limits::min()));
  EXPECT_SAME_EXTENDED(-0.0L, CheckedDiv(-Limits::denorm_min(), 4));
  EXPECT_SAME_EXTENDED(1.0L / 3, CheckedDiv(1, 3));
  // The largest results short of overflow are results.
  EXPECT_SAME_EXTENDED(Limits::max(), CheckedMul(Limits::max(), 1));
  EXPECT_SAME_EXTENDED(-Limits::max(), CheckedDiv(-Limits::max(), 1));
}

TEST(FpEnv, RaisedFlagsChangeNoResult) {
  // Exception flags stay set until cleared, so a checked step must not mistake flags left by
  // earlier code for its own fault.
  std::feraiseexcept(FE_ALL_EXCEPT);
  EXPECT_SAME_EXTENDED(6.0L, CheckedMul(2, 3));
  EXPECT_SAME_EXTENDED(0.25L, CheckedDiv(1, 4));
  EXPECT_EQ(CheckedRoundToInt64(2.5L), 2);
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(FpEnv, RoundToInt64) {
  EXPECT_EQ(CheckedRoundToInt64(2.5L), 2);
  EXPECT_EQ(CheckedRoundToInt64(3.5L), 4);
  EXPECT_EQ(CheckedRoundToInt64(-2.5L), -2);
  EXPECT_EQ(CheckedRoundToInt64(-0.5L), 0);
  EXPECT_EQ(CheckedRoundToInt64(0x1p63L - 1), INT64_MAX);
  EXPECT_EQ(CheckedRoundToInt64(0x1p63L - 1.5L), INT64_MAX - 1);  // a tie to the even count
  // The range is lopsided: -2^63 is a valid count, while +2^63 is rejected in the next test.
  EXPECT_EQ(CheckedRoundToInt64(-0x1p63L), INT64_MIN);
}

TEST(FpEnv, RoundToInt64OutsideTheRangeIsInvalid) {
  const std::string_view message = messages::kInvalidOp;
  // 2^63 - 0.5 is a tie whose even neighbour is 2^63.
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(0x1p63L - 0.5L); }, message);
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(0x1p63L); }, message);
  // 2^63 + 1 still fits a 64-bit significand, so this value is exactly one below INT64_MIN and
  // does not round back into range.
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(-0x1p63L - 1); }, message);
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(Limits::infinity()); }, message);
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(Limits::quiet_NaN()); }, message);
}

}  // namespace
}  // namespace rates
