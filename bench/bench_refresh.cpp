// The "Курсы" refresh against the floor: our client, text box and scrape
// fetching a ~100 KB rate page from a loopback server, vs a bare blocking
// socket reading the same bytes on a kept-alive connection.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "rates/currency.h"
#include "rates/errors.h"
#include "rates/form_view.h"
#include "rates/http_get.h"
#include "rates/memo_buffer.h"
#include "rates/refresh.h"
#include "tests/loopback/script_server.h"

namespace {

constexpr char kSeparator = ',';
constexpr std::size_t kPageBytes = 100 * 1024;
constexpr rates::Currency kUsd{925012};
constexpr rates::Currency kEur{1001234};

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

void BM_RefreshOurs(benchmark::State& state) {
  net::TIdHTTP http;
  MemoView view;
  rates::RateStore store;
  try {
    // Connects, so every timed refresh runs on the kept-alive connection.
    rates::RefreshRates(view, http, store, rig->url, kSeparator);
    for (auto _ : state) rates::RefreshRates(view, http, store, rig->url, kSeparator);
  } catch (const rates::Exception& error) {
    state.SkipWithError(error.Message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rig->answer.size()));
}

void BM_GetOurs(benchmark::State& state) {
  net::TIdHTTP http;
  try {
    http.Get(rig->url, rates::MemoBuffer::kCapacity);
    for (auto _ : state) {
      std::optional<std::string> body = http.Get(rig->url, rates::MemoBuffer::kCapacity);
      benchmark::DoNotOptimize(body->data());
    }
  } catch (const rates::Exception& error) {
    state.SkipWithError(error.Message().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rig->answer.size()));
}

void BM_RefreshOffline(benchmark::State& state) {
  CannedGet http(rig->page);
  MemoView view;
  rates::RateStore store;
  for (auto _ : state) rates::RefreshRates(view, http, store, rig->url, kSeparator);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rig->page.size()));
}

void BM_SocketFloor(benchmark::State& state) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  peer.sin_port = htons(rig->server.Port());
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    state.SkipWithError("connect to the loopback server failed");
    if (fd >= 0) ::close(fd);
    return;
  }
  const std::string request =
      "GET / HTTP/1.1\r\nContent-Type: text/html\r\nHost: 127.0.0.1\r\n"
      "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
  std::vector<char> buffer(64 * 1024);
  const std::size_t expected = rig->answer.size();
  for (auto _ : state) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
      state.SkipWithError("send failed");
      break;
    }
    std::size_t total = 0;
    while (total < expected) {
      const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      total += static_cast<std::size_t>(got);
    }
    if (total != expected) {
      state.SkipWithError("short answer");
      break;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}

BENCHMARK(BM_RefreshOurs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetOurs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshOffline)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SocketFloor)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<Rig> owner;
  try {
    owner = std::make_unique<Rig>();
    rig = owner.get();
    // A page that did not scrape would time the error path instead.
    net::TIdHTTP http;
    MemoView view;
    rates::RateStore store;
    rates::RefreshRates(view, http, store, rig->url, kSeparator);
    if (store.UsdRate != kUsd || store.EurRate != kEur) {
      std::fprintf(stderr, "bench_refresh: the page scraped to the wrong rates\n");
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_refresh: %s\n", error.what());
    return 1;
  }
  std::printf("page %zu bytes, answer %zu bytes, server %s\n", rig->page.size(), rig->answer.size(),
              rig->url.c_str());
  const int code = bench::RunWithRatios(
      argc, argv,
      {{"refresh: RefreshRates over loopback / bare socket read", "BM_RefreshOurs",
        "BM_SocketFloor"},
       {"get: TIdHTTP::Get alone / bare socket read", "BM_GetOurs", "BM_SocketFloor"}});
  rig = nullptr;
  return code;
}
