#pragma once

#include <compare>
#include <cstddef>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "rates-page/decimal_text.h"
#include "rates-page/refusal.h"

namespace rates_page {

// One Valute of the daily document, as text (UTF-8), not yet numbers.
struct CurrencyText {
  std::string name;
  std::string nominal;
  std::string value;
  std::optional<std::string> vunit_rate;
};

// The daily document: ValCurs's Date and the USD and EUR Valutes by their
// CharCode. Other currencies are neither kept nor judged.
struct DailyDocument {
  std::string date;
  std::map<std::string, CurrencyText, std::less<>> currencies;
};

// The most text taken from the document for a figure, a code or the date,
// and for a currency's name (UTF-8): far above the official document's, and
// small enough that the page stays a few KiB.
inline constexpr std::size_t kMaxFieldBytes = 64;
inline constexpr std::size_t kMaxNameBytes = 200;

// Parses the bytes as XML in the encoding the document declares
// (windows-1251 for the source), with no network access and no tree: only
// the date and the USD and EUR fields are kept. Refuses an HTML page
// (kNotXml), a DOCTYPE (kDeclaration), bytes that are not well-formed XML
// (kMalformed), XML that is not a ValCurs document or names USD or EUR twice
// (kNotDailyDocument), a field of USD or EUR given twice (kDuplicateField),
// and a date or a USD or EUR field past its bound above (kTextTooLong).
// libxml2's own messages end up in the detail, never on stderr.
Result<DailyDocument> ParseDailyDocument(std::string_view bytes);

// A calendar date; compares in time order.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;

  friend auto operator<=>(const Date&, const Date&) = default;
};

// Exactly "DD.MM.YYYY" naming a day that exists.
std::optional<Date> ParseDate(std::string_view text);

// "DD.MM.YYYY" again.
std::string FormatDate(const Date& date);

// The UTC calendar day of a moment.
Date DayOf(std::time_t when);

// How many days `later` comes after `earlier` (negative where before).
long DaysBetween(const Date& earlier, const Date& later);

// How far past the host's day a date may lie. The evening's document already
// names the next business day, and the last one before the New Year holidays
// names the first after them (12 days in 2024/25); Moscow's day also starts
// three hours before UTC's. Two weeks holds all of that, and still refuses a
// document, or a page, dated a month or a year ahead, which would otherwise
// block every genuine document until then.
inline constexpr long kMaxDaysAhead = 14;

// Whether `date` lies more than kMaxDaysAhead days after `today`.
bool TooFarAhead(const Date& date, const Date& today);

// What the page carries: the official date and the two rates per unit.
struct OfficialRates {
  Date date;
  Decimal usd;
  Decimal eur;
  std::string usd_name;
  std::string eur_name;
};

// The date, no more than kMaxDaysAhead after `today`, and USD and EUR
// checked: present, Value / Nominal a rate the page can carry, VunitRate
// (where present) equal to it.
Result<OfficialRates> ReadOfficialRates(const DailyDocument& document, const Date& today);

}  // namespace rates_page
