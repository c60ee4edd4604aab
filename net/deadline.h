#pragma once

#include <chrono>

namespace net {

using Clock = std::chrono::steady_clock;

// What a wait is for: a wait that its deadline ends fails by what it was for.
enum class Wait {
  kLookup,   // the host's address
  kConnect,  // the answer to a connection attempt
  kSend,     // room to send the request
  kReceive,  // bytes of the answer, an error body's too
};

// When one wait ends: its own limit from when it starts or, inside a Get,
// the whole Get's end, whichever comes first. The one value carries both
// from the Get down to every wait, and Expire alone decides which of them
// ended a wait and what that failure is called.
class Deadline {
 public:
  // A wait of `own` from now outside any Get, as a stream used on its own
  // is given; implicit, so that such a caller passes just the limit.
  template <typename Rep, typename Period>
  Deadline(std::chrono::duration<Rep, Period> own)
      : Deadline(After(std::chrono::duration_cast<std::chrono::milliseconds>(own)),
                 Clock::time_point::max()) {}

  // The whole of one Get: `total` from now.
  static Deadline OfGet(std::chrono::milliseconds total);

  // The next wait of this Get, for `what`: `own` from now, or the Get's end
  // if that comes first. Once the Get's end has passed, raises at once what
  // Expire says, so that data ready on every read cannot hold the Get.
  Deadline Next(Wait what, std::chrono::milliseconds own) const;

  Clock::time_point End() const { return end_; }
  // Whole milliseconds to the end, rounded up; 0 once it has passed.
  std::chrono::milliseconds Left() const;

  // Raises the failure of a wait for `what` that this deadline ended.
  [[noreturn]] void Expire(Wait what) const;

 private:
  Deadline(Clock::time_point end, Clock::time_point get_end) : end_(end), get_end_(get_end) {}

  // The moment `timeout` from now. The limits are seconds to minutes; the
  // cap of a year only keeps the addition in range for any setting.
  static Clock::time_point After(std::chrono::milliseconds timeout);

  Clock::time_point end_;
  Clock::time_point get_end_;  // max() outside a Get
};

}  // namespace net
