/*
 * Tests the cookie store and the cookie date parser directly, without a client or a socket.
 * Cookies enter through Add, which takes the header's value, a flag for the Set-Cookie2 syntax,
 * the answering host and the time of receipt; CookieHeader gives back what a request to a host
 * would carry. Time is always an argument, so tests move the clock by passing a later moment to
 * DropExpired instead of waiting. CookieHeader takes no time, so tests with expired cookies call
 * DropExpired before looking. No store is shared between tests.
 */
#include "net/cookie_store.h"

#include <chrono>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "tests/row_name.h"

namespace net {
namespace {

using test_support::PrintTo;

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::sys_days;
using namespace std::chrono_literals;

// Noon on 15 March 2024. The expiry test writes its dates against this moment, 13:00:00 being one
// hour later, so the two have to change together.
const Seconds kNow = sys_days{std::chrono::year(2024) / 3 / 15} + hours(12);

// A cookie set by an answer from one host, asked for by a request to another.
struct DomainCase {
  const char* name;
  const char* answer_host;
  // The header's value only, without the "Set-Cookie:" name.
  const char* set_cookie;
  const char* request_host;
  const char* header;  // the Cookie value sent; empty: none (refused or not matching)
};

class CookieDomainTest : public testing::TestWithParam<DomainCase> {};

TEST_P(CookieDomainTest, AcceptedAndSentByTheDomainRules) {
  const DomainCase& row = GetParam();
  CookieStore store;
  store.Add(row.set_cookie, false, row.answer_host, kNow);
  // A cookie refused by Add and one stored but not matching the request host look the same here:
  // both give an empty value.
  EXPECT_EQ(store.CookieHeader(row.request_host), row.header);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, CookieDomainTest,
    testing::Values(DomainCase{"HostByDefault", "www.example.com", "a=1; path=/", "www.example.com",
                               "a=1"},
                    DomainCase{"DomainEqualToHost", "www.example.com",
                               "a=1; path=/; domain=WWW.example.com", "www.example.com", "a=1"},
                    DomainCase{"DotDomainOfHost", "www.example.com",
                               "a=1; path=/; domain=.example.com", "www.example.com", "a=1"},
                    // Only the host's text from its first "." on counts: no parent domains.
                    DomainCase{"DotDomainOfGrandparent", "a.b.example.com",
                               "a=1; path=/; domain=.example.com", "a.b.example.com", ""},
                    DomainCase{"DotDomainNeedsADotInHost", "example.com",
                               "a=1; path=/; domain=.example.com", "example.com", ""},
                    DomainCase{"DomainWithoutDotOfParent", "www.example.com",
                               "a=1; path=/; domain=example.com", "www.example.com", ""},
                    DomainCase{"ForeignDomain", "www.example.com",
                               "a=1; path=/; domain=.example.org", "www.example.com", ""},
                    // Sending only asks that the domain occur within the host.
                    DomainCase{"SentToAHostContainingIt", "example.com", "a=1; path=/",
                               "www.EXAMPLE.com", "a=1"},
                    DomainCase{"NotSentElsewhere", "example.com", "a=1; path=/", "example.org", ""},
                    DomainCase{"QuotedDomain", "www.example.com",
                               "a=1; path=/; domain=\".example.com\"", "www.example.com", "a=1"}),
    test_support::RowName());

struct DateCase {
  const char* name;
  const char* text;
  // Empty when the text must be rejected as a date.
  std::optional<Seconds> expected;
};

class CookieDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(CookieDateTest, Parses) { EXPECT_EQ(ParseCookieDate(GetParam().text), GetParam().expected); }

// The one moment that the first four rows below spell in different layouts.
const Seconds kSample = sys_days{std::chrono::year(1994) / 11 / 6} + hours(8) + minutes(49) + 37s;

// Two-digit years fall in two centuries: 94 is read as 1994 and 30 as 2030. A date with a missing
// or impossible part gives no value at all: 31 Feb is not moved into March, nor hour 25 into the
// next day.
INSTANTIATE_TEST_SUITE_P(
    Dates, CookieDateTest,
    testing::Values(DateCase{"Rfc1123", "Sun, 06 Nov 1994 08:49:37 GMT", kSample},
                    DateCase{"Rfc850", "Sunday, 06-Nov-94 08:49:37 GMT", kSample},
                    DateCase{"Asctime", "Sun Nov  6 08:49:37 1994", kSample},
                    DateCase{"Netscape", "Sun, 06-Nov-1994 08:49:37 GMT", kSample},
                    DateCase{"TwoDigitYearBelow70", "Tue, 01-Jan-30 00:00:00 GMT",
                             Seconds{sys_days{std::chrono::year(2030) / 1 / 1}}},
                    DateCase{"FarFuture", "Fri, 31 Dec 9999 23:59:59 GMT",
                             sys_days{std::chrono::year(9999) / 12 / 31} + hours(23) + minutes(59) +
                                 59s},
                    DateCase{"NoSuchDay", "Mon, 31 Feb 2025 00:00:00 GMT", std::nullopt},
                    DateCase{"NoTime", "Sun, 06 Nov 1994", std::nullopt},
                    DateCase{"BadHour", "Sun, 06 Nov 1994 25:00:00 GMT", std::nullopt},
                    DateCase{"NoMonth", "Sun, 06 1994 08:49:37 GMT", std::nullopt},
                    DateCase{"NotADate", "tomorrow", std::nullopt},
                    DateCase{"Empty", "", std::nullopt}),
    test_support::RowName());

// Counted from kNow, "age" ends after 60 s, "date" after one hour and "both" after 7200 s,
// although its date lies only 30 s ahead. "session" has no limit and stays throughout.
TEST(CookieStoreTest, ExpiresByDateOrMaxAgeBeforeEachRequest) {
  CookieStore store;
  store.Add("date=1; path=/; expires=Fri, 15 Mar 2024 13:00:00 GMT", false, "h", kNow);
  store.Add("age=1; path=/; max-age=60", false, "h", kNow);
  // Max-Age counts from receipt and wins over a date.
  store.Add("both=1; path=/; max-age=7200; expires=Fri, 15 Mar 2024 12:00:30 GMT", false, "h",
            kNow);
  store.Add("session=1; path=/", false, "h", kNow);
  // A negative age is accepted as input and means already expired, so the first DropExpired
  // removes it.
  store.Add("gone=1; path=/; max-age=-5", false, "h", kNow);

  store.DropExpired(kNow);
  EXPECT_EQ(store.CookieHeader("h"), "date=1; age=1; both=1; session=1");
  // The steps land exactly on the expiry moments: a cookie is gone at the second it expires, not
  // one later.
  store.DropExpired(kNow + 60s);
  EXPECT_EQ(store.CookieHeader("h"), "date=1; both=1; session=1");
  store.DropExpired(kNow + hours(1));
  EXPECT_EQ(store.CookieHeader("h"), "both=1; session=1");
  store.DropExpired(kNow + hours(2));
  EXPECT_EQ(store.CookieHeader("h"), "session=1");
}

TEST(CookieStoreTest, SameNameAndDomainReplacesInPlace) {
  CookieStore store;
  store.Add("a=1; path=/", false, "www.example.com", kNow);
  store.Add("b=1; path=/", false, "www.example.com", kNow);
  // The domain names the same host in other letter case, so this replaces the first cookie and
  // takes over its place ahead of b.
  store.Add("a=2; path=/; domain=www.EXAMPLE.com", false, "www.example.com", kNow);
  // Another domain is another cookie, even under the same name.
  store.Add("a=3; path=/; domain=.example.com", false, "www.example.com", kNow);
  EXPECT_EQ(store.CookieHeader("www.example.com"), "a=2; b=1; a=3");
  // An expired replacement deletes.
  store.Add("b=0; path=/; max-age=0", false, "www.example.com", kNow);
  store.DropExpired(kNow);
  EXPECT_EQ(store.CookieHeader("www.example.com"), "a=2; a=3");
}

// The second argument of Add turns on the Set-Cookie2 splitting. In the first header the comma
// inside the quoted comment does not split, while the one before b=2 does.
TEST(CookieStoreTest, SetCookie2MayHoldSeveralCookies) {
  CookieStore store;
  store.Add("a=1; Path=\"/\"; Comment=\"x, y\", b=2; Path=\"/\"", true, "h", kNow);
  // A Set-cookie's Expires date has a comma: one cookie per header.
  store.Add("c=3; path=/; expires=Fri, 31 Dec 9999 23:59:59 GMT", false, "h", kNow);
  // Only a comma that a name=value follows starts a cookie.
  store.Add("d=4; Path=/; Expires=Sun, 06 Nov 1994 08:49:37 GMT, e=5; Path=/; Comment=x,f g=6",
            true, "h", kNow);
  store.DropExpired(kNow);
  // d is missing because its 1994 date was read whole, past the comma after "Sun". The text "f
  // g=6" started no cookie either, since a space follows f where "=" would have to be.
  EXPECT_EQ(store.CookieHeader("h"), "a=1; b=2; c=3; e=5");
}

TEST(CookieStoreTest, StoresNothingLarge) {
  CookieStore store;
  // 1 MiB, put in turn into the value, the path and the domain.
  const std::string huge(1 << 20, 'x');
  store.Add("big=" + huge + "; path=/", false, "h", kNow);
  store.Add("p=1; path=/" + huge, false, "h", kNow);
  store.Add("d=1; path=/; domain=" + huge, false, "h", kNow);
  // Only p is stored, and its oversized path is dropped, leaving it empty. The assertion has to
  // stop the test on failure, because the lines below index the first cookie.
  ASSERT_EQ(store.Cookies().size(), 1u);
  EXPECT_EQ(store.Cookies()[0].name, "p");
  EXPECT_EQ(store.Cookies()[0].path, "");
}

TEST(CookieStoreTest, MalformedCookiesAreIgnored) {
  CookieStore store;
  // In turn: nothing at all, a name without "=", an empty name with a value, and attributes with
  // no cookie before them.
  for (const char* text : {"", "novalue", "=1; path=/", "; path=/"})
    store.Add(text, false, "h", kNow);
  EXPECT_TRUE(store.Cookies().empty());
}

TEST(CookieStoreTest, OldestMakesRoomBeyondTheBound) {
  // With a bound of 3, adding d pushes out a, the cookie set longest ago; the others keep their
  // order.
  CookieStore store(3);
  for (const char* text : {"a=1; path=/", "b=1; path=/", "c=1; path=/", "d=1; path=/"}) {
    store.Add(text, false, "h", kNow);
  }
  EXPECT_EQ(store.CookieHeader("h"), "b=1; c=1; d=1");
}

// A cookie that comes already expired, by Max-Age or by date, takes no room:
// with the store full, the live cookies all stay.
TEST(CookieStoreTest, DeadOnArrivalMakesNoRoom) {
  CookieStore store(2);
  store.Add("a=1; path=/", false, "h", kNow);
  store.Add("b=1; path=/", false, "h", kNow);
  // If dead cookies took room, c would push out a, and d would push out b; DropExpired would then
  // leave the store empty. Testing for expiry only after making room would break this.
  store.Add("c=1; path=/; max-age=0", false, "h", kNow);
  store.Add("d=1; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT", false, "h", kNow);
  store.DropExpired(kNow);
  EXPECT_EQ(store.CookieHeader("h"), "a=1; b=1");
}

}  // namespace
}  // namespace net
