#include "net/url.h"

#include <string>

#include "gtest/gtest.h"
#include "net/net_errors.h"

namespace net {
namespace {

struct UrlCase {
  const char* name;
  const char* text;
  bool valid;
  Url expected;
};

void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.name; }

class UrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlTest, Parses) {
  const UrlCase& row = GetParam();
  if (!row.valid) {
    try {
      ParseUrl(row.text);
      ADD_FAILURE() << "accepted " << row.text;
    } catch (const EIdException& e) {
      EXPECT_EQ(e.Message(), "Invalid URL.");
    }
    return;
  }
  const Url url = ParseUrl(row.text);
  EXPECT_EQ(url.host, row.expected.host);
  EXPECT_EQ(url.port, row.expected.port);
  EXPECT_EQ(url.path, row.expected.path);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlTest,
    testing::Values(UrlCase{"plain", "http://www.cbr.ru/", true, {"www.cbr.ru", 80, "/"}},
                    UrlCase{"no_path", "http://www.cbr.ru", true, {"www.cbr.ru", 80, "/"}},
                    UrlCase{"scheme_any_case", "HTTP://Host/", true, {"Host", 80, "/"}},
                    UrlCase{"port", "http://127.0.0.1:8080/", true, {"127.0.0.1", 8080, "/"}},
                    UrlCase{"path_and_query", "http://h/a/b?c=1#frag", true, {"h", 80, "/a/b?c=1"}},
                    UrlCase{"query_only", "http://h?c=1", true, {"h", 80, "/?c=1"}},
                    UrlCase{"https", "https://h/", false, {}},
                    UrlCase{"no_host", "http:///", false, {}},
                    UrlCase{"port_zero", "http://h:0/", false, {}},
                    UrlCase{"port_too_large", "http://h:65536/", false, {}},
                    UrlCase{"port_not_a_number", "http://h:8o/", false, {}},
                    UrlCase{"empty_port", "http://h:/", false, {}},
                    UrlCase{"credentials", "http://u@h/", false, {}},
                    UrlCase{"blank_in_path", "http://h/a b", false, {}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace net
