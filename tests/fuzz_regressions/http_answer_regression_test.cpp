// Server answers that fuzz_http_answer found mishandled, each fed whole and
// a byte at a time over loopback and a byte per read in memory, then the close.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/net/harness.h"
#include "tests/row_name.h"

namespace net_test {
namespace {

using test_support::PrintTo;

struct AnswerRow {
  const char* name;
  std::string answer;
  Outcome expected;
};

class FuzzFoundAnswer : public ::testing::TestWithParam<std::tuple<AnswerRow, Feed>> {};

TEST_P(FuzzFoundAnswer, GivesItsOutcome) {
  const auto& [row, feed] = GetParam();
  Harness harness({ConnectionScript{{Reply{row.answer}}, After::kClose}}, feed);
  EXPECT_EQ(harness.Get(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    StatusCode, FuzzFoundAnswer,
    ::testing::Combine(
        ::testing::Values(
            // The status is the second word read as a decimal number: leading
            // zeros past nine digits still make 200, not "no number" (-1).
            AnswerRow{"LeadingZerosSuccess",
                      "HTTP/1.1 0000000200 OK\r\nContent-Length: 2\r\n\r\nok", Ok("ok")},
            AnswerRow{"LeadingZerosError", "HTTP/1.1 +00000000404 Not Found\r\n\r\n",
                      Status(404, "HTTP/1.1 +00000000404 Not Found")},
            // A number past the int range is no status: an error, code -1.
            AnswerRow{"PastIntRange", "HTTP/1.1 2147483648 OK\r\nContent-Length: 2\r\n\r\nok",
                      Status(-1, "HTTP/1.1 2147483648 OK")}),
        ::testing::Values(Feed::kWhole, Feed::kByteAtATime, Feed::kMemory)),
    test_support::RowName());

}  // namespace
}  // namespace net_test
