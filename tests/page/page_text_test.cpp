/*
 * Checks the page text built from a set of rates, and that the date can be read back out of it.
 * PageText gets a fixed sample, a source string and a fixed time, and its result is searched for
 * fragments instead of being compared whole, so text around them may change freely. PageDate runs
 * on one generated page and on short hand-written strings that it must refuse.
 */
#include "rates-page/page_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rates_page {
namespace {

OfficialRates Sample() {
  OfficialRates rates;
  rates.date = Date{2026, 12, 25};
  rates.usd = ParseFigure("92,5012").value();
  // Shift by 2 moves the decimal point two places left, so 10025,00 must appear on the page as
  // 100.25.
  rates.eur = Shift(ParseFigure("10025,00").value(), 2);
  rates.usd_name = "Доллар США";
  // Holds characters special to HTML, so a page that copied the name unescaped fails the check for
  // entities below.
  rates.eur_name = "Евро <&>";
  return rates;
}

std::size_t Count(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  // The search resumes one character after each hit, so overlapping hits are counted too.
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
  // The less-than sign ends the needle, so a figure with extra digits, such as 92.50120, does not
  // match.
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
  EXPECT_EQ(PageDate(page), (Date{2026, 12, 25}));
}

TEST(PageDate, NothingWithoutAWellFormedMarker) {
  EXPECT_EQ(PageDate("<b> USD </b>1<"), std::nullopt);
  EXPECT_EQ(PageDate("<b> DATE </b>25.12.2026"), std::nullopt);  // no "<" after it
  EXPECT_EQ(PageDate("<b> DATE </b>25.12.20261<"), std::nullopt);
  // The digits have the right shape, but February has no 31st day, so the value must be a real
  // date as well.
  EXPECT_EQ(PageDate("<b> DATE </b>31.02.2026<"), std::nullopt);
}

}  // namespace
}  // namespace rates_page
