// Many refreshes and conversions in one process, the real client against a
// loopback server of its own, to show that memory stays flat once warm.
//
//   long_run [refreshes [conversions [margin_kib]]]   (10000 100000 1024)
//
// The counted refreshes and conversions follow a warm-up of their own: a
// tenth as many again, and never fewer than kWarmUpRefreshes refreshes, so
// that a short run warms up as fully as a long one. Prints peak (VmHWM) and
// current (VmRSS) memory at the start, after the warm-up and at the end.
// Exit status: 0 flat, 1 the peak grew past the warm-up figure by more than
// the margin, 2 a refresh or conversion ended otherwise than expected, 3 the
// server could not start.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "rates/conversion.h"
#include "rates/errors.h"
#include "rates/refresh.h"
#include "tests/loopback/script_server.h"
#include "tests/rates/fake_form.h"

namespace {

// ---- What the server answers to its n-th request, and what that should do.

// Rates that change with every answer, so that a refresh which silently did
// nothing shows.
std::int64_t UsdCount(std::uint64_t n) { return static_cast<std::int64_t>(9000 + n % 100) * 100; }
std::int64_t EurCount(std::uint64_t n) {
  return 1000000 + static_cast<std::int64_t>((n * 37) % 10000);
}

std::string Figure(std::int64_t count) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%04lld", static_cast<long long>(count / 10000),
                static_cast<long long>(count % 10000));
  return text;
}

enum class Outcome { kStored, kServerError, kNoEuroFigure };

Outcome OutcomeOf(std::uint64_t n) {
  if (n % 250 == 249) return Outcome::kServerError;
  if (n % 333 == 332) return Outcome::kNoEuroFigure;
  return Outcome::kStored;
}

// Tens of KB, like the rate site's front page: navigation, a table of
// currencies, scripts; bare LF line ends, which the text box turns to CR LF.
std::string Page(std::uint64_t n) {
  static const std::vector<std::string> kCodes = {
      "AUD", "AZN", "GBP", "AMD", "BYN", "BGN", "BRL", "HUF", "HKD", "DKK", "INR",
      "KZT", "CAD", "KGS", "CNY", "MDL", "NOK", "PLN", "RON", "XDR", "SGD", "TJS",
      "TRY", "TMT", "UZS", "UAH", "CZK", "SEK", "CHF", "ZAR", "KRW", "JPY"};
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Банк России — официальные курсы валют</title>\n<style>\n";
  for (int i = 0; i < 120; ++i) {
    page += ".col-" + std::to_string(i) + " { margin: 0 " + std::to_string(i % 7) +
            "px; padding: 2px 4px; font: 14px/1.4 sans-serif; }\n";
  }
  page += "</style>\n</head>\n<body>\n<nav><ul>\n";
  for (int i = 0; i < 60; ++i) {
    page += "  <li><a href=\"/section/" + std::to_string(i) + "/\">Раздел " + std::to_string(i) +
            "</a></li>\n";
  }
  page += "</ul></nav>\n<main>\n<h1>Официальные курсы валют на заданную дату</h1>\n";
  page += "<p><b> USD </b>" + Figure(UsdCount(n)) + "</b></p>\n";
  if (OutcomeOf(n) != Outcome::kNoEuroFigure) {
    page += "<p><b> EUR </b>" + Figure(EurCount(n)) + "</b></p>\n";
  }
  page += "<table class=\"data\">\n";
  for (int round = 0; round < 4; ++round) {
    for (std::size_t i = 0; i < kCodes.size(); ++i) {
      page += "<tr><td>" + std::to_string(100 + i) + "</td><td>" + kCodes[i] +
              "</td><td>1</td><td>Валюта " + kCodes[i] + "</td><td>" +
              Figure(static_cast<std::int64_t>(100000 + i * 3571 + n % 97)) + "</td></tr>\n";
    }
  }
  page += "</table>\n</main>\n<script>\n";
  for (int i = 0; i < 80; ++i) {
    page += "window.metrics.push({id: " + std::to_string(i) + ", at: " + std::to_string(n) +
            ", kind: 'view'});\n";
  }
  page += "</script>\n</body>\n</html>\n";
  return page;
}

std::string Chunked(const std::string& body) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += 4096) {
    const std::size_t size = std::min<std::size_t>(4096, body.size() - at);
    char line[32];
    std::snprintf(line, sizeof line, "%zx\r\n", size);
    out += line;
    out.append(body, at, size);
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Keep-alive answers with a session cookie each time, a visit cookie every
// second one (500 names: more than the store keeps, so it is full and
// forgetting before the warm-up ends), a close every 97th, chunked framing
// every third.
bool ClosesAfter(std::uint64_t n) { return n % 97 == 96; }

std::string AnswerFor(std::uint64_t n) {
  std::string head = OutcomeOf(n) == Outcome::kServerError ? "HTTP/1.1 503 Service Unavailable\r\n"
                                                           : "HTTP/1.1 200 OK\r\n";
  head += "Server: long-run\r\nContent-Type: text/html; charset=utf-8\r\n";
  head += "Set-Cookie: session=" + std::to_string(n * 2654435761u) + "; path=/; HttpOnly\r\n";
  if (n % 2 == 0) head += "Set-Cookie: visit" + std::to_string(n / 2 % 500) + "=1; path=/\r\n";
  if (ClosesAfter(n)) head += "Connection: close\r\n";
  const std::string body =
      OutcomeOf(n) == Outcome::kServerError ? "<h1>Service Unavailable</h1>\n" : Page(n);
  if (n % 3 == 1) return head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(body);
  return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The loopback server's side: the n-th request over all connections gets
// AnswerFor(n), and the connection closes after an answer that says so.
net_test::Responder Answers() {
  auto reply = std::make_shared<net_test::Reply>();
  return [reply](const net_test::Turn& turn) -> net_test::Step {
    if (turn.request > 0 && ClosesAfter(turn.overall - 1)) {
      return {nullptr, net_test::After::kClose};
    }
    reply->bytes = AnswerFor(turn.overall);
    return {reply.get()};
  };
}

// ---- Conversions: amounts typed by a user, some of them wrong.

struct Amount {
  const char* text;
  const char* error;  // class name expected, or nullptr for a result
};

const Amount kAmounts[] = {
    {"1", nullptr},
    {"100", nullptr},
    {"12,5", nullptr},
    {"0,01", nullptr},
    {"1000000", nullptr},
    {"123456789,123", nullptr},
    {"-5", nullptr},
    {"", nullptr},
    {"  7", nullptr},
    {"abc", "EConvertError"},
    {"1,2,3", "EConvertError"},
    {"12.5", "EConvertError"},
};

// ---- Memory figures.

struct Memory {
  long peak_kib = -1;     // VmHWM
  long current_kib = -1;  // VmRSS
};

Memory ReadMemory() {
  Memory memory;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) memory.peak_kib = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) memory.current_kib = std::atol(line.c_str() + 6);
  }
  return memory;
}

using Clock = std::chrono::steady_clock;

void Report(const char* when, const Memory& memory, long refreshes, long conversions,
            Clock::time_point start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "%-8s VmHWM %7ld kB  VmRSS %7ld kB  after %6ld refreshes, %7ld conversions, %7.1f s\n", when,
      memory.peak_kib, memory.current_kib, refreshes, conversions, seconds);
  std::fflush(stdout);
}

long Argument(int argc, char** argv, int index, long fallback) {
  return argc > index ? std::atol(argv[index]) : fallback;
}

// Counts results other than expected, naming the first few.
class Tally {
 public:
  void Unexpected(const std::string& what) {
    if (++count_ <= 10) std::fprintf(stderr, "unexpected: %s\n", what.c_str());
  }
  long Count() const { return count_; }

 private:
  long count_ = 0;
};

// The n-th refresh: the server's n-th answer says how it must end.
void Refresh(std::uint64_t n, rates::FormView& form, rates::HttpGet& http, rates::RateStore& store,
             const std::string& url, Tally& tally) {
  const rates::RateStore before = store;
  std::string error;
  try {
    if (!rates::RefreshRates(form, http, store, url, ',')) error = "an empty page";
  } catch (const rates::Exception& e) {
    error = e.ClassName();
  }
  const std::string where = "refresh " + std::to_string(n) + ": ";
  switch (OutcomeOf(n)) {
    case Outcome::kStored:
      if (!error.empty()) tally.Unexpected(where + error);
      if (store.UsdRate.count != UsdCount(n) || store.EurRate.count != EurCount(n)) {
        tally.Unexpected(where + "rates not stored");
      }
      return;
    case Outcome::kServerError:
    case Outcome::kNoEuroFigure: {
      const bool server_error = OutcomeOf(n) == Outcome::kServerError;
      if (error != (server_error ? "EIdHTTPProtocolException" : "EConvertError")) {
        tally.Unexpected(where + (error.empty() ? "no error" : error));
      }
      if (store.UsdRate != before.UsdRate || store.EurRate != before.EurRate) {
        tally.Unexpected(where + "rates changed on a failure");
      }
      return;
    }
  }
}

void Convert(std::uint64_t n, test_support::FakeForm& form, const rates::RateStore& store,
             Tally& tally) {
  const Amount& amount = kAmounts[n % std::size(kAmounts)];
  form.edit1 = amount.text;
  std::string error;
  try {
    rates::ConvertAmount(form, store, ',');
  } catch (const rates::Exception& e) {
    error = e.ClassName();
  }
  if (error != (amount.error ? amount.error : "")) {
    tally.Unexpected(std::string("conversion of '") + amount.text +
                     "': " + (error.empty() ? "no error" : error));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long refreshes = Argument(argc, argv, 1, 10000);
  const long conversions = Argument(argc, argv, 2, 100000);
  const long margin_kib = Argument(argc, argv, 3, 1024);
  if (refreshes < 10 || conversions < 0 || margin_kib < 0) {
    std::fprintf(stderr, "usage: long_run [refreshes (>= 10) [conversions [margin_kib]]]\n");
    return 3;
  }
  // Enough to fill the cookie store (the visit cookies' 500 names pass its
  // 300 by refresh 600) and a sanitizer's 16 MiB quarantine of freed blocks
  // (tens of KB a refresh), whatever the count: before both are full, memory
  // grows for reasons of their own.
  constexpr long kWarmUpRefreshes = 1000;
  const long warm_refreshes = std::max(refreshes / 10, kWarmUpRefreshes);
  const long warm_conversions = conversions * warm_refreshes / refreshes;
  const long all_refreshes = warm_refreshes + refreshes;
  const long all_conversions = warm_conversions + conversions;

  const Clock::time_point start = Clock::now();
  std::unique_ptr<net_test::ScriptServer> server;
  try {
    // Only counts: recording thousands of request heads would itself grow the process.
    server = std::make_unique<net_test::ScriptServer>(
        Answers(),
        net_test::ScriptServer::Options{.byte_at_a_time = false, .record_requests = false});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "long_run: %s\n", e.what());
    return 3;
  }
  const std::string url = server->Url();
  std::printf(
      "%ld refreshes of a %zu-byte page at %s, %ld conversions, after a warm-up of %ld "
      "and %ld\n",
      refreshes, Page(0).size(), url.c_str(), conversions, warm_refreshes, warm_conversions);
  Report("start", ReadMemory(), 0, 0, start);

  Tally tally;
  Memory warm;
  Memory end;
  {
    net::TIdHTTP http;  // the window's settings
    test_support::FakeForm form;
    rates::RateStore store{rates::Currency{300000}, rates::Currency{400000}};
    long converted = 0;
    for (long i = 0; i < all_refreshes; ++i) {
      Refresh(static_cast<std::uint64_t>(i), form, http, store, url, tally);
      // The conversions spread evenly over the refreshes.
      for (const long due = all_conversions * (i + 1) / all_refreshes; converted < due;
           ++converted) {
        Convert(static_cast<std::uint64_t>(converted), form, store, tally);
      }
      if (i + 1 == warm_refreshes) {
        warm = ReadMemory();
        Report("warm-up", warm, i + 1, converted, start);
      }
    }
    end = ReadMemory();
    Report("end", end, all_refreshes, converted, start);
  }
  const int connections = server->Connections();
  server.reset();

  std::printf("connections %d; peak grew %ld kB after warm-up (margin %ld kB); current %+ld kB\n",
              connections, end.peak_kib - warm.peak_kib, margin_kib,
              end.current_kib - warm.current_kib);
  std::fflush(stdout);  // a leak report at exit aborts without flushing
  if (tally.Count() > 0) {
    std::fprintf(stderr, "%ld unexpected results\n", tally.Count());
    return 2;
  }
  if (end.peak_kib - warm.peak_kib > margin_kib) {
    std::fprintf(stderr, "memory grew after the warm-up\n");
    return 1;
  }
  return 0;
}
