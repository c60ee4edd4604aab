/*
 * Builds the HTML rates page and judges a page already on disk by the same marks. PageText writes
 * a marker, a figure and a "<" for each currency, then the marked date; JudgePage finds them again
 * through CarriesFigure and PageDate. Writer and readers share the contract's marker constants and
 * must change together. Nothing here keeps state between calls.
 */
#include "rates-page/page_text.h"

#include <time.h>

#include <cstdio>

#include "contract/rate_page.h"

namespace rates_page {
namespace {

using rates_contract::kDateMarker;
using rates_contract::kEurMarker;
using rates_contract::kFigureEnd;
using rates_contract::kUsdMarker;

std::string DateInWords(const Date& date) {
  static constexpr const char* kMonths[] = {"января",   "февраля", "марта",  "апреля",
                                            "мая",      "июня",    "июля",   "августа",
                                            "сентября", "октября", "ноября", "декабря"};
  // The month must be 1 to 12, as it indexes the table directly: month 12 picks entry 11, so
  // 24.12.2026 reads "24 декабря 2026 г.".
  return std::to_string(date.day) + " " + kMonths[date.month - 1] + " " +
         std::to_string(date.year) + " г.";
}

std::string UtcTime(std::time_t when) {
  std::tm utc{};
  // gmtime_r fails for a time whose year does not fit an int; the page then shows "?" in place of
  // a time.
  if (gmtime_r(&when, &utc) == nullptr) return "?";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::string NameNote(const std::string& name) {
  // An empty name adds nothing, so no bare parentheses appear after the currency code.
  return name.empty() ? std::string() : " (" + EscapeHtml(name) + ")";
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Each input byte is looked at once, so the "&" of a reference just added is not escaped
    // again: "<" gives "&lt;", not "&amp;lt;".
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string PageText(const OfficialRates& rates, std::string_view source, std::time_t written) {
  const std::string day = DateInWords(rates.date);
  std::string page;
  page += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<title>Курсы Банка России на " + day + "</title>\n</head>\n<body>\n";
  page += "<h1>Официальные курсы Банка России на " + day + "</h1>\n";
  // Each marker's text ends where the next tag opens (kFigureEnd).
  static_assert(kFigureEnd == "<");
  // The span opens right after the figure to supply the "<" that CarriesFigure demands; with plain
  // text there the page would be judged unusable. The name is escaped because it stands before the
  // EUR and DATE markers, and the readers take the first match.
  page += "<p>" + std::string(kUsdMarker) + FormatDecimal(rates.usd) + "<span> руб. за 1 USD" +
          NameNote(rates.usd_name) + "</span></p>\n";
  page += "<p>" + std::string(kEurMarker) + FormatDecimal(rates.eur) + "<span> руб. за 1 EUR" +
          NameNote(rates.eur_name) + "</span></p>\n";
  page += "<p>" + std::string(kDateMarker) + FormatDate(rates.date) + "</p>\n";
  page += "<p>Источник: " + EscapeHtml(source) + "<br>\nЗаписано: " + UtcTime(written) + "</p>\n";
  page += "</body>\n</html>\n";
  return page;
}

std::optional<Date> PageDate(std::string_view page) {
  const std::size_t marker = page.find(kDateMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view rest = page.substr(marker + kDateMarker.size());
  const std::size_t length = rates_contract::kDateForm.size();
  if (rest.substr(length, kFigureEnd.size()) != kFigureEnd) return std::nullopt;
  return ParseDate(rest.substr(0, length));
}

namespace {

// The marker, then a figure as PageText writes it, then "<".
bool CarriesFigure(std::string_view page, std::string_view marker) {
  const std::size_t at = page.find(marker);
  if (at == std::string_view::npos) return false;
  const std::string_view rest = page.substr(at + marker.size());
  // For "92.5<span>" the end is 4 and a "<" stands there. Zero means no figure follows the marker;
  // npos means the text stops inside the figure, and must be ruled out before substr, which throws
  // on it.
  const std::size_t end = rest.find_first_not_of("0123456789.");
  return end != 0 && end != std::string_view::npos && rest.substr(end).starts_with(kFigureEnd);
}

}  // namespace

PageJudgement JudgePage(const ExistingFile& page, const Date& today) {
  // Size comes first, since a file not read whole cannot be judged by its bytes.
  if (!page.whole) {
    return {std::nullopt, "larger than " + std::to_string(kMaxOldPageBytes) + " bytes"};
  }
  if (!CarriesFigure(page.bytes, kUsdMarker) || !CarriesFigure(page.bytes, kEurMarker)) {
    return {std::nullopt, "without the USD and EUR figures"};
  }
  const std::optional<Date> date = PageDate(page.bytes);
  if (!date) return {std::nullopt, "without an official date"};
  // Only a date too far ahead is refused here; an old one still leaves the page usable.
  if (TooFarAhead(*date, today)) {
    return {std::nullopt, "dated " + FormatDate(*date) + ", more than " +
                              std::to_string(kMaxDaysAhead) + " days after the host's date"};
  }
  return {date, {}};
}

}  // namespace rates_page
