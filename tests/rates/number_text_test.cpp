/*
 * Checks how numbers are formatted and parsed and how rates are stored as whole counts of
 * ten-thousandths, mostly through tables of named rows fed to parameterized suites. Parsing is
 * judged against values fixed in the rows or taken from strtold, and, through ExpectAsReference,
 * against a plain reference parser. The storing tests join both halves: text goes through
 * StoreRate to a count, and the count goes back through FormatNumber to text. Expected error texts
 * come from InvalidFloatMessage and the messages table instead of being spelled out. The separator
 * is an argument of each call, so no test depends on a locale setting for it.
 */
#include "rates/number_text.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "rates/errors.h"
#include "tests/rates/extended_bits.h"
#include "tests/rates/reference_number_text.h"
#include "tests/row_name.h"

namespace rates {
namespace {

using Limits = std::numeric_limits<Extended>;

// The parser against the rules' plain step-by-step reference: the same
// verdict and the same bits. Returns the parsed value, if any.
std::optional<Extended> ExpectAsReference(std::string_view text, char separator) {
  // Stays empty when the parser throws, which makes a rejection comparable with the reference's
  // nullopt.
  std::optional<Extended> value;
  try {
    // Only EConvertError counts as a rejection. An exception of another type leaves this helper
    // and fails the calling test.
    value = ParseNumber(text, separator);
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), InvalidFloatMessage(text));
  }
  const std::optional<Extended> expected = reference::ParseNumber(text, separator);
  // This check is not fatal, so the code goes on after a mismatch; the bits are compared only when
  // both values exist, because dereferencing an empty optional is undefined.
  EXPECT_EQ(expected.has_value(), value.has_value()) << "one of the two rejects the text";
  if (expected && value) {
    EXPECT_SAME_EXTENDED(*expected, *value);
  }
  // Handed back so that a caller can hold it against an expectation of its own, as the 16 MiB rows
  // do.
  return value;
}

// ---- Formatting -------------------------------------------------------------

struct FormatRow {
  const char* name;
  Extended value;
  const char* text;
  // Last and with a default, so comma rows leave it out and full stop rows add '.' as a fourth
  // value.
  char separator = ',';
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// report would dump the raw bytes of the row. The overloads for the other row types serve the same
// purpose.
void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

class FormatNumberTest : public ::testing::TestWithParam<FormatRow> {};

TEST_P(FormatNumberTest, Writes) {
  const FormatRow& row = GetParam();
  // The Describe text is added to a failure because different extended values can share the same
  // 15 shown digits.
  EXPECT_EQ(FormatNumber(row.value, row.separator), row.text) << test_support::Describe(row.value);
}

// At most 15 significant digits are shown, and trailing zeros are dropped. 1234567890123456 has 16
// digits: the final 6 lifts the 5 before it, giving 1,23456789012346E15. In 9999999999999995 the
// last 5 carries through all fifteen nines, so the mantissa becomes 1 and the exponent grows from
// 15 to 16. Negative zero and the denormals come out as a plain 0, without a minus sign.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatNumberTest,
    ::testing::Values(FormatRow{"Thirty", 30, "30"}, FormatRow{"ThirtyAndAHalf", 30.5L, "30,5"},
                      FormatRow{"MinusThirtyAndAHalf", -30.5L, "-30,5"}, FormatRow{"Zero", 0, "0"},
                      FormatRow{"NegativeZero", -0.0L, "0"},
                      // X = -4 is the last fixed form below 1, X = -5 the first exponent form.
                      FormatRow{"TenThousandth", 0.0001L, "0,0001"},
                      FormatRow{"TenThousandthWithDigits", 0.000123L, "0,000123"},
                      FormatRow{"HundredThousandth", 0.00001L, "1E-5"},
                      FormatRow{"OneAndAHalfHundredThousandths", 0.000015L, "1,5E-5"},
                      // X = 14 is the last fixed form, X = 15 the first exponent form.
                      FormatRow{"TenToThe14", 1e14L, "100000000000000"},
                      FormatRow{"FifteenNines", 999999999999999.0L, "999999999999999"},
                      FormatRow{"TenToThe15", 1e15L, "1E15"},
                      FormatRow{"SixteenDigits", 1234567890123456.0L, "1,23456789012346E15"},
                      FormatRow{"EighteenDigits", 123456789012345678.0L, "1,23456789012346E17"},
                      FormatRow{"OneThird", 1.0L / 3, "0,333333333333333"},
                      FormatRow{"TwoThirds", 2.0L / 3, "0,666666666666667"},
                      FormatRow{"CarryOutOfTheFirstDigit", 9999999999999995.0L, "1E16"},
                      FormatRow{"CarryIntoTheUnits", 0.99999999999999995L, "1"},
                      // The 18-digit expansion rounds ...4999... up to ...500, and the 16th
                      // digit alone then rounds up, unlike a single correct rounding.
                      FormatRow{"SixteenthDigitOfTheRoundedExpansion", 1.00000000000000499999L,
                                "1,00000000000001"},
                      FormatRow{"NegativeExponent", -1.5e-300L, "-1,5E-300"},
                      FormatRow{"LargestFinite", Limits::max(), "1,18973149535723E4932"},
                      FormatRow{"SmallestNormal", Limits::min(), "3,36210314311209E-4932"},
                      // The exponent estimate is one too large here: only 17 digits come out.
                      FormatRow{"ExponentEstimateOneTooLarge", 0x1p-681L, "9,96719495109757E-206"},
                      FormatRow{"LargestDenormal", Limits::min() - Limits::denorm_min(), "0"},
                      FormatRow{"SmallestDenormal", -Limits::denorm_min(), "0"},
                      FormatRow{"Infinity", Limits::infinity(), "INF"},
                      FormatRow{"NegativeInfinity", -Limits::infinity(), "-INF"},
                      FormatRow{"NotANumber", Limits::quiet_NaN(), "NAN"},
                      FormatRow{"FullStopSeparator", 30.5L, "30.5", '.'},
                      FormatRow{"FullStopSeparatorExponentForm", 1.5e20L, "1.5E20", '.'}),
    test_support::RowName());

// ---- Parsing ----------------------------------------------------------------

struct ParseRow {
  const char* name;
  // A std::string rather than a pointer, because some rows hold a NUL and must carry their length
  // with them.
  std::string text;
  // Non-integral literals need the L suffix: 30.1234 without it would be rounded to double first
  // and then differ from the parsed value in its low bits.
  Extended value;
  char separator = ',';
};

void PrintTo(const ParseRow& row, std::ostream* out) { *out << row.name; }

class ParseNumberTest : public ::testing::TestWithParam<ParseRow> {};

// Two independent expectations: the row fixes the value by hand, and the reference then confirms
// it. An error thrown by the first parse ends the test as a failure.
TEST_P(ParseNumberTest, Reads) {
  const ParseRow& row = GetParam();
  const Extended value = ParseNumber(row.text, row.separator);
  EXPECT_SAME_EXTENDED(row.value, value);
  ExpectAsReference(row.text, row.separator);
}

// Keeps the number of zeros visible in a row, where the exponent arithmetic depends on it.
std::string Zeros(std::size_t count) { return std::string(count, '0'); }

// The scale is n = exponent - fraction digits: "30,1234" gives the digits 301234 and n = -4. The
// power is split into 10^(m % 32), a multiple of 32 and a multiple of 512, so for 1E4930 m = 2 +
// 320 + 4608. In the -5120 rows, 121 fraction digits and E-4999 give n = -4999 - 121 = -5120.
// Spaces are accepted around the number, and a NUL ends the text, so "junk" after it is not looked
// at.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseNumberTest,
    ::testing::Values(
        ParseRow{"Decimals", "30,1234", 30.1234L}, ParseRow{"SpacesAround", "  7   ", 7},
        ParseRow{"ZerosBeforeAndAfter", "0005,5000", 5.5L}, ParseRow{"PlusSign", "+5", 5},
        ParseRow{"MinusSign", "-30,5", -30.5L}, ParseRow{"SeparatorWithoutDecimals", "7,", 7},
        ParseRow{"SeparatorFirst", ",5", 0.5L}, ParseRow{"SeparatorAlone", ",", 0},
        ParseRow{"MinusSeparator", "-,", -0.0L}, ParseRow{"MinusZero", "-0", -0.0L},
        ParseRow{"ExponentLetterAlone", "5E", 5}, ParseRow{"ExponentSignAlone", "5e+", 5},
        ParseRow{"ExponentMinusAlone", "5e-", 5}, ParseRow{"Exponent", "1e3", 1000},
        ParseRow{"NegativeExponent", "5E-5", 5e-5L}, ParseRow{"ExponentOnSeparatorAlone", ",E7", 0},
        // Leading zeros keep the exponent below 500, so all its digits count.
        ParseRow{"ExponentLeadingZeros", "1E" + Zeros(40) + "5", 1e5L},
        ParseRow{"NulEndsTheText", std::string("5\0junk", 6), 5},
        ParseRow{"NulAfterSpaces", std::string("5  \0", 4), 5},
        ParseRow{"FullStopSeparator", "30.5", 30.5L, '.'},
        ParseRow{"NineteenDigitsExact", "9223372036854775807", 9223372036854775807.0L},
        // Beyond 19 digits each step of value * 10 + digit rounds, so the
        // result can miss the correctly rounded ...532.
        ParseRow{"TwentyDigitsRoundEachStep", "57190591631325627532", 57190591631325627528.0L},
        // 100 * 10^320 * 10^4608, rounded at each step: one unit below the
        // correctly rounded 0x89B634E7456FFA1Dp+16314.
        ParseRow{"HugeScaledInThreeSteps", "1E4930", 0x89B634E7456FFA1Cp+16314L},
        ParseRow{"Denormal", "1E-4940", 0x663278E62p-16445L},
        ParseRow{"UnderflowToZero", "1E-4999", 0.0L},
        ParseRow{"UnderflowToNegativeZero", "-1E-4999", -0.0L},
        // From n = -5120 on the value is zero, though 10^521 * 10^-5120 would
        // be a normal number.
        ParseRow{"ScaleOfMinus5120IsZero", "1" + Zeros(400) + "," + Zeros(121) + "E-4999", 0.0L},
        ParseRow{"ScaleOfMinus5120IsSignedZero", "-1" + Zeros(400) + "," + Zeros(121) + "E-4999",
                 -0.0L}),
    test_support::RowName());

// One fraction digit fewer than in the rows above: n = -4999 - 120 = -5119, the last scale that is
// still applied.
TEST(ParseNumber, ScaleOfMinus5119StillScales) {
  // 10^520 divided by 10^5119: about 1e-4599, normal.
  const std::string text = "1" + Zeros(400) + "," + Zeros(120) + "E-4999";
  const Extended value = ParseNumber(text, ',');
  // The product brings the value near 1 before the cast; cast directly, about 1e-4599 would become
  // zero as a double. The tolerance allows for the roundings along the way, and the exact bits are
  // left to the reference below.
  EXPECT_NEAR(static_cast<double>(value * 1e4599L), 1.0, 1e-15) << test_support::Describe(value);
  ExpectAsReference(text, ',');
}

// Up to 19 significant digits and |n| <= 27 every step is exact but the last,
// so the parser agrees with a correctly rounding strtold.
class ParseAgreesWithStrtold : public ::testing::TestWithParam<const char*> {};

// Each row is written with a full stop, as strtold reads it in the "C" locale, and turned into its
// comma form for the parser. The reference comparison then runs with both separators.
TEST_P(ParseAgreesWithStrtold, Reads) {
  std::string with_comma = GetParam();
  for (char& c : with_comma) {
    if (c == '.') c = ',';
  }
  // With a null end pointer strtold does not report where it stopped, so a row must be a number in
  // full.
  EXPECT_SAME_EXTENDED(std::strtold(GetParam(), nullptr), ParseNumber(with_comma, ','));
  ExpectAsReference(with_comma, ',');
  ExpectAsReference(GetParam(), '.');
}

// In "1234567890123456789e-27" the 19 digits fit the 64-bit significand, and so does 10^27, whose
// odd part 5^27 is below 2^63; the single division is then the one rounding. Fraction digits count
// towards n: "-4.9406564584124654e-10" has 16 of them, so n = -10 - 16 = -26. A row outside those
// bounds could differ from strtold in the last bit without either being wrong by its own rules.
INSTANTIATE_TEST_SUITE_P(Rows, ParseAgreesWithStrtold,
                         ::testing::Values("0.1", "3.141592653589793238", "28.87",
                                           "1234567890123456789e8", "9.999999999999999999e27",
                                           "0.000000000000000000000000001",
                                           "1234567890123456789e-27", "-4.9406564584124654e-10",
                                           "7.2057594037927933e16"));

struct InvalidRow {
  const char* name;
  std::string text;
  char separator = ',';
};

void PrintTo(const InvalidRow& row, std::ostream* out) { *out << row.name; }

class ParseInvalidTest : public ::testing::TestWithParam<InvalidRow> {};

// The error is caught by hand instead of with EXPECT_THROW because its message must be checked as
// well. ADD_FAILURE is reached only when the parser returns normally.
TEST_P(ParseInvalidTest, RejectsNamingTheWholeText) {
  const InvalidRow& row = GetParam();
  try {
    ParseNumber(row.text, row.separator);
    ADD_FAILURE() << "accepted";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), InvalidFloatMessage(row.text));
  }
  // Run outside the try block, so the reference is asked even when the parser wrongly accepts the
  // text.
  EXPECT_FALSE(reference::ParseNumber(row.text, row.separator)) << "the reference accepts it";
}

// "5E 3" fails late: a lone exponent letter is allowed and the space counts as trailing, but the 3
// is left over. "1E4999" reads all four digits, since 499 is still below 500, and fails only when
// scaled. Five thousand nines overflow even behind "0,", because the digits are accumulated before
// the scale is applied. The \xA0 literal is split in two because a hex escape would otherwise take
// the 5 as another digit.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseInvalidTest,
    ::testing::Values(
        InvalidRow{"FullStopUnderComma", "30.1234"}, InvalidRow{"CommaUnderFullStop", "30,5", '.'},
        InvalidRow{"SpaceAfterSign", "- 5"}, InvalidRow{"ExponentWithoutNumber", "E5"},
        InvalidRow{"SpaceBeforeExponent", "5 E3"}, InvalidRow{"SpaceInsideExponent", "5E 3"},
        InvalidRow{"SpaceBetweenDigits", "1 234"}, InvalidRow{"LeadingTab", "\t5"},
        InvalidRow{"TrailingLineBreak", "5\r\n"},
        InvalidRow{"NonBreakingSpace",
                   "\xA0"
                   "5"},
        InvalidRow{"Empty", ""}, InvalidRow{"SpacesOnly", "   "}, InvalidRow{"PlusAlone", "+"},
        InvalidRow{"MinusAlone", "-"}, InvalidRow{"TwoSigns", "+-5"},
        InvalidRow{"TwoSeparators", "5,5,5"}, InvalidRow{"TwoExponentSigns", "5E+-3"},
        InvalidRow{"TrailingLetter", "5x"}, InvalidRow{"SeparatorInExponent", "5E3,5"},
        InvalidRow{"NulFirst", std::string("\0", 1)}, InvalidRow{"OverflowWhileScaling", "1E4999"},
        // At 500 the exponent stops taking digits, and the one left fails.
        InvalidRow{"FourthExponentDigitLeftUnread", "1E5000"},
        InvalidRow{"FourthNegativeExponentDigitLeftUnread", "1E-5000"},
        InvalidRow{"OverflowWhileAccumulating", std::string(5000, '9')},
        InvalidRow{"OverflowWhileAccumulatingDecimals", "0," + std::string(5000, '9')}),
    test_support::RowName());

TEST(ParseNumber, MessagesQuoteTheTextAsGiven) {
  // Turns both outcomes into a string, so an accepted text shows up as a plain mismatch.
  const auto message = [](std::string_view text, char separator) {
    try {
      ParseNumber(text, separator);
    } catch (const EConvertError& error) {
      return error.Message();
    }
    // Wrapped in std::string because the lambda's return type is deduced and both returns must
    // agree.
    return std::string("accepted");
  };
  EXPECT_EQ(message("", ','), InvalidFloatMessage(""));
  EXPECT_EQ(message("30,5", '.'), InvalidFloatMessage("30,5"));
  // The spaces are skipped while parsing, yet they must still appear in the message.
  EXPECT_EQ(message(" 5x  ", ','), InvalidFloatMessage(" 5x  "));
}

// Where the integer fast path hands over to the rounded steps: the 19th
// significant digit, leading zeros that do not count, runs that cross the
// separator, and values near the top of the range.
struct AgreementRow {
  const char* name;
  std::string text;
  char separator = ',';
};

void PrintTo(const AgreementRow& row, std::ostream* out) { *out << row.name; }

class ParseAgreesWithTheReference : public ::testing::TestWithParam<AgreementRow> {};

// The rows hold no expected value, and the reference decides whether each text is a number at all.
// A row may therefore end in a rejection, provided both parsers reject it.
TEST_P(ParseAgreesWithTheReference, BitForBit) {
  ExpectAsReference(GetParam().text, GetParam().separator);
}

// "18446744073709551615" is 2^64 - 1, so its twentieth digit still fits the significand; one digit
// more has to round. The largest finite value is about 1.1897E4932: 1 with 4932 zeros stays below
// it, while 12 with 4931 zeros is 1.2E4932 and overflows. 2 with 4932 zeros overflows while its
// digits are gathered, so E-10 comes too late to bring it back into range.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseAgreesWithTheReference,
    ::testing::Values(
        AgreementRow{"NineteenNines", "9999999999999999999"},
        AgreementRow{"TwentyNines", "99999999999999999999"},
        AgreementRow{"TwentyDigitsStillExact", "18446744073709551615"},
        AgreementRow{"TwentyOneDigits", "184467440737095516155"},
        AgreementRow{"LeadingZerosDoNotCount", Zeros(30) + "12345678901234567890123"},
        AgreementRow{"NineteenDigitsThenFraction", "1234567890123456789,56"},
        AgreementRow{"RunAcrossTheSeparator", "1234567890,12345678901234567890"},
        AgreementRow{"FortyFractionDigits", "0,3333333333333333333333333333333333333333"},
        AgreementRow{"FractionLeadingZeros", "-0," + Zeros(40) + "12345678901234567890123"},
        AgreementRow{"LongDigitsSmallExponent", "123456789012345678901234567890E-40"},
        AgreementRow{"LongDigitsLargeExponent", "98765432109876543210987E4000"},
        AgreementRow{"LongDigitsTinyResult", "98765432109876543210987E-4960"},
        AgreementRow{"LongDigitsFullStop", "3.14159265358979323846264338327950288", '.'},
        AgreementRow{"AccumulatedNearTheTop", "1" + Zeros(4932)},
        AgreementRow{"AccumulatedPastTheTop", "12" + Zeros(4931)},
        AgreementRow{"PastTheTopThenScaledDown", "2" + Zeros(4932) + "E-10"},
        AgreementRow{"ScaledPastTheTop", "1189731495357231765" + Zeros(10) + "E4904"}),
    test_support::RowName());

// Texts of 16 MiB: the parse stays linear and exact over any length. Built
// when the row runs, so that only one is held at a time.
struct LongRow {
  const char* name;
  const char* head;
  // Repeated 16 * 2^20 = 16777216 times between head and tail.
  char fill;
  const char* tail;
  std::optional<Extended> value;  // nullopt: invalid
};

void PrintTo(const LongRow& row, std::ostream* out) { *out << row.name; }

class ParseLongText : public ::testing::TestWithParam<LongRow> {};

// Goes through the reference first and then checks the row's own value, so the two parsers cannot
// agree on a wrong answer for these lengths.
TEST_P(ParseLongText, ReadsOrRejects) {
  const LongRow& row = GetParam();
  const std::string text = row.head + std::string(std::size_t{16} << 20, row.fill) + row.tail;
  const std::optional<Extended> value = ExpectAsReference(text, ',');
  // Fatal, unlike the check in the helper, because the parsed value is dereferenced next.
  ASSERT_EQ(row.value.has_value(), value.has_value());
  if (row.value) {
    EXPECT_SAME_EXTENDED(*row.value, *value);
  }
}

// Leading zeros of any number leave the value at 0, but as many sevens overflow it. In "0,00...1"
// the digits amount to 1 and n is -16777217, far below -5120, so the result is zero. "-00...1,5E3"
// has the digits 15 and n = 3 - 1 = 2, which gives -1500.
INSTANTIATE_TEST_SUITE_P(Rows, ParseLongText,
                         ::testing::Values(LongRow{"Zeros", "", '0', "", 0.0L},
                                           LongRow{"ZerosThenTwentyDigits", "", '0',
                                                   "12345678901234567890", 12345678901234567890.0L},
                                           LongRow{"ZerosThenExponent", "-", '0', "1,5E3",
                                                   -1500.0L},
                                           LongRow{"FractionZerosThenADigit", "0,", '0', "1", 0.0L},
                                           LongRow{"Digits", "", '7', "", std::nullopt},
                                           LongRow{"FractionDigits", "0,", '3', "", std::nullopt},
                                           LongRow{"TrailingSpaces", "5", ' ', "", 5.0L},
                                           LongRow{"LeadingSpaces", "", ' ', "-5", -5.0L},
                                           LongRow{"ZerosThenJunk", "", '0', "x", std::nullopt}),
                         test_support::RowName());

// ---- Storing and showing rates ---------------------------------------------

struct StoreRow {
  const char* name;
  const char* text;
  // The rate times 10000: 30,1234 is held as 301234.
  std::int64_t count;
  const char* shown;
};

void PrintTo(const StoreRow& row, std::ostream* out) { *out << row.name; }

class StoreRateTest : public ::testing::TestWithParam<StoreRow> {};

// Checks the count before the shown text, so a rounding error in storing can be told from one in
// formatting.
TEST_P(StoreRateTest, StoresAndShows) {
  const StoreRow& row = GetParam();
  const Currency stored = StoreRate(row.text, ',');
  EXPECT_EQ(stored.count, row.count);
  EXPECT_EQ(FormatNumber(CurrencyToExtended(stored), ','), row.shown);
}

// 2,09735 * 10000 is 20973.5 on paper, and rounding to even would give 20974; the extended product
// lies just below the half, so 20973 is stored. 2,83205 goes the other way, to 28321 instead of
// the even 28320. An exact half does go to even: 1.5 and 2.5 both become 2. The largest count has
// 19 digits, but 15 are shown, so 922337203685477,5807 appears as 922337203685478.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoreRateTest,
    ::testing::Values(
        StoreRow{"Whole", "30", 300000, "30"},
        StoreRow{"FourDecimals", "30,1234", 301234, "30,1234"},
        StoreRow{"TwoDecimals", "28,87", 288700, "28,87"},
        // Halfway texts round as their extended product lies, not to even.
        StoreRow{"FifthDecimalBelowHalf", "30,12345", 301234, "30,1234"},
        StoreRow{"FifthDecimalAboveHalf", "30,12355", 301236, "30,1236"},
        StoreRow{"HalfOfTheSmallestRoundsToZero", "0,00005", 0, "0"},
        StoreRow{"OneAndAHalfRoundsToEven", "0,00015", 2, "0,0002"},
        StoreRow{"TwoAndAHalfRoundsToEven", "0,00025", 2, "0,0002"},
        StoreRow{"EightDecimals", "1,23456789", 12346, "1,2346"},
        StoreRow{"HalfwayProductBelow", "2,09735", 20973, "2,0973"},
        StoreRow{"HalfwayProductAbove", "2,83205", 28321, "2,8321"},
        StoreRow{"Negative", "-30", -300000, "-30"},
        StoreRow{"LargestCount", "922337203685477,5807", INT64_MAX, "922337203685478"},
        StoreRow{"SmallestCount", "-922337203685477,5808", INT64_MIN, "-922337203685478"}),
    test_support::RowName());

struct RateTextRow {
  const char* name;
  std::int64_t count;
  const char* text;
};

void PrintTo(const RateTextRow& row, std::ostream* out) { *out << row.name; }

class RateTextTest : public ::testing::TestWithParam<RateTextRow> {};

// The same count goes through both functions, which must differ in the currency prefix alone.
TEST_P(RateTextTest, ShowsTheCountExactly) {
  const RateTextRow& row = GetParam();
  EXPECT_EQ(DollarRateText(Currency{row.count}, ','), std::string("USD: ") + row.text);
  EXPECT_EQ(EuroRateText(Currency{row.count}, ','), std::string("EUR: ") + row.text);
}

// 99999999999,9999 has exactly 15 digits and is shown whole. The largest count has more and loses
// its decimals to rounding.
INSTANTIATE_TEST_SUITE_P(
    Rows, RateTextTest,
    ::testing::Values(RateTextRow{"StartDollar", 300000, "30"},
                      RateTextRow{"StartEuro", 400000, "40"},
                      RateTextRow{"Decimals", 301234, "30,1234"},
                      RateTextRow{"SmallestStep", 1, "0,0001"},
                      RateTextRow{"Negative", -300000, "-30"}, RateTextRow{"Zero", 0, "0"},
                      RateTextRow{"FifteenDigits", 999999999999999, "99999999999,9999"},
                      RateTextRow{"Largest", INT64_MAX, "922337203685478"}),
    test_support::RowName());

// A count keeps no trace of the separator it was read with, so the same one has to be passed again
// for showing.
TEST(StoreRate, TheFullStopSeparatorReadsAndShowsAFullStop) {
  const Currency stored = StoreRate("30.1234", '.');
  EXPECT_EQ(stored.count, 301234);
  EXPECT_EQ(DollarRateText(stored, '.'), "USD: 30.1234");
}

// Expects StoreRate to throw Error with exactly this message. Handlers are tried in order, so the
// wanted type must stand before Exception, which catches the rest and reports their class and
// text.
template <typename Error>
void ExpectStoreError(const char* text, const std::string& message) {
  // One test calls this helper several times; the trace tells which text failed.
  SCOPED_TRACE(text);
  try {
    StoreRate(text, ',');
    ADD_FAILURE() << "stored";
  } catch (const Error& error) {
    EXPECT_EQ(error.Message(), message);
  } catch (const Exception& error) {
    ADD_FAILURE() << error.ClassName() << ": " << error.Message();
  }
}

// 922337203685477,5808 would be the count 9223372036854775808, one above the largest, and the
// negative text ending in 5809 is one below the smallest. 1E4928 times 10000 is 1E4932, still a
// finite extended value, so it fails at the conversion to an integer and not as an overflow.
TEST(StoreRate, ACountOutsideSixtyFourBitsIsAnInvalidOperation) {
  const std::string message(messages::kInvalidOp);
  ExpectStoreError<EInvalidOp>("922337203685477,5808", message);
  ExpectStoreError<EInvalidOp>("-922337203685477,5809", message);
  ExpectStoreError<EInvalidOp>("1E15", message);
  ExpectStoreError<EInvalidOp>("1E4928", message);
}

// Both texts parse, but times 10000 they become 1.2E4932 and -1E4933, beyond the largest finite
// value. That earlier failure has its own error type and message.
TEST(StoreRate, AnOverflowingProductIsAnOverflow) {
  ExpectStoreError<EOverflow>("1,2E4928", std::string(messages::kOverflow));
  ExpectStoreError<EOverflow>("-1E4929", std::string(messages::kOverflow));
}

// Nothing reads the floating-point flags: whatever earlier code left raised
// changes no result.
TEST(NumberText, RaisedFlagsChangeNoResult) {
  // Raises the status flags without enabling traps, so the calls below run as usual with each flag
  // already set.
  std::feraiseexcept(FE_ALL_EXCEPT);
  EXPECT_SAME_EXTENDED(30.1234L, ParseNumber("30,1234", ','));
  EXPECT_EQ(StoreRate("30,1234", ',').count, 301234);
  EXPECT_EQ(FormatNumber(1.0L / 3, ','), "0,333333333333333");
  EXPECT_EQ(DollarRateText(Currency{301234}, ','), "USD: 30,1234");
  // Lowers the flags again for the tests that follow. The failed expectations above are not fatal,
  // so this line is still reached after one.
  std::feclearexcept(FE_ALL_EXCEPT);
}

// The parser's error has to pass through StoreRate with its type and text unchanged.
TEST(StoreRate, AnInvalidTextIsTheParsersError) {
  ExpectStoreError<EConvertError>("30.5", InvalidFloatMessage("30.5"));
  ExpectStoreError<EConvertError>("", InvalidFloatMessage(""));
}

}  // namespace
}  // namespace rates
