#pragma once

#include <algorithm>
#include <chrono>

namespace net {

using Clock = std::chrono::steady_clock;

// The moment `timeout` from now. The limits are seconds to minutes; the cap
// of a year only keeps the addition in range for any setting.
inline Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  constexpr std::chrono::milliseconds kLongest = std::chrono::hours(24 * 365);
  return Clock::now() + std::clamp(timeout, std::chrono::milliseconds(0), kLongest);
}

}  // namespace net
