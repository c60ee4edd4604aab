#include "rates/conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "rates/errors.h"
#include "tests/row_name.h"
#include "tests/rates/fake_form.h"

namespace rates {
namespace {

using testing::PrintTo;

using testing::FakeForm;

struct ConversionRow {
  const char* name;
  const char* amount;
  std::int64_t count;
  const char* expected;
};

class ConversionTable : public ::testing::TestWithParam<ConversionRow> {};

TEST_P(ConversionTable, WritesRublesAtTheRateWithLetterP) {
  const ConversionRow& row = GetParam();
  FakeForm form;
  form.edit1 = row.amount;
  ConvertAmount(form, RateStore{Currency{row.count}, Currency{row.count}}, ',');
  EXPECT_EQ(form.edit2, row.expected);
  EXPECT_EQ(form.edit3, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    CommaSeparator, ConversionTable,
    ::testing::Values(ConversionRow{"Whole", "100", 300000, "3000p"},
                      ConversionRow{"FourDecimalRate", "100", 301234, "3012,34p"},
                      ConversionRow{"Tenth", "0,1", 301234, "3,01234p"},
                      ConversionRow{"TwoAndAHalf", "2,5", 301234, "75,3085p"},
                      ConversionRow{"LargeAmount", "1234567,89", 301234, "37189382,377626p"},
                      ConversionRow{"SmallAmount", "0,0001", 301234, "0,00301234p"},
                      ConversionRow{"Negative", "-5", 400000, "-200p"},
                      ConversionRow{"ExponentForm", "1E20", 301234, "3,01234E21p"},
                      ConversionRow{"RoundsAtFifteenDigits", "0,333333333333333333", 300000,
                                    "10p"},
                      ConversionRow{"LoneSeparator", ",", 300000, "0p"},
                      ConversionRow{"SpacesAround", " 7 ", 315678, "220,9746p"}),
    testing::RowName<ConversionRow>);

TEST(Conversion, StartRatesGiveBothResults) {
  FakeForm form;
  form.edit1 = "100";
  ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, ',');
  EXPECT_EQ(form.edit2, "3000p");
  EXPECT_EQ(form.edit3, "4000p");
}

TEST(Conversion, EmptyAmountClearsBothResults) {
  FakeForm form;
  ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, ',');
  EXPECT_EQ(form.edit2, "");
  EXPECT_EQ(form.edit3, "");
}

struct RejectedRow {
  const char* name;
  const char* amount;
  char separator;
  const char* message;
};

class RejectedAmount : public ::testing::TestWithParam<RejectedRow> {};

TEST_P(RejectedAmount, ShowsTheParserErrorAndKeepsTheResults) {
  const RejectedRow& row = GetParam();
  FakeForm form;
  form.edit1 = row.amount;
  try {
    ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, row.separator);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), row.message);
  }
  EXPECT_EQ(form.edit2, "old2");
  EXPECT_EQ(form.edit3, "old3");
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, RejectedAmount,
    ::testing::Values(
        RejectedRow{"SpacesOnly", "   ", ',', "'   ' is not a valid floating point value"},
        RejectedRow{"FullStopUnderComma", "30.5", ',', "'30.5' is not a valid floating point value"},
        RejectedRow{"CommaUnderFullStop", "30,5", '.', "'30,5' is not a valid floating point value"},
        RejectedRow{"Letters", "abc", ',', "'abc' is not a valid floating point value"}),
    testing::RowName<RejectedRow>);

TEST(Conversion, OverflowAtTheDollarRateChangesNothing) {
  FakeForm form;
  form.edit1 = "1E4930";
  EXPECT_THROW(ConvertAmount(form, RateStore{Currency{300000}, Currency{400000}}, ','), EOverflow);
  EXPECT_EQ(form.edit2, "old2");
  EXPECT_EQ(form.edit3, "old3");
}

TEST(Conversion, OverflowAtTheEuroRateLeavesTheDollarResult) {
  FakeForm form;
  form.edit1 = "1E4928";
  try {
    ConvertAmount(form, RateStore{Currency{1}, Currency{400000}}, ',');
    FAIL() << "no error";
  } catch (const EOverflow& e) {
    EXPECT_EQ(e.Message(), "Floating point overflow");
  }
  EXPECT_EQ(form.edit2, "1E4924p");
  EXPECT_EQ(form.edit3, "old3");
}

TEST(Conversion, FullStopSeparatorReadsAndWritesFullStops) {
  FakeForm form;
  form.edit1 = "2.5";
  ConvertAmount(form, RateStore{Currency{301234}, Currency{400000}}, '.');
  EXPECT_EQ(form.edit2, "75.3085p");
  EXPECT_EQ(form.edit3, "100p");
}

}  // namespace
}  // namespace rates
