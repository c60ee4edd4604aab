// One answer against its outcome, fed whole, a byte at a time over loopback,
// and a byte per read through the in-memory connector.

#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "tests/row_name.h"

namespace net_test {
namespace {

using test_support::PrintTo;

using net::messages::kHeaderTooLarge;
using net::messages::kMaxLineLength;
using net::messages::kReadTimeout;
using net::messages::kUndefinedSituation;

// Makes the blocks that have to pass a bound. An "X-Fill: " line with 60 letters is 70 bytes with
// its line end, so 40 of them are 2800, below the HeaderLimit of 4096. Two such blocks in one
// answer make 5600, which shows that interim headers and final headers share one bound.
std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The status line comes without its line end, which is added here. The length is taken from
// body.size(), so it is right for bodies with zero bytes or line ends inside. An empty body gives
// "Content-Length: 0", which means no body.
std::string WithLength(const std::string& status_line, const std::string& body) {
  // The length's digits are part of the size, which matters where a row uses the size of such an
  // answer as pause_at. WithLength(kNotFound, "012") is 48 bytes with a one-digit length. In the
  // real answer, whose length is "10", the headers take 46 bytes, so the pause comes after two
  // bytes of the body, not three.
  return status_line + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A complete header block with its blank line: what a row appends is chunk framing from the first
// byte on.
const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
// Has no line end, because it serves twice: as the start of an answer, and as the message expected
// from Status, which is the status line as received.
const std::string kNotFound = "HTTP/1.1 404 Not Found";
// The message alone; the rows give the class name as a separate argument of Fails.
const std::string kClosed(net::messages::kConnClosedGracefully);
// Makes a header line of exactly `length` bytes before its LF, the CR included.
std::string HeaderLineOf(std::size_t length) {
  // The 8 is the 7 bytes of "X-Pad: " and the CR. For 16384 that leaves 16376 letters, a line
  // right at the limit; 16385 is one too many. The length must be at least 8, since a smaller one
  // would wrap round in the unsigned subtraction and ask for a huge string.
  return "X-Pad: " + std::string(length - 8, 'p') + "\r\n";
}

// What the server does and what the client must make of it. The rows fill the fields by position,
// so a new field belongs at the end with a default. A row that needs a late field has to spell out
// those before it, as the trickle rows do with "0, 0ms".
struct AnswerCase {
  const char* name;
  // May hold zero bytes. A literal containing one needs its length beside it, as in
  // BodyBytesUntouched, or the string would stop at the zero.
  std::string answer;
  // What happens to the connection once the answer is sent. kKeep is the strict choice for a
  // framed answer: the client has to find the end by itself, as one read too many would wait and
  // end in a time-out. Answers without framing need kClose to end at all.
  After after;
  // The same for all three feeds: how the bytes arrive must not show in the outcome.
  Outcome expected;
  // Rows change just the setting they test. A time-out row shortens its limit so that the test
  // doesn't wait for the default. ErrorBodyPastDrainBound sets two: if the client read on past the
  // drain limit of 1000, the short time-out would turn the expected status into a failure.
  Tune settings = Tune();
  // A pause of the server before this byte of the answer.
  std::size_t pause_at = 0;
  // A single wait, to be weighed against the limits in the settings. With pause_at 10 it falls
  // inside the status line, after "HTTP/1.1 2". The gap below adds up instead: 99 bytes at 5 ms
  // take about 495 ms, longer than a read time-out of 300 ms, yet each wait is far within it. 49
  // bytes at 20 ms take about 980 ms and pass a total limit of 300 ms.
  std::chrono::milliseconds pause{0};
  // From pause_at on, one byte per gap.
  std::chrono::milliseconds gap{0};
  // Sent over and over after the answer, until the client goes.
  std::string endless{};
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The rows are grouped by the rule they test, and many come in pairs around a limit: one that just
// fits and one that is a single byte over. Changing a limit means changing both.
const std::vector<AnswerCase>& Cases() {
  // How the chunk rows reach their limits: 111 chunks of 9 bytes are 999, so a last chunk of 1
  // gives exactly 1000 and one of 2 gives 1001, too large. Hexadecimal 400 is 1024, and 159 such
  // chunks hold 162816 bytes of data. Their 1118 bytes of framing bring the total to 163934, above
  // the limit of 163840, so the row would fail if framing were counted. 186A0 is 100000, far more
  // than the 3000 bytes that are sent.
  static const std::vector<AnswerCase> cases = {
      // Framing, in its order of rules.
      {"ContentLength", WithLength("HTTP/1.1 200 OK", "hello"), After::kKeep, Ok("hello")},
      {"BareLfLineEnds", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", After::kKeep, Ok("hello")},
      {"BodyBytesUntouched", WithLength("HTTP/1.1 200 OK", std::string("a\r\nb\0c\rd\n", 9)),
       After::kKeep, Ok(std::string("a\r\nb\0c\rd\n", 9))},
      {"ShortContentLengthBody", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", After::kClose,
       Ok("abc")},
      // A length no page has is not reserved up front, even without a body limit.
      {"HugeContentLengthUnlimitedBody",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000\r\n\r\nabc", After::kClose, Ok("abc"),
       Tune().BodyLimit(SIZE_MAX)},
      {"ContentLengthBeforeChunked",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello",
       After::kKeep, Ok("5\r\n")},
      {"Chunked", kChunked + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", After::kKeep,
       Ok("hello world")},
      {"ChunkedHexSizes", kChunked + "a\r\n0123456789\r\nB\r\nabcdefghijk\r\n0\r\n\r\n",
       After::kKeep, Ok("0123456789abcdefghijk")},
      {"ChunkedSizeEndsAtBlank", kChunked + "5 ;name=value\r\nhello\r\n0\r\n\r\n", After::kKeep,
       Ok("hello")},
      // "5;x" is no hexadecimal number: size 0, the end of the body.
      {"ChunkedUnparsableSizeEndsBody", kChunked + "5;x\r\nhello\r\n0\r\n\r\n", After::kKeep,
       Ok("")},
      // Repeated list headers read as one value joined by ", ".
      {"TransferEncodingLinesJoined",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\ntransfer-encoding: chunked\r\n\r\n"
       "5\r\nhello\r\n0\r\n\r\n",
       After::kKeep, Ok("hello")},
      {"ChunkedWithinCodingListNotDecoded",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\n\x1f\x8b\x08\r\n0\r\n\r\n",
       After::kKeep, Ok("\x1f\x8b\x08")},
      {"ChunkedComparedAsWritten",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       After::kClose, Ok("5\r\nhello\r\n0\r\n\r\n")},
      {"CloseAfterLastChunk", kChunked + "5\r\nhello\r\n0\r\n", After::kClose, Ok("hello")},
      {"UntilClose", "HTTP/1.1 200 OK\r\n\r\nall of it", After::kClose, Ok("all of it")},
      // The first Content-Length stands.
      {"FirstContentLengthKept",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello", After::kKeep,
       Ok("he")},
      {"InvalidContentLengthUntilClose", "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\nabc",
       After::kClose, Ok("abc")},
      {"NegativeContentLengthUntilClose", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc",
       After::kClose, Ok("abc")},
      {"ContentLengthZero", WithLength("HTTP/1.1 200 OK", ""), After::kKeep, Ok("")},
      {"NoContentIgnoresLength", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n",
       After::kKeep, Ok("")},

      // Status line and headers.
      {"InterimAnswerSkipped",
       "HTTP/1.1 100 Continue\r\n\r\n" + WithLength("HTTP/1.1 200 OK", "ok"), After::kKeep,
       Ok("ok")},
      {"InterimAnswersRepeated",
       "HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n"
       "HTTP/1.1 100 Continue\r\n\r\n" +
           WithLength("HTTP/1.1 200 OK", "ok"),
       After::kKeep, Ok("ok")},
      {"HeaderNamesAnyCase", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 2\r\n\r\nok", After::kKeep,
       Ok("ok")},
      {"HeaderValueTrimmed", "HTTP/1.1 200 OK\r\nContent-Length: \t 2 \t\r\n\r\nok", After::kKeep,
       Ok("ok")},
      {"HeaderContinuedOnNextLine", "HTTP/1.1 200 OK\r\nContent-Length:\r\n  2\r\n\r\nok",
       After::kKeep, Ok("ok")},
      {"HeaderLineAtLimit",
       "HTTP/1.1 200 OK\r\n" + HeaderLineOf(16384) + "Content-Length: 2\r\n\r\nok", After::kKeep,
       Ok("ok")},
      // 16384 bytes without the CR: the CR counts.
      {"HeaderLineOverLimitByItsCr",
       "HTTP/1.1 200 OK\r\n" + HeaderLineOf(16385) + "Content-Length: 2\r\n\r\nok", After::kKeep,
       Fails("EIdReadLnMaxLineLengthExceeded", kMaxLineLength)},
      {"StatusLineOverLimit", "HTTP/1.1 200 " + std::string(16400, 'x'), After::kKeep,
       Fails("EIdReadLnMaxLineLengthExceeded", kMaxLineLength)},
      {"ChunkSizeLineOverLimit", kChunked + std::string(16400, '0'), After::kKeep,
       Fails("EIdReadLnMaxLineLengthExceeded", kMaxLineLength)},

      // Classification: the status line as received is the message.
      {"MovedPermanently",
       "HTTP/1.1 301 Moved Permanently\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n",
       After::kKeep, Status(301, "HTTP/1.1 301 Moved Permanently")},
      {"Found", "HTTP/1.1 302 Found\r\nLocation: /new\r\n\r\n", After::kClose,
       Status(302, "HTTP/1.1 302 Found")},
      {"OkWithLocation", "HTTP/1.1 200 OK\r\nLocation: /new\r\nContent-Length: 2\r\n\r\nok",
       After::kKeep, Status(200, "HTTP/1.1 200 OK")},
      {"OkWithBlankLocation", "HTTP/1.1 200 OK\r\nLocation:  \r\nContent-Length: 2\r\n\r\nok",
       After::kKeep, Ok("ok")},
      // Any non-empty occurrence makes a redirect, wherever it stands.
      {"BlankThenRealLocation",
       "HTTP/1.1 200 OK\r\nLocation:\r\nlocation: /x\r\nContent-Length: 2\r\n\r\nok", After::kKeep,
       Status(200, "HTTP/1.1 200 OK")},
      {"RealThenBlankLocation",
       "HTTP/1.1 200 OK\r\nLocation: /x\r\nLocation:\r\nContent-Length: 2\r\n\r\nok", After::kKeep,
       Status(200, "HTTP/1.1 200 OK")},
      {"NotModified", "HTTP/1.1 304 Not Modified\r\n\r\n", After::kClose,
       Status(304, "HTTP/1.1 304 Not Modified")},
      {"NotFoundBodyDropped", WithLength(kNotFound, "<h1>gone</h1>"), After::kKeep,
       Status(404, kNotFound)},
      {"ServerErrorUntilClose", "HTTP/1.0 500 Oops\r\n\r\nsorry", After::kClose,
       Status(500, "HTTP/1.0 500 Oops")},
      {"InterimOtherThan100", "HTTP/1.1 101 Switching Protocols\r\n\r\n", After::kClose,
       Status(101, "HTTP/1.1 101 Switching Protocols")},
      {"Status299IsSuccess", WithLength("HTTP/1.1 299 Odd", "ok"), After::kKeep, Ok("ok")},
      {"StatusLineKeptAsReceived", "HTTP/1.0  404   Gone  here \r\n\r\n", After::kClose,
       Status(404, "HTTP/1.0  404   Gone  here ")},
      {"StatusNotANumber", "HTTP/1.1 2OO OK\r\n\r\n", After::kClose, Status(-1, "HTTP/1.1 2OO OK")},
      {"StatusMissing", "garbage\r\n\r\n", After::kClose, Status(-1, "garbage")},

      // The server closing early, or resetting.
      {"CloseBeforeStatusLine", "", After::kClose, Fails("EIdConnClosedGracefully", kClosed)},
      {"CloseAfterStatusLine", "HTTP/1.1 200 OK\r\n", After::kClose,
       Fails("EIdConnClosedGracefully", kClosed)},
      {"CloseInsideSuccessHeaders", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", After::kClose,
       Fails("EIdException", kUndefinedSituation)},
      {"CloseInsideErrorHeaders", kNotFound + "\r\nContent-Length: 5\r\n", After::kClose,
       Status(404, kNotFound)},
      {"CloseAfterInterimAnswer", "HTTP/1.1 100 Continue\r\n\r\n", After::kClose,
       Fails("EIdConnClosedGracefully", kClosed)},
      {"CloseInsideChunk", kChunked + "5\r\nhel", After::kClose,
       Fails("EIdConnClosedGracefully", kClosed)},
      {"CloseBeforeChunkSize", kChunked + "5\r\nhello\r\n", After::kClose,
       Fails("EIdConnClosedGracefully", kClosed)},
      {"ResetInsideBody", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", After::kReset,
       SocketError(10054)},
      // A failure inside an error body takes the place of the status-line
      // error, as it would in any body.
      {"ResetInsideErrorBody", kNotFound + "\r\nContent-Length: 100\r\n\r\nabc", After::kReset,
       SocketError(10054)},
      {"CloseInsideErrorChunk", kNotFound + "\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nab",
       After::kClose, Fails("EIdConnClosedGracefully", kClosed)},
      {"ErrorChunkSizeLineOverLimit",
       kNotFound + "\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(16400, '0'), After::kKeep,
       Fails("EIdReadLnMaxLineLengthExceeded", kMaxLineLength)},
      // A close where an error body may end is still the status line.
      {"CloseInsideErrorLengthBody", kNotFound + "\r\nContent-Length: 100\r\n\r\nabc",
       After::kClose, Status(404, kNotFound)},

      // Every wait is bounded.
      {"ErrorBodyStalls", kNotFound + "\r\nContent-Length: 10\r\n\r\nabc", After::kKeep,
       Fails("EIdReadTimeout", kReadTimeout), Tune().ErrorBodyTimeout(150ms)},
      // A pause longer than read_timeout but within error_body_timeout.
      {"ErrorBodyWaitsItsOwnLimit", WithLength(kNotFound, "0123456789"), After::kKeep,
       Status(404, kNotFound), Tune().ReadTimeout(150ms), WithLength(kNotFound, "012").size(),
       300ms},
      {"PauseWithinReadTimeout", WithLength("HTTP/1.1 200 OK", "0123456789"), After::kKeep,
       Ok("0123456789"), Tune(), 10, 200ms},
      {"NoAnswer", "", After::kKeep, Fails("EIdReadTimeout", kReadTimeout),
       Tune().ReadTimeout(150ms)},
      {"HeadersStall", "HTTP/1.1 200 OK\r\nContent-", After::kKeep,
       Fails("EIdReadTimeout", kReadTimeout), Tune().ReadTimeout(150ms)},
      {"SuccessBodyStalls", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", After::kKeep,
       Fails("EIdReadTimeout", kReadTimeout), Tune().ReadTimeout(150ms)},
      {"UnframedBodyOnOpenConnection", "HTTP/1.1 200 OK\r\n\r\nabc", After::kKeep,
       Fails("EIdReadTimeout", kReadTimeout), Tune().ReadTimeout(150ms)},
      // A trickle stays inside every single wait; only the whole Get's limit ends it.
      {"TricklePastTotalTimeout", WithLength("HTTP/1.1 200 OK", "0123456789"), After::kKeep,
       Fails("EIdReadTimeout", kReadTimeout), Tune().TotalTimeout(300ms), 0, 0ms, 20ms},
      {"ErrorBodyTricklePastTotalTimeout", WithLength(kNotFound, std::string(40, 'x')),
       After::kKeep, Fails("EIdReadTimeout", kReadTimeout), Tune().TotalTimeout(300ms),
       WithLength(kNotFound, "").size(), 0ms, 20ms},
      // One wait within read_timeout but past the time left.
      {"PausePastTotalTimeout", WithLength("HTTP/1.1 200 OK", "0123456789"), After::kKeep,
       Fails("EIdReadTimeout", kReadTimeout), Tune().TotalTimeout(300ms), 10, 1000ms},
      // read_timeout bounds each wait, not the whole answer.
      {"TrickleLongerThanReadTimeout", WithLength("HTTP/1.1 200 OK", std::string(60, 't')),
       After::kKeep, Ok(std::string(60, 't')), Tune().ReadTimeout(300ms), 0, 0ms, 5ms},

      // Memory is bounded: each of these stops while the server still sends
      // (kKeep), so reading on would end in a time-out instead.
      {"BodyAtCapacity", WithLength("HTTP/1.1 200 OK", std::string(1000, 'b')), After::kKeep,
       Ok(std::string(1000, 'b')), Tune().BodyLimit(1000)},
      {"LengthBodyPastCapacity",
       "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(3000, 'b'), After::kKeep,
       TooLarge(), Tune().BodyLimit(1000)},
      {"UnframedBodyPastCapacity", "HTTP/1.1 200 OK\r\n\r\n" + std::string(3000, 'b'), After::kKeep,
       TooLarge(), Tune().BodyLimit(1000)},
      {"ChunkPastCapacity", kChunked + "186A0\r\n" + std::string(3000, 'b'), After::kKeep,
       TooLarge(), Tune().BodyLimit(1000)},
      {"ContentLength2Pow63", "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nabc",
       After::kClose, Ok("abc")},
      {"ContentLengthBeyond64Bits",
       "HTTP/1.1 200 OK\r\nContent-Length: 123456789012345678901234567890\r\n\r\n" +
           std::string(3000, 'b'),
       After::kKeep, TooLarge(), Tune().BodyLimit(1000)},
      {"ChunkSize2Pow64Minus1", kChunked + "FFFFFFFFFFFFFFFF\r\nabc", After::kClose,
       Fails("EIdConnClosedGracefully", kClosed)},
      {"ChunkSizeOverflow", kChunked + "1FFFFFFFFFFFFFFFFFFFF\r\n" + std::string(3000, 'b'),
       After::kKeep, TooLarge(), Tune().BodyLimit(1000)},
      // Only chunk data counts against the limit, never the framing.
      {"ChunkedPageAtCapacity",
       kChunked + Repeat("9\r\n" + std::string(9, 'b') + "\r\n", 111) + "1\r\nb\r\n0\r\n\r\n",
       After::kKeep, Ok(std::string(1000, 'b')), Tune().BodyLimit(1000)},
      {"ChunkedPageOneBytePastCapacity",
       kChunked + Repeat("9\r\n" + std::string(9, 'b') + "\r\n", 111) + "2\r\nbb\r\n0\r\n\r\n",
       After::kKeep, TooLarge(), Tune().BodyLimit(1000)},
      // 159 KiB in 1 KiB chunks under a 160 KiB limit, with 1.1 KiB of framing.
      {"KiBChunksUpToCapacity",
       kChunked + Repeat("400\r\n" + std::string(1024, 'k') + "\r\n", 159) + "0\r\n\r\n",
       After::kKeep, Ok(std::string(159 * 1024, 'k')), Tune().BodyLimit(160 * 1024)},
      // Framing without end holds one line at a time, and the whole Get's
      // limit ends it.
      {"EndlessChunkFraming", kChunked, After::kKeep, Fails("EIdReadTimeout", kReadTimeout),
       Tune().TotalTimeout(300ms), 0, 0ms, 0ms, "1 ;" + std::string(16000, 'x') + "\r\nb\r\n"},
      {"ChunkDataEndLineOverLimit", kChunked + "1\r\nb" + std::string(16400, ' '), After::kKeep,
       Fails("EIdReadLnMaxLineLengthExceeded", kMaxLineLength)},
      {"ErrorBodyPastDrainBound",
       kNotFound + "\r\nContent-Length: 100000\r\n\r\n" + std::string(3000, 'b'), After::kKeep,
       Status(404, kNotFound), Tune().DrainLimit(1000).ErrorBodyTimeout(150ms)},
      {"HeaderBlockPastBound",
       "HTTP/1.1 200 OK\r\n" + Repeat("X-Fill: " + std::string(60, 'f') + "\r\n", 100),
       After::kKeep, Fails("EIdException", kHeaderTooLarge), Tune().HeaderLimit(4096)},
      {"EndlessInterimAnswers", Repeat("HTTP/1.1 100 Continue\r\n\r\n", 1000), After::kKeep,
       Fails("EIdException", kHeaderTooLarge), Tune().HeaderLimit(4096)},
      {"InterimBlocksCountTogether",
       "HTTP/1.1 100 Continue\r\n" + Repeat("X-Fill: " + std::string(60, 'f') + "\r\n", 40) +
           "\r\nHTTP/1.1 200 OK\r\n" + Repeat("X-Fill: " + std::string(60, 'f') + "\r\n", 40) +
           "Content-Length: 2\r\n\r\nok",
       After::kKeep, Fails("EIdException", kHeaderTooLarge), Tune().HeaderLimit(4096)},
  };
  return cases;
}

// The parameter is a row together with a way to feed it. The order in the tuple has to match the
// order of the arguments to Combine below.
class AnswerTest : public testing::TestWithParam<std::tuple<AnswerCase, Feed>> {};

TEST_P(AnswerTest, GivesItsOutcome) {
  const auto& [row, feed] = GetParam();
  if (row.after == After::kReset && feed != Feed::kMemory && !ResetsReachThePeer()) {
    GTEST_SKIP() << kNoResetReason;
  }
  Reply reply{row.answer, row.pause_at, row.pause, row.gap, row.endless};
  Harness harness({ConnectionScript{{reply}, row.after}}, feed, row.settings);
  EXPECT_EQ(harness.Get(), row.expected);
}

// Pairs each row with each feed, so a new row is run three times. The feeds differ in where reads
// end: a byte at a time puts a seam between CR and LF, inside numbers and right at the limits,
// which a whole answer may never do. A row that fails with one feed and passes with the others
// points to state lost between reads, not to a wrong rule.
INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest,
                         testing::Combine(testing::ValuesIn(Cases()),
                                          testing::Values(Feed::kWhole, Feed::kByteAtATime,
                                                          Feed::kMemory)),
                         test_support::RowName());

}  // namespace
}  // namespace net_test
