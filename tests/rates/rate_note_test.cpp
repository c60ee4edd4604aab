#include "rates/rate_note.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/row_name.h"

namespace rates {
namespace {

using testing::PrintTo;

TEST(BuiltInRateNote, NamesTheStartRate) {
  EXPECT_EQ(BuiltInRateNote(), "встроенный начальный курс");
}

struct NoteRow {
  const char* name;
  std::string host;
  int hour, minute, second;
  std::string expected;
};

class DownloadedRateNoteTable : public ::testing::TestWithParam<NoteRow> {};

TEST_P(DownloadedRateNoteTable, HostAndClockTime) {
  const NoteRow& row = GetParam();
  EXPECT_EQ(DownloadedRateNote(row.host, row.hour, row.minute, row.second), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, DownloadedRateNoteTable,
    ::testing::Values(
        NoteRow{"Afternoon", "www.cbr.ru", 14, 5, 31, "загружено с www.cbr.ru в 14:05:31"},
        // Single digits get their leading zero in every field.
        NoteRow{"Midnight", "www.cbr.ru", 0, 0, 0, "загружено с www.cbr.ru в 00:00:00"},
        NoteRow{"LastSecondOfTheDay", "www.cbr.ru", 23, 59, 59,
                "загружено с www.cbr.ru в 23:59:59"},
        NoteRow{"TenIsTwoDigits", "www.cbr.ru", 10, 10, 10, "загружено с www.cbr.ru в 10:10:10"},
        NoteRow{"LoopbackAddress", "127.0.0.1", 9, 8, 7, "загружено с 127.0.0.1 в 09:08:07"},
        // The host as written in the address, case and all.
        NoteRow{"HostCaseKept", "WWW.CBR.RU", 1, 2, 3, "загружено с WWW.CBR.RU в 01:02:03"},
        // Plain text: the window, not the note, keeps markup from rendering.
        NoteRow{"MarkupPassesUnchanged", "<b>x</b>", 12, 0, 0, "загружено с <b>x</b> в 12:00:00"},
        NoteRow{"CyrillicHost", "цбр.рф", 8, 30, 0, "загружено с цбр.рф в 08:30:00"}),
    testing::RowName<NoteRow>);

}  // namespace
}  // namespace rates
