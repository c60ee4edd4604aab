// The whole "Курсы" command, with the real client, against servers that do
// not play fair: each row ends within its configured limits, raises its
// exact error, leaves rates, labels and the text box as they were, holds no
// more heap than the capacities allow while it runs, and keeps none after.
// Also a fair page near the capacity, for the copies of it a refresh holds.

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "rates/errors.h"
#include "rates/memo_buffer.h"
#include "rates/refresh.h"
#include "tests/loopback/script_server.h"
#include "tests/rates/fake_form.h"
#include "tests/row_name.h"

// Every operator new and delete of this program passes through these
// counters: the live heap in bytes, and its peak since the last Mark().
namespace heap {
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};

std::int64_t UsableSize(void* block) {
#ifdef _WIN32
  return static_cast<std::int64_t>(::_msize(block));
#else
  return static_cast<std::int64_t>(::malloc_usable_size(block));
#endif
}

// Starts a new peak at the live heap of now; returns it.
std::int64_t Mark() {
  const std::int64_t now = live.load();
  peak.store(now);
  return now;
}

void* Allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  const std::int64_t bytes = UsableSize(block);
  const std::int64_t now = live.fetch_add(bytes) + bytes;
  std::int64_t high = peak.load();
  while (now > high && !peak.compare_exchange_weak(high, now)) {
  }
  return block;
}

void Free(void* block) {
  if (block == nullptr) return;
  live.fetch_sub(UsableSize(block));
  std::free(block);
}
}  // namespace heap

void* operator new(std::size_t size) { return heap::Allocate(size); }
void* operator new[](std::size_t size) { return heap::Allocate(size); }
void operator delete(void* block) noexcept { heap::Free(block); }
void operator delete[](void* block) noexcept { heap::Free(block); }
void operator delete(void* block, std::size_t) noexcept { heap::Free(block); }
void operator delete[](void* block, std::size_t) noexcept { heap::Free(block); }

namespace hostile_test {
namespace {

using test_support::PrintTo;

using namespace std::chrono_literals;
using net_test::After;
using net_test::ConnectionScript;
using net_test::Reply;
using net_test::ScriptServer;

constexpr std::size_t kKiB = 1024;
// The refresh reads a page up to the text box's capacity.
constexpr std::size_t kBodyCapacity = rates::MemoBuffer::kCapacity;
constexpr std::size_t kHeaderCapacity = 256 * kKiB;

// Small limits so that every row ends in a second or two.
net::HttpSettings Settings() {
  net::HttpSettings settings;
  settings.connect_timeout = 1s;
  settings.read_timeout = 500ms;
  settings.error_body_timeout = 500ms;
  settings.total_timeout = 3s;
  settings.answer.max_header_bytes = kHeaderCapacity;
  settings.answer.max_error_body_bytes = 16 * kKiB;
  return settings;
}

net::HttpSettings Trickle() {
  net::HttpSettings settings = Settings();
  settings.read_timeout = 3s;  // longer than the gap: no single wait ends it
  settings.total_timeout = 2500ms;
  return settings;
}

// While a refresh runs, the heap may hold what the capacities let in: a body
// growing to its limit (its buffer up to twice that, and for a moment the
// buffer it outgrew as well), the header values kept, plus a MiB for buffers
// and threads. An unbounded read holds hundreds of MiB here before the whole
// Get's limit ends it.
constexpr std::int64_t kHeapBound =
    static_cast<std::int64_t>(3 * kBodyCapacity + 4 * kHeaderCapacity + 1024 * kKiB);
// After the row, the heap is back where it was but for what the test
// framework keeps of its own.
constexpr std::int64_t kKeptBound = 16 * static_cast<std::int64_t>(kKiB);

// The figures a leak through any bound would store: rates the page would
// change, if the client ever handed it over.
const std::string kPageLine =
    "<tr><td><b> USD </b>99.99</td><td><b> EUR </b>88.88</td><td>filler filler</td></tr>\r\n";
const std::string kPage = "<html><body><table>\r\n" + kPageLine + "</table></body></html>\r\n";

std::string Numbered(const std::string& prefix, int count, const std::string& suffix) {
  std::string out;
  for (int i = 0; i < count; ++i) out += prefix + std::to_string(i) + suffix;
  return out;
}

std::string Chunk(const std::string& data) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string size;
  for (std::size_t n = data.size(); n > 0; n /= 16) size.insert(size.begin(), kHex[n % 16]);
  return size + "\r\n" + data + "\r\n";
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";
const std::string kChunked = kOk + "Transfer-Encoding: chunked\r\n\r\n";
const std::string kCapacity(rates::messages::kMemoCapacity);
const std::string kHeaderTooLarge(net::messages::kHeaderTooLarge);
const std::string kLineTooLong(net::messages::kMaxLineLength);
const std::string kTimeout(net::messages::kReadTimeout);

struct HostileCase {
  const char* name;
  ConnectionScript script;
  std::string error;    // exception class
  std::string message;  // its exact text
  net::HttpSettings settings = Settings();
};

ConnectionScript Plays(std::string bytes, std::string endless = "", After after = After::kKeep) {
  Reply reply;
  reply.bytes = std::move(bytes);
  reply.endless = std::move(endless);
  return {{reply}, after};
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> rows = {
      {"EndlessBodyWithHugeLength",
       Plays(kOk + "Content-Length: 1000000000000000\r\n\r\n", kPageLine), "EInvalidOperation",
       kCapacity},
      {"EndlessBodyUntilClose", Plays(kOk + "\r\n" + kPage, kPageLine), "EInvalidOperation",
       kCapacity},
      {"EndlessChunks", Plays(kChunked, Chunk(kPageLine)), "EInvalidOperation", kCapacity},
      // A data byte in every 16 KB of framing: the page grows too slowly to
      // reach its limit, the framing is held a line at a time, and the
      // whole Get's limit ends it.
      {"EndlessChunkFraming", Plays(kChunked, "1 ;" + std::string(16000, 'x') + "\r\nb\r\n"),
       "EIdReadTimeout", kTimeout},
      {"EndlessHeaderBlock", Plays(kOk, "X-Filler: " + std::string(60, 'f') + "\r\n"),
       "EIdException", kHeaderTooLarge},
      {"AcceptsAndNeverAnswers", {{}, After::kKeep}, "EIdReadTimeout", kTimeout},
      // A byte a second stays inside every wait; the whole Get's limit ends it.
      {"TricklesABytePerSecond",
       {{Reply{kOk + "Content-Length: " + std::to_string(kPage.size()) + "\r\n\r\n" + kPage, 0, 0ms,
               1s}},
        After::kKeep},
       "EIdReadTimeout",
       kTimeout,
       Trickle()},
      {"ResetInsideBody", Plays(kOk + "Content-Length: 100000\r\n\r\n" + kPage, "", After::kReset),
       "EIdSocketError", net::SocketErrorMessage(10054)},
      {"ContentLength2Pow63", Plays(kOk + "Content-Length: 9223372036854775808\r\n\r\n", kPageLine),
       "EInvalidOperation", kCapacity},
      {"ChunkSizeOverflows", Plays(kChunked + "1FFFFFFFFFFFFFFFFFFFF\r\n", kPageLine),
       "EInvalidOperation", kCapacity},
      // Each a new name, far past what the cookie store keeps.
      {"ThousandsOfSetCookie",
       Plays("HTTP/1.1 503 Service Unavailable\r\n" +
             Numbered("Set-Cookie: session", 5000, "=0123456789abcdef; path=/\r\n") +
             "Content-Length: 0\r\n\r\n"),
       "EIdHTTPProtocolException", "HTTP/1.1 503 Service Unavailable"},
      {"EndlessSetCookieFlood",
       Plays(kOk, "Set-Cookie: flood=" + std::string(100, 'c') + "; path=/\r\n"), "EIdException",
       kHeaderTooLarge},
      {"EndlessInterimAnswers", Plays("", "HTTP/1.1 100 Continue\r\n\r\n"), "EIdException",
       kHeaderTooLarge},
      {"HeaderLineOverLimit", Plays(kOk + "X-Long: ", std::string(4096, 'a')),
       "EIdReadLnMaxLineLengthExceeded", kLineTooLong},
      {"StatusLineOverLimit", Plays("HTTP/1.1 200 ", Repeat("OK ", 1000)),
       "EIdReadLnMaxLineLengthExceeded", kLineTooLong},
      {"ChunkSizeLineOverLimit", Plays(kChunked, std::string(4096, '0')),
       "EIdReadLnMaxLineLengthExceeded", kLineTooLong},
  };
  return rows;
}

// What one refresh did to the user's view of the program.
struct Seen {
  std::string error;
  std::string message;
  bool returned = false;  // RefreshRates returned instead of raising
};

const rates::RateStore kBefore{rates::Currency{300000}, rates::Currency{400000}};
const std::string kPreviousPage = "<b> USD </b>30</b>\r\n<b> EUR </b>40</b>\r\n";

// One refresh against the row's server, and what it left of the view.
void RunRow(const HostileCase& row) {
  test_support::FakeForm form;
  form.memo.SetText(kPreviousPage);
  rates::RateStore store = kBefore;
  auto server = std::make_unique<ScriptServer>(std::vector<ConnectionScript>{row.script});
  const std::string url = server->Url();
  server->WaitIdle();
  net::TIdHTTP http(row.settings);
  const std::int64_t heap_at_start = heap::Mark();

  std::future<Seen> done = std::async(std::launch::async, [&] {
    Seen seen;
    try {
      rates::RefreshRates(form, http, store, url, ',');
      seen.returned = true;
    } catch (const rates::Exception& e) {
      seen.error = e.ClassName();
      seen.message = e.Message();
    }
    return seen;
  });
  // Only a bound on how long this test waits: every row should end by its
  // total_timeout; far past it, the server is stopped to set the client free.
  if (done.wait_for(row.settings.total_timeout + 10s) != std::future_status::ready) {
    ADD_FAILURE() << "the refresh did not end within its limits";
    server.reset();
  }
  const Seen seen = done.get();
  const std::int64_t held = heap::peak.load() - heap_at_start;
  std::cout << row.name << ": the refresh held at most " << held / 1024 << " KiB of heap\n";

  EXPECT_FALSE(seen.returned);
  EXPECT_EQ(seen.error, row.error);
  EXPECT_EQ(seen.message, row.message);
  EXPECT_EQ(store.UsdRate.count, kBefore.UsdRate.count);
  EXPECT_EQ(store.EurRate.count, kBefore.EurRate.count);
  EXPECT_EQ(form.label1, "USD: 30");
  EXPECT_EQ(form.label2, "EUR: 40");
  EXPECT_EQ(form.memo.Text(), kPreviousPage);
  EXPECT_EQ(form.memo_sets, 0);
  EXPECT_LE(held, kHeapBound) << "heap bytes held while the refresh ran";
}

class HostileServerTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileServerTest, EndsWithItsErrorAndChangesNothing) {
  const HostileCase& row = GetParam();
  if (net_test::EndsWithReset({row.script}) && !net_test::ResetsReachThePeer()) {
    GTEST_SKIP() << net_test::kNoResetReason;
  }
  const std::int64_t heap_before = heap::Mark();
  RunRow(row);
  EXPECT_LE(heap::live.load() - heap_before, kKeptBound) << "heap bytes the row left behind";
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileServerTest, testing::ValuesIn(Cases()),
                         test_support::RowName());

// A server that sets a cookie of about 1 MB with every answer, under a new
// name each time, on 63 continuation lines of 16 KB (each header block
// under 1 MiB): its value on one answer, its path on the next. Cookies that
// large are never stored whole nor sent: after 1,000 answers the client
// holds no more than a store of small cookies and its connection, and every
// request head is small.
TEST(CookieFloodTest, MegabyteCookiesLeaveMemoryFlat) {
  constexpr int kAnswers = 1000;
  const std::string line = " " + std::string(16000, 'v') + "\r\n";
  const std::string continued = Repeat(line, 63);
  // The value's cookie would be sent back: its path is "/".
  const std::string continued_to_root =
      Repeat(line, 62) + " " + std::string(16000, 'v') + "; path=/\r\n";
  auto reply = std::make_shared<Reply>();
  // One buffer for every answer, so that the server's side stays flat too.
  reply->bytes.reserve(continued.size() + 32 * kKiB);
  net_test::Responder responder = [reply, continued,
                                   continued_to_root](const net_test::Turn& turn) {
    const std::string n = std::to_string(turn.overall);
    std::string& bytes = reply->bytes;
    bytes.assign(kOk);
    bytes += "Set-Cookie: small=" + n + "; path=/\r\n";
    if (turn.overall % 2 == 0) {
      bytes += "Set-Cookie: value" + n + "=" + std::string(16000, 'v') + "\r\n" + continued_to_root;
    } else {
      bytes += "Set-Cookie: path" + n + "=1; path=/" + std::string(16000, 'p') + "\r\n" + continued;
    }
    bytes += "Content-Length: 2\r\n\r\nok";
    return net_test::Step{reply.get()};
  };
  ScriptServer server(responder, {.byte_at_a_time = false, .record_requests = false});
  net::HttpSettings settings = Settings();
  settings.answer.max_header_bytes = net::AnswerLimits{}.max_header_bytes;
  net::TIdHTTP http(settings);

  const std::int64_t base = heap::Mark();
  std::string figures;
  for (int i = 1; i <= kAnswers; ++i) {
    ASSERT_EQ(http.Get(server.Url(), kBodyCapacity), std::optional<std::string>("ok")) << i;
    if (i == 10 || i % 250 == 0) {
      figures += " " + std::to_string(i) + ": " + std::to_string((heap::live.load() - base) / 1024);
    }
  }
  const std::int64_t kept = heap::live.load() - base;
  const std::int64_t held = heap::peak.load() - base;
  std::cout << "client heap in KiB after so many answers setting a 1 MB cookie:" << figures
            << "; at most " << held / 1024 << " KiB while one was read; longest request head "
            << server.LongestRequest() << " bytes\n";
  // The path cookies, kept without their path, a few bytes each up to the
  // store's 300, and the connection's receive buffer.
  EXPECT_LE(kept, 256 * static_cast<std::int64_t>(kKiB)) << "heap bytes the client kept";
  // One header block in flight: its longest value growing (up to twice its
  // size, and the buffer it outgrew), trimmed once, plus a MiB for buffers.
  EXPECT_LE(held, 4 * static_cast<std::int64_t>(net::AnswerLimits{}.max_header_bytes) +
                      1024 * static_cast<std::int64_t>(kKiB));
  // The request line, the four fixed headers and "Cookie: small=<n>".
  EXPECT_LE(server.LongestRequest(), 256u);
}

// A page near the box's capacity, refreshed twice on one connection. The
// heap may hold the page as received and the box's text, never a third
// copy: none read back, none left over from the previous refresh.
struct LargePageCase {
  const char* name;
  std::string line_end;
  // Copies of the page the first refresh may hold at once: one where the box
  // keeps the received page as it is, two where it normalises a copy.
  int first_copies;
};

// About 15.9 MiB, in lines long enough that CR LF for each LF still fits the box.
std::string LargePage(const std::string& line_end) {
  const std::string filler = std::string(250, 'f') + line_end;
  std::string page = "<html><body>" + line_end + "<p><b> USD </b>99.99</p>" + line_end +
                     "<p><b> EUR </b>88.88</p>" + line_end;
  page.reserve(kBodyCapacity);
  for (std::size_t line = 0; line < kBodyCapacity / 252 - 150; ++line) page += filler;
  return page + "</body></html>" + line_end;
}

class LargePageTest : public testing::TestWithParam<LargePageCase> {};

TEST_P(LargePageTest, HoldsAtMostTwoCopiesOfThePage) {
  const LargePageCase& row = GetParam();
  const std::string page = LargePage(row.line_end);
  const Reply reply{kOk + "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page};
  ScriptServer server({ConnectionScript{{reply, reply}, After::kKeep}});
  net::HttpSettings settings = Settings();
  settings.total_timeout = 60s;  // far more than a loopback copy of 16 MiB takes
  net::TIdHTTP http(settings);
  test_support::FakeForm form;
  rates::RateStore store = kBefore;
  const auto page_bytes = static_cast<std::int64_t>(page.size());
  constexpr std::int64_t kSlack = 1024 * static_cast<std::int64_t>(kKiB);
  const std::int64_t heap_at_start = heap::Mark();

  ASSERT_TRUE(rates::RefreshRates(form, http, store, server.Url(), ','));
  const std::int64_t first = heap::peak.load() - heap_at_start;
  ASSERT_TRUE(rates::RefreshRates(form, http, store, server.Url(), ','));
  const std::int64_t both = heap::peak.load() - heap_at_start;
  std::cout << row.name << ": refreshes of a " << page_bytes / 1024 << " KiB page held at most "
            << first / 1024 << " KiB of heap (the first), " << both / 1024
            << " KiB (the second, the first's text in the box)\n";

  EXPECT_EQ(store.UsdRate.count, 999900);
  EXPECT_EQ(store.EurRate.count, 888800);
  // The same page with CR LF line ends is what the box must hold.
  EXPECT_TRUE(form.memo.Text() == LargePage("\r\n")) << "the box holds other text";
  EXPECT_LE(first, row.first_copies * page_bytes + kSlack)
      << "heap bytes held by the first refresh";
  EXPECT_LE(both, 2 * page_bytes + kSlack) << "heap bytes held by both refreshes";
}

INSTANTIATE_TEST_SUITE_P(Pages, LargePageTest,
                         testing::Values(LargePageCase{"CrLfKeptAsReceived", "\r\n", 1},
                                         LargePageCase{"LoneLfNormalised", "\n", 2}),
                         test_support::RowName());

}  // namespace
}  // namespace hostile_test
