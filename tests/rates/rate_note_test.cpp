#include "rates/rate_note.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/row_name.h"

namespace rates {
namespace {

using test_support::PrintTo;

TEST(BuiltInRateNote, NamesTheStartRate) {
  EXPECT_EQ(BuiltInRateNote(), "встроенный начальный курс");
}

// The clock part, each field with two digits of its own.
struct ClockRow {
  const char* name;
  int hour, minute, second;
  std::string expected;
};

class DownloadedRateNoteClock : public ::testing::TestWithParam<ClockRow> {};

TEST_P(DownloadedRateNoteClock, ShowsHourMinuteSecond) {
  const ClockRow& row = GetParam();
  EXPECT_EQ(DownloadedRateNote("www.cbr.ru", row.hour, row.minute, row.second), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, DownloadedRateNoteClock,
    ::testing::Values(ClockRow{"Afternoon", 14, 5, 31, "загружено с www.cbr.ru в 14:05:31"},
                      // Distinct fields: a field out of place shows.
                      ClockRow{"FieldsInOrder", 1, 2, 3, "загружено с www.cbr.ru в 01:02:03"},
                      ClockRow{"SingleDigitsPadded", 9, 8, 7, "загружено с www.cbr.ru в 09:08:07"},
                      ClockRow{"Midnight", 0, 0, 0, "загружено с www.cbr.ru в 00:00:00"},
                      ClockRow{"TenIsTwoDigits", 10, 10, 10, "загружено с www.cbr.ru в 10:10:10"},
                      ClockRow{"LastSecondOfTheDay", 23, 59, 59,
                               "загружено с www.cbr.ru в 23:59:59"},
                      // Each field is padded on its own, not as the hour is.
                      ClockRow{"Noon", 12, 0, 0, "загружено с www.cbr.ru в 12:00:00"},
                      ClockRow{"HalfPastEight", 8, 30, 0, "загружено с www.cbr.ru в 08:30:00"}),
    test_support::RowName());

TEST(DownloadedRateNote, HostAsWrittenInTheAddress) {
  // Case, markup and Cyrillic unchanged: the window, not the note, keeps
  // markup from rendering.
  for (const std::string host : {"www.cbr.ru", "127.0.0.1", "WWW.CBR.RU", "<b>x</b>", "цбр.рф"}) {
    EXPECT_EQ(DownloadedRateNote(host, 14, 5, 31), "загружено с " + host + " в 14:05:31");
  }
}

TEST(DownloadedRateNote, LedByTheOfficialDateWhenGiven) {
  EXPECT_EQ(DownloadedRateNote("localhost", 14, 3, 12, "25.12.2026"),
            "курс ЦБ РФ на 25.12.2026, загружено с localhost в 14:03:12");
  EXPECT_EQ(DownloadedRateNote("localhost", 14, 3, 12, ""), "загружено с localhost в 14:03:12");
}

}  // namespace
}  // namespace rates
