#include "rates-page/source_time.h"

#include <time.h>

#include <cstdio>

namespace rates_page {
namespace {

constexpr std::string_view kNoteStart = "<!-- Last-Modified of the source: ";
constexpr std::string_view kNoteEnd = " -->";
constexpr std::size_t kHttpDateSize = 29;  // "Thu, 24 Dec 2026 10:00:00 GMT"

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Written by hand rather than strftime, so that no locale can change it.
std::optional<std::string> HttpDate(std::time_t when) {
  std::tm utc{};
  if (gmtime_r(&when, &utc) == nullptr || utc.tm_year < 0 || utc.tm_year > 8099) {
    return std::nullopt;
  }
  // Room for any int the compiler cannot bound; the range checked above gives exactly 29.
  char text[64];
  const int written = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                    kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon],
                                    utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  if (written != static_cast<int>(kHttpDateSize)) return std::nullopt;
  return std::string(text, kHttpDateSize);
}

int Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string SourceTimeNote(std::time_t last_modified) {
  const std::optional<std::string> date = HttpDate(last_modified);
  if (!date) return "";
  return std::string(kNoteStart) + *date + std::string(kNoteEnd) + "\n";
}

std::optional<std::time_t> PageSourceTime(std::string_view page) {
  const std::size_t start = page.find(kNoteStart);
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = page.substr(start + kNoteStart.size());
  if (rest.size() < kHttpDateSize + kNoteEnd.size() ||
      rest.substr(kHttpDateSize, kNoteEnd.size()) != kNoteEnd) {
    return std::nullopt;
  }
  const std::string_view date = rest.substr(0, kHttpDateSize);
  // "Www, DD Mon YYYY HH:MM:SS GMT": the fields by place, then the whole
  // written again must be the same text (weekday and ranges included).
  std::tm utc{};
  int month = -1;
  for (int m = 0; m < 12; ++m) {
    if (date.substr(8, 3) == kMonths[m]) month = m;
  }
  const int day = Digits(date.substr(5, 2));
  const int year = Digits(date.substr(12, 4));
  const int hour = Digits(date.substr(17, 2));
  const int minute = Digits(date.substr(20, 2));
  const int second = Digits(date.substr(23, 2));
  if (month < 0 || day < 1 || year < 1970 || hour < 0 || minute < 0 || second < 0) {
    return std::nullopt;
  }
  utc.tm_year = year - 1900;
  utc.tm_mon = month;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  const std::time_t when = timegm(&utc);
  const std::optional<std::string> again = HttpDate(when);
  if (when < 0 || !again || *again != date) return std::nullopt;
  return when;
}

}  // namespace rates_page
