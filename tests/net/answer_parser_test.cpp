// The answer rules on their own, without a connection: the status, chunk
// size and Content-Length readings, the framing and classification
// decisions, and the parser fed the same bytes cut in every way.

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "net/http_answer.h"
#include "net/net_errors.h"
#include "tests/net/parsed.h"
#include "tests/row_name.h"

namespace net_test {

// Found by GoogleTest next to Parsed itself.
static void PrintTo(const Parsed& parsed, std::ostream* out) {
  *out << Describe(parsed, [](std::string_view s) { return testing::PrintToString(s); });
}

}  // namespace net_test

namespace net {

// Found by GoogleTest next to Framing itself.
static void PrintTo(const Framing& framing, std::ostream* out) {
  // The kind's numeric value is the index, so these words must stand in the order in which
  // BodyKind declares its values, one word for each. A kind without a word here would index past
  // the end of the array.
  static const char* const kKinds[] = {"none", "length", "chunked", "until close"};
  *out << kKinds[static_cast<int>(framing.kind)];
  // The other kinds print without a number, so a failed comparison reads "length 5" on one side
  // and plain "chunked" on the other.
  if (framing.kind == BodyKind::kLength) *out << " " << framing.length;
}

namespace {

using test_support::PrintTo;

// What a number too big for 64 bits has to read as. Hexadecimal 10000000000000000 is one more than
// this value and must still come out as this value, not wrap round to 0.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

struct StatusRow {
  // Names within one suite have to differ and consist of letters and digits, because GoogleTest
  // builds the test names from what the name generator returns.
  const char* name;
  std::string line;
  // -1 means that the line holds no readable code. The NoStatus row of IsSuccessTest feeds the
  // same -1 on and expects no success from it.
  int expected;
};

class StatusCodeTest : public testing::TestWithParam<StatusRow> {};

TEST_P(StatusCodeTest, IsTheSecondWordAsADecimalNumber) {
  EXPECT_EQ(StatusCode(GetParam().line), GetParam().expected);
}

// The whole second word has to be a number: "200OK" gives -1, not 200. Leading zeros don't count
// towards the range, so 0000000000200 is still 200. The digits are held to 2147483647 whatever the
// sign, which is why -2147483648 gives -1 although an int can hold it.
INSTANTIATE_TEST_SUITE_P(
    Lines, StatusCodeTest,
    testing::Values(StatusRow{"Plain", "HTTP/1.1 200 OK", 200},
                    StatusRow{"WithoutReason", "HTTP/1.1 204", 204},
                    StatusRow{"BlanksAroundWords", " \tHTTP/1.0 \t 404 \tNot Found", 404},
                    StatusRow{"MissingWord", "HTTP/1.1", -1},
                    StatusRow{"MissingAfterBlanks", "HTTP/1.1   ", -1},
                    StatusRow{"EmptyLine", "", -1}, StatusRow{"NotANumber", "HTTP/1.1 2OO OK", -1},
                    StatusRow{"DigitsThenLetters", "HTTP/1.1 200OK", -1},
                    StatusRow{"PlusSign", "HTTP/1.1 +200 OK", 200},
                    StatusRow{"MinusSign", "HTTP/1.1 -5 Odd", -5},
                    StatusRow{"SignAlone", "HTTP/1.1 + OK", -1},
                    StatusRow{"LeadingZeros", "HTTP/1.1 0000000000200 OK", 200},
                    StatusRow{"LargestInt", "HTTP/1.1 2147483647 OK", 2147483647},
                    StatusRow{"PastIntRange", "HTTP/1.1 2147483648 OK", -1},
                    StatusRow{"NegativePastIntRange", "HTTP/1.1 -2147483648 OK", -1}),
    test_support::RowName());

struct ChunkSizeRow {
  const char* name;
  std::string line;
  // 0 has two sources: a size that really is zero and a word that is no hexadecimal number. The
  // caller can't tell them apart, so an unreadable size ends a chunked body just as the last chunk
  // does.
  std::uint64_t expected;
};

class ChunkSizeTest : public testing::TestWithParam<ChunkSizeRow> {};

TEST_P(ChunkSizeTest, IsTheHexadecimalNumberBeforeTheFirstBlank) {
  EXPECT_EQ(ChunkSize(GetParam().line), GetParam().expected);
}

// Blanks in front are not skipped here, unlike in a status line: in " 5" the first blank comes at
// once, the word before it is empty and the size is 0. The value and not the number of digits
// decides what fits, so a 1 behind more than sixteen zeros is still 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChunkSizeTest,
    testing::Values(ChunkSizeRow{"DecimalDigitsAreHex", "10", 16},
                    ChunkSizeRow{"LowerCase", "ff", 255}, ChunkSizeRow{"UpperCase", "FF", 255},
                    ChunkSizeRow{"ExtensionAfterBlank", "5 ;name=value", 5},
                    ChunkSizeRow{"TabEndsTheNumber", "a\tb", 10},
                    // No blank before the extension: the word is no number, so size 0.
                    ChunkSizeRow{"ExtensionWithoutBlank", "5;name=value", 0},
                    ChunkSizeRow{"LeadingBlank", " 5", 0}, ChunkSizeRow{"Empty", "", 0},
                    ChunkSizeRow{"NotHex", "5g", 0},
                    ChunkSizeRow{"LeadingZerosFit", "00000000000000000000001", 1},
                    ChunkSizeRow{"Largest", "FFFFFFFFFFFFFFFF", kMax64},
                    ChunkSizeRow{"PastSixtyFourBits", "10000000000000000", kMax64}),
    test_support::RowName());

struct LengthRow {
  const char* name;
  Headers headers;
  // nullopt and 0 must stay apart. DecideFraming gives a plain 200 answer no body for length 0,
  // but reads until the close when there is no usable length.
  std::optional<std::uint64_t> expected;
};

class ContentLengthTest : public testing::TestWithParam<LengthRow> {};

TEST_P(ContentLengthTest, ReadsTheHeader) {
  EXPECT_EQ(ContentLength(GetParam().headers), GetParam().expected);
}

// Builds a header list that holds nothing but a Content-Length, for the rows here and for those of
// DecideFramingTest.
Headers Length(std::string value) { return {{"Content-Length", std::move(value)}}; }

// A sign is allowed as long as the result isn't below zero: "-0" is 0 and "-1" is nullopt. An
// overlong number is capped and not refused, since nullopt would turn a body with a stated length
// into one read until the close.
INSTANTIATE_TEST_SUITE_P(
    Values, ContentLengthTest,
    testing::Values(
        LengthRow{"Absent", {{"Location", "/"}}, std::nullopt}, LengthRow{"Plain", Length("5"), 5},
        LengthRow{"NameAnyCase", {{"content-LENGTH", "7"}}, 7}, LengthRow{"Zero", Length("0"), 0},
        LengthRow{"PlusSign", Length("+5"), 5}, LengthRow{"MinusZero", Length("-0"), 0},
        LengthRow{"Negative", Length("-1"), std::nullopt},
        LengthRow{"Empty", Length(""), std::nullopt},
        LengthRow{"SignAlone", Length("+"), std::nullopt},
        LengthRow{"NotANumber", Length("12x"), std::nullopt},
        LengthRow{"BlankInside", Length("1 2"), std::nullopt},
        LengthRow{"Largest", Length("18446744073709551615"), kMax64},
        // Still a number, only a huge one.
        LengthRow{"PastSixtyFourBits", Length("123456789012345678901234567890"), kMax64}),
    test_support::RowName());

struct FramingRow {
  const char* name;
  int status;
  Headers headers;
  Framing expected;
};

class DecideFramingTest : public testing::TestWithParam<FramingRow> {};

// The order the rows pin down: 204 has no body; then a length above zero; then chunked; then a
// length of exactly zero, which is no body; and until close for what is left. With
// "Content-Length: 0" and chunked together, 0 fails the second rule and the third one applies
// before the zero is looked at again.
TEST_P(DecideFramingTest, TakesTheFirstRuleThatApplies) {
  EXPECT_EQ(DecideFraming(GetParam().status, GetParam().headers), GetParam().expected);
}

// The lower case matters: the coding is compared as written, and the row with "Chunked" expects a
// body read until the close.
const Header kChunkedCoding{"Transfer-Encoding", "chunked"};

INSTANTIATE_TEST_SUITE_P(
    Answers, DecideFramingTest,
    testing::Values(
        FramingRow{"NoContentHasNoBody",
                   204,
                   {{"Content-Length", "5"}, kChunkedCoding},
                   {BodyKind::kNone}},
        FramingRow{"LengthAboveZero", 200, Length("5"), {BodyKind::kLength, 5}},
        FramingRow{"LengthBeforeChunked",
                   200,
                   {{"Content-Length", "3"}, kChunkedCoding},
                   {BodyKind::kLength, 3}},
        FramingRow{"Chunked", 200, {kChunkedCoding}, {BodyKind::kChunked}},
        FramingRow{"ChunkedWithinACodingList",
                   200,
                   {{"Transfer-Encoding", "gzip, chunked"}},
                   {BodyKind::kChunked}},
        FramingRow{"ChunkedComparedAsWritten",
                   200,
                   {{"Transfer-Encoding", "Chunked"}},
                   {BodyKind::kUntilClose}},
        FramingRow{"ChunkedBeforeZeroLength",
                   200,
                   {{"Content-Length", "0"}, kChunkedCoding},
                   {BodyKind::kChunked}},
        FramingRow{"ChunkedBeforeInvalidLength",
                   200,
                   {{"Content-Length", "x"}, kChunkedCoding},
                   {BodyKind::kChunked}},
        FramingRow{"NoLengthUntilClose", 200, {}, {BodyKind::kUntilClose}},
        FramingRow{"InvalidLengthUntilClose", 200, Length("12x"), {BodyKind::kUntilClose}},
        FramingRow{"NegativeLengthUntilClose", 200, Length("-1"), {BodyKind::kUntilClose}},
        FramingRow{"ZeroLengthNoBody", 200, Length("0"), {BodyKind::kNone}},
        // Only 204 is special: an error or a 304 is framed by the same rules.
        FramingRow{"ErrorFramedAlike", 404, Length("4"), {BodyKind::kLength, 4}},
        FramingRow{"NotModifiedUntilClose", 304, {}, {BodyKind::kUntilClose}}),
    test_support::RowName());

struct ClassRow {
  const char* name;
  int status;
  Headers headers;
  bool success;
};

class IsSuccessTest : public testing::TestWithParam<ClassRow> {};

// A Location with an empty value counts as no Location, so such a 200 is still a success.
TEST_P(IsSuccessTest, OnlyA2xxWithoutLocation) {
  EXPECT_EQ(IsSuccess(GetParam().status, GetParam().headers), GetParam().success);
}

// 199 and 300 stand right outside the accepted range of 200 to 299. A 301 fails by its number
// alone, with or without a Location.
INSTANTIATE_TEST_SUITE_P(
    Answers, IsSuccessTest,
    testing::Values(ClassRow{"Ok", 200, {}, true}, ClassRow{"Last2xx", 299, {}, true},
                    ClassRow{"Below2xx", 199, {}, false}, ClassRow{"Above2xx", 300, {}, false},
                    ClassRow{"NoStatus", -1, {}, false},
                    ClassRow{"OkWithLocation", 200, {{"Location", "/new"}}, false},
                    ClassRow{"OkWithEmptyLocation", 200, {{"Location", ""}}, true},
                    ClassRow{"RedirectWithoutLocation", 301, {}, false}),
    test_support::RowName());

struct CloseRow {
  const char* name;
  Headers headers;
  bool close;
};

class CloseRequestedTest : public testing::TestWithParam<CloseRow> {};

// The value is compared as a whole and in any case: "CLOSE" asks for a close, while "close,
// upgrade" doesn't, because the list isn't split into its items.
TEST_P(CloseRequestedTest, ByConnectionOrProxyConnection) {
  EXPECT_EQ(CloseRequested(GetParam().headers), GetParam().close);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CloseRequestedTest,
    testing::Values(CloseRow{"NoHeader", {}, false},
                    CloseRow{"Close", {{"Connection", "close"}}, true},
                    CloseRow{"AnyCase", {{"connection", "CLOSE"}}, true},
                    CloseRow{"KeepAlive", {{"Connection", "keep-alive"}}, false},
                    CloseRow{"CloseInAList", {{"Connection", "close, upgrade"}}, false},
                    CloseRow{"ProxyConnection", {{"Proxy-Connection", "Close"}}, true}),
    test_support::RowName());

using net_test::Failed;
using net_test::Parsed;

// Limits small enough for short rows to pass them, which keeps the number of cuts per row low. The
// ordinary header lines in the rows have to stay within them, so a longer one needs a look at
// these numbers first.
AnswerLimits Limits() {
  AnswerLimits limits;
  limits.max_line_length = 32;
  // The bound spans all header blocks of an answer. One "100 Continue" block is 25 bytes; twelve
  // of them make 300 and pass 256, though each alone is far below it.
  limits.max_header_bytes = 256;
  // An error body is read up to one byte past this bound: of 40 bytes 17 are taken, which is why
  // that row leaves 23.
  limits.max_error_body_bytes = 16;
  return limits;
}
// Chunk data counts, not its framing: one row's data meets this exactly.
constexpr std::uint64_t kBodyLimit = 24;

// Hands the pieces over in order under the shared limits. With closed set, the server's close
// follows the last piece.
Parsed Parse(const std::vector<std::string_view>& pieces, bool closed) {
  return net_test::Parse(pieces, closed, Limits(), kBodyLimit);
}

struct ParseRow {
  const char* name;
  std::string bytes;
  bool closed;  // the server closes after the bytes
  // Written without its consumed count, which Expected() works out from the row.
  Parsed expected;
  // Counted from the end, so that a row needn't state its full length. For "okay" with a
  // Content-Length of 2 it is 2.
  std::size_t untaken = 0;  // bytes at the end that are not the answer's
};

// Without a line end, because a parsed answer carries its status line that way. It stands above
// kOk and kChunked, which are built from it: strings at namespace scope are initialized in the
// order of their definitions.
const std::string kOkLine = "HTTP/1.1 200 OK";
const std::string kNotFoundLine = "HTTP/1.1 404 Not Found";

// An answer the parser finished; `consumed` is filled in from the row.
Parsed Answered(int status, bool reusable, std::string body = "",
                std::vector<std::string> cookies = {}) {
  Parsed parsed;
  parsed.status = status;
  // Only 200 and 404 have a line here. Any other status would be paired with the 404 line, so a
  // row with a third status needs its own.
  parsed.status_line = status == 200 ? kOkLine : kNotFoundLine;
  parsed.success = status == 200;
  // The 404 rows leave the body empty even when the server sends one: its bytes count as consumed
  // but aren't handed on.
  parsed.body = std::move(body);
  parsed.reusable = reusable;
  parsed.cookies = std::move(cookies);
  return parsed;
}

// A 200 answer that a Location makes a redirect.
Parsed Redirect(bool reusable) {
  // The body stays empty, although the row using this sends "ok": those two bytes are read to free
  // the connection and then dropped.
  Parsed parsed = Answered(200, reusable);
  parsed.success = false;
  return parsed;
}

// The status is still 200 and success stays true; too_large alone marks the outcome. The body is
// empty and the connection is not reusable, as the rest of the answer is still unread. With a
// limit of 24, 25 of the 40 bytes are taken and 15 are left.
Parsed TooLargeBody() {
  Parsed parsed = Answered(200, false);
  parsed.too_large = true;
  return parsed;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kOk = kOkLine + "\r\n";
// Ends with the blank line, so what a row appends is the body. kOk and kNotFound stop after the
// status line and leave room for headers.
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
const std::string kNotFound = kNotFoundLine + "\r\n";
// Class name and message in one string, parted by a blank, which the rows hand to Failed as its
// single argument.
const std::string kClosed =
    "EIdConnClosedGracefully " + std::string(net::messages::kConnClosedGracefully);

// The table is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<ParseRow>& ParseRows() {
  static const std::vector<ParseRow> rows = {
      // What follows the answer is not taken.
      {"LengthThenMore", kOk + "Content-Length: 5\r\n\r\nhelloHTTP", false,
       Answered(200, true, "hello"), 4},
      {"BareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", false,
       Answered(200, true, "ok")},
      // Exactly one line after the last chunk: the one after it is left.
      {"ChunkedWithTrailer", kChunked + "5 ;x\r\nhello\r\n0\r\nT: 1\r\n\r\n", false,
       Answered(200, true, "hello"), 2},
      {"InterimCookiesKept",
       "HTTP/1.1 100 Continue\r\nSet-Cookie: a=1\r\n\r\n" + kOk +
           "set-cookie: b=2;\r\n path=/\r\nContent-Length: 2\r\n\r\nok",
       false, Answered(200, true, "ok", {"Set-Cookie: a=1", "set-cookie: b=2; path=/"})},
      {"CloseAsked", kOk + "Connection: close\r\nContent-Length: 2\r\n\r\nok", false,
       Answered(200, false, "ok")},
      {"UntilClose", kOk + "\r\nall of it", true, Answered(200, false, "all of it")},
      {"ShortLengthBody", kOk + "Content-Length: 9\r\n\r\nabc", true, Answered(200, false, "abc")},
      {"CloseAfterLastChunk", kChunked + "2\r\nok\r\n0\r\n", true, Answered(200, false, "ok")},
      {"ErrorBodyDrained", kNotFound + "Transfer-Encoding: chunked\r\n\r\n2\r\nno\r\n0\r\n\r\n",
       false, Answered(404, true)},
      // A broken error body fails as any body would.
      {"ErrorBodyCutByClose", kNotFound + "Transfer-Encoding: chunked\r\n\r\n9\r\nab", true,
       Failed(kClosed)},
      {"ErrorChunkLineOverLimit",
       kNotFound + "Transfer-Encoding: chunked\r\n\r\n" + std::string(33, '0') + "\r\n", false,
       Failed("EIdReadLnMaxLineLengthExceeded", messages::kMaxLineLength)},
      // 24 bytes of data in 45 bytes of framing fill the limit exactly.
      {"ChunkFramingNotCounted", kChunked + Repeat("3\r\nabc\r\n", 8) + "0\r\n\r\n", false,
       Answered(200, true, Repeat("abc", 8))},
      // Repeated headers: the kept ones fold, whatever their order.
      {"LaterLocationRedirects", kOk + "Location:\r\nlocation: /x\r\nContent-Length: 2\r\n\r\nok",
       false, Redirect(true)},
      {"LaterConnectionCloses",
       kOk + "Connection: keep-alive\r\nConnection:\r\n close\r\nContent-Length: 2\r\n\r\nok",
       false, Answered(200, false, "ok")},
      {"TransferEncodingLinesJoined",
       kOk + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n",
       false, Answered(200, true, "ok")},
      {"FirstContentLengthStands", kOk + "Content-Length: 2\r\nContent-Length: 4\r\n\r\nokay",
       false, Answered(200, true, "ok"), 2},
      // One byte past the bound and no further.
      {"ErrorBodyPastItsBound", kNotFound + "Content-Length: 40\r\n\r\n" + std::string(40, 'x'),
       false, Answered(404, false), 23},
      {"CloseInsideErrorHeaders", kNotFound + "Content-Length: 5\r\n", true, Answered(404, false)},
      {"BodyPastLimit", kOk + "Content-Length: 40\r\n\r\n" + std::string(40, 'b'), false,
       TooLargeBody(), 15},
      {"SuccessCutInsideChunk", kChunked + "5\r\nhel", true, Failed(kClosed)},
      {"CloseInsideSuccessHeaders", kOk + "Content-Length: 5\r\n", true,
       Failed("EIdException", messages::kUndefinedSituation)},
      {"CloseInsideStatusLine", "HTTP/1.1 20", true, Failed(kClosed)},
      {"CloseAfterInterimAnswer", "HTTP/1.1 100 Continue\r\n\r\n", true, Failed(kClosed)},
      // 33 bytes before the LF, the CR among them.
      {"LineOverLimit", kOk + "X-Long: " + std::string(24, 'l') + "\r\n\r\n", false,
       Failed("EIdReadLnMaxLineLengthExceeded", messages::kMaxLineLength)},
      {"HeaderBlocksOverBound", Repeat("HTTP/1.1 100 Continue\r\n\r\n", 12), false,
       Failed("EIdException", messages::kHeaderTooLarge)},
  };
  return rows;
}

// The row's answer, with all it takes of the bytes.
Parsed Expected(const ParseRow& row) {
  Parsed expected = row.expected;
  // A failed row keeps the default count, and its untaken has no effect. For LengthThenMore the
  // bytes number 17 + 21 + 9 = 47, less the 4 of "HTTP", so 43 are expected as consumed.
  if (expected.failure.empty()) expected.consumed = row.bytes.size() - row.untaken;
  return expected;
}

class AnswerParserTest : public testing::TestWithParam<ParseRow> {};

// The case to look at first: if a row fails here too, the cutting isn't to blame.
TEST_P(AnswerParserTest, GivesItsAnswerWhole) {
  const ParseRow& row = GetParam();
  EXPECT_EQ(Parse({row.bytes}, row.closed), Expected(row));
}

// However the bytes are cut, the parser must end where it ends whole.
TEST_P(AnswerParserTest, GivesTheSameAnswerCutAnywhere) {
  const ParseRow& row = GetParam();
  const std::string_view bytes = row.bytes;
  // The end is included on purpose. At 0 and at bytes.size() one piece is empty, which checks that
  // an empty piece changes nothing. A row of 47 bytes is thus parsed 48 times.
  for (std::size_t at = 0; at <= bytes.size(); ++at) {
    EXPECT_EQ(Parse({bytes.substr(0, at), bytes.substr(at)}, row.closed), Expected(row))
        << "cut at " << at;
  }
  // Two pieces test one seam at a time. Single bytes put a seam everywhere at once, between CR and
  // LF and inside numbers, so whatever the parser counts or remembers has to last across many
  // pieces.
  std::vector<std::string_view> single_bytes;
  for (std::size_t at = 0; at < bytes.size(); ++at) single_bytes.push_back(bytes.substr(at, 1));
  EXPECT_EQ(Parse(single_bytes, row.closed), Expected(row)) << "byte by byte";
}

// Each row goes through both tests above, so a new row in ParseRows() is also tested cut in every
// way.
INSTANTIATE_TEST_SUITE_P(Bytes, AnswerParserTest, testing::ValuesIn(ParseRows()),
                         test_support::RowName());

}  // namespace
}  // namespace net
