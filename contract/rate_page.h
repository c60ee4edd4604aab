#pragma once

// The rate page as rates-page writes it and the converter reads it: the one
// place both programs, their builds and the tests take it from. Constants
// only, so that the two programs still share no code. CMake reads kPagePort
// from this file (cmake/Contract.cmake); the nginx site and the packaging are
// checked against it (tests/page/contract_checks.py).

#include <cstdint>
#include <string_view>

namespace rates_contract {

// Each marker is followed by its figure, or the official date, then kFigureEnd.
inline constexpr std::string_view kUsdMarker = "<b> USD </b>";
inline constexpr std::string_view kEurMarker = "<b> EUR </b>";
inline constexpr std::string_view kDateMarker = "<b> DATE </b>";
inline constexpr std::string_view kFigureEnd = "<";

// A figure: digits, then at most kDecimals decimals after kDecimalPoint.
inline constexpr char kDecimalPoint = '.';
inline constexpr int kDecimals = 4;

// The converter stores a rate as a signed 64-bit count of units of
// 10^-kDecimals: at most 922337203685477.5807 rubles per unit.
inline constexpr std::int64_t kLargestStorableRate = 922'337'203'685'477;

// The largest rate the page carries, in rubles per unit. Today's rates are
// about 100; ten thousand times that is past any plausible fall of the ruble
// and still refuses a figure that is plainly not a rate.
inline constexpr std::int64_t kLargestRate = 1'000'000;
static_assert(kLargestRate < kLargestStorableRate);

// The official date: each D, M and Y a digit of the day, month and year;
// anything else stands for itself.
inline constexpr std::string_view kDateForm = "DD.MM.YYYY";

// The port nginx serves the page on, on localhost: the converter's default
// page is http://localhost:kPagePort/.
inline constexpr int kPagePort = 7820;

}  // namespace rates_contract
