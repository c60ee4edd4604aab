#pragma once

#include <compare>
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

// The daily document: ValCurs's Date and each Valute by its CharCode.
struct DailyDocument {
  std::string date;
  std::map<std::string, CurrencyText, std::less<>> currencies;
};

// Parses the bytes as XML in the encoding the document declares
// (windows-1251 for the source), with no network access. Refuses an HTML page
// (kNotXml), bytes that are not well-formed XML (kMalformed), and XML that is
// not a ValCurs document or names a CharCode twice (kNotDailyDocument).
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

// What the page carries: the official date and the two rates per unit.
struct OfficialRates {
  Date date;
  Decimal usd;
  Decimal eur;
  std::string usd_name;
  std::string eur_name;
};

// The date, and USD and EUR checked: present, Value / Nominal a rate the
// page can carry, VunitRate (where present) equal to it.
Result<OfficialRates> ReadOfficialRates(const DailyDocument& document);

}  // namespace rates_page
