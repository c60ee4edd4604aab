// Getting a connection at all: names, refusals, time-outs, and a socket
// whose peer has gone.

#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "harness.h"
#include "net/resolver.h"
#include "net/socket_api.h"
#include "net/socket_library.h"
#include "net/socket_stream.h"
#include "tests/row_name.h"

namespace net_test {
namespace {

using test_support::PrintTo;

// 10061 is the Winsock number for a refused connection. The socket under test is a POSIX one,
// whose errno value differs, so the client has to translate the error before reporting it.
TEST(ConnectTest, RefusedPortGives10061) {
  net::TIdHTTP client{Tune()};
  const std::string url = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/";
  EXPECT_EQ(Capture([&] { return client.Get(url, kBodyLimit); }), SocketError(10061));
}

// One way for a connection attempt to stay unanswered, with the outcome of the Get. Rows are
// filled by position: in_memory stands last with a default, so the socket rows can leave it out.
struct UnansweredCase {
  const char* name;
  net::HttpSettings settings;
  Outcome expected;
  // Through the connector, without a network, instead of a full listener.
  bool in_memory = false;
};

// A connection attempt that no one answers, in memory: it waits out the
// deadline the client gives it and fails as that deadline says.
std::unique_ptr<net::Stream> NeverAnswers(const std::string&, std::uint16_t,
                                          const net::Deadline& deadline) {
  // Expire has to leave by throwing, because no return follows it and flowing off the end of this
  // function would be undefined. It is told that the wait was a connect, yet the TotalTimeout rows
  // expect a read time-out: the error depends on which limit ran out, not on the kind of wait
  // alone.
  std::this_thread::sleep_until(deadline.End());
  deadline.Expire(net::Wait::kConnect);
}

class UnansweredAttemptTest : public testing::TestWithParam<UnansweredCase> {};

TEST_P(UnansweredAttemptTest, EndsAtTheFirstLimit) {
  net::HttpSettings settings = GetParam().settings;
  std::string url = "http://127.0.0.1/";
  // Engaged only for the socket rows. Being declared before the client, it outlives the client and
  // keeps its port busy for the whole Get.
  std::optional<FullListener> listener;
  if (GetParam().in_memory) {
    settings.connector = NeverAnswers;
  } else {
    listener.emplace();
    // If the system still answers attempts, nothing would time out and the expected outcome could
    // not occur, so the row is skipped, not failed.
    if (!listener->Full()) GTEST_SKIP() << "the system answered every connection attempt";
    url = "http://127.0.0.1:" + std::to_string(listener->Port()) + "/";
  }
  net::TIdHTTP client(settings);
  EXPECT_EQ(Capture([&] { return client.Get(url, kBodyLimit); }), GetParam().expected);
}

// The error tells which limit ended the attempt: 10060, Winsock's timed-out connection, for the
// connect limit, and EIdReadTimeout for the total one. In the TotalTimeout rows 200 ms runs out
// well before the 2 s connect limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, UnansweredAttemptTest,
    testing::Values(
        UnansweredCase{"ConnectTimeout", Tune().ConnectTimeout(200ms), SocketError(10060)},
        // The whole Get's limit comes first: a time-out like any other wait past it.
        UnansweredCase{"TotalTimeout", Tune().ConnectTimeout(2s).TotalTimeout(200ms),
                       Fails("EIdReadTimeout", net::messages::kReadTimeout)},
        // The same two limits reach a connector's attempt.
        UnansweredCase{"ConnectTimeoutInMemory", Tune().ConnectTimeout(200ms), SocketError(10060),
                       true},
        UnansweredCase{"TotalTimeoutInMemory", Tune().ConnectTimeout(2s).TotalTimeout(200ms),
                       Fails("EIdReadTimeout", net::messages::kReadTimeout), true}),
    test_support::RowName());

struct ResolverCase {
  const char* name;
  // A getaddrinfo error code, handed to the client as the fake resolver's result.
  int eai;
  Outcome expected;
};

class ResolverErrorTest : public testing::TestWithParam<ResolverCase> {};

// A fake resolver: no name server is ever asked.
TEST_P(ResolverErrorTest, MapsToTheResolverCodes) {
  std::vector<std::string> asked;
  net::HttpSettings settings = Tune();
  // The lambda holds a reference to asked, so asked must be declared before the client that keeps
  // the resolver.
  settings.resolver = [&](const std::string& host) {
    asked.push_back(host);
    return net::Resolution{GetParam().eai, {}};
  };
  net::TIdHTTP client(settings);
  EXPECT_EQ(Capture([&] { return client.Get("http://rates.invalid/", kBodyLimit); }),
            GetParam().expected);
  // The resolver gets the bare host, without scheme or path, and is asked exactly once: even
  // EAI_AGAIN leads to no second try within the Get.
  EXPECT_EQ(asked, std::vector<std::string>{"rates.invalid"});
}

// The expected numbers are Winsock's: 11001 host not found, 11002 try again, 11003 no recovery. A
// name without an IPv4 address counts as not found, so two EAI codes share 11001.
INSTANTIATE_TEST_SUITE_P(Resolver, ResolverErrorTest,
                         testing::Values(ResolverCase{"NoName", EAI_NONAME, SocketError(11001)},
                                         ResolverCase{"NoIpv4Address", EAI_NODATA,
                                                      SocketError(11001)},
                                         ResolverCase{"TryAgain", EAI_AGAIN, SocketError(11002)},
                                         ResolverCase{"Failure", EAI_FAIL, SocketError(11003)}),
                         test_support::RowName());

TEST(ResolverTest, ResolvedNameIsConnectedAndSentAsWritten) {
  ScriptServer server({{{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, After::kKeep}});
  net::HttpSettings settings = Tune();
  // Error 0 marks success, and the loopback address brings the made-up name to the script server.
  settings.resolver = [](const std::string&) { return net::Resolution{0, {127, 0, 0, 1}}; };
  net::TIdHTTP client(settings);
  EXPECT_EQ(Capture([&] {
              return client.Get("http://Rates.Example:" + std::to_string(server.Port()) + "/",
                                kBodyLimit);
            }),
            Ok("ok"));
  EXPECT_EQ(server.Requests().at(0).at(0), RequestHead("Rates.Example"));
}

TEST(ResolverTest, DottedAddressSkipsTheResolver) {
  ScriptServer server({{{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, After::kKeep}});
  net::HttpSettings settings = Tune();
  // ADD_FAILURE does not stop the test, so the lambda still has to return something; an error
  // result makes the Get fail as well.
  settings.resolver = [](const std::string& host) {
    ADD_FAILURE() << "resolver asked for " << host;
    return net::Resolution{EAI_FAIL, {}};
  };
  net::TIdHTTP client(settings);
  EXPECT_EQ(Capture([&] { return client.Get(server.Url(), kBodyLimit); }), Ok("ok"));
}

bool HostsFileNamesLocalhost() {
#ifdef _WIN32
  // Wine's resolver is the host's, whose files Wine shows on drive Z:.
  std::ifstream hosts("Z:/etc/hosts");
#else
  std::ifstream hosts("/etc/hosts");
#endif
  std::string line;
  while (std::getline(hosts, line)) {
    if (line.rfind("127.0.0.1", 0) == 0 && line.find("localhost") != std::string::npos) return true;
  }
  return false;
}

TEST(ResolverTest, SystemResolverFindsLoopback) {
  // Only names the hosts file answers: this must not reach a name server.
  if (!HostsFileNamesLocalhost()) GTEST_SKIP() << "/etc/hosts does not name localhost";
  const net::SocketLibrary sockets;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const net::Resolution found = net::SystemResolve(host);
    ASSERT_EQ(found.error, 0) << host;
    EXPECT_EQ(found.address, (net::Ipv4Address{127, 0, 0, 1})) << host;
  }
}

TEST(SocketStreamTest, WritingToAGonePeerRaisesInsteadOfSignalling) {
#ifdef _WIN32
  GTEST_SKIP() << "SIGPIPE and socketpair are POSIX's: Winsock raises no signal";
#else
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  net::SocketStream stream(pair[0]);
  ::close(pair[1]);
  char byte;
  EXPECT_EQ(stream.Read(std::span<char>(&byte, 1), 100ms), 0u);
  EXPECT_FALSE(stream.Quiet(1ms));
  // Without MSG_NOSIGNAL the default SIGPIPE action would end this process here.
  EXPECT_EQ(Capture([&] {
              stream.Write("GET", 100ms);
              return std::string("written");
            }),
            SocketError(10053));
#endif
}

// The socket library as the client starts it: a failed start is the
// client's creation failing, and what started is shut down once.
int starts = 0;
int stops = 0;

TEST(SocketLibraryTest, FailedStartFailsTheClientsCreation) {
  starts = stops = 0;
  net::HttpSettings settings = Tune();
  settings.socket_library = {[] { return ++starts, false; }, [] { ++stops; }};
  EXPECT_EQ(Capture([&] {
              net::TIdHTTP client(settings);
              return std::optional<std::string>("created");
            }),
            Fails("EIdException", net::messages::kWinsockInitialization));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 0) << "a library that did not start was shut down";
}

TEST(SocketLibraryTest, StartedOnceAndShutDownOnceWithTheClient) {
  starts = stops = 0;
  net::HttpSettings settings = Tune();
  settings.socket_library = {[] { return ++starts, true; }, [] { ++stops; }};
  {
    net::TIdHTTP client(settings);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 0);
  }
  EXPECT_EQ(stops, 1);
}

// Winsock itself: usable while a client lives, released with the last one.
// Each test runs in a process of its own, so nothing else holds it here.
TEST(SocketLibraryTest, ClientHoldsWinsockForItsLife) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX sockets need no start";
#else
  const auto can_open = [] {
    const net::sys::Socket socket = net::sys::OpenTcp();
    if (socket == net::sys::kNoSocket) return ::WSAGetLastError();
    net::sys::Close(socket);
    return 0;
  };
  {
    net::TIdHTTP client{Tune()};
    EXPECT_EQ(can_open(), 0);
  }
  EXPECT_EQ(can_open(), WSANOTINITIALISED);
#endif
}

}  // namespace
}  // namespace net_test
