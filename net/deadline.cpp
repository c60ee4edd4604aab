#include "net/deadline.h"

#include <algorithm>

#include "net/net_errors.h"

namespace net {

using std::chrono::milliseconds;

Clock::time_point Deadline::After(milliseconds timeout) {
  constexpr milliseconds kLongest = std::chrono::hours(24 * 365);
  return Clock::now() + std::clamp(timeout, milliseconds(0), kLongest);
}

Deadline Deadline::OfGet(milliseconds total) {
  const Clock::time_point end = After(total);
  return Deadline(end, end);
}

Deadline Deadline::Next(Wait what, milliseconds own) const {
  if (Clock::now() >= get_end_) Deadline(get_end_, get_end_).Expire(what);
  return Deadline(std::min(After(own), get_end_), get_end_);
}

milliseconds Deadline::Left() const {
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(end_ - Clock::now()));
}

void Deadline::Expire(Wait what) const {
  // A lookup past either limit: the resolver's own "try again" (11002).
  if (what == Wait::kLookup) throw EIdSocketError::FromCode(kWsaTryAgain);
  // The whole Get's end: a read time-out, whatever the wait was for.
  if (end_ == get_end_) throw EIdReadTimeout();
  switch (what) {
    case Wait::kConnect:  // no answer to the attempt
    case Wait::kSend:     // the peer takes none of the request
      throw EIdSocketError::FromCode(kWsaTimedOut);
    case Wait::kLookup:
    case Wait::kReceive:
      break;
  }
  throw EIdReadTimeout();
}

}  // namespace net
