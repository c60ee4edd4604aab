// The "Курсы" refresh against the floor: our client, text box and scrape
// fetching a 100 KiB rate page from a loopback server, vs a bare blocking
// socket that sends the same request head and reads the same answer.
//
// Fresh: a new client for each refresh, which connects and at its end
// closes; the floor connects, sends, reads and closes. Kept: one client whose
// connection the server keeps; the floor sends and reads on a kept socket. Before reusing
// a kept connection the client looks at it for 1 ms (it must, to see a close
// in time): that check is timed on its own and taken off the kept figures,
// which the floor does not pay.
//
// The window's path: the same kept refresh and the canned one with the Get
// handed to the window's download worker while the caller waits in the
// window's event loop, against the same calls made directly on the caller's
// thread: what the hand-over costs.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_report.h"
#include "net/http_client.h"
#include "net/socket_stream.h"
#include "rates/currency.h"
#include "rates/errors.h"
#include "rates/form_view.h"
#include "rates/http_get.h"
#include "rates/memo_buffer.h"
#include "rates/refresh.h"
#include "tests/loopback/script_server.h"

#ifdef RATES_BENCH_WINDOW_PATH
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QCoreApplication>

#include "app/background_get.h"
#include "app/download_wait.h"
#endif

namespace {

constexpr char kSeparator = ',';
constexpr std::size_t kPageBytes = 100 * 1024;
constexpr rates::Currency kUsd{925012};
constexpr rates::Currency kEur{1001234};
constexpr auto kCheck = std::chrono::milliseconds(1);

void AppendCurrencyRow(std::string& page, int row) {
  static const char* const kCodes[] = {"AUD", "AZN", "GBP", "AMD", "BYN", "BGN", "BRL",
                                       "HUF", "HKD", "DKK", "INR", "KZT", "CAD", "KGS",
                                       "CNY", "MDL", "NOK", "PLN", "RON", "SGD", "TJS"};
  const char* code = kCodes[row % 21];
  char line[512];
  const int length = std::snprintf(
      line, sizeof line,
      "<tr class=\"data\"><td>%03d</td><td>%s</td><td>%d</td>"
      "<td><a href=\"/currency_base/daily/?UniDbQuery.Posted=True&amp;row=%d\">%s</a></td>"
      "<td class=\"right\">%d.%04d</td></tr>\n",
      36 + row, code, 1 + row % 3 * 9, row, code, 10 + row * 7 % 90, row * 1237 % 10000);
  page.append(line, static_cast<std::size_t>(length));
}

// A page shaped like the bank's front page: head, navigation, long tables,
// and the two marked figures somewhere in the middle.
std::string RatePage() {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Банк России</title>\n<link rel=\"stylesheet\" href=\"/static/css/main.css\">\n"
      "</head>\n<body>\n<nav class=\"menu\"><ul><li><a href=\"/about/\">О Банке</a></li>"
      "<li><a href=\"/statistics/\">Статистика</a></li></ul></nav>\n"
      "<table class=\"data\">\n";
  int row = 0;
  while (page.size() < kPageBytes / 2) AppendCurrencyRow(page, row++);
  page +=
      "</table>\n<div class=\"main-indicator\"><table><tr><td class=\"title\">Курсы валют"
      "</td></tr>\n<tr><td><b> USD </b>92.5012</td></tr>\n"
      "<tr><td><b> EUR </b>100.1234</td></tr></table></div>\n<table class=\"data\">\n";
  while (page.size() < kPageBytes - 32) AppendCurrencyRow(page, row++);
  page += "</table>\n</body>\n</html>\n";
  return page;
}

std::string Answer(const std::string& page) {
  return "HTTP/1.1 200 OK\r\nServer: nginx\r\nDate: Mon, 22 Dec 2025 12:00:00 GMT\r\n"
         "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-cache\r\n"
         "Content-Length: " +
         std::to_string(page.size()) + "\r\n\r\n" + page;
}

// What our client sends for the loopback URL, byte for byte (checked in main).
const std::string kRequestHead =
    "GET / HTTP/1.1\r\nContent-Type: text/html\r\nHost: 127.0.0.1\r\n"
    "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";

// The window as RefreshRates sees it: a real text box, the rest dropped.
class MemoView final : public rates::FormView {
 public:
  std::string Edit1Text() const override { return {}; }
  void SetEdit1Text(const std::string&) override {}
  void SetEdit2Text(const std::string&) override {}
  void SetEdit3Text(const std::string&) override {}
  void SetLabel1Caption(const std::string& caption) override { label1_ = caption; }
  void SetLabel2Caption(const std::string& caption) override { label2_ = caption; }
  void SetMemo1Text(std::string text) override { memo_.SetText(std::move(text)); }
  const std::string& Memo1Text() const override { return memo_.Text(); }

 private:
  rates::MemoBuffer memo_;
  std::string label1_;
  std::string label2_;
};

// The page without a network, to show what the text box and scrape cost.
class CannedGet final : public rates::HttpGet {
 public:
  explicit CannedGet(const std::string& body) : body_(body) {}
  std::optional<std::string> Get(const std::string&, std::size_t) override { return body_; }

 private:
  const std::string& body_;
};

// The same answer to every request, on connections kept until the client
// closes them; nothing recorded, so that the loop costs the server the same
// every time.
struct Rig {
  std::string page = RatePage();
  std::string answer = Answer(page);
  net_test::ScriptServer server{net_test::Always({answer}),
                                {.byte_at_a_time = false, .record_requests = false}};
  std::string url = server.Url();
};
Rig* rig = nullptr;

void CountBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rig->answer.size()));
}

// One refresh, or one Get alone, on the client given.
struct RefreshOnce {
  MemoView view;
  rates::RateStore store;
  void operator()(rates::HttpGet& http) {
    rates::RefreshRates(view, http, store, rig->url, kSeparator);
  }
};

struct GetOnce {
  void operator()(net::TIdHTTP& http) const {
    std::optional<std::string> body = http.Get(rig->url, rates::MemoBuffer::kCapacity);
    benchmark::DoNotOptimize(body->data());
  }
};

// A new client for each: it connects, and closes its connection when it goes.
template <typename Once>
void Fresh(benchmark::State& state) {
  Once once;
  try {
    for (auto _ : state) {
      net::TIdHTTP http;
      once(http);
    }
  } catch (const rates::Exception& error) {
    state.SkipWithError(error.Message().c_str());
  }
  CountBytes(state);
}

// One client: the first one connects, the timed ones reuse its connection.
template <typename Once>
void Kept(benchmark::State& state) {
  Once once;
  net::TIdHTTP http;
  try {
    once(http);
    for (auto _ : state) once(http);
  } catch (const rates::Exception& error) {
    state.SkipWithError(error.Message().c_str());
  }
  CountBytes(state);
}

void BM_RefreshFresh(benchmark::State& state) { Fresh<RefreshOnce>(state); }
void BM_GetFresh(benchmark::State& state) { Fresh<GetOnce>(state); }
void BM_RefreshKept(benchmark::State& state) { Kept<RefreshOnce>(state); }
void BM_GetKept(benchmark::State& state) { Kept<GetOnce>(state); }

void BM_RefreshOffline(benchmark::State& state) {
  CannedGet http(rig->page);
  MemoView view;
  rates::RateStore store;
  for (auto _ : state) rates::RefreshRates(view, http, store, rig->url, kSeparator);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rig->page.size()));
}

#ifdef RATES_BENCH_WINDOW_PATH
// As the window downloads: the Get on the worker thread, the caller in the
// window's event loop until the worker wakes it.
struct WindowPath {
  explicit WindowPath(rates::HttpGet& inner)
      : get(
            inner, [this](const std::function<bool()>& done) { wait.Wait(done); },
            [this] { wait.Wake(); }) {}
  app::DownloadWait wait;
  app::BackgroundGet get;
};

void BM_RefreshKeptWindow(benchmark::State& state) {
  RefreshOnce once;
  net::TIdHTTP http;
  WindowPath path(http);
  try {
    once(path.get);
    for (auto _ : state) once(path.get);
  } catch (const rates::Exception& error) {
    state.SkipWithError(error.Message().c_str());
  }
  CountBytes(state);
}

void BM_RefreshOfflineWindow(benchmark::State& state) {
  CannedGet http(rig->page);
  WindowPath path(http);
  MemoView view;
  rates::RateStore store;
  for (auto _ : state) rates::RefreshRates(view, path.get, store, rig->url, kSeparator);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rig->page.size()));
}

// The floor of any hand-over to a waiting thread and back: a bare worker
// thread woken through a condition variable for an empty job, the caller
// asleep on another until it is done.
void BM_HandOverBare(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  bool job = false;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return job || stop; });
      if (stop) return;
      job = false;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    job = true;
    changed.notify_all();
    changed.wait(lock, [&] { return !job; });
  }
  {
    const std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  worker.join();
}
#endif

// ---- the floor: a bare blocking socket

int BareConnect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  peer.sin_port = htons(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the request head and reads the whole answer (its size is known).
bool BareExchange(int fd, std::vector<char>& buffer) {
  if (::send(fd, kRequestHead.data(), kRequestHead.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(kRequestHead.size())) {
    return false;
  }
  std::size_t total = 0;
  while (total < rig->answer.size()) {
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got <= 0) return false;
    total += static_cast<std::size_t>(got);
  }
  return total == rig->answer.size();
}

void BM_SocketFresh(benchmark::State& state) {
  std::vector<char> buffer(32 * 1024);
  for (auto _ : state) {
    const int fd = BareConnect(rig->server.Port());
    const bool whole = fd >= 0 && BareExchange(fd, buffer);
    if (fd >= 0) ::close(fd);
    if (!whole) {
      state.SkipWithError("bare connect-send-read failed");
      break;
    }
  }
  CountBytes(state);
}

// The bare 1 ms look at a kept socket: true when nothing arrived.
bool BareQuiet(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(kCheck.count())) == 0;
}

// Looks at the kept socket for 1 ms first, as our client must, and times
// only the exchange: both sides then start it after the same idle moment.
void BM_SocketKept(benchmark::State& state) {
  std::vector<char> buffer(32 * 1024);
  const int fd = BareConnect(rig->server.Port());
  if (fd < 0) {
    state.SkipWithError("connect to the loopback server failed");
    return;
  }
  for (auto _ : state) {
    const bool quiet = BareQuiet(fd);
    const auto start = std::chrono::steady_clock::now();
    if (!quiet || !BareExchange(fd, buffer)) {
      state.SkipWithError("bare send-read failed");
      break;
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ::close(fd);
  CountBytes(state);
}

// ---- the 1 ms check of a kept connection, ours and a bare poll

void BM_CheckOurs(benchmark::State& state) {
  try {
    const std::unique_ptr<net::Stream> stream =
        net::ConnectTcp("127.0.0.1", rig->server.Port(), {}, std::chrono::seconds(5));
    for (auto _ : state) {
      if (!stream->Quiet(kCheck)) {
        state.SkipWithError("the kept connection was not quiet");
        break;
      }
    }
  } catch (const rates::Exception& error) {
    state.SkipWithError(error.Message().c_str());
  }
}

void BM_CheckBare(benchmark::State& state) {
  const int fd = BareConnect(rig->server.Port());
  if (fd < 0) {
    state.SkipWithError("connect to the loopback server failed");
    return;
  }
  for (auto _ : state) {
    if (!BareQuiet(fd)) {
      state.SkipWithError("the kept connection was not quiet");
      break;
    }
  }
  ::close(fd);
}

BENCHMARK(BM_RefreshFresh)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetFresh)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocketFresh)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshKept)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetKept)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocketKept)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckOurs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckBare)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshOffline)->UseRealTime()->Unit(benchmark::kMicrosecond);
#ifdef RATES_BENCH_WINDOW_PATH
BENCHMARK(BM_RefreshKeptWindow)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshOfflineWindow)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandOverBare)->UseRealTime()->Unit(benchmark::kMicrosecond);
#endif

// The rates the page must give, and the head the floor sends must be ours:
// otherwise the benchmark would time an error path or a different exchange.
bool Checked() {
  net::TIdHTTP http;
  MemoView view;
  rates::RateStore store;
  rates::RefreshRates(view, http, store, rig->url, kSeparator);
  if (store.UsdRate != kUsd || store.EurRate != kEur) {
    std::fprintf(stderr, "bench_refresh: the page scraped to the wrong rates\n");
    return false;
  }
  net_test::ConnectionScript once;
  once.replies.push_back(net_test::Reply{rig->answer});
  net_test::ScriptServer recording({once});
  http.Get(recording.Url(), rates::MemoBuffer::kCapacity);
  recording.WaitIdle();
  const auto requests = recording.Requests();
  if (requests.size() != 1 || requests[0].size() != 1 || requests[0][0] != kRequestHead) {
    std::fprintf(stderr, "bench_refresh: the floor's request head is not ours\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef RATES_BENCH_WINDOW_PATH
  // The window's wait runs the application's event loop.
  QCoreApplication application(argc, argv);
#endif
  std::unique_ptr<Rig> owner;
  try {
    owner = std::make_unique<Rig>();
    rig = owner.get();
    if (!Checked()) return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_refresh: %s\n", error.what());
    return 1;
  }
  std::printf("page %zu bytes, answer %zu bytes, server %s\n", rig->page.size(), rig->answer.size(),
              rig->url.c_str());
  std::vector<bench::RatioPair> pairs = {
      {"refresh, fresh connection: RefreshRates / bare connect-send-read", "BM_RefreshFresh",
       "BM_SocketFresh"},
      {"get, fresh connection: TIdHTTP::Get / bare connect-send-read", "BM_GetFresh",
       "BM_SocketFresh"},
      {"refresh, kept connection, beyond the 1 ms check: RefreshRates / bare send-read",
       "BM_RefreshKept", "BM_SocketKept", "BM_CheckOurs"},
      {"get, kept connection, beyond the 1 ms check: TIdHTTP::Get / bare send-read", "BM_GetKept",
       "BM_SocketKept", "BM_CheckOurs"},
      {"check: the 1 ms look at a kept connection / bare poll of 1 ms", "BM_CheckOurs",
       "BM_CheckBare"}};
#ifdef RATES_BENCH_WINDOW_PATH
  pairs.push_back(
      {"refresh, kept connection, the window's download path / the same on the "
       "caller's thread",
       "BM_RefreshKeptWindow", "BM_RefreshKept"});
  pairs.push_back(
      {"refresh, canned page, the window's download path / the same on the "
       "caller's thread",
       "BM_RefreshOfflineWindow", "BM_RefreshOffline"});
  pairs.push_back(
      {"hand-over: the window's download path beyond the canned refresh / a bare "
       "condition-variable round trip to a worker thread",
       "BM_RefreshOfflineWindow", "BM_HandOverBare", "BM_RefreshOffline"});
#endif
  const int code = bench::RunWithRatios(argc, argv, pairs);
  rig = nullptr;
  return code;
}
