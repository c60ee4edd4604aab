// Several requests of one client: the request head, connection reuse and
// the cookies sent back.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "tests/row_name.h"

namespace net_test {
namespace {

using test_support::PrintTo;

std::string Answer(const std::string& body, const std::string& headers = "") {
  return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

const std::vector<Feed> kFeeds = {Feed::kWhole, Feed::kByteAtATime, Feed::kMemory};

class FirstRequestTest : public testing::TestWithParam<Feed> {};

TEST_P(FirstRequestTest, IsTheFixedHeadInOneWrite) {
  Harness harness({{{{Answer("ok")}}, After::kKeep}}, GetParam());
  ASSERT_EQ(harness.Get(), Ok("ok"));
  const auto requests = harness.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].size(), 1u);
  // The Host line carries the host as written, without the port.
  EXPECT_EQ(requests[0][0],
            "GET / HTTP/1.1\r\n"
            "Content-Type: text/html\r\n"
            "Host: 127.0.0.1\r\n"
            "Accept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "\r\n");
  if (GetParam() == Feed::kMemory) {
    EXPECT_EQ(harness.Writes(), 1u);  // one buffer
  }
}

INSTANTIATE_TEST_SUITE_P(Feeds, FirstRequestTest, testing::ValuesIn(kFeeds),
                         testing::PrintToStringParamName());

struct Scenario {
  const char* name;
  std::vector<ConnectionScript> script;
  std::vector<Outcome> gets;  // the outcome of each Get, in turn
  int connections;            // how many the client opened
  Tune settings = Tune();
};

const Outcome kClosed = Fails("EIdConnClosedGracefully", net::messages::kConnClosedGracefully);
const Outcome kNotFound = Status(404, "HTTP/1.1 404 Not Found");

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> rows = {
      {"KeptAlive", {{{{Answer("a")}, {Answer("b")}}, After::kKeep}}, {Ok("a"), Ok("b")}, 1},
      {"KeptAliveWhateverTheVersion",
       {{{{"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\na"}, {Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       1},
      {"KeepAliveHeaderKeeps",
       {{{{Answer("a", "Connection: keep-alive\r\n")}, {Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       1},
      {"ConnectionClose",
       {{{{Answer("a", "Connection: close\r\n")}}, After::kKeep}, {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      {"ConnectionCloseAnyCaseTrimmed",
       {{{{Answer("a", "connection:   CLOSE  \r\n")}}, After::kKeep},
        {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      {"ProxyConnectionClose",
       {{{{Answer("a", "Proxy-Connection: Close\r\n")}}, After::kKeep},
        {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      // A close asked in any occurrence of the header counts.
      {"CloseInALaterConnectionHeader",
       {{{{Answer("a", "Connection: keep-alive\r\nconnection: close\r\n")}}, After::kKeep},
        {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      {"CloseInALaterProxyConnectionHeader",
       {{{{Answer("a", "Proxy-Connection: keep-alive\r\nProxy-Connection: close\r\n")}},
         After::kKeep},
        {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      {"KeepAliveAfterCloseStillCloses",
       {{{{Answer("a", "Connection: close\r\nConnection: keep-alive\r\n")}}, After::kKeep},
        {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      {"ClosedMeanwhileReconnectsSilently",
       {{{{Answer("a")}}, After::kClose}, {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      {"ResetMeanwhileReconnectsSilently",
       {{{{Answer("a")}}, After::kReset}, {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      // The second request reaches a server that then closes: not sent again.
      {"DeadConnectionNotRetried",
       {{{{Answer("a")}, {""}}, After::kClose}, {{{Answer("c")}}, After::kKeep}},
       {Ok("a"), kClosed, Ok("c")},
       2},
      {"ResetConnectionNotRetried",
       {{{{Answer("a")}, {""}}, After::kReset}, {{{Answer("c")}}, After::kKeep}},
       {Ok("a"), SocketError(10054), Ok("c")},
       2},
      {"ErrorAnswerKeepsConnection",
       {{{{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"}, {Answer("b")}},
         After::kKeep}},
       {kNotFound, Ok("b")},
       1},
      {"UndrainedErrorBodyCostsConnection",
       {{{{"HTTP/1.1 404 Not Found\r\nContent-Length: 3000\r\n\r\n" + std::string(3000, 'x')}},
         After::kKeep},
        {{{Answer("b")}}, After::kKeep}},
       {kNotFound, Ok("b")},
       2,
       Tune().DrainLimit(1000)},
      {"UnframedBodyEndsConnection",
       {{{{"HTTP/1.1 200 OK\r\n\r\na"}}, After::kClose}, {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      // Bytes beyond the answer: the connection is out of step, use a new one.
      {"LeftoverBytesCostConnection",
       {{{{Answer("a") + "junk"}}, After::kKeep}, {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      // A line left unread on a closed connection is not the next answer's
      // status line.
      {"LeftoverLineOfAClosedConnectionDropped",
       {{{{Answer("a") + "stale\r\n"}}, After::kClose}, {{{Answer("b")}}, After::kKeep}},
       {Ok("a"), Ok("b")},
       2},
      {"TimeOutCostsConnection",
       {{{{""}}, After::kKeep}, {{{Answer("b")}}, After::kKeep}},
       {Fails("EIdReadTimeout", net::messages::kReadTimeout), Ok("b")},
       2,
       Tune().ReadTimeout(150ms)},
      {"TotalTimeOutCostsConnection",
       {{{{Answer("a"), 0, 0ms, 20ms}}, After::kKeep}, {{{Answer("b")}}, After::kKeep}},
       {Fails("EIdReadTimeout", net::messages::kReadTimeout), Ok("b")},
       2,
       Tune().TotalTimeout(400ms)},
  };
  return rows;
}

class ConnectionTest : public testing::TestWithParam<std::tuple<Scenario, Feed>> {};

TEST_P(ConnectionTest, ReusesOrReconnects) {
  const auto& [row, feed] = GetParam();
  if (EndsWithReset(row.script) && feed != Feed::kMemory && !ResetsReachThePeer()) {
    GTEST_SKIP() << kNoResetReason;
  }
  Harness harness(row.script, feed, row.settings);
  for (std::size_t i = 0; i < row.gets.size(); ++i) {
    EXPECT_EQ(harness.Get(), row.gets[i]) << "Get #" << i + 1;
  }
  EXPECT_EQ(harness.Connections(), row.connections);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ConnectionTest,
                         testing::Combine(testing::ValuesIn(Scenarios()),
                                          testing::ValuesIn(kFeeds)),
                         test_support::RowName());

// A kept connection leads to one server: the same host on another port is
// another server, and gets a connection of its own.
TEST(KeptConnectionTest, NotReusedForAnotherPort) {
  ScriptServer first({{{{Answer("a")}, {Answer("again")}}, After::kKeep}});
  ScriptServer second({{{{Answer("b")}}, After::kKeep}});
  net::TIdHTTP client(Tune::Default());
  EXPECT_EQ(Capture([&] { return client.Get(first.Url(), kBodyLimit); }), Ok("a"));
  EXPECT_EQ(Capture([&] { return client.Get(second.Url(), kBodyLimit); }), Ok("b"));
  first.WaitIdle();
  second.WaitIdle();
  EXPECT_EQ(first.Requests(), (std::vector<std::vector<std::string>>{{RequestHead("127.0.0.1")}}));
  EXPECT_EQ(second.Requests(), (std::vector<std::vector<std::string>>{{RequestHead("127.0.0.1")}}));
}

// The first answer sets cookies; the second request shows what is sent back.
// Each row runs in every feed, so that the limits hold however the bytes come.
struct CookieCase {
  const char* name;
  std::string first_answer;
  std::string cookie;  // the Cookie value of the second request; empty: no Cookie line
};

std::string SetCookies(const std::string& lines) { return Answer("", lines); }

// "Set-Cookie: <name>=<value>; path=/" with a value of `size` bytes.
std::string SetCookieOf(const std::string& name, std::size_t size) {
  return "Set-Cookie: " + name + "=" + std::string(size, 'v') + "; path=/\r\n";
}

const std::string kNul(1, '\0');

// A cookie's name and value together, at most.
constexpr std::size_t kLargest = net::CookieStore::kMaxCookieBytes;

// The value of a cookie "d" that, after "a" and "b" of 2998 bytes each, fills
// the Cookie line exactly.
constexpr std::size_t kLastFitting = net::CookieStore::kMaxCookieHeader - 2 * 3000 - 2 * 2 - 2;

constexpr int kStoreBound = static_cast<int>(net::CookieStore::kDefaultMaxCookies);

// "a000", "a001", ...: enough names to fill the store.
std::string Numbered(int i) {
  const std::string digits = std::to_string(i);
  return "a" + std::string(3 - digits.size(), '0') + digits;
}

// An answer that fills the store with a000=1 and on, in that order, then sets `more`.
std::string FillStore(const std::string& more) {
  std::string lines;
  for (int i = 0; i < kStoreBound; ++i) lines += "Set-Cookie: " + Numbered(i) + "=1; path=/\r\n";
  return SetCookies(lines + more);
}

const std::vector<CookieCase>& CookieCases() {
  static const std::vector<CookieCase> rows = {
      {"PathRootSent", SetCookies("Set-Cookie: a=1; Path=/\r\n"), "a=1"},
      {"WithoutPathNotSent", SetCookies("Set-Cookie: a=1\r\n"), ""},
      {"OtherPathNotSent", SetCookies("Set-Cookie: a=1; path=/rates\r\n"), ""},
      {"SecureNotSent", SetCookies("Set-Cookie: a=1; path=/; secure\r\n"), ""},
      {"EmptyValueNotSent", SetCookies("Set-Cookie: a=; path=/\r\n"), ""},
      {"SeveralJoined",
       SetCookies("Set-Cookie: a=1; path=/\r\nset-cookie: b=2; Path=/\r\n"
                  "Set-Cookie2: c=3; Path=\"/\"; Version=1\r\n"),
       "a=1; b=2; c=3"},
      {"SameNameReplaced", SetCookies("Set-Cookie: a=1; path=/\r\nSet-Cookie: a=2; path=/\r\n"),
       "a=2"},
      // Names are case-sensitive: A is another cookie than a.
      {"NameCaseNotReplaced", SetCookies("Set-Cookie: a=1; path=/\r\nSet-Cookie: A=2; path=/\r\n"),
       "a=1; A=2"},
      {"ContinuedHeader", SetCookies("Set-Cookie: a=1;\r\n path=/\r\n"), "a=1"},
      {"TabContinuedHeader", SetCookies("Set-Cookie: a=1;\r\n\tpath=/\r\n"), "a=1"},
      {"DomainOfHost", SetCookies("Set-Cookie: a=1; domain=127.0.0.1; path=/\r\n"), "a=1"},
      {"DotDomainFromFirstDot", SetCookies("Set-Cookie: a=1; domain=.0.0.1; path=/\r\n"), "a=1"},
      {"ForeignDomainRefused", SetCookies("Set-Cookie: a=1; domain=example.com; path=/\r\n"), ""},
      {"ExpiredDateDropped",
       SetCookies("Set-Cookie: a=1; path=/; expires=Sun, 06 Nov 1994 08:49:37 GMT\r\n"), ""},
      {"FutureDateKept",
       SetCookies("Set-Cookie: a=1; path=/; expires=Fri, 31 Dec 9999 23:59:59 GMT\r\n"), "a=1"},
      {"MaxAgeZeroDropped", SetCookies("Set-Cookie: a=1; path=/; max-age=0\r\n"), ""},
      {"MaxAgeKept", SetCookies("Set-Cookie: a=1; path=/; Max-Age=3600\r\n"), "a=1"},
      {"FromInterimAnswer", "HTTP/1.1 100 Continue\r\nSet-Cookie: a=1; path=/\r\n\r\n" + Answer(""),
       "a=1"},
      {"FromErrorAnswer",
       "HTTP/1.1 404 Not Found\r\nSet-Cookie: a=1; path=/\r\nContent-Length: 0\r\n\r\n", "a=1"},
      // With the store full, the cookie set longest ago makes room: a000,
      // just set again, is newer than a001. It is still sent in its place.
      {"SetAgainIsNewestToEvict",
       FillStore("Set-Cookie: a000=2; path=/\r\nSet-Cookie: b000=1; path=/\r\n"),
       [] {
         std::string sent = "a000=2";
         for (int i = 2; i < kStoreBound; ++i) sent += "; " + Numbered(i) + "=1";
         return sent + "; b000=1";
       }()},

      // Name and value take kLargest bytes at most; a larger cookie is
      // dropped whole: not cut, and not replacing the one stored under its name.
      {"CookieAtItsSizeLimitSent", SetCookies(SetCookieOf("n", kLargest - 1)),
       "n=" + std::string(kLargest - 1, 'v')},
      {"OversizedCookieDroppedWhole",
       SetCookies("Set-Cookie: n=1; path=/\r\n" + SetCookieOf("n", kLargest)), "n=1"},
      // Two of the largest fill the Cookie line and both go.
      {"TwoLargestCookiesSent",
       SetCookies(SetCookieOf("a", kLargest - 1) + SetCookieOf("b", kLargest - 1)),
       "a=" + std::string(kLargest - 1, 'v') + "; b=" + std::string(kLargest - 1, 'v')},
      // The Cookie line stays within 8 KiB: a cookie that does not fit is
      // left out whole, a smaller one after it still goes.
      {"CookieHeaderWithinItsBound",
       SetCookies(SetCookieOf("a", 4000) + SetCookieOf("b", 4000) + SetCookieOf("c", 4000) +
                  "Set-Cookie: d=1; path=/\r\n"),
       "a=" + std::string(4000, 'v') + "; b=" + std::string(4000, 'v') + "; d=1"},
      // The "; " between cookies counts: three that would fill the line
      // to within 2 bytes without it leave the third out, and a fourth that
      // fills it exactly still goes.
      {"SeparatorsCountInTheBound",
       SetCookies(SetCookieOf("a", 2998) + SetCookieOf("b", 2998) +
                  SetCookieOf("c", kLastFitting + 2) + SetCookieOf("d", kLastFitting)),
       "a=" + std::string(2998, 'v') + "; b=" + std::string(2998, 'v') +
           "; d=" + std::string(kLastFitting, 'v')},
      // A control byte would go raw into our request head: the cookie is dropped.
      {"ControlBytesDropTheCookie",
       SetCookies("Set-Cookie: cr=a\rInjected: 1; path=/\r\n"
                  "Set-Cookie: nul=a" +
                  kNul +
                  "b; path=/\r\n"
                  "Set-Cookie: c\x01x=1; path=/\r\n"
                  "Set-Cookie: del=a\x7f; path=/\r\n"
                  "Set-Cookie: esc=a\x1b[0m; path=/\r\n"
                  "Set-Cookie: ok=1; path=/\r\n"),
       "ok=1"},
      {"TabInValueKept", SetCookies("Set-Cookie: tab=a\tb; path=/\r\n"), "tab=a\tb"},
      // Set-cookie2 splits only where a new cookie starts: an Expires date
      // stays whole, so an expired cookie is dropped.
      {"Cookie2ExpiredDateKeptWhole",
       SetCookies("Set-Cookie2: a=1; Path=\"/\"; Expires=Sun, 06 Nov 1994 08:49:37 GMT\r\n"), ""},
      {"Cookie2SplitAfterADate",
       SetCookies("Set-Cookie2: a=1; Path=\"/\"; Expires=Fri, 31 Dec 9999 23:59:59 GMT, b=2; "
                  "Path=\"/\"\r\n"),
       "a=1; b=2"},
  };
  return rows;
}

class CookieTest : public testing::TestWithParam<std::tuple<CookieCase, Feed>> {};

TEST_P(CookieTest, SentBackAsTheRulesSay) {
  const auto& [row, feed] = GetParam();
  Harness harness({{{{row.first_answer}, {Answer("")}}, After::kKeep}}, feed);
  harness.Get();
  ASSERT_EQ(harness.Get(), Ok(""));
  const auto requests = harness.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].size(), 2u);
  EXPECT_EQ(requests[0][0], RequestHead("127.0.0.1"));
  EXPECT_EQ(requests[0][1], RequestHead("127.0.0.1", row.cookie));
}

INSTANTIATE_TEST_SUITE_P(Cookies, CookieTest,
                         testing::Combine(testing::ValuesIn(CookieCases()),
                                          testing::ValuesIn(kFeeds)),
                         test_support::RowName());

// The client's own bound, as it comes.
TEST(CookieFloodTest, StoreKeepsTheNewestWithinItsBound) {
  constexpr int kSent = 5000;
  constexpr int kKept = static_cast<int>(net::CookieStore::kDefaultMaxCookies);
  static_assert(kKept < kSent);
  std::string lines;
  for (int i = 0; i < kSent; ++i) lines += "Set-Cookie: c" + std::to_string(i) + "=1; path=/\r\n";
  Harness harness({{{{SetCookies(lines)}, {Answer("")}}, After::kKeep}}, Feed::kWhole);
  harness.Get();
  ASSERT_EQ(harness.Get(), Ok(""));
  std::string expected;
  for (int i = kSent - kKept; i < kSent; ++i) {
    expected += (expected.empty() ? "c" : "; c") + std::to_string(i) + "=1";
  }
  EXPECT_EQ(harness.Requests().at(0).at(1), RequestHead("127.0.0.1", expected));
}

}  // namespace
}  // namespace net_test
