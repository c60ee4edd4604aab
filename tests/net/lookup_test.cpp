// Name lookups that never answer: the Get still ends at its limits, with the
// resolver's "try again", whether the lookup is a fake that the test holds
// or the system resolver asking a name server that keeps silent.

#ifdef __linux__
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "harness.h"
#include "net/resolver.h"
#include "net/socket_api.h"
#include "tests/row_name.h"

namespace net_test {
namespace {

using test_support::PrintTo;

const Outcome kTryAgain = SocketError(11002);

// A resolver that answers only once the test lets it. What it shares with
// its calls lives as long as the last of them, which may outlast the test.
class HeldResolver {
 public:
  HeldResolver() = default;
  HeldResolver(const HeldResolver&) = delete;
  HeldResolver& operator=(const HeldResolver&) = delete;
  // Sets free whatever still waits, so that no lookup thread outlives the process.
  ~HeldResolver() { Answer({EAI_NONAME, {}}); }

  net::Resolver Resolver() const {
    return [state = state_](const std::string&) {
      std::unique_lock lock(state->mutex);
      ++state->asked;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->answer.has_value(); });
      return *state->answer;
    };
  }

  // Every call from now on, waiting or still to come, returns `answer`.
  void Answer(net::Resolution answer) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->answer) state_->answer = answer;
    }
    state_->changed.notify_all();
  }

  // Whether, within a bound far past any lookup, only `holders` hold the
  // resolver's state again: every lookup thread has ended.
  bool Released(long holders) const {
    for (int i = 0; i < 10000 && state_.use_count() > holders; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    return state_.use_count() == holders;
  }
  long Holders() const { return state_.use_count(); }

  // How many calls have come, once `count` have, or far past when they
  // should have (a lookup thread may not have run yet).
  int Asked(int count) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, 10s, [&] { return state_->asked >= count; });
    return state_->asked;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<net::Resolution> answer;
    int asked = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// One Get on a thread of its own. Only a bound on how long the test waits:
// far past the Get's limits the resolver is answered, to set it free, and
// the test fails.
Outcome GetUnlessStuck(net::TIdHTTP& client, const std::string& url, HeldResolver& resolver) {
  auto get = std::async(std::launch::async,
                        [&] { return Capture([&] { return client.Get(url, kBodyLimit); }); });
  if (get.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the Get did not end within its limits";
    resolver.Answer({EAI_NONAME, {}});
  }
  return get.get();
}

struct LimitCase {
  const char* name;
  Tune settings;
};

// The lookup counts against the connect limit and the whole Get's limit.
const LimitCase kLimits[] = {
    {"ConnectLimit", Tune().ConnectTimeout(200ms).TotalTimeout(120s)},
    {"TotalLimit", Tune().ConnectTimeout(30s).TotalTimeout(200ms)},
};

class LookupLimitTest : public testing::TestWithParam<LimitCase> {};

TEST_P(LookupLimitTest, UnansweredLookupTriesAgain) {
  HeldResolver resolver;
  net::HttpSettings settings = GetParam().settings;
  settings.resolver = resolver.Resolver();
  net::TIdHTTP client(settings);
  EXPECT_EQ(GetUnlessStuck(client, "http://rates.test/", resolver), kTryAgain);
}

INSTANTIATE_TEST_SUITE_P(Limits, LookupLimitTest, testing::ValuesIn(kLimits),
                         test_support::RowName());

// A Get whose lookup of rates.test was given up on, and the Get after it.
struct AbandonedCase {
  const char* name;
  const char* next_host;  // of the Get after it
  int asked;              // lookups the two Gets started
};

class AbandonedLookupTest : public testing::TestWithParam<AbandonedCase> {};

TEST_P(AbandonedLookupTest, IsAwaitedAgainOnlyForItsHost) {
  ScriptServer server({{{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}, After::kKeep}});
  HeldResolver resolver;
  net::HttpSettings settings = Tune().ConnectTimeout(150ms);
  settings.resolver = resolver.Resolver();
  net::TIdHTTP client(settings);
  const std::string port = ":" + std::to_string(server.Port()) + "/";
  const std::string next = "http://" + std::string(GetParam().next_host) + port;
  EXPECT_EQ(GetUnlessStuck(client, "http://rates.test" + port, resolver), kTryAgain);
  EXPECT_EQ(GetUnlessStuck(client, next, resolver), kTryAgain);
  EXPECT_EQ(resolver.Asked(GetParam().asked), GetParam().asked);
  // Once the lookup ends, late or not, the next Get gets through.
  resolver.Answer({0, {127, 0, 0, 1}});
  EXPECT_EQ(GetUnlessStuck(client, next, resolver), Ok("ok"));
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, AbandonedLookupTest,
    testing::Values(
        // However often the user presses the button, one thread waits on the name server.
        AbandonedCase{"SameHost", "rates.test", 1},
        // One host's lookup is no answer for another: it gives another server's address.
        AbandonedCase{"OtherHost", "other.test", 2}),
    test_support::RowName());

// A lookup that failed after its Get gave up on it is no answer for the next
// Get of the same host: that one asks again.
TEST(LateLookupTest, FailureAfterTheDeadlineIsNotHandedOn) {
  HeldResolver resolver;
  net::HttpSettings settings = Tune().ConnectTimeout(150ms);
  settings.resolver = resolver.Resolver();
  net::TIdHTTP client(settings);
  const long idle = resolver.Holders();
  EXPECT_EQ(GetUnlessStuck(client, "http://rates.test/", resolver), kTryAgain);
  resolver.Answer({EAI_NONAME, {}});
  ASSERT_TRUE(resolver.Released(idle)) << "the lookup thread did not end";
  const net::EIdSocketError not_found(net::kWsaHostNotFound,
                                      net::SocketErrorText(net::kWsaHostNotFound));
  EXPECT_EQ(GetUnlessStuck(client, "http://rates.test/", resolver),
            SocketError(net::kWsaHostNotFound, not_found.Message()));
  EXPECT_EQ(resolver.Asked(2), 2);
}

// ---- The system resolver against a silent name server.

#ifndef __linux__
TEST(SilentNameServerTest, SystemResolverEndsAtTheLimit) {
  GTEST_SKIP() << "needs Linux: namespaces of its own and a private resolv.conf";
}
#else

bool WriteFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

bool IsDirectory(const char* path) {
  struct stat info {};
  return ::lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes this process's world one in which no name server can be reached
// but the one it runs itself: user, network and mount namespaces of its
// own, a network of loopback only, its own resolver files bound over
// /etc's, and the sockets of local resolver daemons out of sight. Empty
// when done, else why not. The process must have one thread.
std::string Isolate(const std::string& files) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
    return std::string("no private namespaces: ") + std::strerror(errno);
  }
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return "cannot map the user into its namespace";
  }
  // The new network has only a loopback device, and it is down.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                  (request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP),
                   ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
  if (fd >= 0) ::close(fd);
  if (!up) return "cannot bring up loopback";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "cannot make the mounts private";
  }
  for (const char* name : {"resolv.conf", "nsswitch.conf"}) {
    const std::string ours = files + "/" + name;
    const std::string theirs = std::string("/etc/") + name;
    if (::mount(ours.c_str(), theirs.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return "cannot bind " + theirs + ": " + std::strerror(errno);
    }
  }
  // A name service cache daemon would answer over a Unix socket, which no
  // network namespace fences in.
  for (const char* dir : {"/run/nscd", "/var/run/nscd"}) {
    if (IsDirectory(dir) && ::mount("tmpfs", dir, "tmpfs", 0, nullptr) != 0) {
      return std::string("cannot hide ") + dir;
    }
  }
  return "";
}

// A name server on 127.0.0.1 that takes every query and answers none.
int SilentNameServer() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// What the child reports: "skip" and why, or the Get's outcome and time.
struct Report {
  std::string skipped;
  Outcome outcome;
  long long milliseconds = 0;
};

std::string Encode(const Report& report) {
  if (!report.skipped.empty()) return "skip\t" + report.skipped;
  return "done\t" + std::to_string(report.outcome.code) + "\t" +
         std::to_string(report.milliseconds) + "\t" + report.outcome.error + "\t" +
         report.outcome.message;
}

std::optional<Report> Decode(const std::string& text) {
  Report report;
  if (text.rfind("skip\t", 0) == 0) {
    report.skipped = text.substr(5);
    return report;
  }
  if (text.rfind("done\t", 0) != 0) return std::nullopt;
  // The code, the time and the class, then the message (which holds no tab).
  std::string fields[3];
  std::size_t at = 5;
  for (std::string& field : fields) {
    const std::size_t tab = text.find('\t', at);
    if (tab == std::string::npos) return std::nullopt;
    field = text.substr(at, tab - at);
    at = tab + 1;
  }
  report.outcome = {"", fields[2], text.substr(at), std::atoi(fields[0].c_str())};
  report.milliseconds = std::atoll(fields[1].c_str());
  return report;
}

// Writes the child's resolver files into a fresh folder: the system
// resolver asks DNS alone, the name server on loopback, each query 30 s
// and 5 times over, two and a half minutes in all.
std::string ResolverFiles() {
  char folder[] = "/tmp/rates-lookup-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return "";
  const std::string files = folder;
  if (!WriteFile(files + "/resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n") ||
      !WriteFile(files + "/nsswitch.conf", "hosts: dns\n")) {
    return "";
  }
  return files;
}

void RemoveResolverFiles(const std::string& files) {
  ::unlink((files + "/resolv.conf").c_str());
  ::unlink((files + "/nsswitch.conf").c_str());
  ::rmdir(files.c_str());
}

// In the child: isolate, serve silence, Get, report.
[[noreturn]] void RunChild(int out, const std::string& files, const net::HttpSettings& settings) {
  Report report;
  report.skipped = Isolate(files);
  int silent = -1;
  if (report.skipped.empty()) {
    silent = SilentNameServer();
    if (silent < 0) report.skipped = "cannot listen on 127.0.0.1:53";
  }
  if (report.skipped.empty()) {
    net::TIdHTTP client(settings);  // the system resolver
    const auto start = std::chrono::steady_clock::now();
    report.outcome = Capture([&] { return client.Get("http://rates.test/", kBodyLimit); });
    report.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  }
  const std::string text = Encode(report);
  (void)!::write(out, text.data(), text.size());
  // The lookup thread is still waiting on the silent server: leave at once.
  ::_exit(0);
}

class SilentNameServerTest : public testing::TestWithParam<LimitCase> {};

TEST_P(SilentNameServerTest, SystemResolverEndsAtTheLimit) {
  const std::string files = ResolverFiles();
  ASSERT_FALSE(files.empty()) << "cannot write the resolver files";
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    RunChild(pipe_fds[1], files, GetParam().settings);
  }
  ::close(pipe_fds[1]);

  // Only a bound on how long this test waits: without its own limit the
  // lookup would take two and a half minutes.
  std::string text;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    pollfd entry{pipe_fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) == 0) {
      ::kill(child, SIGKILL);
      ADD_FAILURE() << "the Get did not end within its limits";
      break;
    }
    char buffer[512];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  RemoveResolverFiles(files);

  const std::optional<Report> report = Decode(text);
  ASSERT_TRUE(report.has_value()) << "the child reported " << testing::PrintToString(text);
  if (!report->skipped.empty()) GTEST_SKIP() << report->skipped;
  std::cout << GetParam().name << ": the Get ended after " << report->milliseconds << " ms\n";
  EXPECT_EQ(report->outcome, kTryAgain);
}

const LimitCase kSystemLimits[] = {
    {"ConnectLimit", Tune().ConnectTimeout(300ms).TotalTimeout(120s)},
    {"TotalLimit", Tune().ConnectTimeout(30s).TotalTimeout(300ms)},
};

INSTANTIATE_TEST_SUITE_P(Limits, SilentNameServerTest, testing::ValuesIn(kSystemLimits),
                         test_support::RowName());
#endif

}  // namespace
}  // namespace net_test
