#include "rates/memo_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "rates/errors.h"
#include "tests/row_name.h"

namespace rates {
namespace {

using test_support::PrintTo;

struct MemoRow {
  const char* name;
  std::string in, out;
};

class MemoText : public ::testing::TestWithParam<MemoRow> {};

TEST_P(MemoText, NormalisesLineBreaksAndStopsAtNul) {
  MemoBuffer memo;
  memo.SetText(GetParam().in);
  EXPECT_EQ(memo.Text(), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MemoText,
    ::testing::Values(
        MemoRow{"Plain", "abc", "abc"}, MemoRow{"CrLfStays", "a\r\nb", "a\r\nb"},
        MemoRow{"LoneLf", "a\nb\n", "a\r\nb\r\n"}, MemoRow{"LoneCr", "a\rb\r", "a\r\nb\r\n"},
        MemoRow{"LfCrIsTwoBreaks", "a\n\rb", "a\r\n\r\nb"}, MemoRow{"CrCrLf", "\r\r\n", "\r\n\r\n"},
        // CRs and LFs found out of step with each other.
        MemoRow{"MixedBreaks", "\na\rb\nc\r\nd\n\re\r", "\r\na\r\nb\r\nc\r\nd\r\n\r\ne\r\n"},
        MemoRow{"CutAtNul", std::string("ab\0c\nd", 6), "ab"},
        MemoRow{"LeadingNul", std::string("\0abc", 4), ""},
        MemoRow{"HighBytesKept", "\xC0\xFF\x01", "\xC0\xFF\x01"}),
    test_support::RowName());

TEST(MemoBuffer, TextAtCapacityIsKept) {
  // As it is, and at capacity only once each LF has become CR LF.
  for (const std::string& text :
       {std::string(MemoBuffer::kCapacity, 'x'), std::string(MemoBuffer::kCapacity / 2, '\n')}) {
    MemoBuffer memo;
    memo.SetText(text);
    EXPECT_EQ(memo.Text().size(), MemoBuffer::kCapacity);
  }
}

// A page of megabytes is not copied when the box has nothing to change, and
// the box keeps no storage far beyond what it holds.
TEST(MemoBuffer, HoldsThePageWithoutSpareCopies) {
  constexpr std::size_t kPage = 1024 * 1024;
  MemoBuffer memo;
  std::string crlf_page = "a\r\nb" + std::string(kPage, 'x');
  const char* const storage = crlf_page.data();
  memo.SetText(std::move(crlf_page));
  EXPECT_EQ(memo.Text().data(), storage) << "a text that needs no change was copied";

  // Cut at a NUL: normalised (the box's megabyte from before must go), and
  // as it is (the text's own megabyte must go).
  for (std::string cut : {"a\nb" + std::string(1, '\0') + std::string(kPage, 'x'),
                          "ab" + std::string(1, '\0') + std::string(kPage, 'x')}) {
    memo.SetText(std::move(cut));
    EXPECT_LT(memo.Text().capacity(), kPage / 2) << "kept for " << memo.Text().size() << " bytes";
  }
}

TEST(MemoBuffer, RefusesTextOverCapacityAndKeepsThePrevious) {
  MemoBuffer memo;
  memo.SetText("before");
  for (const std::string& text : {std::string(MemoBuffer::kCapacity + 1, 'x'),
                                  // Each LF grows to CR LF: over capacity only once normalised.
                                  std::string(MemoBuffer::kCapacity / 2 + 1, '\n')}) {
    try {
      memo.SetText(text);
      FAIL() << "accepted " << text.size() << " bytes";
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), messages::kMemoCapacity);
    }
    EXPECT_EQ(memo.Text(), "before");
  }
}

}  // namespace
}  // namespace rates
