/*
 * Runs ConvertAmount against a fake form and checks what it writes to the two result fields. The
 * amount is read from edit1, multiplied by the dollar rate for edit2 and by the euro rate for
 * edit3, and written with the given decimal separator. The result fields start with marker texts,
 * so the error tests can tell a field that was left alone from one that was cleared or rewritten.
 */
#include "rates/conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "rates/errors.h"
#include "tests/rates/fake_form.h"
#include "tests/row_name.h"

namespace rates {
namespace {

using test_support::PrintTo;

using test_support::FakeForm;

// The counts are rates in ten-thousandths of a ruble: 301234 is 30,1234, so an amount of 2,5 gives
// 75,3085.
struct ConversionRow {
  const char* name;
  const char* amount;
  std::int64_t usd_count, eur_count;
  const char* usd_expected;  // Edit2
  const char* eur_expected;  // Edit3
};

class ConversionTable : public ::testing::TestWithParam<ConversionRow> {};

// Each rate has a count of its own, so that swapped rates or fields show.
TEST_P(ConversionTable, WritesRublesAtBothRatesWithLetterP) {
  const ConversionRow& row = GetParam();
  FakeForm form;
  form.edit1 = row.amount;
  ConvertAmount(form, RateStore{Currency{row.usd_count}, Currency{row.eur_count}}, ',');
  EXPECT_EQ(form.edit2, row.usd_expected);
  EXPECT_EQ(form.edit3, row.eur_expected);
}

// Results are written with at most fifteen significant digits and no trailing zeros.
// 0,333333333333333333 at rate 30 is 9,99999999999999999, which becomes 10, and 1E20 at 30,1234 is
// too long for plain digits and becomes 3,01234E21.
INSTANTIATE_TEST_SUITE_P(
    CommaSeparator, ConversionTable,
    ::testing::Values(
        ConversionRow{"Whole", "100", 300000, 400000, "3000p", "4000p"},
        ConversionRow{"FourDecimalRate", "100", 301234, 405678, "3012,34p", "4056,78p"},
        ConversionRow{"Tenth", "0,1", 301234, 405678, "3,01234p", "4,05678p"},
        ConversionRow{"TwoAndAHalf", "2,5", 301234, 405678, "75,3085p", "101,4195p"},
        ConversionRow{"LargeAmount", "1234567,89", 301234, 400000, "37189382,377626p",
                      "49382715,6p"},
        ConversionRow{"SmallAmount", "0,0001", 301234, 405678, "0,00301234p", "0,00405678p"},
        ConversionRow{"Negative", "-5", 400000, 300000, "-200p", "-150p"},
        ConversionRow{"ExponentForm", "1E20", 301234, 405678, "3,01234E21p", "4,05678E21p"},
        ConversionRow{"RoundsAtFifteenDigits", "0,333333333333333333", 300000, 600000, "10p",
                      "20p"},
        ConversionRow{"LoneSeparator", ",", 300000, 400000, "0p", "0p"},
        ConversionRow{"SpacesAround", " 7 ", 315678, 405678, "220,9746p", "283,9746p"}),
    test_support::RowName());

TEST(Conversion, StartRatesGiveBothResults) {
  FakeForm form;
  form.edit1 = "100";
  ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, ',');
  EXPECT_EQ(form.edit2, "3000p");
  EXPECT_EQ(form.edit3, "4000p");
}

// An empty amount is no error: both old results are replaced by empty strings, without the letter
// p. An amount of spaces only is rejected instead, as the SpacesOnly row below shows.
TEST(Conversion, EmptyAmountClearsBothResults) {
  FakeForm form;
  ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, ',');
  EXPECT_EQ(form.edit2, "");
  EXPECT_EQ(form.edit3, "");
}

// The message quotes the amount as typed: the three spaces of SpacesOnly are not trimmed away.
struct RejectedRow {
  const char* name;
  const char* amount;
  char separator;
  const char* quoted;  // the text the parser's message quotes
};

class RejectedAmount : public ::testing::TestWithParam<RejectedRow> {};

TEST_P(RejectedAmount, ShowsTheParserErrorAndKeepsTheResults) {
  const RejectedRow& row = GetParam();
  FakeForm form;
  form.edit1 = row.amount;
  try {
    ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, row.separator);
    // FAIL returns from the test body, so the field checks after the try block run only once the
    // expected error was caught.
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), InvalidFloatMessage(row.quoted));
  }
  EXPECT_EQ(form.edit2, "old2");
  EXPECT_EQ(form.edit3, "old3");
}

INSTANTIATE_TEST_SUITE_P(Amounts, RejectedAmount,
                         ::testing::Values(RejectedRow{"SpacesOnly", "   ", ',', "   "},
                                           RejectedRow{"FullStopUnderComma", "30.5", ',', "30.5"},
                                           RejectedRow{"CommaUnderFullStop", "30,5", '.', "30,5"},
                                           RejectedRow{"Letters", "abc", ',', "abc"}),
                         test_support::RowName());

// The result itself, 3E4931, would fit below the extended limit of about 1.19E4932. The overflow
// arises because the amount is multiplied by the raw count first: 1E4930 times 300000 is 3E4935,
// before any division by 10000.
TEST(Conversion, OverflowAtTheDollarRateChangesNothing) {
  FakeForm form;
  form.edit1 = "1E4930";
  EXPECT_THROW(ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, ','), EOverflow);
  EXPECT_EQ(form.edit2, "old2");
  EXPECT_EQ(form.edit3, "old3");
}

// The dollar result is written before the euro step can fail. With a count of 1 the dollar side
// gives 1E4928 / 10000 = 1E4924, while 1E4928 times 400000 is 4E4933 and overflows, so edit2 is
// new and edit3 old.
TEST(Conversion, OverflowAtTheEuroRateLeavesTheDollarResult) {
  FakeForm form;
  form.edit1 = "1E4928";
  try {
    ConvertAmount(form, RateStore{Currency{1}, Currency{400000}}, ',');
    FAIL() << "no error";
  } catch (const EOverflow& e) {
    EXPECT_EQ(e.Message(), messages::kOverflow);
  }
  EXPECT_EQ(form.edit2, "1E4924p");
  EXPECT_EQ(form.edit3, "old3");
}

// One separator argument governs both directions. A whole result such as 2.5 times 40 is written
// without any separator.
TEST(Conversion, FullStopSeparatorReadsAndWritesFullStops) {
  FakeForm form;
  form.edit1 = "2.5";
  ConvertAmount(form, RateStore{Currency{301234}, Currency{400000}}, '.');
  EXPECT_EQ(form.edit2, "75.3085p");
  EXPECT_EQ(form.edit3, "100p");
}

}  // namespace
}  // namespace rates
