/*
 * Checks how dollar and euro rates and an official date are read out of a page's text, from
 * cutting between two markers to the counts left in a RateStore. Tables of rows drive the
 * parameterised suites: a row holds the input and the expected result, and its name becomes part
 * of the test's name. The scrape tests start from a store with known rates, so a failed scrape can
 * be checked for leaving both as they were. The closing tests build their page from the shared
 * contract constants, tying the markers and the largest rates to what the reader accepts.
 */
#include "rates/scrape.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "contract/rate_page.h"
#include "rates/errors.h"
#include "rates/number_text.h"
#include "tests/row_name.h"

namespace rates {
namespace {

using test_support::PrintTo;

// GoogleTest takes the name as part of the test's name, so it must be unique within its table and
// hold just letters, digits and underscores. The fields start, text and stop stand in the argument
// order of ExtractBetween.
struct ExtractRow {
  const char* name;
  std::string start, text, stop, expected;
};

class ExtractBetweenTable : public ::testing::TestWithParam<ExtractRow> {};

TEST_P(ExtractBetweenTable, ReturnsTextBetweenMarkers) {
  const ExtractRow& row = GetParam();
  EXPECT_EQ(ExtractBetween(row.start, row.text, row.stop), row.expected);
}

// The stop is looked for after the start: in "]x[a]" the leading "]" is passed over and "a" comes
// back. An empty result stands both for a missing marker and for a stop right behind the start, as
// in "[]abc]", so a caller can't tell the two apart.
INSTANTIATE_TEST_SUITE_P(
    Markers, ExtractBetweenTable,
    ::testing::Values(ExtractRow{"Figure", "<b> USD </b>", "x<b> USD </b>30.1<y", "<", "30.1"},
                      ExtractRow{"FirstStartCounts", "[", "[a][b]", "]", "a"},
                      ExtractRow{"StopBeforeStartIgnored", "[", "]x[a]", "]", "a"},
                      ExtractRow{"NoStopAfterStartGivesEmpty", "[", "]x[abc", "]", ""},
                      ExtractRow{"StartEndsTheText", "[", "abc[", "]", ""},
                      ExtractRow{"RestBeginsWithStop", "[", "[]abc]", "]", ""},
                      ExtractRow{"StartMissing", "[", "abc]", "]", ""},
                      ExtractRow{"EmptyStart", "", "abc]", "]", ""},
                      ExtractRow{"EmptyText", "[", "", "]", ""},
                      ExtractRow{"EmptyStop", "[", "[abc]", "", ""},
                      ExtractRow{"CaseSensitive", "<b> USD </b>", "<B> USD </B>30<", "<", ""},
                      ExtractRow{"SpacesAreExact", "<b> USD </b>", "<b>USD</b>30<", "<", ""},
                      ExtractRow{"MultiByteStop", "USD: ", "USD: 30      EUR: 40`",
                                 "      EUR: ", "30"}),
    test_support::RowName());

// Counts are ten-thousandths, so these are 30.0000 and 40.0000. Tests work on a copy and compare
// against this one afterwards.
const RateStore kBefore{Currency{300000}, Currency{400000}};

struct ScrapeRow {
  const char* name;
  std::string page;
  char separator;
  // Raw counts, compared as integers without tolerance: 40.5678 is expected as 405678.
  std::int64_t usd, eur;
};

class ScrapeStores : public ::testing::TestWithParam<ScrapeRow> {};

TEST_P(ScrapeStores, BothRates) {
  const ScrapeRow& row = GetParam();
  RateStore rates = kBefore;
  ScrapeAndStore(row.page, rates, row.separator);
  EXPECT_EQ(rates.UsdRate.count, row.usd);
  EXPECT_EQ(rates.EurRate.count, row.eur);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ScrapeStores,
    ::testing::Values(
        ScrapeRow{"Plain", "<td><b> USD </b>30.1234</td><td><b> EUR </b>40.5678</td>", ',', 301234,
                  405678},
        ScrapeRow{"SpacesAroundFigures", "<b> USD </b> 30.1234 </b><b> EUR </b> 40 </b>", ',',
                  301234, 400000},
        ScrapeRow{"FirstOccurrenceCounts",
                  "<b> USD </b>28.87<i><b> USD </b>99<b> EUR </b>31.5<b> EUR </b>1<", ',', 288700,
                  315000},
        ScrapeRow{"EuroMarkerFirst", "<b> EUR </b>40<b> USD </b>30<", ',', 300000, 400000},
        ScrapeRow{"RoundsThroughExtendedProduct", "<b> USD </b>30.12355<b> EUR </b>2.09735<", ',',
                  301236, 20973},
        // A backtick ends the euro figure early.
        ScrapeRow{"BacktickInEuroFigure", "<b> USD </b>30<b> EUR </b>40`99<", ',', 300000, 400000},
        // Full stops turn into the user's separator, whichever it is.
        ScrapeRow{"FullStopLocale", "<b> USD </b>30.1234<b> EUR </b>40.5678<", '.', 301234,
                  405678}),
    test_support::RowName());

struct FailRow {
  const char* name;
  std::string page;
  // Quoted as the parser receives it, after the full stops are swapped: "30.1" on the page appears
  // as "30,1". It is empty when a marker or the closing "<" is missing, since the cut then gives
  // no text.
  const char* quoted;  // the figure the parser's message quotes
};

class ScrapeFails : public ::testing::TestWithParam<FailRow> {};

TEST_P(ScrapeFails, WithTheParserErrorAndNoRateChanged) {
  const FailRow& row = GetParam();
  RateStore rates = kBefore;
  try {
    ScrapeAndStore(row.page, rates, ',');
    // FAIL returns from the test body, so the rate checks below run only once the expected error
    // has been caught.
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), InvalidFloatMessage(row.quoted));
  }
  // The row with 31 for dollars and a bad euro figure matters most here: storing the dollar before
  // parsing the euro would leave 310000 instead of 300000.
  EXPECT_EQ(rates.UsdRate, kBefore.UsdRate);
  EXPECT_EQ(rates.EurRate, kBefore.EurRate);
}

// Only plain spaces are skipped around a figure, so a line break, a tab or a non-breaking space
// makes it invalid. In the last row the dollar figure is cut as "30", and the euro text then
// starts at the first "      EUR: ", giving "41      EUR: 50".
INSTANTIATE_TEST_SUITE_P(
    Pages, ScrapeFails,
    ::testing::Values(
        FailRow{"NoDollarMarker", "<b> EUR </b>40<", ""},
        FailRow{"DollarFigureWithoutTagEnd", "<b> EUR </b>40<b> USD </b>30", ""},
        FailRow{"UpperCaseTags", "<B> USD </B>30<B> EUR </B>40<", ""},
        FailRow{"FigureOnNextLine", "<b> USD </b>\r\n30.1<b> EUR </b>40<", "\r\n30,1"},
        FailRow{"TabBeforeFigure", "<b> USD </b>\t30<b> EUR </b>40<", "\t30"},
        FailRow{"NonBreakingSpace", "<b> USD </b>30\xC2\xA0<b> EUR </b>40<", "30\xC2\xA0"},
        FailRow{"ThousandsSeparator", "<b> USD </b>1,234.5<b> EUR </b>40<", "1,234,5"},
        // The dollar's error wins when both figures are bad.
        FailRow{"BothBad", "<b> USD </b>x<b> EUR </b>y<", "x"},
        // A good dollar figure is not stored when the euro figure fails.
        FailRow{"EuroBadDollarGood", "<b> USD </b>31<b> EUR </b>4O<", "4O"},
        FailRow{"NoEuroMarker", "<b> USD </b>31<", ""},
        // The separator inside the dollar figure moves the euro cut.
        FailRow{"SummarySeparatorInDollarFigure", "<b> USD </b>30      EUR: 41<b> EUR </b>50<",
                "41      EUR: 50"}),
    test_support::RowName());

TEST(Scrape, PageFullStopsAreSwappedForTheSeparatorBeforeTheParse) {
  // The parser alone refuses a full stop where the separator is a comma...
  EXPECT_THROW(StoreRate("30.5", ','), EConvertError);
  // ...so the page's figures read only because the scrape swaps it first.
  RateStore rates = kBefore;
  ScrapeAndStore("<b> USD </b>30.5<b> EUR </b>40.5<", rates, ',');
  EXPECT_EQ(rates.UsdRate.count, 305000);
  EXPECT_EQ(rates.EurRate.count, 405000);
}

// 1E15 is a valid number, so the parse succeeds, but its count would be 1E19, above the 64-bit
// limit of about 9.22E18. Hence a different error class from that of a malformed figure.
TEST(Scrape, FigureOutsideCurrencyRangeChangesNothing) {
  RateStore rates = kBefore;
  EXPECT_THROW(ScrapeAndStore("<b> USD </b>30<b> EUR </b>1E15<", rates, ','), EInvalidOp);
  EXPECT_EQ(rates.UsdRate, kBefore.UsdRate);
  EXPECT_EQ(rates.EurRate, kBefore.EurRate);
}

// The official date beside the figures: only a calendar date written
// DD.MM.YYYY right after the marker counts; anything else reads as no date.
struct DateRow {
  const char* name;
  std::string page, expected;
};

class OfficialRateDateTable : public ::testing::TestWithParam<DateRow> {};

TEST_P(OfficialRateDateTable, ReadsTheMarkedDate) {
  EXPECT_EQ(OfficialRateDate(GetParam().page), GetParam().expected);
}

// The February rows cover the whole leap rule: 2028 divides by 4, 2000 by 400, while 2100 divides
// by 100 but not by 400. Unlike the rates, a date gets no leniency for a space before it.
INSTANTIATE_TEST_SUITE_P(
    Pages, OfficialRateDateTable,
    ::testing::Values(DateRow{"Dated", "<b> USD </b>92.5<b> DATE </b>25.12.2026</b>", "25.12.2026"},
                      DateRow{"FirstMarkerCounts",
                              "<b> DATE </b>01.02.2026<b> DATE </b>03.04.2026<", "01.02.2026"},
                      DateRow{"LeapDay", "<b> DATE </b>29.02.2028<", "29.02.2028"},
                      DateRow{"LeapDayOf2000", "<b> DATE </b>29.02.2000<", "29.02.2000"},
                      DateRow{"Feb30OfALeapYear", "<b> DATE </b>30.02.2028<", ""},
                      DateRow{"Feb31OfALeapYear", "<b> DATE </b>31.02.2028<", ""},
                      DateRow{"NoMarker", "<b> USD </b>92.5<b> EUR </b>100<", ""},
                      DateRow{"NoStopAfterDate", "<b> DATE </b>25.12.2026", ""},
                      DateRow{"SpaceBeforeDate", "<b> DATE </b> 25.12.2026<", ""},
                      DateRow{"TextAfterDate", "<b> DATE </b>25.12.2026 г.<", ""},
                      DateRow{"OtherOrder", "<b> DATE </b>2026-12-25<", ""},
                      DateRow{"SingleDigitDay", "<b> DATE </b>5.12.2026<", ""},
                      DateRow{"NoSuchMonth", "<b> DATE </b>25.13.2026<", ""},
                      DateRow{"NoSuchDay", "<b> DATE </b>31.04.2026<", ""},
                      DateRow{"NotALeapYear", "<b> DATE </b>29.02.2100<", ""},
                      DateRow{"DayZero", "<b> DATE </b>00.12.2026<", ""},
                      DateRow{"Markup", "<b> DATE </b><i>25.12.2026</i><", ""},
                      DateRow{"MarkerCase", "<b> date </b>25.12.2026<", ""}),
    test_support::RowName());

// The page rates-page writes, built from the contract both programs read.
std::string ContractPage(std::string_view usd, std::string_view eur) {
  using namespace rates_contract;
  std::string page = "<p>";
  // The figure end is "<", which also opens the closing tag, so appending "/p>" completes "</p>".
  page.append(kUsdMarker).append(usd).append(kFigureEnd).append("/p><p>");
  page.append(kEurMarker).append(eur).append(kFigureEnd).append("/p><p>");
  page.append(kDateMarker).append("25.12.2026").append(kFigureEnd).append("/p>");
  return page;
}

TEST(ScrapeContract, TheMarkersAreTheOnesThisProgramReadsByteForByte) {
  // Spelled out on purpose: the contract may not drift from what the window reads.
  EXPECT_EQ(rates_contract::kUsdMarker, "<b> USD </b>");
  EXPECT_EQ(rates_contract::kEurMarker, "<b> EUR </b>");
  EXPECT_EQ(rates_contract::kDateMarker, "<b> DATE </b>");
  EXPECT_EQ(rates_contract::kFigureEnd, "<");
  EXPECT_EQ(OfficialRateDate(ContractPage("1", "2")), "25.12.2026");
}

TEST(ScrapeContract, EveryDecimalUpToTheLargestRateStoresExactly) {
  const std::string largest = std::to_string(rates_contract::kLargestRate);
  const std::string decimals(static_cast<std::size_t>(rates_contract::kDecimals), '9');
  // One ten-thousandth below the largest rate: a whole part one lower followed by kDecimals nines.
  // The expected count of the limit minus 1 holds only while kDecimals matches the scale of
  // Currency.
  const std::string below = std::to_string(rates_contract::kLargestRate - 1) + "." + decimals;
  RateStore rates;
  ScrapeAndStore(ContractPage(largest, below), rates, ',');
  EXPECT_EQ(rates.UsdRate.count, rates_contract::kLargestRate * Currency::kScale);
  EXPECT_EQ(rates.EurRate.count, rates_contract::kLargestRate * Currency::kScale - 1);
  // The largest 64-bit count is 9223372036854775807, which at four decimals is
  // 922337203685477.5807. The euro figure takes the other end, 0.0001, the smallest step, stored
  // as 1.
  const std::string storable = std::to_string(rates_contract::kLargestStorableRate) + ".5807";
  ScrapeAndStore(ContractPage(storable, "0.0001"), rates, ',');
  EXPECT_EQ(rates.UsdRate.count, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(rates.EurRate.count, 1);
}

}  // namespace
}  // namespace rates
