#include "rates-page/daily_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>

#include "contract/rate_page.h"

namespace rates_page {
namespace {

struct XmlFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using ParserContext = std::unique_ptr<xmlParserCtxt, XmlFree>;
using Document = std::unique_ptr<xmlDoc, XmlFree>;
using Text = std::unique_ptr<xmlChar, XmlFree>;

std::string TakeText(xmlChar* raw) {
  const Text text(raw);
  return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

bool NameIs(const xmlNode* node, std::string_view name) {
  return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
         name == reinterpret_cast<const char*>(node->name);
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The start of the bytes past a byte order mark and blanks.
std::string_view Start(std::string_view bytes) {
  if (bytes.starts_with("\xef\xbb\xbf")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view{} : bytes.substr(first);
}

// A protection challenge comes as an HTML page, often with status 200.
bool LooksLikeHtml(std::string_view bytes) {
  const std::string head = Lowered(Start(bytes).substr(0, 64));
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

Refusal HtmlInstead(std::string_view bytes) {
  std::string detail = "an HTML page instead of the daily document";
  const std::string head = Lowered(bytes.substr(0, 4096));
  const std::size_t open = head.find("<title");
  const std::size_t text = open == std::string::npos ? open : head.find('>', open);
  const std::size_t close = text == std::string::npos ? text : head.find("</title", text);
  if (close != std::string::npos) {
    detail += ", title " + QuoteBytes(bytes.substr(text + 1, close - text - 1));
  }
  detail += ", first bytes " + QuoteBytes(Start(bytes));
  return Refusal{Cause::kNotXml, detail};
}

Refusal NotWellFormed(const xmlParserCtxt* context, std::string_view bytes) {
  std::string detail = "not well-formed XML";
  const xmlError* error = xmlCtxtGetLastError(const_cast<xmlParserCtxt*>(context));
  if (error != nullptr && error->message != nullptr) {
    // libxml2 puts the offending bytes on a line of their own.
    std::string message;
    for (const char c : std::string_view(error->message)) {
      if (c != '\n') {
        message += c;
      } else if (!message.empty() && message.back() != ' ') {
        message += "; ";
      }
    }
    while (!message.empty() && (message.back() == ' ' || message.back() == ';')) {
      message.pop_back();
    }
    detail += " (line " + std::to_string(error->line) + ": " + message + ")";
  }
  detail += ", first bytes " + QuoteBytes(Start(bytes));
  return Refusal{Cause::kMalformed, detail};
}

CurrencyText ReadValute(const xmlNode* valute) {
  CurrencyText currency;
  for (const xmlNode* field = valute->children; field != nullptr; field = field->next) {
    if (NameIs(field, "Name")) {
      currency.name = TakeText(xmlNodeGetContent(field));
    } else if (NameIs(field, "Nominal")) {
      currency.nominal = TakeText(xmlNodeGetContent(field));
    } else if (NameIs(field, "Value")) {
      currency.value = TakeText(xmlNodeGetContent(field));
    } else if (NameIs(field, "VunitRate")) {
      currency.vunit_rate = TakeText(xmlNodeGetContent(field));
    }
  }
  return currency;
}

std::string CharCode(const xmlNode* valute) {
  for (const xmlNode* field = valute->children; field != nullptr; field = field->next) {
    if (NameIs(field, "CharCode")) return TakeText(xmlNodeGetContent(field));
  }
  return {};
}

}  // namespace

Result<DailyDocument> ParseDailyDocument(std::string_view bytes) {
  if (LooksLikeHtml(bytes)) return HtmlInstead(bytes);
  if (bytes.size() > INT_MAX) return Refusal{Cause::kMalformed, "too large to parse"};

  const ParserContext context(xmlNewParserCtxt());
  if (!context) return Refusal{Cause::kMalformed, "no memory for the XML parser"};
  // No encoding given: the document's own declaration decides. NONET: an
  // external DTD or entity never reaches the network.
  const Document document(
      xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), "daily.xml",
                        nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!document) return NotWellFormed(context.get(), bytes);

  const xmlNode* root = xmlDocGetRootElement(document.get());
  if (root != nullptr && root->name != nullptr &&
      Lowered(reinterpret_cast<const char*>(root->name)) == "html") {
    return HtmlInstead(bytes);
  }
  if (root == nullptr || !NameIs(root, "ValCurs")) {
    const std::string name = root == nullptr || root->name == nullptr
                                 ? std::string()
                                 : reinterpret_cast<const char*>(root->name);
    return Refusal{Cause::kNotDailyDocument,
                   "XML whose root is " + QuoteBytes(name) + ", not ValCurs"};
  }

  DailyDocument daily;
  daily.date = TakeText(xmlGetProp(root, reinterpret_cast<const xmlChar*>("Date")));
  for (const xmlNode* node = root->children; node != nullptr; node = node->next) {
    if (!NameIs(node, "Valute")) continue;
    std::string code = CharCode(node);
    if (daily.currencies.contains(code)) {
      return Refusal{Cause::kNotDailyDocument, "CharCode " + QuoteBytes(code) + " appears twice"};
    }
    daily.currencies.emplace(std::move(code), ReadValute(node));
  }
  return daily;
}

std::optional<Date> ParseDate(std::string_view text) {
  // A digit where the page's date form has D, M or Y, its own character elsewhere.
  constexpr std::string_view kForm = rates_contract::kDateForm;
  if (text.size() != kForm.size()) return std::nullopt;
  Date date;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int* field = kForm[i] == 'D'   ? &date.day
                 : kForm[i] == 'M' ? &date.month
                 : kForm[i] == 'Y' ? &date.year
                                   : nullptr;
    if (field == nullptr) {
      if (text[i] != kForm[i]) return std::nullopt;
    } else if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    } else {
      *field = *field * 10 + (text[i] - '0');
    }
  }
  if (date.year < 1992 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  if (date.day > days) return std::nullopt;
  return date;
}

std::string FormatDate(const Date& date) {
  // The form's digits of each field filled from the right.
  std::string text(rates_contract::kDateForm);
  int day = date.day;
  int month = date.month;
  int year = date.year;
  for (std::size_t i = text.size(); i-- > 0;) {
    int* field = text[i] == 'D' ? &day : text[i] == 'M' ? &month : text[i] == 'Y' ? &year : nullptr;
    if (field == nullptr) continue;
    text[i] = static_cast<char>('0' + *field % 10);
    *field /= 10;
  }
  return text;
}

Date DayOf(std::time_t when) {
  std::tm utc{};
  if (gmtime_r(&when, &utc) == nullptr) return Date{};
  return Date{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
}

namespace {

// Days since 1 March of year 0 in the proleptic Gregorian calendar.
long DayNumber(const Date& date) {
  const long year = date.month <= 2 ? date.year - 1 : date.year;
  const long month = date.month <= 2 ? date.month + 9 : date.month - 3;
  return 365 * year + year / 4 - year / 100 + year / 400 + (153 * month + 2) / 5 + date.day - 1;
}

}  // namespace

long DaysBetween(const Date& earlier, const Date& later) {
  return DayNumber(later) - DayNumber(earlier);
}

bool TooFarAhead(const Date& date, const Date& today) {
  return DaysBetween(today, date) > kMaxDaysAhead;
}

Result<OfficialRates> ReadOfficialRates(const DailyDocument& document, const Date& today) {
  OfficialRates rates;
  const std::optional<Date> date = ParseDate(document.date);
  if (!date) {
    return Refusal{Cause::kDate, "ValCurs Date " + QuoteBytes(document.date) +
                                     " is not a day written DD.MM.YYYY"};
  }
  if (TooFarAhead(*date, today)) {
    return Refusal{Cause::kFutureDate, "ValCurs Date " + FormatDate(*date) + " is more than " +
                                           std::to_string(kMaxDaysAhead) +
                                           " days after the host's date, " + FormatDate(today) +
                                           " (UTC)"};
  }
  rates.date = *date;

  for (const std::string_view code : {std::string_view("USD"), std::string_view("EUR")}) {
    const auto found = document.currencies.find(code);
    if (found == document.currencies.end()) {
      return Refusal{Cause::kNotDailyDocument, "no " + std::string(code) + " in the document"};
    }
    const CurrencyText& text = found->second;
    Result<Decimal> rate = RatePerUnit(text.value, text.nominal, code);
    if (!rate.ok()) return rate.refusal();
    if (text.vunit_rate) {
      const Result<Decimal> unit = ParseFigure(*text.vunit_rate);
      if (!unit.ok()) {
        return Refusal{Cause::kFigure, std::string(code) + " VunitRate " + unit.refusal().detail};
      }
      if (!(unit.value() == rate.value())) {
        return Refusal{Cause::kFigure, std::string(code) + " VunitRate " +
                                           QuoteBytes(*text.vunit_rate) + " disagrees with Value " +
                                           QuoteBytes(text.value) + " / Nominal " +
                                           QuoteBytes(text.nominal)};
      }
    }
    (code == "USD" ? rates.usd : rates.eur) = std::move(rate.value());
    (code == "USD" ? rates.usd_name : rates.eur_name) = text.name;
  }
  return rates;
}

}  // namespace rates_page
