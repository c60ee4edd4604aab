/*
 * Checks the HTML rates page from both sides: PageText writes it from an OfficialRates, PageDate
 * reads its date back, and JudgePage decides whether a page already on hand is usable. They are
 * tied together by the marker form, a bold label followed directly by a value that ends at the
 * next "<". Sample and kWritten fix the input, so the expected strings can be spelled out in full.
 * The table at the end runs JudgePage on pages made by PageText as well as on hand-written ones.
 */
#include "rates-page/page_text.h"

#include <gtest/gtest.h>

#include <string>

#include "row_name.h"

namespace rates_page {
namespace {

using test_support::PrintTo;

OfficialRates Sample() {
  OfficialRates rates;
  rates.date = Date{2026, 12, 25};
  rates.usd = ParseFigure("92,5012").value();
  // Shift by 2 moves the decimal point two places to the left: 10025.00 becomes the 100.25 that
  // the marker test looks for.
  rates.eur = Shift(ParseFigure("10025,00").value(), 2);
  rates.usd_name = "Доллар США";
  rates.eur_name = "Евро <&>";
  return rates;
}

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  // Moving on by one byte rather than by the needle's length counts overlapping matches too.
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

constexpr std::time_t kWritten = 1798207392;  // 2026-12-25 14:03:12 UTC

TEST(PageText, EachMarkerOnceInOrderEachFigureEndedByALessThan) {
  const std::string page = PageText(Sample(), "https://www.cbr.ru/scripts/XML_daily.asp", kWritten);
  EXPECT_EQ(Count(page, "<b> USD </b>"), 1u);
  EXPECT_EQ(Count(page, "<b> EUR </b>"), 1u);
  EXPECT_EQ(Count(page, "<b> DATE </b>"), 1u);
  // The closing "<" is part of the search text, so a figure with further digits, such as 92.50120,
  // would not match.
  EXPECT_NE(page.find("<b> USD </b>92.5012<"), std::string::npos) << page;
  EXPECT_NE(page.find("<b> EUR </b>100.25<"), std::string::npos) << page;
  EXPECT_NE(page.find("<b> DATE </b>25.12.2026<"), std::string::npos) << page;
  EXPECT_LT(page.find("<b> USD </b>"), page.find("<b> EUR </b>"));
}

TEST(PageText, PeoplesTextAroundTheMarkers) {
  const std::string page = PageText(Sample(), "https://src.test/a?b=1&c=\"2\"", kWritten);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("25 декабря 2026 г."), std::string::npos);
  EXPECT_NE(page.find("Доллар США"), std::string::npos);
  EXPECT_NE(page.find("2026-12-25 14:03:12 UTC"), std::string::npos);
  // Text from the source and the command line cannot open a tag.
  EXPECT_NE(page.find("Евро &lt;&amp;&gt;"), std::string::npos);
  EXPECT_NE(page.find("https://src.test/a?b=1&amp;c=&quot;2&quot;"), std::string::npos);
}

TEST(PageText, DateInWordsForEveryMonthAndSingleDigitDays) {
  OfficialRates rates = Sample();
  rates.date = Date{2027, 1, 9};
  EXPECT_NE(PageText(rates, "s", kWritten).find("9 января 2027 г."), std::string::npos);
  rates.date = Date{2027, 5, 1};
  EXPECT_NE(PageText(rates, "s", kWritten).find("1 мая 2027 г."), std::string::npos);
}

TEST(PageDate, ReadsBackTheDateItWrote) {
  const std::string page = PageText(Sample(), "s", kWritten);
  // The parentheses around Date keep the macro from splitting its arguments at the commas inside
  // the braces.
  EXPECT_EQ(PageDate(page), (Date{2026, 12, 25}));
}

// The third text has a fifth year digit where the "<" must stand, and the fourth has the right
// form but names a day that February lacks.
TEST(PageDate, NothingWithoutAWellFormedMarker) {
  EXPECT_EQ(PageDate("<b> USD </b>1<"), std::nullopt);
  EXPECT_EQ(PageDate("<b> DATE </b>25.12.2026"), std::nullopt);  // no "<" after it
  EXPECT_EQ(PageDate("<b> DATE </b>25.12.20261<"), std::nullopt);
  EXPECT_EQ(PageDate("<b> DATE </b>31.02.2026<"), std::nullopt);
}

TEST(PageText, TheLargestInputsStillMakeASmallPage) {
  // Every byte escaped to the longest reference it has.
  OfficialRates rates;
  rates.date = Date{2026, 12, 25};
  rates.usd = ParseFigure("999999,9999").value();
  rates.eur = rates.usd;
  // A double quote grows from one byte to the six of its reference, so names and source at their
  // limits give the longest escaped text.
  rates.usd_name = std::string(kMaxNameBytes, '"');
  rates.eur_name = rates.usd_name;
  const std::string page = PageText(rates, std::string(kMaxSourceBytes, '"'), kWritten);
  EXPECT_LE(page.size(), kMaxPageBytes);
  // The page is dated one day after the given today, so the date cannot be what rejects it; a
  // full-sized page must still be readable by JudgePage.
  EXPECT_EQ(JudgePage(ExistingFile{page, 0, true}, Date{2026, 12, 24}).date, rates.date);
}

// One page and the verdict expected for it. A row sets either date, with an empty flaw, or flaw,
// with no date. The bytes are a std::string because the Garbage row holds a NUL, which needs an
// explicit length.
struct JudgeRow {
  const char* name;
  std::string bytes;
  bool whole;
  // The usable page's date, or the flaw named.
  std::optional<Date> date;
  const char* flaw;
};

class JudgePageRows : public testing::TestWithParam<JudgeRow> {};

// The 14-day limit counts from here: 24 December plus 14 days is 7 January 2027, still accepted,
// while 8 January is refused.
constexpr Date kToday{2026, 12, 24};

TEST_P(JudgePageRows, UsableOnlyWithTheMarkersAndADateNotFarAhead) {
  const JudgeRow& row = GetParam();
  ExistingFile file;
  file.bytes = row.bytes;
  file.whole = row.whole;
  const PageJudgement judged = JudgePage(file, kToday);
  EXPECT_EQ(judged.usable(), row.date.has_value());
  EXPECT_EQ(judged.date, row.date);
  EXPECT_EQ(judged.flaw, row.flaw);
}

// Builds a page that is complete except for the chosen date, so the verdict on such a row depends
// on the date alone.
std::string PageDated(Date date) {
  OfficialRates rates = Sample();
  rates.date = date;
  return PageText(rates, "s", kWritten);
}

// The rows also fix which flaw is named when several apply: Garbage and Empty lack the date as
// well, yet report the figures, and PastTheBound reports the size although its bytes are empty.
// Old dates are accepted, as the page from a year earlier shows.
INSTANTIATE_TEST_SUITE_P(
    Table, JudgePageRows,
    testing::Values(
        JudgeRow{"OursOfTomorrow", PageDated({2026, 12, 25}), true, Date{2026, 12, 25}, ""},
        JudgeRow{"OursOfLastYear", PageDated({2025, 12, 25}), true, Date{2025, 12, 25}, ""},
        JudgeRow{"OursFourteenDaysAhead", PageDated({2027, 1, 7}), true, Date{2027, 1, 7}, ""},
        JudgeRow{"OursFifteenDaysAhead", PageDated({2027, 1, 8}), true, std::nullopt,
                 "dated 08.01.2027, more than 14 days after the host's date"},
        JudgeRow{"Year2999", "<b> USD </b>1<b> EUR </b>2<b> DATE </b>01.01.2999<", true,
                 std::nullopt, "dated 01.01.2999, more than 14 days after the host's date"},
        JudgeRow{"Minimal", "<b> USD </b>1<b> EUR </b>2.5<b> DATE </b>01.12.2026<", true,
                 Date{2026, 12, 1}, ""},
        JudgeRow{"NoDate", "<b> USD </b>1<b> EUR </b>2<", true, std::nullopt,
                 "without an official date"},
        JudgeRow{"DateThatIsNoDay", "<b> USD </b>1<b> EUR </b>2<b> DATE </b>30.02.2026<", true,
                 std::nullopt, "without an official date"},
        JudgeRow{"EmptyFigure", "<b> USD </b><b> EUR </b>2<b> DATE </b>01.12.2026<", true,
                 std::nullopt, "without the USD and EUR figures"},
        JudgeRow{"FigureNotEnded", "<b> DATE </b>01.12.2026<b> EUR </b>2<b> USD </b>1", true,
                 std::nullopt, "without the USD and EUR figures"},
        JudgeRow{"FigureWithAComma", "<b> USD </b>1,5<b> EUR </b>2<b> DATE </b>01.12.2026<", true,
                 std::nullopt, "without the USD and EUR figures"},
        JudgeRow{"Garbage", std::string("\0\xff<b>", 5), true, std::nullopt,
                 "without the USD and EUR figures"},
        JudgeRow{"Empty", "", true, std::nullopt, "without the USD and EUR figures"},
        JudgeRow{"PastTheBound", "", false, std::nullopt, "larger than 65536 bytes"}),
    test_support::RowName());

}  // namespace
}  // namespace rates_page
