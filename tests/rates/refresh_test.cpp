/*
 * Runs RefreshRates against a fake form and a fake download, following a page from the HTTP body
 * through the text box into the stored rates and labels. Each test starts from kBefore and then
 * checks which of these changed. A refresh ends in one of three ways: it returns true with both
 * rates stored, returns false in silence, or throws, and in the last two the rates keep their
 * earlier values.
 */
#include "rates/refresh.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

#include "rates/errors.h"
#include "rates/memo_buffer.h"
#include "tests/rates/fake_form.h"
#include "tests/row_name.h"

namespace rates {
namespace {

using test_support::PrintTo;

using test_support::FakeForm;

// Answers with a preset body and records what was asked of it.
class FakeHttp : public HttpGet {
 public:
  std::string body;
  bool fail = false;
  std::string requested;
  std::size_t limit = 0;

  std::optional<std::string> Get(const std::string& url, std::size_t max_body_bytes) override {
    requested = url;
    limit = max_body_bytes;
    // Failure and excess length are reported differently: a failed download throws, an overlong
    // body yields nullopt.
    if (fail) throw Exception("Socket Error # 10061\r\nConnection refused.");
    if (body.size() > max_body_bytes) return std::nullopt;
    return body;
  }
};

// Counts of ten-thousandths, matching the labels "USD: 30" and "EUR: 40" that the tests expect to
// remain.
const RateStore kBefore{Currency{300000}, Currency{400000}};

TEST(Refresh, StoresAndShowsBothRates) {
  FakeForm form;
  FakeHttp http;
  http.body = "<html>\n<b> USD </b>28.87</b>\n<b> EUR </b>31.0456</b>\n</html>";
  RateStore rates = kBefore;
  EXPECT_TRUE(RefreshRates(form, http, rates, "http://host/", ','));
  EXPECT_EQ(http.requested, "http://host/");
  // The download stops where the text box would refuse the page.
  EXPECT_EQ(http.limit, MemoBuffer::kCapacity);
  // The page writes 28.87 with a full stop while the separator passed is a comma; the figure must
  // still arrive as 28.87 * 10000 = 288700.
  EXPECT_EQ(rates.UsdRate.count, 288700);
  EXPECT_EQ(rates.EurRate.count, 310456);
  EXPECT_EQ(form.label1, "USD: 28,87");
  EXPECT_EQ(form.label2, "EUR: 31,0456");
  EXPECT_EQ(form.memo.Text(),
            "<html>\r\n<b> USD </b>28.87</b>\r\n<b> EUR </b>31.0456</b>\r\n</html>");
  EXPECT_EQ(form.edit2, "old2");
}

TEST(Refresh, DownloadFailureChangesNothing) {
  FakeForm form;
  FakeHttp http;
  http.fail = true;
  RateStore rates = kBefore;
  EXPECT_THROW(RefreshRates(form, http, rates, "http://host/", ','), Exception);
  // The error comes before the text box is touched, so the old page stays as well.
  EXPECT_EQ(form.memo_sets, 0);
  EXPECT_EQ(rates.UsdRate, kBefore.UsdRate);
  EXPECT_EQ(form.label1, "USD: 30");
}

struct SilentRow {
  const char* name;
  std::string body;
};

class SilentRefresh : public ::testing::TestWithParam<SilentRow> {};

TEST_P(SilentRefresh, EndsWithoutMessageOrChange) {
  FakeForm form;
  FakeHttp http;
  http.body = GetParam().body;
  RateStore rates = kBefore;
  EXPECT_FALSE(RefreshRates(form, http, rates, "http://host/", ','));
  EXPECT_EQ(rates.UsdRate, kBefore.UsdRate);
  EXPECT_EQ(rates.EurRate, kBefore.EurRate);
  EXPECT_EQ(form.label1, "USD: 30");
  EXPECT_EQ(form.label2, "EUR: 40");
}

// The second body has both markers and figures, but its first character is NUL, so the text box
// keeps nothing of it and it behaves like the empty one.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SilentRefresh,
    ::testing::Values(SilentRow{"Empty", ""},
                      SilentRow{"LeadingNul", std::string("\0<b> USD </b>1<b> EUR </b>2<", 28)}),
    test_support::RowName());

TEST(Refresh, PageReachesScrapingThroughTheTextBox) {
  FakeForm form;
  FakeHttp http;
  RateStore rates = kBefore;

  // A bare LF reaches the figure as CR LF.
  http.body = "<b> USD </b>\n30.1<b> EUR </b>40<";
  // The message shows the figure as the parser received it, line break included and with the full
  // stop already replaced by a comma.
  try {
    RefreshRates(form, http, rates, "http://host/", ',');
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), InvalidFloatMessage("\r\n30,1"));
  }

  // Everything after a NUL is gone, the euro marker with it.
  http.body = std::string("<b> USD </b>30<\0<b> EUR </b>40<", 31);
  try {
    RefreshRates(form, http, rates, "http://host/", ',');
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), InvalidFloatMessage(""));
  }
  EXPECT_EQ(rates.UsdRate, kBefore.UsdRate);
  EXPECT_EQ(form.label1, "USD: 30");
}

TEST(Refresh, PageOverTextBoxCapacityChangesNothing) {
  // Past the capacity as downloaded, and within it only until the box turns
  // each lone LF into CR LF.
  const std::string page = "<b> USD </b>31<b> EUR </b>41<";
  // The first body is refused by the download limit. The second passes it, but its capacity / 2
  // line feeds double in the box and, with the 29 characters of the page, exceed the capacity.
  // Both must end in the same error.
  for (const std::string& body : {page + std::string(MemoBuffer::kCapacity, ' '),
                                  page + std::string(MemoBuffer::kCapacity / 2, '\n')}) {
    SCOPED_TRACE(body.size());
    FakeForm form;
    form.memo.SetText("before");
    FakeHttp http;
    http.body = body;
    RateStore rates = kBefore;
    try {
      RefreshRates(form, http, rates, "http://host/", ',');
      FAIL() << "no error";
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), messages::kMemoCapacity);
    }
    EXPECT_EQ(rates.UsdRate, kBefore.UsdRate);
    EXPECT_EQ(rates.EurRate, kBefore.EurRate);
    EXPECT_EQ(form.label1, "USD: 30");
    EXPECT_EQ(form.memo.Text(), "before");
  }
}

}  // namespace
}  // namespace rates
