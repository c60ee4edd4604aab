// The rate page end to end: rates-page, fed by a loopback HTTPS source with a
// CA made for the run, writes a folder; nginx, started without root from a
// test configuration around the packaged site, serves it on a loopback port;
// the converter's own refresh path (the net client and rates::RefreshRates)
// reads the figures from it. And a page replaced again and again while nginx
// serves it is never seen half-written.

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "net/http_client.h"
#include "rates/currency.h"
#include "rates/errors.h"
#include "rates/refresh.h"
#include "tests/rates/fake_form.h"

namespace page_end_to_end {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempFolder {
 public:
  TempFolder() {
    std::string name = (fs::temp_directory_path() / "rates-page-e2e.XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Who a child runs as: as we are, or, where we are root, as this unprivileged
// user (nginx then runs as the web server's workers do, without root).
struct Identity {
  uid_t uid = 0;
  gid_t gid = 0;
};

std::optional<Identity> Unprivileged() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) throw std::runtime_error("no user nobody to run nginx as");
  return Identity{nobody->pw_uid, nobody->pw_gid};
}

// A child process with its stdin (and optionally stdout) on pipes; killed and
// reaped when dropped, and killed by the kernel if this test process dies.
class Child {
 public:
  Child(const std::vector<std::string>& args, bool capture_stdout, const fs::path& stderr_file,
        std::optional<Identity> as = std::nullopt) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int in[2];
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (capture_stdout && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (err < 0) throw std::runtime_error("cannot open " + stderr_file.string());
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Only async-signal-safe calls from here to exec.
      ::dup2(in[0], 0);
      if (capture_stdout) ::dup2(out[1], 1);
      ::dup2(err, 2);
      if (as &&
          (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0)) {
        ::_exit(126);
      }
      // After the identity changes, which clear it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(err);
    stdin_ = in[1];
    if (capture_stdout) {
      ::close(out[1]);
      stdout_ = out[0];
    }
  }
  ~Child() {
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      // nginx's master takes its workers with it on SIGTERM; a bound, then KILL.
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(20ms);
      }
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status once the child has ended: its code, or 128 + signal.
  std::optional<int> Ended() {
    if (status_) return status_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  int Wait() {
    while (!Ended()) std::this_thread::sleep_for(2ms);
    return *status_;
  }

  // One line of stdout, waiting at most `limit`.
  std::string ReadLine(std::chrono::milliseconds limit) {
    std::string line;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      pollfd ready{stdout_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char c = 0;
      if (::read(stdout_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    throw std::runtime_error("no line from the child within the limit");
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::optional<int> status_;
};

// A port free on 127.0.0.1 now; nginx binds it a moment later.
int FreePort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(probe);
    throw std::runtime_error("no free loopback port");
  }
  ::close(probe);
  return ntohs(address.sin_port);
}

// A whole answer to `GET path` over a fresh connection, head included, or
// nullopt where no connection is made. Bounded: 10 s per wait.
std::optional<std::string> RawGet(bool ipv6, int port, const std::string& path) {
  const int s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return std::nullopt;
  sockaddr_storage storage{};
  socklen_t size = 0;
  if (ipv6) {
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_addr = in6addr_loopback;
    address->sin6_port = htons(static_cast<std::uint16_t>(port));
    size = sizeof *address;
  } else {
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address->sin_port = htons(static_cast<std::uint16_t>(port));
    size = sizeof *address;
  }
  if (::connect(s, reinterpret_cast<sockaddr*>(&storage), size) != 0) {
    ::close(s);
    return std::nullopt;
  }
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    ::close(s);
    return std::nullopt;
  }
  std::string answer;
  char buffer[4096];
  for (;;) {
    pollfd ready{s, POLLIN, 0};
    if (::poll(&ready, 1, 10000) <= 0) break;
    const ssize_t got = ::recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(s);
  return answer;
}

void ChownTree(const fs::path& root, const Identity& to) {
  if (::chown(root.c_str(), to.uid, to.gid) != 0) throw std::runtime_error("chown failed");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (::lchown(entry.path().c_str(), to.uid, to.gid) != 0) {
      throw std::runtime_error("chown failed");
    }
  }
}

// The loopback HTTPS source, nginx serving the page folder, and runs of
// rates-page between them; one set per test.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    source_folder_ = fs::path(temp_.path()) / "source";
    pages_ = fs::path(temp_.path()) / "pages";
    nginx_prefix_ = fs::path(temp_.path()) / "nginx";
    fs::create_directories(source_folder_);
    fs::create_directories(pages_);
    fs::create_directories(nginx_prefix_);
    // Readable by the unprivileged nginx as /var/lib/rates-page is by www-data.
    fs::permissions(temp_.path(), fs::perms(0755));
    fs::permissions(pages_, fs::perms(0755));
    page_ = pages_ / "index.html";

    source_.emplace(std::vector<std::string>{RATES_PYTHON, RATES_PAGE_TESTS "/end_to_end_source.py",
                                             source_folder_.string()},
                    true, temp_.path() / "source.log");
    source_port_ = std::stoi(source_->ReadLine(60s));
    StartNginx();
  }

  void StartNginx() {
    const std::optional<Identity> as = Unprivileged();
    // A port taken between the probe and nginx's bind makes nginx stop at
    // once; another port then.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      Child config({RATES_PYTHON, RATES_PAGE_TESTS "/nginx_test_config.py", RATES_PAGE_SITE,
                    pages_.string(), std::to_string(port_), nginx_prefix_.string()},
                   false, temp_.path() / "config.log");
      ASSERT_EQ(config.Wait(), 0) << ReadFile(temp_.path() / "config.log");
      if (as) ChownTree(nginx_prefix_, *as);
      const fs::path conf = nginx_prefix_ / "nginx.conf";
      nginx_.emplace(
          std::vector<std::string>{RATES_NGINX, "-p", nginx_prefix_.string(), "-e",
                                   (nginx_prefix_ / "error.log").string(), "-c", conf.string()},
          false, nginx_prefix_ / "stderr.log", as);
      const auto end = Clock::now() + 20s;
      while (Clock::now() < end && !nginx_->Ended()) {
        if (RawGet(false, port_, "/")) return;
        std::this_thread::sleep_for(20ms);
      }
      nginx_.reset();
    }
    FAIL() << "nginx did not start: " << ReadFile(nginx_prefix_ / "error.log")
           << ReadFile(nginx_prefix_ / "stderr.log");
  }

  // One run of rates-page against the source's `path`, started, not awaited.
  std::unique_ptr<Child> StartRatesPage(const std::string& path) {
    return std::make_unique<Child>(
        std::vector<std::string>{RATES_PAGE_BINARY, "--source",
                                 "https://127.0.0.1:" + std::to_string(source_port_) + path,
                                 "--output", page_.string(), "--ca-file",
                                 (source_folder_ / "ca.pem").string()},
        false, temp_.path() / "rates-page.log");
  }

  void WritePage(const std::string& path) {
    ASSERT_EQ(StartRatesPage(path)->Wait(), 0) << ReadFile(temp_.path() / "rates-page.log");
  }

  std::string PageUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  TempFolder temp_;
  fs::path source_folder_, pages_, nginx_prefix_, page_;
  std::optional<Child> source_;
  std::optional<Child> nginx_;
  int source_port_ = 0;
  int port_ = 0;
};

TEST_F(EndToEnd, NginxServesTheWrittenPage) {
  WritePage("/first");
  const std::string page = ReadFile(page_);
  ASSERT_NE(page.find("<b> USD </b>92.5012<"), std::string::npos) << page;

  const std::optional<std::string> answer = RawGet(false, port_, "/");
  ASSERT_TRUE(answer);
  const std::size_t head_end = answer->find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << *answer;
  const std::string head = answer->substr(0, head_end + 2);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  EXPECT_NE(head.find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos) << head;
  EXPECT_EQ(answer->substr(head_end + 4), page);
  // Only the page: no listing, no file beside it, not the placeholder by name.
  for (const char* other : {"/index.html.tmp", "/x", "/..", "/not-fetched.html"}) {
    const std::optional<std::string> other_answer = RawGet(false, port_, other);
    ASSERT_TRUE(other_answer);
    EXPECT_FALSE(other_answer->starts_with("HTTP/1.1 200")) << other << "\n" << *other_answer;
  }
}

// Before the first good run there is no page: a short one says so, with a
// status the converter reports as an error, never a bare 404.
TEST_F(EndToEnd, NotFetchedYetUntilTheFirstPage) {
  for (const char* path : {"/", "/index.html"}) {
    SCOPED_TRACE(path);
    const std::optional<std::string> answer = RawGet(false, port_, path);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with("HTTP/1.1 503 ")) << *answer;
    EXPECT_NE(answer->find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("The rates are not fetched yet"), std::string::npos) << *answer;
    EXPECT_NE(answer->find("journalctl -u rates-page.service"), std::string::npos) << *answer;
  }
  // What a user who presses the button then reads: the status line.
  test_support::FakeForm form;
  rates::RateStore store;
  net::TIdHTTP http;
  try {
    rates::RefreshRates(form, http, store, PageUrl(), ',');
    ADD_FAILURE() << "refreshed from the placeholder";
  } catch (const rates::Exception& e) {
    EXPECT_EQ(e.Message(), "HTTP/1.1 503 Service Temporarily Unavailable") << e.ClassName();
  }
  WritePage("/first");
  const std::optional<std::string> answer = RawGet(false, port_, "/");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->starts_with("HTTP/1.1 200 OK\r\n")) << *answer;
}

TEST_F(EndToEnd, ConverterRefreshReadsTheFigures) {
  WritePage("/first");
  test_support::FakeForm form;
  rates::RateStore store;
  net::TIdHTTP http;
  try {
    ASSERT_TRUE(rates::RefreshRates(form, http, store, PageUrl(), ','));
  } catch (const rates::Exception& e) {
    FAIL() << e.ClassName() << ": " << e.Message();
  }
  EXPECT_EQ(store.UsdRate.count, 925012);
  EXPECT_EQ(store.EurRate.count, 1002500);
  EXPECT_NE(form.label1.find("92,5012"), std::string::npos) << form.label1;
  EXPECT_NE(form.label2.find("100,25"), std::string::npos) << form.label2;
}

// A refused run (the source's protection page with 200, a 403) leaves the
// page nginx serves as it was, byte for byte.
TEST_F(EndToEnd, RefusalLeavesTheServedPage) {
  WritePage("/first");
  const std::optional<std::string> before = RawGet(false, port_, "/");
  ASSERT_TRUE(before);
  for (const auto& [path, status] : {std::pair{"/protection", 30}, std::pair{"/forbidden", 20}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(StartRatesPage(path)->Wait(), status) << ReadFile(temp_.path() / "rates-page.log");
    const std::optional<std::string> after = RawGet(false, port_, "/");
    ASSERT_TRUE(after);
    // The head's Date line may move on; the rest may not.
    const auto body = [](const std::string& answer) {
      return answer.substr(answer.find("\r\n\r\n"));
    };
    EXPECT_EQ(body(*after), body(*before));
    EXPECT_NE(after->find("\r\nLast-Modified: "), std::string::npos);
    EXPECT_EQ(after->substr(after->find("\r\nLast-Modified: "), 50),
              before->substr(before->find("\r\nLast-Modified: "), 50));
  }
}

// rates-page replaces the page, alternating two documents, while the
// converter's client fetches it through nginx in a loop. Every page fetched
// must be one of the pages the runs left behind whole (read from the folder
// after each run), and after each run the page served is that run's.
TEST_F(EndToEnd, ReplacedPageIsNeverSeenHalfWritten) {
  constexpr int kRuns = 40;
  constexpr int kMaxFetches = 200000;
  const auto deadline = Clock::now() + 240s;

  WritePage("/first");
  std::set<std::string> whole = {ReadFile(page_)};
  std::map<std::string, int> fetched;  // each distinct body, how often
  net::TIdHTTP http;
  int fetches = 0;
  int runs = 0;
  const auto fetch = [&] {
    std::optional<std::string> body = http.Get(PageUrl(), 1024 * 1024);
    if (!body) throw std::runtime_error("a page past 1 MiB");
    ++fetches;
    return *body;
  };
  try {
    for (; runs < kRuns && Clock::now() < deadline; ++runs) {
      std::unique_ptr<Child> run = StartRatesPage(runs % 2 == 0 ? "/second" : "/first");
      do {
        ++fetched[fetch()];
      } while (!run->Ended() && fetches < kMaxFetches && Clock::now() < deadline);
      ASSERT_EQ(run->Wait(), 0) << ReadFile(temp_.path() / "rates-page.log");
      const std::string written = ReadFile(page_);
      whole.insert(written);
      EXPECT_EQ(fetch(), written) << "after run " << runs;
    }
  } catch (const rates::Exception& e) {
    FAIL() << e.ClassName() << ": " << e.Message();
  }
  EXPECT_GE(runs, 2) << "too few runs within the time bound";
  std::cout << runs << " runs of rates-page, " << fetches << " fetches, " << fetched.size()
            << " distinct pages served\n";
  for (const auto& [body, count] : fetched) {
    EXPECT_TRUE(whole.contains(body)) << count << " fetches saw a page no run left whole ("
                                      << body.size() << " bytes), starting:\n"
                                      << body.substr(0, 300);
  }
  // Both documents were served (each run's own page is fetched after it).
  int usd_first = 0, usd_second = 0;
  for (const std::string& page : whole) {
    usd_first += page.find("<b> USD </b>92.5012<") != std::string::npos;
    usd_second += page.find("<b> USD </b>93.1<") != std::string::npos;
  }
  EXPECT_GE(usd_first, 1);
  EXPECT_GE(usd_second, 1);
}

}  // namespace
}  // namespace page_end_to_end
