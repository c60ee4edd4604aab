#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "rates-page/atomic_file.h"
#include "rates-page/daily_document.h"

namespace rates_page {

// The page the converter reads, UTF-8 HTML. It carries each of
// "<b> USD </b>FIGURE<", "<b> EUR </b>FIGURE<" and "<b> DATE </b>DD.MM.YYYY<"
// exactly once, in that order, and around them for people: the date in
// words, the currencies' official names, the source and the time written
// (UTC). No I/O.
std::string PageText(const OfficialRates& rates, std::string_view source, std::time_t written);

// The official date of a page PageText wrote, from its DATE marker; nothing
// for a page without one.
std::optional<Date> PageDate(std::string_view page);

// The longest source address the page names; the command line refuses a longer one.
inline constexpr std::size_t kMaxSourceBytes = 512;

// The most PageText writes: every text it takes is bounded (the source's
// address above, the names by kMaxNameBytes), so that the page stays small
// whatever the document.
inline constexpr std::size_t kMaxPageBytes = 8 * 1024;

// The most of the page already written that is read. A larger file is not a
// page of ours.
inline constexpr std::size_t kMaxOldPageBytes = 64 * 1024;

// What the page already written is worth to this run. A usable page of ours
// carries the USD and EUR markers each followed by a figure and a "<", and
// the DATE marker followed by a date that is no more than kMaxDaysAhead after
// `today`. Anything else (another program's file, garbage, a cut or too large
// file, a page dated far ahead) is not usable: it neither holds back an older
// document nor stands for what the source last sent, and the next good
// document replaces it.
struct PageJudgement {
  std::optional<Date> date;  // a usable page's official date
  std::string flaw;          // otherwise what is wrong with it, for the line
  bool usable() const { return date.has_value(); }
};
PageJudgement JudgePage(const ExistingFile& page, const Date& today);

// Text for HTML: &, <, > and " as references.
std::string EscapeHtml(std::string_view text);

}  // namespace rates_page
