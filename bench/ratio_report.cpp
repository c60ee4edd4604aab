#include "bench/ratio_report.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace bench {
namespace {

// The console output as usual, and each benchmark's time kept for the ratios.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  // A custom reporter does not get --benchmark_color; colour only on a terminal.
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool aggregate = run.run_type == Run::RT_Aggregate;
      // With repetitions the median comes after the single runs and wins.
      if (aggregate && run.aggregate_name != "median") continue;
      timings_[run.run_name.function_name] = {
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit),
          run.time_unit};
    }
  }

  struct Timing {
    double seconds;
    benchmark::TimeUnit unit;  // the benchmark's own display unit
  };
  const std::map<std::string, Timing>& Timings() const { return timings_; }

 private:
  std::map<std::string, Timing> timings_;
};

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& times = reporter.Timings();
  std::printf("\n");
  for (const RatioPair& pair : pairs) {
    const auto ours = times.find(pair.ours);
    const auto reference = times.find(pair.reference);
    const auto less = pair.less.empty() ? times.end() : times.find(pair.less);
    if (ours == times.end() || reference == times.end() || reference->second.seconds <= 0 ||
        (!pair.less.empty() && less == times.end())) {
      continue;
    }
    const double ours_seconds =
        ours->second.seconds - (less == times.end() ? 0.0 : less->second.seconds);
    // Both shown in the unit of our side.
    const benchmark::TimeUnit unit = ours->second.unit;
    const double scale = benchmark::GetTimeUnitMultiplier(unit);
    const char* unit_name = benchmark::GetTimeUnitString(unit);
    std::printf("ratio | %s | %.1f %s | %.1f %s | %.2f\n", pair.label.c_str(), ours_seconds * scale,
                unit_name, reference->second.seconds * scale, unit_name,
                ours_seconds / reference->second.seconds);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace bench
