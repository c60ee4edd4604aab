/*
 * Checks the conversion of a quoted figure and its nominal into an exact decimal rate per unit,
 * and the wording of each refusal. A table of rows drives one parameterized test, which passes the
 * two texts to RatePerUnit and compares either the formatted rate or the refusal's detail with the
 * row's expected text. A separate test goes below that function, to ParseFigure and Shift, and
 * checks that equality follows the number and not its digits as written.
 */
#include "rates-page/decimal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "row_name.h"

namespace rates_page {
namespace {

using test_support::PrintTo;

// Value / Nominal as the page carries it, or the refusal's detail.
struct RateRow {
  const char* name;
  const char* value;
  const char* nominal;
  // Holds the whole expected text for either outcome, so a change in a refusal's wording fails the
  // row.
  const char* says;
  // Read only when the conversion is refused. Rows that leave it out still assert kFigure on
  // refusal, so a row refused for size has to name kRateTooLarge.
  Cause cause = Cause::kFigure;
};

// Carries no state; it only ties RateRow to the test body and to the table below, which both refer
// to it by name.
class RatePerUnitRows : public testing::TestWithParam<RateRow> {};

TEST_P(RatePerUnitRows, FigureOrRefusal) {
  const RateRow& row = GetParam();
  // The code is fixed, which is why every refusal text in the table starts with USD.
  const Result<Decimal> rate = RatePerUnit(row.value, row.nominal, "USD");
  // Both outcomes become one string, so a row that expects a figure but is refused fails with the
  // refusal's detail in the message.
  const std::string got = rate.ok() ? FormatDecimal(rate.value()) : rate.refusal().detail;
  EXPECT_EQ(got, row.says);
  if (!rate.ok()) {
    EXPECT_EQ(rate.refusal().cause, row.cause);
  }
}

// Several rows sit in pairs on either side of a limit. 8844,17 / 100 gives 88.4417 and passes with
// four decimals, while 21,8342 / 100 gives 0.218342 and is refused. A rate of exactly 1000000
// passes, and 1000000.0001 does not. Twenty-four digits get as far as the size check; twenty-five
// are refused for their count. Blanks around a nominal are accepted, but 010 is refused although
// it equals 10.
INSTANTIATE_TEST_SUITE_P(
    Table, RatePerUnitRows,
    testing::Values(
        RateRow{"FourDecimals", "92,5012", "1", "92.5012"},
        RateRow{"TrailingZerosDropped", "100,2500", "1", "100.25"},
        RateRow{"AllZeroFractionDropsThePoint", "90,0000", "1", "90"},
        RateRow{"NoComma", "90", "1", "90"},
        RateRow{"BlanksAround", " 92,5012\n", " 1 ", "92.5012"},
        RateRow{"Nominal10", "925,0120", "10", "92.5012"},
        RateRow{"Nominal100", "8844,17", "100", "88.4417"},
        RateRow{"Nominal1000", "1234,5", "1000", "1.2345"},
        RateRow{"Nominal10000", "12345", "10000", "1.2345"},
        RateRow{"ShiftPastTheWholePart", "5", "1000", "0.005"},
        RateRow{"LeadingZeros", "0092,50", "1", "92.5"},
        // The shift is decimal: 0.1 + 0.2 style binary error cannot appear.
        RateRow{"NoBinaryRounding", "0,3000", "1", "0.3"},
        RateRow{"LongWholePartExact", "9999999999", "10000", "999999.9999"},
        RateRow{"TheLargestRate", "1000000", "1", "1000000"},
        RateRow{"TheLargestRateShifted", "10000000000,0000", "10000", "1000000"},
        RateRow{"PastTheLargestRateByOneDecimal", "1000000,0001", "1",
                "USD Value \"1000000,0001\" / 1 is 1000000.0001, more than 1000000 rubles per unit",
                Cause::kRateTooLarge},
        RateRow{"PastTheLargestRateShifted", "10000000001", "10000",
                "USD Value \"10000000001\" / 10000 is 1000000.0001, more than 1000000 rubles per "
                "unit",
                Cause::kRateTooLarge},
        RateRow{"PastWhatTheConverterStores", "922337203685477,5808", "1",
                "USD Value \"922337203685477,5808\" / 1 is 922337203685477.5808, more than 1000000 "
                "rubles per unit",
                Cause::kRateTooLarge},
        RateRow{"TwentyFourDigits", "123456789012345678901234", "1",
                "USD Value \"123456789012345678901234\" / 1 is 123456789012345678901234, more than "
                "1000000 rubles per unit",
                Cause::kRateTooLarge},
        RateRow{"Zero", "0,0000", "1", "USD Value \"0,0000\" is zero"},
        RateRow{"ZeroShifted", "0", "100", "USD Value \"0\" is zero"},
        RateRow{"Negative", "-92,5012", "1", "USD Value \"-92,5012\" is negative"},
        RateRow{"Plus", "+92,5", "1", "USD Value \"+92,5\" is not a decimal with a comma"},
        RateRow{"Point", "92.5012", "1", "USD Value \"92.5012\" is not a decimal with a comma"},
        RateRow{"TwoCommas", "92,50,12", "1",
                "USD Value \"92,50,12\" is not a decimal with a comma"},
        RateRow{"CommaFirst", ",5", "1", "USD Value \",5\" is not a decimal with a comma"},
        RateRow{"CommaLast", "92,", "1", "USD Value \"92,\" is not a decimal with a comma"},
        RateRow{"Exponent", "9e1", "1", "USD Value \"9e1\" is not a decimal with a comma"},
        RateRow{"InnerBlank", "92 5012", "1",
                "USD Value \"92 5012\" is not a decimal with a comma"},
        RateRow{"Empty", "", "1", "USD Value is empty"},
        RateRow{"TooManyDigits", "1234567890123456789012345", "1",
                "USD Value \"1234567890123456789012345\" has too many digits"},
        RateRow{"FiveDecimals", "92,50121", "1",
                "USD Value \"92,50121\" / 1 has more than 4 decimals"},
        RateRow{"FiveDecimalsAfterShift", "21,8342", "100",
                "USD Value \"21,8342\" / 100 has more than 4 decimals"},
        RateRow{"TrailingZerosDoNotCount", "92,501200", "1", "92.5012"},
        RateRow{"Nominal3", "300,75", "3", "USD Nominal \"3\" is not 1, 10, 100, 1000 or 10000"},
        RateRow{"Nominal0", "300,75", "0", "USD Nominal \"0\" is not 1, 10, 100, 1000 or 10000"},
        RateRow{"Nominal010", "300,75", "010",
                "USD Nominal \"010\" is not 1, 10, 100, 1000 or 10000"},
        RateRow{"Nominal100000", "300,75", "100000",
                "USD Nominal \"100000\" is not 1, 10, 100, 1000 or 10000"}),
    test_support::RowName());

TEST(Decimal, EqualNumbersCompareEqualWhateverTheirText) {
  // VunitRate drops trailing zeros where Value keeps four decimals.
  const Result<Decimal> value = ParseFigure("21,8342");
  // Seven decimals are accepted here; the limit of four belongs to RatePerUnit, not to parsing.
  const Result<Decimal> unit = ParseFigure("0,2183420");
  // Stops the test before value() is called on a refusal.
  ASSERT_TRUE(value.ok() && unit.ok());
  // Shifting by 2 divides by 100: 21.8342 becomes 0.218342, equal to 0.2183420 despite the extra
  // zero.
  EXPECT_EQ(Shift(value.value(), 2), unit.value());
  // One place gives 2.18342, the same digits with the point elsewhere, so an equality that looked
  // at digits alone would fail here.
  EXPECT_FALSE(Shift(value.value(), 1) == unit.value());
}

}  // namespace
}  // namespace rates_page
