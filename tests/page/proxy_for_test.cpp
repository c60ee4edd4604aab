/*
 * Checks which proxy ProxyFor names for a URL, given the proxy variables in the environment. Each
 * row of kRows describes one environment; the fixture clears the variables, the test body sets
 * those the row gives, and the answer is compared with the row's. The environment belongs to the
 * whole process, so clearing must come before setting.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "rates-page/fetch.h"
#include "row_name.h"

namespace rates_page {
namespace {

using test_support::PrintTo;

// Both spellings of each variable are listed, since a value inherited from the shell under the
// spelling a row does not set could change the answer.
constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

// A null pointer and an empty string differ here: null leaves the variable unset, while "" sets it
// to nothing, which for https_proxy must fall through to all_proxy.
struct ProxyRow {
  const char* name;
  const char* url;
  const char* https_proxy;  // nullptr: unset
  const char* all_proxy;
  const char* no_proxy;
  const char* expected;  // "" for no proxy
};

constexpr const char* kProxy = "http://proxy.example.test:3128";

// Which proxy a transfer goes through decides which cause a failure names,
// so no_proxy's entries must match as libcurl's do, and no further.
constexpr ProxyRow kRows[] = {
    {"NoneSet", "https://www.cbr.ru/x", nullptr, nullptr, nullptr, ""},
    {"HttpsProxy", "https://www.cbr.ru/x", kProxy, nullptr, nullptr, kProxy},
    {"AllProxyWhenNoHttpsProxy", "https://www.cbr.ru/x", nullptr, kProxy, nullptr, kProxy},
    {"EmptyHttpsProxyFallsToAllProxy", "https://www.cbr.ru/x", "", kProxy, nullptr, kProxy},
    {"Star", "https://www.cbr.ru/x", kProxy, nullptr, "*", ""},
    {"TheHost", "https://www.cbr.ru/x", kProxy, nullptr, "www.cbr.ru", ""},
    {"HostCaseInsensitive", "https://WWW.CBR.RU/x", kProxy, nullptr, "www.cbr.ru", ""},
    {"ItsDomain", "https://www.cbr.ru/x", kProxy, nullptr, "cbr.ru", ""},
    {"ItsDomainWithDot", "https://www.cbr.ru/x", kProxy, nullptr, ".cbr.ru", ""},
    {"NotASuffixOfALabel", "https://www.notcbr.ru/x", kProxy, nullptr, "cbr.ru", kProxy},
    {"ASubdomainDoesNotExcludeItsParent", "https://cbr.ru/x", kProxy, nullptr, "www.cbr.ru",
     kProxy},
    {"ListWithBlanks", "https://www.cbr.ru/x", kProxy, nullptr, "localhost, cbr.ru", ""},
    {"OtherHostsOnly", "https://www.cbr.ru/x", kProxy, nullptr, "localhost,10.0.0.1", kProxy},
    {"AnAddress", "https://10.1.2.3/x", kProxy, nullptr, "10.1.2.3", ""},
    {"AnAddressRange", "https://10.1.2.3/x", kProxy, nullptr, "10.0.0.0/8", ""},
    {"OutsideTheRange", "https://11.1.2.3/x", kProxy, nullptr, "10.0.0.0/8", kProxy},
    {"AnAddressIsNoDomain", "https://10.1.2.3/x", kProxy, nullptr, "2.3", kProxy},
    {"AnIpv6Address", "https://[::1]:8443/x", kProxy, nullptr, "::1", ""},
    {"AnIpv6Range", "https://[2001:db8::5]/x", kProxy, nullptr, "[2001:db8::]/32", ""},
    {"ARangeIsNoName", "https://www.cbr.ru/x", kProxy, nullptr, "cbr.ru/8", kProxy},
};

class ProxyChoice : public testing::TestWithParam<ProxyRow> {
 protected:
  void SetUp() override {
    for (const char* name : kProxyVariables) ::unsetenv(name);
  }
  // Leaves the variables unset for the next test; values from before the run are not put back.
  void TearDown() override { SetUp(); }
};

TEST_P(ProxyChoice, NamesTheProxyOrNone) {
  const ProxyRow& row = GetParam();
  if (row.https_proxy != nullptr) ::setenv("https_proxy", row.https_proxy, 1);
  if (row.all_proxy != nullptr) ::setenv("ALL_PROXY", row.all_proxy, 1);
  if (row.no_proxy != nullptr) ::setenv("no_proxy", row.no_proxy, 1);
  EXPECT_EQ(ProxyFor(row.url), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Environment, ProxyChoice, testing::ValuesIn(kRows),
                         test_support::RowName());

}  // namespace
}  // namespace rates_page
