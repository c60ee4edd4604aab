// Server answers that fuzz_http_answer found mishandled, each fed whole and
// one byte per read through the client's connector, then the close.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "rates/errors.h"
#include "tests/row_name.h"

namespace net {
namespace {

// Hands out `answer` at most `per_read` bytes at a time, then the close.
class ScriptedStream final : public Stream {
 public:
  ScriptedStream(std::string answer, std::size_t per_read)
      : answer_(std::move(answer)), per_read_(per_read) {}

  std::size_t Read(std::span<char> into, std::chrono::milliseconds) override {
    const std::size_t n = std::min({into.size(), per_read_, answer_.size() - at_});
    std::memcpy(into.data(), answer_.data() + at_, n);
    at_ += n;
    return n;
  }
  void Write(std::string_view, std::chrono::milliseconds) override {}
  bool Quiet(std::chrono::milliseconds) override { return false; }

 private:
  std::string answer_;
  std::size_t per_read_;
  std::size_t at_ = 0;
};

// The body, or "<class> <status>: <message>" for a protocol error and
// "<class>: <message>" for any other.
std::string GetOnce(const std::string& answer, std::size_t per_read) {
  HttpSettings settings;
  settings.connector = [&](const std::string&, std::uint16_t) {
    return std::unique_ptr<Stream>(std::make_unique<ScriptedStream>(answer, per_read));
  };
  TIdHTTP client(settings);
  try {
    return "body: " + client.Get("http://rates.test/");
  } catch (const EIdHTTPProtocolException& e) {
    return std::string(e.ClassName()) + " " + std::to_string(e.StatusCode()) + ": " + e.Message();
  } catch (const rates::Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
}

struct AnswerRow {
  std::string name;
  std::string answer;
  std::string expected;
};

void PrintTo(const AnswerRow& row, std::ostream* out) { *out << row.name; }

class FuzzFoundAnswer : public ::testing::TestWithParam<AnswerRow> {};

TEST_P(FuzzFoundAnswer, GivesItsOutcomeWholeAndByteByByte) {
  const AnswerRow& row = GetParam();
  EXPECT_EQ(GetOnce(row.answer, std::numeric_limits<std::size_t>::max()), row.expected);
  EXPECT_EQ(GetOnce(row.answer, 1), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    StatusCode, FuzzFoundAnswer,
    ::testing::Values(
        // The status is the second word read as a decimal number: leading
        // zeros past nine digits still make 200, not "no number" (-1).
        AnswerRow{"LeadingZerosSuccess", "HTTP/1.1 0000000200 OK\r\nContent-Length: 2\r\n\r\nok",
                  "body: ok"},
        AnswerRow{"LeadingZerosError", "HTTP/1.1 +00000000404 Not Found\r\n\r\n",
                  "EIdHTTPProtocolException 404: HTTP/1.1 +00000000404 Not Found"},
        // A number past the int range is no status: an error, code -1.
        AnswerRow{"PastIntRange", "HTTP/1.1 2147483648 OK\r\nContent-Length: 2\r\n\r\nok",
                  "EIdHTTPProtocolException -1: HTTP/1.1 2147483648 OK"}),
    rates::testing::RowName<AnswerRow>);

}  // namespace
}  // namespace net
