#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "rates/errors.h"
#include "tests/row_name.h"

namespace rates {
namespace {

using test_support::PrintTo;

// The one place that pins the core's wording: users and their notes know
// these texts byte for byte. Every other test takes them from the table, so
// a change of wording fails here alone.
struct WordingRow {
  const char* name;
  std::string_view entry;
  std::string_view text;
};

class ExactWording : public ::testing::TestWithParam<WordingRow> {};

TEST_P(ExactWording, OfEveryTableEntry) { EXPECT_EQ(GetParam().entry, GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Messages, ExactWording,
    ::testing::Values(
        WordingRow{"InvalidFloat", messages::kInvalidFloat,
                   "'%s' is not a valid floating point value"},
        WordingRow{"InvalidOp", messages::kInvalidOp, "Invalid floating point operation"},
        WordingRow{"Overflow", messages::kOverflow, "Floating point overflow"},
        WordingRow{"ZeroDivide", messages::kZeroDivide, "Floating point division by zero"},
        WordingRow{"MemoCapacity", messages::kMemoCapacity, "Text exceeds memo capacity"}),
    test_support::RowName());

// Pinned too: the parser's message quotes the text whole, untrimmed, NUL and all.
TEST(ParserMessageWording, QuotesTheTextWhole) {
  EXPECT_EQ(InvalidFloatMessage(" 5x  "), "' 5x  ' is not a valid floating point value");
  EXPECT_EQ(InvalidFloatMessage(""), "'' is not a valid floating point value");
  EXPECT_EQ(InvalidFloatMessage(std::string_view("1\0%s", 4)),
            std::string("'1") + '\0' + "%s' is not a valid floating point value");
}

}  // namespace
}  // namespace rates
