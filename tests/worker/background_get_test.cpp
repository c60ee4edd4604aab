// The worker-thread adapter of the HttpGet port: what the caller gets back,
// where the inner Get runs, and the hand-over between the two threads.

#include "app/background_get.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "rates/errors.h"
#include "rates/fp_env.h"
#include "tests/loopback/script_server.h"
#include "tests/row_name.h"
#include "tests/x87_control_word.h"

namespace {

using test_support::PrintTo;

// What the fake's Get does.
enum class Outcome { kBody, kEmptyBody, kOverCapacity, kSocketError, kProtocolError, kStdError };

// An HttpGet that answers as told and records where and with what it ran.
class FakeGet final : public rates::HttpGet {
 public:
  Outcome outcome = Outcome::kBody;
  // Runs inside Get, on the thread Get runs on.
  std::function<void()> during;

  std::optional<std::string> Get(const std::string& url, std::size_t max_body_bytes) override {
    threads.push_back(std::this_thread::get_id());
    urls.push_back(url);
    limits.push_back(max_body_bytes);
    if (during) during();
    switch (outcome) {
      case Outcome::kBody:
        return "page of " + url;
      case Outcome::kEmptyBody:
        return std::string();
      case Outcome::kOverCapacity:
        return std::nullopt;
      case Outcome::kSocketError:
        throw net::EIdSocketError(10061, net::SocketErrorText(10061));
      case Outcome::kProtocolError:
        throw net::EIdHTTPProtocolException(404, "HTTP/1.1 404 Not Found");
      case Outcome::kStdError:
        throw std::runtime_error("plain");
    }
    return std::nullopt;
  }

  // Touched on the worker only, read by the test once Get has returned.
  std::vector<std::thread::id> threads;
  std::vector<std::string> urls;
  std::vector<std::size_t> limits;
};

// The caller's side as the window does it, without Qt: sleeps until woken,
// asks `done`, counts the wakes.
class Waiter {
 public:
  void Wait(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    ++waits_;
    while (!done()) woken_.wait_for(lock, std::chrono::milliseconds(50));
  }
  void Wake() {
    {
      const std::lock_guard lock(mutex_);
      ++wakes_;
    }
    woken_.notify_all();
  }
  int waits() {
    const std::lock_guard lock(mutex_);
    return waits_;
  }
  int wakes() {
    const std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int waits_ = 0;
  int wakes_ = 0;
};

app::BackgroundGet Adapter(rates::HttpGet& inner, Waiter& waiter) {
  return app::BackgroundGet(
      inner, [&waiter](const std::function<bool()>& done) { waiter.Wait(done); },
      [&waiter] { waiter.Wake(); });
}

struct OutcomeRow {
  const char* name;
  Outcome outcome;
  std::optional<std::string> body;  // when no error
  const std::type_info* error;      // the class rethrown, or null
  std::string message;
};

class Outcomes : public testing::TestWithParam<OutcomeRow> {};

// The caller gets what the inner Get gave, the very class of an error
// included, on its own thread; the inner Get ran on another thread.
TEST_P(Outcomes, ComeBackToTheCaller) {
  const OutcomeRow& row = GetParam();
  FakeGet fake;
  fake.outcome = row.outcome;
  Waiter waiter;
  app::BackgroundGet get = Adapter(fake, waiter);
  if (row.error == nullptr) {
    EXPECT_EQ(get.Get("http://127.0.0.1:1/", 77), row.body);
  } else {
    try {
      get.Get("http://127.0.0.1:1/", 77);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& error) {
      EXPECT_EQ(typeid(error), *row.error);
      EXPECT_EQ(error.what(), row.message);
    }
  }
  ASSERT_EQ(fake.threads.size(), 1u);
  EXPECT_NE(fake.threads[0], std::this_thread::get_id());
  EXPECT_EQ(fake.urls[0], "http://127.0.0.1:1/");
  EXPECT_EQ(fake.limits[0], 77u);
  EXPECT_EQ(waiter.waits(), 1);
  EXPECT_EQ(waiter.wakes(), 1);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Adapter, Outcomes, testing::Values(
    OutcomeRow{"Body", Outcome::kBody, "page of http://127.0.0.1:1/", nullptr, ""},
    OutcomeRow{"EmptyBody", Outcome::kEmptyBody, std::string(), nullptr, ""},
    OutcomeRow{"OverCapacity", Outcome::kOverCapacity, std::nullopt, nullptr, ""},
    OutcomeRow{"SocketError", Outcome::kSocketError, {}, &typeid(net::EIdSocketError),
               net::SocketErrorMessage(10061)},
    OutcomeRow{"ProtocolError", Outcome::kProtocolError, {},
               &typeid(net::EIdHTTPProtocolException), "HTTP/1.1 404 Not Found"},
    OutcomeRow{"StdError", Outcome::kStdError, {}, &typeid(std::runtime_error), "plain"}),
    test_support::RowName());
// clang-format on

// One worker for the adapter's whole life, not one per Get; results of one
// Get never leak into the next, whatever order outcomes come in.
TEST(BackgroundGet, OneWorkerForEveryGet) {
  FakeGet fake;
  Waiter waiter;
  app::BackgroundGet get = Adapter(fake, waiter);
  const Outcome order[] = {Outcome::kBody, Outcome::kSocketError, Outcome::kOverCapacity,
                           Outcome::kBody, Outcome::kStdError,    Outcome::kEmptyBody};
  constexpr int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    for (const Outcome outcome : order) {
      fake.outcome = outcome;
      const std::string url = "http://h/" + std::to_string(round);
      std::optional<std::string> body;
      bool threw = false;
      try {
        body = get.Get(url, 5);
      } catch (const std::exception&) {
        threw = true;
      }
      const bool fails = outcome == Outcome::kSocketError || outcome == Outcome::kStdError;
      ASSERT_EQ(threw, fails);
      const std::optional<std::string> expected =
          outcome == Outcome::kBody        ? std::optional<std::string>("page of " + url)
          : outcome == Outcome::kEmptyBody ? std::optional<std::string>(std::string())
                                           : std::nullopt;
      ASSERT_EQ(body, expected);
    }
  }
  ASSERT_EQ(fake.threads.size(), std::size(order) * kRounds);
  for (const std::thread::id id : fake.threads) ASSERT_EQ(id, fake.threads.front());
  EXPECT_NE(fake.threads.front(), std::this_thread::get_id());
  EXPECT_EQ(waiter.wakes(), int(std::size(order)) * kRounds);
}

// The caller's thread is free while the inner Get runs: the Get waits for
// the caller's wait to have run, which a Get on the caller's thread could
// not. A wait that asks `done` without sleeping, as an event loop asking at
// every turn does, sees the result only once it is whole.
TEST(BackgroundGet, CallerRunsWhileTheGetWaits) {
  FakeGet fake;
  std::atomic<bool> caller_ran{false};
  fake.during = [&] {
    while (!caller_ran.load()) std::this_thread::yield();
  };
  int asked = 0;
  app::BackgroundGet get(
      fake,
      [&](const std::function<bool()>& done) {
        caller_ran = true;
        while (!done()) {
          ++asked;
          std::this_thread::yield();
        }
      },
      [] {});
  for (int i = 0; i < 50; ++i) {
    caller_ran = false;
    ASSERT_EQ(get.Get("u" + std::to_string(i), 1), "page of u" + std::to_string(i));
  }
  EXPECT_GT(asked, 0);
}

// A wake that arrives after the wait ended, or a spurious one, does nothing
// wrong; a wait that returns before `done` still gets the whole result.
TEST(BackgroundGet, EarlyReturnOfTheWaitStillGetsTheResult) {
  FakeGet fake;
  std::atomic<bool> release{false};
  fake.during = [&] {
    while (!release.load()) std::this_thread::yield();
  };
  app::BackgroundGet get(
      fake, [&](const std::function<bool()>&) { release = true; }, [] {});
  EXPECT_EQ(get.Get("x", 1), "page of x");
}

// A Get from inside the wait (a second refresh while one runs) is refused,
// and the first goes on to its result.
TEST(BackgroundGet, SecondGetWhileOneRunsIsRefused) {
  FakeGet fake;
  Waiter waiter;
  app::BackgroundGet* self = nullptr;
  bool refused = false;
  app::BackgroundGet get(
      fake,
      [&](const std::function<bool()>& done) {
        try {
          self->Get("second", 1);
        } catch (const std::logic_error&) {
          refused = true;
        }
        waiter.Wait(done);
      },
      [&waiter] { waiter.Wake(); });
  self = &get;
  EXPECT_EQ(get.Get("first", 1), "page of first");
  EXPECT_TRUE(refused);
  EXPECT_EQ(fake.urls, std::vector<std::string>{"first"});
}

// A worker that cannot be started fails that Get with the system's error,
// runs nothing, and leaves the adapter to start one at the next Get.
TEST(BackgroundGet, WorkerThatCannotStartLeavesItUsable) {
  FakeGet fake;
  Waiter waiter;
  int starts = 0;
  app::BackgroundGet get(
      fake, [&waiter](const std::function<bool()>& done) { waiter.Wait(done); },
      [&waiter] { waiter.Wake(); },
      [&starts](std::function<void()> run) {
        if (++starts == 1)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(run));
      });
  EXPECT_THROW(get.Get("first", 1), std::system_error);
  EXPECT_TRUE(fake.urls.empty());
  EXPECT_EQ(waiter.waits(), 0);
  EXPECT_EQ(get.Get("second", 1), "page of second");
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(fake.urls, std::vector<std::string>{"second"});
}

// The inner Get computes at the program's precision and rounding even on a
// thread that starts with another control word, as one from CreateThread does
// (53-bit precision).
TEST(BackgroundGet, InnerGetRunsWithTheProgramsArithmetic) {
  FakeGet fake;
  std::uint16_t during = 0;
  fake.during = [&during] { during = test_support::ControlWord(); };
  Waiter waiter;
  app::BackgroundGet get(
      fake, [&waiter](const std::function<bool()>& done) { waiter.Wait(done); },
      [&waiter] { waiter.Wake(); },
      [](std::function<void()> run) {
        return std::thread([run = std::move(run)] {
          test_support::LoadControlWord(0x027F);
          run();
        });
      });
  EXPECT_EQ(get.Get("page", 1), "page of page");
  EXPECT_EQ(during, rates::kX87ControlWord);
}

// A wait that throws fails its Get with that error, but only once the inner
// Get has ended and its result is taken: the next Get gets its own.
TEST(BackgroundGet, WaitThatThrowsStillCollectsTheResult) {
  FakeGet fake;
  std::atomic<bool> release{false};
  fake.during = [&] {
    if (fake.urls.size() > 1) return;
    while (!release.load()) std::this_thread::yield();
    // Still running when the Get would return without waiting for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  Waiter waiter;
  bool throw_once = true;
  app::BackgroundGet get(
      fake,
      [&](const std::function<bool()>& done) {
        if (std::exchange(throw_once, false)) {
          release = true;
          throw std::runtime_error("wait");
        }
        waiter.Wait(done);
      },
      [&waiter] { waiter.Wake(); });
  try {
    get.Get("first", 1);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "wait");
  }
  EXPECT_EQ(fake.urls.size(), 1u);
  EXPECT_EQ(get.Get("second", 1), "page of second");
  EXPECT_EQ(fake.urls, (std::vector<std::string>{"first", "second"}));
}

// Made and dropped without a Get, or after one: nothing hangs or leaks.
TEST(BackgroundGet, IdleAdapterEndsCleanly) {
  FakeGet fake;
  Waiter waiter;
  for (int i = 0; i < 20; ++i) {
    app::BackgroundGet get = Adapter(fake, waiter);
    if (i % 2 == 1) {
      EXPECT_EQ(get.Get("u", 1), "page of u");
    }
  }
  EXPECT_EQ(fake.threads.size(), 10u);
}

// The window's own client behind the adapter, against a loopback server: the
// client, its kept connection and cookie store live on the worker, the
// answers and errors come back whole.
TEST(BackgroundGet, RealClientOverLoopback) {
  const std::string page = "<b> USD </b>30.1</b><b> EUR </b>40.2</b>";
  net_test::ConnectionScript kept;
  kept.after = net_test::After::kKeep;
  kept.replies.push_back({"HTTP/1.1 200 OK\r\nSet-Cookie: s=1; path=/\r\nContent-Length: " +
                          std::to_string(page.size()) + "\r\n\r\n" + page});
  kept.replies.push_back({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"});
  net_test::ScriptServer server({kept});
  net::HttpSettings settings;
  settings.connect_timeout = std::chrono::seconds(5);
  settings.read_timeout = std::chrono::seconds(5);
  net::TIdHTTP http(settings);
  Waiter waiter;
  app::BackgroundGet get = Adapter(http, waiter);

  EXPECT_EQ(get.Get(server.Url(), 1 << 20), page);
  try {
    get.Get(server.Url(), 1 << 20);
    ADD_FAILURE() << "no error";
  } catch (const net::EIdHTTPProtocolException& error) {
    EXPECT_EQ(error.Message(), "HTTP/1.1 404 Not Found");
  }
  server.WaitIdle();
  EXPECT_EQ(server.Connections(), 1);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_EQ(requests[0].size(), 2u);
  EXPECT_NE(requests[0][1].find("\r\nCookie: s=1\r\n"), std::string::npos);
}

}  // namespace
