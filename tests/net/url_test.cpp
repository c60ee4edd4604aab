/*
 * Runs ParseUrl over a table of addresses, each a separate named test. A valid row compares host,
 * port and path with the expected parts, while an invalid row must raise EIdException with the
 * invalid URL message.
 */
#include "net/url.h"

#include <string>

#include "gtest/gtest.h"
#include "net/net_errors.h"
#include "tests/row_name.h"

namespace net {
namespace {

using test_support::PrintTo;

struct UrlCase {
  const char* name;
  const char* text;
  bool valid;
  Url expected;
};

class UrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlTest, Parses) {
  const UrlCase& row = GetParam();
  // For invalid rows the expected Url is left empty and not looked at.
  if (!row.valid) {
    try {
      ParseUrl(row.text);
      // Reached only if ParseUrl returns; it records the failure without throwing, so the catch
      // below does not hide it.
      ADD_FAILURE() << "accepted " << row.text;
    } catch (const EIdException& e) {
      EXPECT_EQ(e.Message(), messages::kInvalidUrl);
    }
    return;
  }
  const Url url = ParseUrl(row.text);
  EXPECT_EQ(url.host, row.expected.host);
  EXPECT_EQ(url.port, row.expected.port);
  EXPECT_EQ(url.path, row.expected.path);
}

// The valid rows fix the defaults: port 80, path "/", a slash put before a bare query, and the
// fragment dropped. The host keeps its letter case. Port 65536 is one past the largest 16-bit
// port.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlTest,
    testing::Values(UrlCase{"Plain", "http://www.cbr.ru/", true, {"www.cbr.ru", 80, "/"}},
                    UrlCase{"NoPath", "http://www.cbr.ru", true, {"www.cbr.ru", 80, "/"}},
                    UrlCase{"SchemeAnyCase", "HTTP://Host/", true, {"Host", 80, "/"}},
                    UrlCase{"Port", "http://127.0.0.1:8080/", true, {"127.0.0.1", 8080, "/"}},
                    UrlCase{"PathAndQuery", "http://h/a/b?c=1#frag", true, {"h", 80, "/a/b?c=1"}},
                    UrlCase{"QueryOnly", "http://h?c=1", true, {"h", 80, "/?c=1"}},
                    UrlCase{"Https", "https://h/", false, {}},
                    UrlCase{"NoHost", "http:///", false, {}},
                    UrlCase{"PortZero", "http://h:0/", false, {}},
                    UrlCase{"PortTooLarge", "http://h:65536/", false, {}},
                    UrlCase{"PortNotANumber", "http://h:8o/", false, {}},
                    UrlCase{"EmptyPort", "http://h:/", false, {}},
                    UrlCase{"Credentials", "http://u@h/", false, {}},
                    UrlCase{"BlankInPath", "http://h/a b", false, {}}),
    test_support::RowName());

}  // namespace
}  // namespace net
