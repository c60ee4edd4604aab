#include "rates/fp_env.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <limits>

#include "rates/errors.h"
#include "tests/rates/extended_bits.h"

namespace rates {
namespace {

using Limits = std::numeric_limits<Extended>;

// Every error must leave the flags clear, or the next checked step of another
// handler would report it.
template <typename Error, typename Step>
void ExpectFpError(Step step, const char* message) {
  try {
    step();
    ADD_FAILURE() << "no " << message;
  } catch (const Error& error) {
    EXPECT_EQ(error.Message(), message);
  }
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

TEST(FpEnv, ArithmeticRoundsToA64BitSignificand) {
  // 1 + 2^-63 survives only at 64-bit precision (not at double's 53).
  volatile Extended tiny = 0x1p-63L;
  EXPECT_NE(1.0L + tiny, 1.0L);
  EXPECT_SAME_EXTENDED(1.0L, 1.0L + tiny / 2);  // the tie goes to even
}

TEST(FpEnv, CheckedStepsRaiseTheirErrors) {
  ExpectFpError<EOverflow>([] { CheckedMul(Limits::max(), 2); }, "Floating point overflow");
  ExpectFpError<EOverflow>([] { CheckedDiv(Limits::max(), 0.5L); }, "Floating point overflow");
  ExpectFpError<EZeroDivide>([] { CheckedDiv(1, 0); }, "Floating point division by zero");
  ExpectFpError<EInvalidOp>([] { CheckedDiv(0, 0); }, "Invalid floating point operation");
  ExpectFpError<EInvalidOp>([] { CheckedMul(Limits::infinity(), 0); },
                            "Invalid floating point operation");
}

TEST(FpEnv, UnderflowAndInexactPassSilently) {
  EXPECT_SAME_EXTENDED(Limits::denorm_min(), CheckedMul(Limits::min(), 0x1p-63L));
  EXPECT_SAME_EXTENDED(0.0L, CheckedMul(Limits::min(), Limits::min()));
  EXPECT_SAME_EXTENDED(-0.0L, CheckedDiv(-Limits::denorm_min(), 4));
  EXPECT_SAME_EXTENDED(1.0L / 3, CheckedDiv(1, 3));
}

TEST(FpEnv, AStaleFlagIsNotReportedByTheNextStep) {
  std::feraiseexcept(FE_OVERFLOW);
  EXPECT_SAME_EXTENDED(6.0L, CheckedMul(2, 3));
}

TEST(FpEnv, RoundToInt64) {
  EXPECT_EQ(CheckedRoundToInt64(2.5L), 2);
  EXPECT_EQ(CheckedRoundToInt64(3.5L), 4);
  EXPECT_EQ(CheckedRoundToInt64(-2.5L), -2);
  EXPECT_EQ(CheckedRoundToInt64(-0.5L), 0);
  EXPECT_EQ(CheckedRoundToInt64(0x1p63L - 1), INT64_MAX);
  EXPECT_EQ(CheckedRoundToInt64(0x1p63L - 1.5L), INT64_MAX - 1);  // a tie to the even count
  EXPECT_EQ(CheckedRoundToInt64(-0x1p63L), INT64_MIN);
}

TEST(FpEnv, RoundToInt64OutsideTheRangeIsInvalid) {
  const char* message = "Invalid floating point operation";
  // 2^63 - 0.5 is a tie whose even neighbour is 2^63.
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(0x1p63L - 0.5L); }, message);
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(0x1p63L); }, message);
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(-0x1p63L - 1); }, message);
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(Limits::infinity()); }, message);
  ExpectFpError<EInvalidOp>([] { CheckedRoundToInt64(Limits::quiet_NaN()); }, message);
}

}  // namespace
}  // namespace rates
