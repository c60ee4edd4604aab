/*
 * Checks the two stages that turn the source's XML into official rates: ParseDailyDocument takes
 * bytes to the raw USD and EUR texts, and ReadOfficialRates takes those texts and the host's day
 * to figures and a date. Small builders compose sample documents, and tables of rows pair a bad
 * input with the cause and wording of its refusal. A row for the second stage must pass the first,
 * so each table pins the refusals of its own stage. The quoting and date helpers that both stages
 * lean on are tested directly as well.
 */
#include "rates-page/daily_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "row_name.h"

namespace rates_page {
namespace {

using test_support::PrintTo;

// "Доллар США" and "Евро" as windows-1251 bytes, as the source sends them.
constexpr const char* kDollarName1251 = "\xc4\xee\xeb\xeb\xe0\xf0 \xd1\xd8\xc0";
constexpr const char* kEuroName1251 = "\xc5\xe2\xf0\xee";

// Builds one currency entry. An empty vunit leaves the VunitRate element out altogether, while an
// empty name still writes an empty Name element. The ID and NumCode are the same for every
// currency, so entries differ by CharCode alone. Nothing is escaped, which lets rows pass entity
// references or broken markup through.
std::string Valute(const std::string& code, const std::string& nominal, const std::string& value,
                   const std::string& vunit = "", const std::string& name = "") {
  std::string text = "<Valute ID=\"R01235\"><NumCode>840</NumCode><CharCode>" + code +
                     "</CharCode><Nominal>" + nominal + "</Nominal><Name>" + name +
                     "</Name><Value>" + value + "</Value>";
  if (!vunit.empty()) text += "<VunitRate>" + vunit + "</VunitRate>";
  return text + "</Valute>";
}

std::string Daily(const std::string& valutes, const std::string& date = "25.12.2026") {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<ValCurs Date=\"" + date +
         "\" name=\"Foreign Currency Market\">" + valutes + "</ValCurs>";
}

// The host's day in these rows: the sample documents are dated the day after.
constexpr Date kToday{2026, 12, 24};

// These three agree with themselves: Value divided by Nominal equals VunitRate, as in 21,8342 /
// 100 = 0,218342 for AMD. Rows that need a disagreement build their own entry.
const std::string kUsd = Valute("USD", "1", "92,5012", "92,5012", kDollarName1251);
const std::string kEur = Valute("EUR", "1", "100,2500", "100,25", kEuroName1251);
const std::string kAmd = Valute("AMD", "100", "21,8342", "0,218342");

TEST(ParseDailyDocument, ReadsTheDeclaredEncoding) {
  const Result<DailyDocument> document = ParseDailyDocument(Daily(kAmd + kUsd + kEur));
  // gtest evaluates the streamed part only when the assertion fails, so refusal() is not called on
  // a successful result.
  ASSERT_TRUE(document.ok()) << document.refusal().detail;
  EXPECT_EQ(document.value().date, "25.12.2026");
  // Only the two judged currencies are kept.
  ASSERT_EQ(document.value().currencies.size(), 2u);
  // Entries are looked up by CharCode. The figures stay as the source's text, comma included;
  // turning them into numbers is left to ReadOfficialRates.
  const CurrencyText& usd = document.value().currencies.at("USD");
  EXPECT_EQ(usd.name, "Доллар США");  // UTF-8 now
  EXPECT_EQ(usd.nominal, "1");
  EXPECT_EQ(usd.value, "92,5012");
  EXPECT_EQ(usd.vunit_rate, "92,5012");
  EXPECT_EQ(document.value().currencies.at("EUR").name, "Евро");
  EXPECT_FALSE(document.value().currencies.contains("AMD"));
}

TEST(ParseDailyDocument, ExternalEntitiesAreNotRead) {
  const std::string path = testing::TempDir() + "rates_page_entity.txt";
  // The file exists and holds a plausible figure, so a parser that followed the entity would
  // produce a normal USD value and the test would see a success instead of a refusal.
  std::ofstream(path) << "92,5012";
  const Result<DailyDocument> document = ParseDailyDocument(
      "<?xml version=\"1.0\"?><!DOCTYPE ValCurs [<!ENTITY v SYSTEM \"file://" + path +
      "\">]><ValCurs Date=\"25.12.2026\">" + Valute("USD", "1", "&v;") + "</ValCurs>");
  // Removed before the assertions, because a failing ASSERT leaves the test at once and would keep
  // the file behind.
  std::remove(path.c_str());
  ASSERT_FALSE(document.ok());
  EXPECT_EQ(document.refusal().cause, Cause::kDeclaration);
  EXPECT_EQ(document.refusal().detail,
            "a DOCTYPE \"ValCurs\" (the daily document declares no DTD or entity)");
}

// One input and its expected refusal. Only the start of the detail is given, so that a row can
// leave out a long quotation or the tail of the XML library's message.
struct BytesRow {
  const char* name;
  std::string bytes;
  Cause cause;
  std::string detail_starts;
};

class ParseRefusals : public testing::TestWithParam<BytesRow> {};

// Printable ASCII alone, and short whatever the document held.
void ExpectOneShortLine(const std::string& detail) {
  // The details quote source text, and some rows below hold thousands of bytes in a name, so this
  // bound catches a quotation that was not cut.
  EXPECT_LE(detail.size(), 400u) << detail;
  for (const char c : detail) {
    // Bytes from 0x80 up fail whether char is signed or not: as negative numbers they are below
    // 0x20, as positive ones they are past 0x7e. The ASSERT leaves this helper at the first bad
    // byte, not the calling test.
    ASSERT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << static_cast<int>(c) << " in " << detail;
  }
}

TEST_P(ParseRefusals, NamedCauseAndWhatCame) {
  const BytesRow& row = GetParam();
  // The capture has to start before the parse and be collected right after it, otherwise the
  // library's own messages would be missed or the output of later failures swallowed.
  testing::internal::CaptureStderr();
  const Result<DailyDocument> document = ParseDailyDocument(row.bytes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "libxml2 printed its own";
  ASSERT_FALSE(document.ok());
  EXPECT_EQ(document.refusal().cause, row.cause);
  // rfind with position 0 can match only at the very start, so this is a prefix test. An empty
  // result of the search is npos, not 0.
  EXPECT_EQ(document.refusal().detail.rfind(row.detail_starts, 0), 0u) << document.refusal().detail;
  ExpectOneShortLine(document.refusal().detail);
}

// A DOCTYPE that declares an entity and uses it, as the official document never does.
std::string WithEntities(const std::string& valutes) {
  // The entities nest: a is 1,000 bytes and b is 100 times a, so 100,000 bytes. The rows that use
  // b 10,000 times would grow to 1,000,000,000 bytes if it were expanded, from a document of well
  // under 100 KB.
  std::string declarations = "<!ENTITY a \"" + std::string(1000, 'a') + "\">";
  declarations += "<!ENTITY b \"";
  for (int i = 0; i < 100; ++i) declarations += "&a;";
  declarations += "\">";
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE ValCurs [" + declarations +
         "]><ValCurs Date=\"25.12.2026\">" + valutes + "</ValCurs>";
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Lengths here sit just past a limit or far beyond it: 201 bytes for a 200-byte Name, 65 for a
// 64-byte Value. Quoted source text is cut at 60 bytes with "..." after the closing quote. The tag
// mismatch expects 27 T's because the library's words before them already take 33 of the 60. In
// Truncated, 120 bytes end inside the first Valute's ID attribute. In the windows-1251 row, 0x98
// has no character in that encoding, and the 0x3C after it is the "<" of the closing Name tag.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRefusals,
    testing::Values(
        BytesRow{"ProtectionPage",
                 "\r\n<!doctype HTML><html><head><title>DDOS-GUARD</title></head></html>",
                 Cause::kNotXml,
                 "an HTML page instead of the daily document, title \"DDOS-GUARD\", first bytes "
                 "\"<!doctype HTML>"},
        BytesRow{"HtmlWithoutDoctype", "<html><body>Access denied</body></html>", Cause::kNotXml,
                 "an HTML page instead of the daily document, first bytes \"<html>"},
        BytesRow{"Xhtml", "<?xml version=\"1.0\"?><html><head><title>x</title></head></html>",
                 Cause::kNotXml, "an HTML page instead of the daily document, title \"x\""},
        BytesRow{"Empty", "", Cause::kMalformed, "not well-formed XML"},
        BytesRow{"Truncated", Daily(kUsd + kEur).substr(0, 120), Cause::kMalformed,
                 "not well-formed XML (line 2: "},
        BytesRow{"Windows1251BytesUndeclared",
                 "<?xml version=\"1.0\"?><ValCurs Date=\"25.12.2026\">" + kUsd + "</ValCurs>",
                 Cause::kMalformed, "not well-formed XML (line 1: Input is not proper UTF-8"},
        BytesRow{"PlainText", "Service Unavailable", Cause::kMalformed,
                 "not well-formed XML (line 1: Start tag expected"},
        BytesRow{"OtherRoot", "<?xml version=\"1.0\"?><rss/>", Cause::kNotDailyDocument,
                 "XML whose root is \"rss\", not ValCurs"},
        BytesRow{"SameCurrencyTwice", Daily(kUsd + kEur + kUsd), Cause::kNotDailyDocument,
                 "CharCode \"USD\" appears twice"},
        // The official document declares nothing; anything declared is refused before
        // it is read, so that no entity is ever expanded.
        BytesRow{"EntityUsedInValue",
                 WithEntities(Valute("USD", "1", Repeated("&b;", 10000)) + kEur),
                 Cause::kDeclaration, "a DOCTYPE \"ValCurs\" (the daily document declares no"},
        BytesRow{"EntityUsedInName",
                 WithEntities(Valute("USD", "1", "92,5012", "", Repeated("&b;", 10000)) + kEur),
                 Cause::kDeclaration, "a DOCTYPE \"ValCurs\""},
        BytesRow{"ExternalDtd",
                 "<?xml version=\"1.0\"?><!DOCTYPE ValCurs SYSTEM \"http://127.0.0.1:9/d.dtd\">"
                 "<ValCurs Date=\"25.12.2026\">" +
                     kUsd + kEur + "</ValCurs>",
                 Cause::kDeclaration, "a DOCTYPE \"ValCurs\""},
        BytesRow{"EmptyDoctype", "<!DOCTYPE ValCurs><ValCurs Date=\"25.12.2026\"/>",
                 Cause::kDeclaration, "a DOCTYPE \"ValCurs\""},
        BytesRow{"LongDoctypeName", "<!DOCTYPE " + std::string(5000, 'D') + "><ValCurs/>",
                 Cause::kDeclaration, ("a DOCTYPE \"" + std::string(60, 'D') + "\"...")},
        // Past the first error libxml2 reads the declarations on its own; nothing
        // of them may stay behind (the sanitizer builds see a leak).
        BytesRow{
            "DoctypeAfterABrokenDeclaration",
            "<?xml versio=\"1.0\"?><!DOCTYPE ValCurs [<!ENTITY a \"x\">]><ValCurs>&a;</ValCurs>",
            Cause::kMalformed, "not well-formed XML (line 1: "},
        BytesRow{"XhtmlWithDoctype",
                 "<?xml version=\"1.0\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
                 "Strict//EN\" \"x\"><html><head><title>t</title></head></html>",
                 Cause::kNotXml, "an HTML page instead of the daily document, title \"t\""},
        BytesRow{"UndeclaredEntity", Daily(Valute("USD", "1", "&v;") + kEur), Cause::kMalformed,
                 "not well-formed XML (line 2: Entity 'v' not defined)"},
        // libxml2's words on one line, cut like any quoted source text.
        BytesRow{"ByteWindows1251LacksWithItsEncodingMessage",
                 Daily(Valute("USD", "1", "92,5012", "", "\x98") + kEur), Cause::kMalformed,
                 "not well-formed XML (input conversion failed due to input error, bytes 0x98 0x3C "
                 "...)"},
        BytesRow{"LongTagMismatch",
                 Daily(kUsd + kEur + "<" + std::string(5000, 'T') + ">" + "</Valute>"),
                 Cause::kMalformed,
                 ("not well-formed XML (line 2: Opening and ending tag mismatch: " +
                  std::string(27, 'T') + "...)")},
        BytesRow{"LongNonAsciiTag", "<?xml version=\"1.0\"?><" + Repeated("\xc4\x80", 3000) + ">",
                 Cause::kMalformed, "not well-formed XML (line 1: "},
        BytesRow{"LongEncodingName",
                 "<?xml version=\"1.0\" encoding=\"" + std::string(3000, 'E') + "\"?><ValCurs/>",
                 Cause::kMalformed, "not well-formed XML (line 1: "},
        BytesRow{"LongRootName", "<" + std::string(3000, 'R') + "/>", Cause::kNotDailyDocument,
                 ("XML whose root is \"" + std::string(60, 'R') + "\"..., not ValCurs")},
        // Every text taken is bounded; a judged one past it refuses.
        BytesRow{"UsdNameTooLong",
                 Daily(Valute("USD", "1", "92,5012", "", std::string(201, 'N')) + kEur),
                 Cause::kTextTooLong,
                 ("USD Name is longer than 200 bytes, \"" + std::string(60, 'N') + "\"...")},
        BytesRow{"EurValueTooLong", Daily(kUsd + Valute("EUR", "1", std::string(65, '1'))),
                 Cause::kTextTooLong, "EUR Value is longer than 64 bytes, \"111"},
        BytesRow{"DateTooLong", Daily(kUsd + kEur, std::string(100000, '2')), Cause::kTextTooLong,
                 "ValCurs Date is longer than 64 bytes, \"2222"},
        BytesRow{"UsdValueTwice",
                 Daily("<Valute><CharCode>USD</CharCode><Nominal>1</Nominal><Value>1,0</Value>"
                       "<Value>92,5012</Value></Valute>" +
                       kEur),
                 Cause::kDuplicateField, "USD Value appears twice in its Valute"},
        BytesRow{"EurNominalTwiceBeforeItsCode",
                 Daily(kUsd +
                       "<Valute><Nominal>1</Nominal><Nominal>100</Nominal><CharCode>EUR</CharCode>"
                       "<Value>100,25</Value></Valute>"),
                 Cause::kDuplicateField, "EUR Nominal appears twice in its Valute"},
        BytesRow{"UsdVunitRateTwice",
                 Daily("<Valute><CharCode>USD</CharCode><Nominal>1</Nominal><Value>92,5</Value>"
                       "<VunitRate>92,5</VunitRate><VunitRate>1</VunitRate></Valute>" +
                       kEur),
                 Cause::kDuplicateField, "USD VunitRate appears twice in its Valute"},
        BytesRow{"UsdCharCodeTwice",
                 Daily("<Valute><CharCode>USD</CharCode><CharCode>AMD</CharCode>"
                       "<Nominal>1</Nominal><Value>92,5</Value></Valute>" +
                       kEur),
                 Cause::kDuplicateField, "USD CharCode appears twice in its Valute"}),
    test_support::RowName());

TEST(QuoteBytes, OneLineOfPrintableAsciiCutWhereItWasCut) {
  // Carriage return, line feed and tab become two-digit hex escapes, while quotes and backslashes
  // get a backslash, so a quotation can't break the line or end early.
  EXPECT_EQ(QuoteBytes("<html>\r\n\t\"a\\b\""), "\"<html>\\x0d\\x0a\\x09\\\"a\\\\b\\\"\"");
  EXPECT_EQ(QuoteBytes("\xc4\xee"), "\"\\xc4\\xee\"");
  // The limit counts source bytes, and the dots stand outside the quotes so they can't be taken
  // for source text. The next case has exactly 3 bytes and gets no dots, as nothing was cut.
  EXPECT_EQ(QuoteBytes("abcdef", 3), "\"abc\"...");
  EXPECT_EQ(QuoteBytes("abc", 3), "\"abc\"");
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  EXPECT_EQ(QuoteBytes(std::string("a\0b", 3)), "\"a\\x00b\"");
}

// Other currencies are not judged: nothing odd in them refuses the document.
TEST(ParseDailyDocument, OtherCurrenciesAreNotJudged) {
  // In a USD or EUR entry the second Value would be refused as a duplicate field and the
  // 100,000-byte Name as too long, as the table above shows.
  const std::string odd_amd =
      "<Valute><CharCode>AMD</CharCode><Value>1</Value><Value>2</Value><Name>" +
      std::string(100000, 'n') + "</Name><Nominal>x</Nominal></Valute>";
  // A code this long matches no judged currency, so its length must not refuse the document
  // either.
  const std::string long_code =
      "<Valute><CharCode>" + std::string(5000, 'C') + "</CharCode></Valute>";
  // Fields it does not read may come twice in a judged entry too.
  const std::string usd_with_extras =
      "<Valute><Extra/><Extra/><CharCode>USD</CharCode><Nominal>1</Nominal>"
      "<Value>92,5012</Value></Valute>";
  // The first document repeats AMD as a whole entry. The same repetition of USD is refused in
  // SameCurrencyTwice, so the check for duplicates has to apply to judged codes alone.
  for (const std::string& valutes : {kAmd + kAmd + kUsd + kEur, odd_amd + kUsd + kEur,
                                     long_code + kUsd + kEur, usd_with_extras + kEur}) {
    const Result<DailyDocument> document = ParseDailyDocument(Daily(valutes));
    ASSERT_TRUE(document.ok()) << document.refusal().detail;
    EXPECT_EQ(document.value().currencies.at("USD").value, "92,5012");
    // Two entries mean that the odd ones were dropped, not stored under their own codes.
    EXPECT_EQ(document.value().currencies.size(), 2u);
  }
}

TEST(ParseDailyDocument, TextsAtTheirBoundsAreTaken) {
  // A name of exactly kMaxNameBytes must pass and come back uncut: the limit is inclusive, and
  // texts are refused rather than shortened when they exceed it.
  const std::string name(kMaxNameBytes, 'N');
  const std::string value = std::string(kMaxFieldBytes - 5, '0') + "1,25";
  const Result<DailyDocument> document =
      ParseDailyDocument(Daily(Valute("USD", "1", value, "", name) + kEur));
  ASSERT_TRUE(document.ok()) << document.refusal().detail;
  EXPECT_EQ(document.value().currencies.at("USD").name, name);
  EXPECT_EQ(document.value().currencies.at("USD").value, value);
}

// Input for the second stage. Unlike in BytesRow, the detail is compared whole, since these rows
// pin the complete sentence.
struct RatesRow {
  const char* name;
  std::string bytes;
  Cause cause;
  const char* detail;
};

class ReadOfficialRatesRefusals : public testing::TestWithParam<RatesRow> {};

TEST_P(ReadOfficialRatesRefusals, NamedCause) {
  const RatesRow& row = GetParam();
  const Result<DailyDocument> document = ParseDailyDocument(row.bytes);
  // Each row must be a document the parser accepts. If parsing refused it, the row would say
  // nothing about ReadOfficialRates, and value() below would have no document to give.
  ASSERT_TRUE(document.ok()) << document.refusal().detail;
  // The host's day is passed in, so the results for future dates don't depend on the clock of the
  // machine running the tests.
  const Result<OfficialRates> rates = ReadOfficialRates(document.value(), kToday);
  ASSERT_FALSE(rates.ok());
  EXPECT_EQ(rates.refusal().cause, row.cause);
  EXPECT_EQ(rates.refusal().detail, row.detail);
}

// For USD with Nominal 10, 925,0120 / 10 is 92,5012, so both 925,012 (not divided) and 9,25012
// (divided twice) must be refused. For EUR, 10025,00 / 100 is 100,25, and 100,2501 is off in the
// last place alone, so no tolerance is allowed there. A missing Value element is reported like an
// empty one. From 24.12.2026 to 08.01.2027 is 7 days to the year's end plus 8, so 15, one past the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOfficialRatesRefusals,
    testing::Values(
        RatesRow{"EurMissing", Daily(kAmd + kUsd), Cause::kNotDailyDocument,
                 "no EUR in the document"},
        RatesRow{"UsdMissing", Daily(kEur), Cause::kNotDailyDocument, "no USD in the document"},
        RatesRow{"VunitRateDisagrees", Daily(kUsd + Valute("EUR", "100", "10025,00", "100,2501")),
                 Cause::kFigure,
                 "EUR VunitRate \"100,2501\" disagrees with Value \"10025,00\" / Nominal \"100\""},
        // Off by the Nominal alone, either way: the Value itself, or Value / 100.
        RatesRow{"VunitRateIsTheValueOfNominal10",
                 Daily(Valute("USD", "10", "925,0120", "925,012") + kEur), Cause::kFigure,
                 "USD VunitRate \"925,012\" disagrees with Value \"925,0120\" / Nominal \"10\""},
        RatesRow{"VunitRateShiftedTwiceForNominal10",
                 Daily(Valute("USD", "10", "925,0120", "9,25012") + kEur), Cause::kFigure,
                 "USD VunitRate \"9,25012\" disagrees with Value \"925,0120\" / Nominal \"10\""},
        RatesRow{"VunitRateNotAFigure", Daily(kUsd + Valute("EUR", "1", "100,25", "n/a")),
                 Cause::kFigure, "EUR VunitRate \"n/a\" is not a decimal with a comma"},
        RatesRow{"ValueMissing", Daily(kUsd + "<Valute><CharCode>EUR</CharCode></Valute>"),
                 Cause::kFigure, "EUR Value is empty"},
        RatesRow{"Zero", Daily(Valute("USD", "1", "0,0000") + kEur), Cause::kFigure,
                 "USD Value \"0,0000\" is zero"},
        RatesRow{"DateImpossible", Daily(kUsd + kEur, "29.02.2026"), Cause::kDate,
                 "ValCurs Date \"29.02.2026\" is not a day written DD.MM.YYYY"},
        RatesRow{"DateOtherForm", Daily(kUsd + kEur, "2026-12-25"), Cause::kDate,
                 "ValCurs Date \"2026-12-25\" is not a day written DD.MM.YYYY"},
        // 14 days ahead is still taken (the ReadOfficialRates test below).
        RatesRow{"FifteenDaysAhead", Daily(kUsd + kEur, "08.01.2027"), Cause::kFutureDate,
                 "ValCurs Date 08.01.2027 is more than 14 days after the host's date, "
                 "24.12.2026 (UTC)"},
        RatesRow{"Year2999", Daily(kUsd + kEur, "01.01.2999"), Cause::kFutureDate,
                 "ValCurs Date 01.01.2999 is more than 14 days after the host's date, "
                 "24.12.2026 (UTC)"}),
    test_support::RowName());

// Nominal 10 moves the decimal mark one place and Nominal 100 two: 925,0120 becomes 92.5012 and
// 10025,00 becomes 100.25. The formatted text has a point instead of the comma and no trailing
// zeros. Here the VunitRate of each entry agrees, so neither is refused.
TEST(ReadOfficialRates, ShiftsByNominalAndKeepsTheNames) {
  const Result<DailyDocument> document =
      ParseDailyDocument(Daily(Valute("USD", "10", "925,0120", "92,5012", kDollarName1251) +
                               Valute("EUR", "100", "10025,00", "100,25", kEuroName1251)));
  ASSERT_TRUE(document.ok());
  const Result<OfficialRates> rates = ReadOfficialRates(document.value(), kToday);
  ASSERT_TRUE(rates.ok()) << rates.refusal().detail;
  EXPECT_EQ(FormatDecimal(rates.value().usd), "92.5012");
  EXPECT_EQ(FormatDecimal(rates.value().eur), "100.25");
  EXPECT_EQ(rates.value().date, (Date{2026, 12, 25}));
  EXPECT_EQ(rates.value().usd_name, "Доллар США");
}

// A text and whether it names a day that ParseDate accepts.
struct DateRow {
  const char* name;
  const char* text;
  bool parses;
};

class ParseDateRows : public testing::TestWithParam<DateRow> {};

TEST_P(ParseDateRows, OnlyDaysThatExist) {
  const std::optional<Date> date = ParseDate(GetParam().text);
  EXPECT_EQ(date.has_value(), GetParam().parses);
  if (date) {
    // Formatting the parsed date must give back the same text, which catches swapped fields and
    // lost leading zeros.
    EXPECT_EQ(FormatDate(*date), GetParam().text);
  }
}

// The leap-day rows cover each branch of the calendar rule: 2028 is divisible by 4, 2100 by 100
// but not 400, 2000 by 400, and 2026 by none. "+5.12.2026" has the right length and dots, so it is
// refused only if both day characters must be digits; a number parser that takes a sign would let
// it through. A trailing space is refused too, so the whole text has to match.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDateRows,
    testing::Values(
        DateRow{"Ordinary", "25.12.2026", true}, DateRow{"LeapDay", "29.02.2028", true},
        DateRow{"LeapDay2000", "29.02.2000", true},
        DateRow{"Feb30OfALeapYear", "30.02.2028", false},
        DateRow{"Feb31OfALeapYear", "31.02.2028", false},
        DateRow{"NoLeapDay2100", "29.02.2100", false}, DateRow{"NoLeapDay", "29.02.2026", false},
        DateRow{"April31", "31.04.2026", false}, DateRow{"Day0", "00.01.2026", false},
        DateRow{"Month13", "01.13.2026", false}, DateRow{"OneDigitDay", "1.01.2026", false},
        DateRow{"Dashes", "25-12-2026", false}, DateRow{"Sign", "+5.12.2026", false},
        DateRow{"Trailing", "25.12.2026 ", false}, DateRow{"BeforeTheRuble", "01.01.1991", false}),
    test_support::RowName());

TEST(ReadOfficialRates, TakesADateUpToTwoWeeksAheadAndAnyDateBehind) {
  // Counted from 24.12.2026, these are 14 days ahead, the day itself and more than 34 years back.
  // The first is the last date allowed, one day before the FifteenDaysAhead row, and the past has
  // no such limit.
  for (const char* date : {"07.01.2027", "24.12.2026", "01.07.1992"}) {
    const Result<DailyDocument> document = ParseDailyDocument(Daily(kUsd + kEur, date));
    ASSERT_TRUE(document.ok());
    const Result<OfficialRates> rates = ReadOfficialRates(document.value(), kToday);
    EXPECT_TRUE(rates.ok()) << date << ": " << rates.refusal().detail;
  }
}

// The count runs from the first date to the second and turns negative when the second is earlier.
// From 28 February to 1 March is 2 days in 2028 but 1 in 2100, which has no leap day, and the year
// 2000 counts 366.
TEST(Date, DaysBetweenAcrossMonthsYearsAndLeapDays) {
  EXPECT_EQ(DaysBetween(Date{2026, 12, 24}, Date{2027, 1, 7}), 14);
  EXPECT_EQ(DaysBetween(Date{2028, 2, 28}, Date{2028, 3, 1}), 2);
  EXPECT_EQ(DaysBetween(Date{2100, 2, 28}, Date{2100, 3, 1}), 1);
  EXPECT_EQ(DaysBetween(Date{2000, 1, 1}, Date{2001, 1, 1}), 366);
  EXPECT_EQ(DaysBetween(Date{2027, 1, 7}, Date{2026, 12, 24}), -14);
  EXPECT_EQ(DayOf(0), (Date{1970, 1, 1}));
  // DayOf takes seconds since 1970 and drops the time of day: 20812 full days of 86,400 seconds
  // make 1798156800, and the 50592 left over are the 14:03:12.
  EXPECT_EQ(DayOf(1798207392), (Date{2026, 12, 25}));  // 14:03:12 UTC
}

// In the first two pairs the earlier date has the larger day, and in the first the larger month as
// well. An order that looked at day or month before year would get them wrong. The third pair
// differs in the day alone.
TEST(Date, ComparesInTimeOrder) {
  EXPECT_LT((Date{2026, 12, 31}), (Date{2027, 1, 1}));
  EXPECT_LT((Date{2026, 11, 30}), (Date{2026, 12, 1}));
  EXPECT_LT((Date{2026, 12, 24}), (Date{2026, 12, 25}));
}

}  // namespace
}  // namespace rates_page
