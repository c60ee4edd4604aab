/*
 * Checks the HTML comment that keeps the source's Last-Modified time inside the page.
 * SourceTimeNote writes it and PageSourceTime finds it in the page text and turns it back into a
 * time, or into nullopt when the note is absent or malformed.
 */
#include "rates-page/source_time.h"

#include <gtest/gtest.h>

#include <string>

#include "row_name.h"

namespace rates_page {
namespace {

using test_support::PrintTo;

constexpr std::time_t kChristmasEve = 1798122600;  // Thu, 24 Dec 2026 14:30:00 GMT

TEST(SourceTime, TheNoteReadsBackAsWritten) {
  const std::string note = SourceTimeNote(kChristmasEve);
  EXPECT_EQ(note, "<!-- Last-Modified of the source: Thu, 24 Dec 2026 14:30:00 GMT -->\n");
  EXPECT_EQ(PageSourceTime("<p><b> DATE </b>25.12.2026</p>\n" + note), kChristmasEve);
  // Zero is a real time, the epoch itself, and must stay distinct from nullopt; the BeforeTheEpoch
  // row, one second earlier, is refused.
  EXPECT_EQ(PageSourceTime(SourceTimeNote(0)), 0);
}

struct NoteRow {
  const char* name;
  const char* date;  // between the note's start and " -->"
};

// Anything but the exact form SourceTimeNote writes stands for no time, so
// the run asks no condition and the page is replaced.
constexpr NoteRow kRefused[] = {
    {"WrongWeekday", "Fri, 24 Dec 2026 14:30:00 GMT"},
    {"NoSuchDay", "Tue, 30 Feb 2027 14:30:00 GMT"},
    {"HourPast23", "Thu, 24 Dec 2026 24:30:00 GMT"},
    {"LowerCaseMonth", "Thu, 24 dec 2026 14:30:00 GMT"},
    {"NotGmt", "Thu, 24 Dec 2026 14:30:00 UTC"},
    {"OneDigitDay", "Thu,  4 Dec 2026 14:30:00 GMT"},
    {"BeforeTheEpoch", "Wed, 31 Dec 1969 23:59:59 GMT"},
    {"Garbage", "\xff\xfe garbage garbage garbage"},
    {"Short", "Thu, 24 Dec 2026"},
};

class SourceTimeRefused : public testing::TestWithParam<NoteRow> {};

TEST_P(SourceTimeRefused, StandsForNoTime) {
  // The start and end match the written note exactly, so only the row's date can cause the
  // refusal.
  const std::string page =
      std::string("<!-- Last-Modified of the source: ") + GetParam().date + " -->\n";
  EXPECT_EQ(PageSourceTime(page), std::nullopt) << page;
}

// NoSuchDay carries the weekday of 2 March 2027, the day 30 February would roll over to, so a
// weekday comparison after such a rollover would not catch it.
INSTANTIATE_TEST_SUITE_P(Notes, SourceTimeRefused, testing::ValuesIn(kRefused),
                         test_support::RowName());

TEST(SourceTime, APageWithoutTheNoteHasNoTime) {
  EXPECT_EQ(PageSourceTime("<p><b> DATE </b>25.12.2026</p>\n"), std::nullopt);
  // Here the date is valid but the closing mark is missing, so the note is not accepted.
  EXPECT_EQ(PageSourceTime("<!-- Last-Modified of the source: Thu, 24 Dec 2026 14:30:00 GMT"),
            std::nullopt);
}

}  // namespace
}  // namespace rates_page
