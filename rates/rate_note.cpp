#include "rates/rate_note.h"

#include <string>

namespace rates {

namespace {

// At least two digits, so that the times line up as a clock shows them.
void AppendTwoDigits(std::string& text, int value) {
  if (value >= 0 && value < 10) text += '0';
  text += std::to_string(value);
}

}  // namespace

std::string BuiltInRateNote() { return "встроенный начальный курс"; }

std::string DownloadedRateNote(std::string_view host, int hour, int minute, int second,
                               std::string_view official_date) {
  std::string note;
  if (!official_date.empty()) {
    note += "курс ЦБ РФ на ";
    note += official_date;
    note += ", ";
  }
  note += "загружено с ";
  note += host;
  note += " в ";
  AppendTwoDigits(note, hour);
  note += ':';
  AppendTwoDigits(note, minute);
  note += ':';
  AppendTwoDigits(note, second);
  return note;
}

}  // namespace rates
