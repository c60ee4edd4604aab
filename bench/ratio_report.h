#pragma once

#include <string>
#include <vector>

namespace bench {

// Two registered benchmarks (by function name) whose real times per
// iteration are compared.
struct RatioPair {
  std::string label;  // what one iteration does
  std::string ours;
  std::string reference;
  // When set, a part of ours timed on its own that the reference leaves out
  // on purpose: its time is taken off ours before the ratio.
  std::string less = {};
};

// Runs the benchmarks the command line selects with the console output,
// then prints one line per pair whose both sides ran:
//   ratio | <label> | <ours> | <reference> | <ours/reference>
// (ours less the `less` benchmark where one is named).
// Times are real time per iteration in our side's unit: the median when
// repetitions are asked for, else the single run. Returns main's exit code.
int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs);

}  // namespace bench
