// The whole "Курсы" command, with the real client, against servers that do
// not play fair: each row ends within its configured limits, raises its
// exact error, leaves rates, labels and the text box as they were, and grows
// the process by no more than the capacities allow.

#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <future>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "net/http_client.h"
#include "rates/errors.h"
#include "rates/refresh.h"
#include "tests/net/script_server.h"
#include "tests/rates/fake_form.h"
#include "tests/row_name.h"

namespace hostile_test {
namespace {

using namespace std::chrono_literals;
using net_test::After;
using net_test::ConnectionScript;
using net_test::Reply;
using net_test::ScriptServer;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kBodyCapacity = 256 * kKiB;
constexpr std::size_t kHeaderCapacity = 256 * kKiB;

// Small limits so that every row ends in a second or two.
net::HttpSettings Settings() {
  net::HttpSettings settings;
  settings.connect_timeout = 1s;
  settings.read_timeout = 500ms;
  settings.error_body_timeout = 500ms;
  settings.total_timeout = 3s;
  settings.max_body_bytes = kBodyCapacity;
  settings.max_header_bytes = kHeaderCapacity;
  settings.max_error_body_bytes = 16 * kKiB;
  return settings;
}

net::HttpSettings Trickle() {
  net::HttpSettings settings = Settings();
  settings.read_timeout = 3s;  // longer than the gap: no single wait ends it
  settings.total_timeout = 2500ms;
  return settings;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(HOSTILE_ASAN)
// AddressSanitizer keeps freed blocks resident in its quarantine, so the
// passing allocations of all rows add up there.
constexpr std::size_t kSanitizerSlack = 48 * kKiB * kKiB;
#else
constexpr std::size_t kSanitizerSlack = 0;
#endif

// Peak memory may grow by what the capacities let in, a few times over (a
// body is copied once or twice on its way), plus the allocator's slack. An
// unbounded read grows by hundreds of MiB here.
constexpr long kMemoryBoundKiB = static_cast<long>(
    (16 * kKiB * kKiB + 8 * (kBodyCapacity + kHeaderCapacity) + kSanitizerSlack) / kKiB);

long PeakRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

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
const std::string kCapacity = "Text exceeds memo capacity";
const std::string kHeaderTooLarge = "Response header too large.";
const std::string kLineTooLong = "Max line length exceeded.";

struct HostileCase {
  const char* name;
  ConnectionScript script;
  std::string error;    // exception class
  std::string message;  // its exact text
  net::HttpSettings settings = Settings();
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

ConnectionScript Plays(std::string bytes, std::string endless = "", After after = After::kKeep) {
  Reply reply;
  reply.bytes = std::move(bytes);
  reply.endless = std::move(endless);
  return {{reply}, after};
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> rows = {
      {"endless_body_with_huge_length",
       Plays(kOk + "Content-Length: 1000000000000000\r\n\r\n", kPageLine), "EInvalidOperation",
       kCapacity},
      {"endless_body_until_close", Plays(kOk + "\r\n" + kPage, kPageLine), "EInvalidOperation",
       kCapacity},
      {"endless_chunks", Plays(kChunked, Chunk(kPageLine)), "EInvalidOperation", kCapacity},
      {"endless_header_block", Plays(kOk, "X-Filler: " + std::string(60, 'f') + "\r\n"),
       "EIdException", kHeaderTooLarge},
      {"accepts_and_never_answers", {{}, After::kKeep}, "EIdReadTimeout", "Read Timeout"},
      // A byte a second stays inside every wait; the whole Get's limit ends it.
      {"trickles_a_byte_per_second",
       {{Reply{kOk + "Content-Length: " + std::to_string(kPage.size()) + "\r\n\r\n" + kPage, 0, 0ms,
               1s}},
        After::kKeep},
       "EIdReadTimeout",
       "Read Timeout",
       Trickle()},
      {"reset_inside_body",
       Plays(kOk + "Content-Length: 100000\r\n\r\n" + kPage, "", After::kReset), "EIdSocketError",
       "Socket Error # 10054\r\nConnection reset by peer."},
      {"content_length_2_pow_63",
       Plays(kOk + "Content-Length: 9223372036854775808\r\n\r\n", kPageLine), "EInvalidOperation",
       kCapacity},
      {"chunk_size_overflows", Plays(kChunked + "1FFFFFFFFFFFFFFFFFFFF\r\n", kPageLine),
       "EInvalidOperation", kCapacity},
      // Each a new name, far past what the cookie store keeps.
      {"thousands_of_set_cookie",
       Plays("HTTP/1.1 503 Service Unavailable\r\n" +
             Numbered("Set-Cookie: session", 5000, "=0123456789abcdef; path=/\r\n") +
             "Content-Length: 0\r\n\r\n"),
       "EIdHTTPProtocolException", "HTTP/1.1 503 Service Unavailable"},
      {"endless_set_cookie_flood",
       Plays(kOk, "Set-Cookie: flood=" + std::string(100, 'c') + "; path=/\r\n"), "EIdException",
       kHeaderTooLarge},
      {"endless_interim_answers", Plays("", "HTTP/1.1 100 Continue\r\n\r\n"), "EIdException",
       kHeaderTooLarge},
      {"header_line_over_limit", Plays(kOk + "X-Long: ", std::string(4096, 'a')),
       "EIdReadLnMaxLineLengthExceeded", kLineTooLong},
      {"status_line_over_limit", Plays("HTTP/1.1 200 ", Repeat("OK ", 1000)),
       "EIdReadLnMaxLineLengthExceeded", kLineTooLong},
      {"chunk_size_line_over_limit", Plays(kChunked, std::string(4096, '0')),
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

// Tallies the peak memory of the whole table, all rows in one process.
class PeakMemory : public testing::Environment {
 public:
  void SetUp() override { start_ = PeakRssKiB(); }
  void TearDown() override {
    const long growth = PeakRssKiB() - start_;
    std::cout << "peak RSS grew by " << growth << " KiB across the table (bound " << kMemoryBoundKiB
              << " KiB)\n";
    EXPECT_LE(growth, kMemoryBoundKiB) << "peak RSS across the table";
  }

 private:
  long start_ = 0;
};

[[maybe_unused]] testing::Environment* const kPeakMemory =
    testing::AddGlobalTestEnvironment(new PeakMemory);

const rates::RateStore kBefore{rates::Currency{300000}, rates::Currency{400000}};
const std::string kPreviousPage = "<b> USD </b>30</b>\r\n<b> EUR </b>40</b>\r\n";

class HostileServerTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileServerTest, EndsWithItsErrorAndChangesNothing) {
  const HostileCase& row = GetParam();
  const long peak_before = PeakRssKiB();

  rates::testing::FakeForm form;
  form.memo.SetText(kPreviousPage);
  rates::RateStore store = kBefore;
  auto server = std::make_unique<ScriptServer>(std::vector<ConnectionScript>{row.script});
  const std::string url = server->Url();
  server->WaitIdle();
  net::TIdHTTP http(row.settings);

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

  EXPECT_FALSE(seen.returned);
  EXPECT_EQ(seen.error, row.error);
  EXPECT_EQ(seen.message, row.message);
  EXPECT_EQ(store.UsdRate.count, kBefore.UsdRate.count);
  EXPECT_EQ(store.EurRate.count, kBefore.EurRate.count);
  EXPECT_EQ(form.label1, "USD: 30");
  EXPECT_EQ(form.label2, "EUR: 40");
  EXPECT_EQ(form.memo.Text(), kPreviousPage);
  EXPECT_EQ(form.memo_sets, 0);
  EXPECT_LE(PeakRssKiB() - peak_before, kMemoryBoundKiB) << "peak RSS of this row";
}

INSTANTIATE_TEST_SUITE_P(Servers, HostileServerTest, testing::ValuesIn(Cases()),
                         rates::testing::RowName<HostileCase>);

}  // namespace
}  // namespace hostile_test
