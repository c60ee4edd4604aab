// Number text against the C library: ParseNumber vs strtold, FormatNumber
// vs snprintf("%.15Lg"), over one fixed table of rate and amount texts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_report.h"
#include "rates/errors.h"
#include "rates/number_text.h"

namespace {

constexpr char kSeparator = ',';

constexpr std::array<std::string_view, 18> kTexts = {
    // rates as the page gives them
    "30,1234",
    "92,5012",
    "100,1234",
    "40",
    // amounts as users type them
    "1234567,89",
    "0,0001",
    "100",
    "-5",
    "12,5",
    "250000",
    "0,01",
    "-0,5",
    // long and exponent forms
    "1E20",
    "1,5E-7",
    "0,333333333333333333",
    "99999999999999,99",
    "123456789012345678",
    // a product the window shows
    "114197,635",
};

struct Table {
  std::vector<std::string> ours;    // with our separator
  std::vector<std::string> dotted;  // the same texts for strtold in the C locale
  std::vector<rates::Extended> values;
};

const Table& Inputs() {
  static const Table table = [] {
    Table t;
    for (const std::string_view text : kTexts) {
      std::string dotted(text);
      std::replace(dotted.begin(), dotted.end(), kSeparator, '.');
      t.ours.emplace_back(text);
      t.dotted.push_back(std::move(dotted));
      t.values.push_back(rates::ParseNumber(text, kSeparator));
    }
    return t;
  }();
  return table;
}

void BM_ParseOurs(benchmark::State& state) {
  const Table& table = Inputs();
  for (auto _ : state) {
    for (const std::string& text : table.ours) {
      rates::Extended value = rates::ParseNumber(text, kSeparator);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.ours.size()));
}

void BM_ParseStrtold(benchmark::State& state) {
  const Table& table = Inputs();
  for (auto _ : state) {
    for (const std::string& text : table.dotted) {
      char* end = nullptr;
      rates::Extended value = std::strtold(text.c_str(), &end);
      benchmark::DoNotOptimize(value);
      benchmark::DoNotOptimize(end);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.dotted.size()));
}

void BM_FormatOurs(benchmark::State& state) {
  const Table& table = Inputs();
  for (auto _ : state) {
    for (const rates::Extended value : table.values) {
      std::string text = rates::FormatNumber(value, kSeparator);
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.values.size()));
}

void BM_FormatSnprintf(benchmark::State& state) {
  const Table& table = Inputs();
  for (auto _ : state) {
    for (const rates::Extended value : table.values) {
      char buffer[64];
      const int length = std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
      // A string as ours returns, so both sides pay for the same result.
      std::string text(buffer, static_cast<std::size_t>(length));
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.values.size()));
}

BENCHMARK(BM_ParseOurs);
BENCHMARK(BM_ParseStrtold);
BENCHMARK(BM_FormatOurs);
BENCHMARK(BM_FormatSnprintf);

}  // namespace

int main(int argc, char** argv) {
  try {
    Inputs();
  } catch (const rates::Exception& error) {
    // A table text the parser rejects would time the error path instead.
    std::fprintf(stderr, "bench_number_text: %s\n", error.Message().c_str());
    return 1;
  }
  const std::string per_pass = ", per pass over " + std::to_string(kTexts.size()) + " texts";
  return bench::RunWithRatios(
      argc, argv,
      {{"parse: ParseNumber / strtold" + per_pass, "BM_ParseOurs", "BM_ParseStrtold"},
       {"format: FormatNumber / snprintf %.15Lg" + per_pass, "BM_FormatOurs",
        "BM_FormatSnprintf"}});
}
