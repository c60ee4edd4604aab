#include "rates-page/daily_document.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "contract/rate_page.h"

namespace rates_page {
namespace {

// The start of the bytes past a byte order mark and blanks.
std::string_view Start(std::string_view bytes) {
  if (bytes.starts_with("\xef\xbb\xbf")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? std::string_view{} : bytes.substr(first);
}

// A protection challenge comes as an HTML page, often with status 200.
bool LooksLikeHtml(std::string_view bytes) {
  // Only the first 64 bytes are copied and lowered; the prefixes looked for are far shorter.
  const std::string head = Lowered(Start(bytes).substr(0, 64));
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

Refusal HtmlInstead(std::string_view bytes) {
  std::string detail = "an HTML page instead of the daily document";
  const std::string head = Lowered(bytes.substr(0, 4096));
  const std::size_t open = head.find("<title");
  // Each search starts where the last one ended, and npos is handed down if one fails. In
  // "<title>Hi</title>" open is 0, text 6 and close 9, so the title is the 2 bytes from 7.
  const std::size_t text = open == std::string::npos ? open : head.find('>', open);
  const std::size_t close = text == std::string::npos ? text : head.find("</title", text);
  if (close != std::string::npos) {
    detail += ", title " + QuoteBytes(bytes.substr(text + 1, close - text - 1));
  }
  detail += ", first bytes " + QuoteBytes(Start(bytes));
  return Refusal{Cause::kNotXml, detail};
}

std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

std::string_view View(const xmlChar* text, int length) {
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

// The fields of a Valute that are read and judged, and the most text each may hold.
enum Field { kNumCode, kCharCode, kNominal, kName, kValue, kVunitRate, kFields };
constexpr std::string_view kFieldNames[kFields] = {"NumCode", "CharCode", "Nominal",
                                                   "Name",    "Value",    "VunitRate"};
constexpr std::size_t kFieldLimits[kFields] = {kMaxFieldBytes, kMaxFieldBytes, kMaxFieldBytes,
                                               kMaxNameBytes,  kMaxFieldBytes, kMaxFieldBytes};

// Only these are judged; any other currency may be as odd as it likes.
constexpr std::string_view kJudged[] = {"USD", "EUR"};

// Text kept up to a limit; past it only the fact, and the first bytes to show.
struct BoundedText {
  std::string text;
  bool too_long = false;

  void Append(std::string_view more, std::size_t limit) {
    if (too_long) return;
    if (more.size() > limit - text.size()) {
      text.append(more.substr(0, limit - text.size()));
      too_long = true;
      return;
    }
    text.append(more);
  }
};

struct Entry {
  BoundedText fields[kFields];
  int seen[kFields] = {};
};

// What the parse met, filled in by libxml2's callbacks: no tree is built, so
// that memory stays that of the parser's own buffers whatever the document.
struct Parse {
  xmlParserCtxt* context = nullptr;
  // A DOCTYPE, and the name it gives the root.
  std::optional<std::string> doctype;
  // The first error libxml2 raised: its line (0: none) and message.
  std::optional<std::pair<int, std::string>> error;
  int depth = 0;
  BoundedText root;
  BoundedText date;
  std::optional<Entry> entry;  // within a Valute
  int field = -1;              // within this field of the entry, at depth 3
  DailyDocument document;
  std::optional<Refusal> refusal;  // the first a judged entry earned
};

Parse& StateOf(void* user) { return *static_cast<Parse*>(user); }

void KeepError(Parse& parse, const xmlError* error) {
  if (parse.error || error == nullptr || error->level < XML_ERR_ERROR) return;
  // Errors raised outside the context (the encoding's, the input's) carry no
  // line (0): the input is converted ahead of the parser.
  parse.error.emplace(error->line, error->message == nullptr ? "" : error->message);
}

void OnError(void* user, xmlErrorPtr error) { KeepError(StateOf(user), error); }

// Errors libxml2 raises without a parser context go to its global handlers;
// while a parse runs they come here, so that nothing of libxml2 is printed.
thread_local Parse* parse_running = nullptr;
void OnGlobalError(void*, xmlErrorPtr error) {
  if (parse_running != nullptr) KeepError(*parse_running, error);
}
void OnGenericError(void*, const char*, ...) {}

class GlobalHandlers {
 public:
  explicit GlobalHandlers(Parse& parse)
      : structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext) {
    parse_running = &parse;
    xmlSetStructuredErrorFunc(nullptr, OnGlobalError);
    xmlSetGenericErrorFunc(nullptr, OnGenericError);
  }
  GlobalHandlers(const GlobalHandlers&) = delete;
  GlobalHandlers& operator=(const GlobalHandlers&) = delete;
  ~GlobalHandlers() {
    xmlSetStructuredErrorFunc(structured_context_, structured_);
    xmlSetGenericErrorFunc(generic_context_, generic_);
    parse_running = nullptr;
  }

 private:
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
  xmlGenericErrorFunc generic_;
  void* generic_context_;
};

// The official document has no DTD: any DOCTYPE ends the parse before a
// declaration is read, so that no entity is ever declared, let alone expanded.
void OnDoctype(void* user, const xmlChar* name, const xmlChar*, const xmlChar*) {
  Parse& parse = StateOf(user);
  if (!parse.doctype) parse.doctype = std::string(View(name).substr(0, kMaxFieldBytes));
  xmlStopParser(parse.context);
}

std::string Shown(const BoundedText& text) {
  return QuoteBytes(text.text) + (text.too_long && text.text.size() <= 60 ? "..." : "");
}

void FinishEntry(Parse& parse, const Entry& entry) {
  const BoundedText& code = entry.fields[kCharCode];
  if (code.too_long ||
      std::find(std::begin(kJudged), std::end(kJudged), code.text) == std::end(kJudged)) {
    return;
  }
  if (parse.refusal) return;
  for (int field = 0; field < kFields; ++field) {
    if (entry.seen[field] > 1) {
      parse.refusal =
          Refusal{Cause::kDuplicateField, code.text + " " + std::string(kFieldNames[field]) +
                                              " appears twice in its Valute"};
      return;
    }
  }
  for (int field = 0; field < kFields; ++field) {
    if (entry.fields[field].too_long) {
      parse.refusal = Refusal{Cause::kTextTooLong,
                              code.text + " " + std::string(kFieldNames[field]) +
                                  " is longer than " + std::to_string(kFieldLimits[field]) +
                                  " bytes, " + Shown(entry.fields[field])};
      return;
    }
  }
  if (parse.document.currencies.contains(code.text)) {
    parse.refusal =
        Refusal{Cause::kNotDailyDocument, "CharCode " + QuoteBytes(code.text) + " appears twice"};
    return;
  }
  CurrencyText currency;
  currency.name = entry.fields[kName].text;
  currency.nominal = entry.fields[kNominal].text;
  currency.value = entry.fields[kValue].text;
  if (entry.seen[kVunitRate] > 0) currency.vunit_rate = entry.fields[kVunitRate].text;
  parse.document.currencies.emplace(code.text, std::move(currency));
}

void OnStart(void* user, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
             int attribute_count, int, const xmlChar** attributes) {
  Parse& parse = StateOf(user);
  ++parse.depth;
  const std::string_view local = View(name);
  if (parse.depth == 1) {
    parse.root.Append(local, kMaxFieldBytes);
    // Five pointers an attribute: name, prefix, URI, value, end of value.
    for (int i = 0; i < attribute_count; ++i) {
      const xmlChar* const* attribute = attributes + 5 * i;
      if (View(attribute[0]) == "Date" && attribute[1] == nullptr) {
        parse.date.Append(View(attribute[3], static_cast<int>(attribute[4] - attribute[3])),
                          kMaxFieldBytes);
      }
    }
  } else if (parse.depth == 2 && local == "Valute") {
    parse.entry.emplace();
  } else if (parse.depth == 3 && parse.entry) {
    for (int field = 0; field < kFields; ++field) {
      if (local == kFieldNames[field]) {
        // A second one is counted, not read.
        if (parse.entry->seen[field]++ == 0) parse.field = field;
      }
    }
  }
}

void OnEnd(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  Parse& parse = StateOf(user);
  if (parse.depth == 3) parse.field = -1;
  if (parse.depth == 2 && parse.entry) {
    FinishEntry(parse, *parse.entry);
    parse.entry.reset();
  }
  --parse.depth;
}

void OnText(void* user, const xmlChar* text, int length) {
  Parse& parse = StateOf(user);
  if (parse.field >= 0) {
    parse.entry->fields[parse.field].Append(View(text, length), kFieldLimits[parse.field]);
  }
}

// libxml2's message on one line: it puts the offending bytes on a line of their own.
std::string OneLine(std::string_view message) {
  std::string line;
  for (const char c : message) {
    if (c != '\n') {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += "; ";
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  return line;
}

Refusal NotWellFormed(const Parse& parse, std::string_view bytes) {
  std::string detail = "not well-formed XML";
  if (parse.error) {
    const int line = parse.error->first;
    detail += " (" + (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) +
              ShowBytes(OneLine(parse.error->second)) + ")";
  }
  detail += ", first bytes " + QuoteBytes(Start(bytes));
  return Refusal{Cause::kMalformed, detail};
}

struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

Result<DailyDocument> ParseDailyDocument(std::string_view bytes) {
  if (LooksLikeHtml(bytes)) return HtmlInstead(bytes);
  if (bytes.size() > INT_MAX) return Refusal{Cause::kMalformed, "too large to parse"};
  if (Start(bytes).empty()) return Refusal{Cause::kMalformed, "not well-formed XML: no XML at all"};

  Parse parse;
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.internalSubset = OnDoctype;
  sax.startElementNs = OnStart;
  sax.endElementNs = OnEnd;
  sax.characters = OnText;
  sax.cdataBlock = OnText;
  sax.serror = OnError;

  const GlobalHandlers handlers(parse);
  const std::unique_ptr<xmlParserCtxt, ContextFree> context(
      xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size())));
  if (!context) return Refusal{Cause::kMalformed, "no memory for the XML parser"};
  parse.context = context.get();
  // Our handlers in place of the tree builder, for this context alone; the
  // context frees the handler it made itself once it is back.
  xmlSAXHandler* const own_sax = context->sax;
  context->sax = &sax;
  context->userData = &parse;
  // No encoding given: the document's own declaration decides. NONET: nothing
  // is ever fetched.
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(context.get());
  const bool well_formed = context->wellFormed != 0;
  context->sax = own_sax;
  // Past a first error libxml2 goes on without our callbacks, and keeps the
  // declarations it then reads in a document of its own: freed here, as no
  // tree of ours ever holds it. No entity is ever looked up, so none expands.
  if (context->myDoc != nullptr) {
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
  }

  if (parse.doctype) {
    if (Lowered(*parse.doctype) == "html") return HtmlInstead(bytes);
    return Refusal{Cause::kDeclaration, "a DOCTYPE " + QuoteBytes(*parse.doctype) +
                                            " (the daily document declares no DTD or entity)"};
  }
  if (!well_formed) return NotWellFormed(parse, bytes);
  if (Lowered(parse.root.text) == "html") return HtmlInstead(bytes);
  if (parse.root.text != "ValCurs" || parse.root.too_long) {
    return Refusal{Cause::kNotDailyDocument,
                   "XML whose root is " + Shown(parse.root) + ", not ValCurs"};
  }
  if (parse.date.too_long) {
    return Refusal{Cause::kTextTooLong, "ValCurs Date is longer than " +
                                            std::to_string(kMaxFieldBytes) + " bytes, " +
                                            Shown(parse.date)};
  }
  if (parse.refusal) return *parse.refusal;
  parse.document.date = parse.date.text;
  return std::move(parse.document);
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

  for (const std::string_view code : kJudged) {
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
