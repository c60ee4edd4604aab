// Number text against the C library, on the same texts under both decimal
// separators: ParseNumber vs strtold, FormatNumber vs snprintf("%.15Lg"),
// StoreRate vs strtold with the same product and rounding, and the whole
// conversion vs the same steps built on strtold and snprintf.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_report.h"
#include "rates/conversion.h"
#include "rates/errors.h"
#include "rates/form_view.h"
#include "rates/number_text.h"

namespace {

using rates::Extended;

// Written with ','; each is also run with '.'.
constexpr std::array<std::string_view, 6> kRateTexts = {
    // as the page gives them and as people type them
    "30,1234", "92,5012", "100,1234", "40", "28,87", "2,09735",
};

constexpr std::array<std::string_view, 10> kAmountTexts = {
    "1234567,89", "0,0001", "100", "-5", "12,5", "250000", "0,01", "-0,5", " 7 ", "114197,635",
};

constexpr std::array<std::string_view, 9> kOtherTexts = {
    // long digit strings
    "0,333333333333333333",
    "123456789012345678",
    "3,14159265358979323846264338",
    "57190591631325627532,0000001",
    // exponents
    "1E20",
    "1,5E-7",
    "6,02214076E23",
    "1E-300",
    "2,5e4000",
};

// One text under one separator, and the same text written with '.' for the
// C library in the C locale.
struct Text {
  std::string ours;
  char separator;
  std::string dotted;
};

std::vector<Text> BothSeparators(const std::vector<std::string_view>& texts) {
  std::vector<Text> out;
  for (const char separator : {',', '.'}) {
    for (const std::string_view text : texts) {
      std::string dotted(text);
      std::replace(dotted.begin(), dotted.end(), ',', '.');
      out.push_back({separator == ',' ? std::string(text) : dotted, separator, dotted});
    }
  }
  return out;
}

// The texts and the values they read as.
struct Set {
  std::vector<Text> texts;
  std::vector<Extended> values;
};

Set MakeSet(const std::vector<std::string_view>& texts) {
  Set set{BothSeparators(texts), {}};
  for (const Text& text : set.texts) {
    set.values.push_back(rates::ParseNumber(text.ours, text.separator));
  }
  return set;
}

struct Inputs {
  Set all;      // every text
  Set typed;    // rates and amounts
  Set unusual;  // long digit strings and exponents
  Set rates;
  Set amounts;
};

const Inputs& TheInputs() {
  static const Inputs inputs = [] {
    const std::vector<std::string_view> rates(kRateTexts.begin(), kRateTexts.end());
    const std::vector<std::string_view> amounts(kAmountTexts.begin(), kAmountTexts.end());
    const std::vector<std::string_view> unusual(kOtherTexts.begin(), kOtherTexts.end());
    std::vector<std::string_view> typed = rates;
    typed.insert(typed.end(), amounts.begin(), amounts.end());
    std::vector<std::string_view> all = typed;
    all.insert(all.end(), unusual.begin(), unusual.end());
    return Inputs{MakeSet(all), MakeSet(typed), MakeSet(unusual), MakeSet(rates), MakeSet(amounts)};
  }();
  return inputs;
}

void CountItems(benchmark::State& state, std::size_t per_iteration) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(per_iteration));
}

// ---- parse ------------------------------------------------------------------

void ParseOurs(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    for (const Text& text : set->texts) {
      Extended value = rates::ParseNumber(text.ours, text.separator);
      benchmark::DoNotOptimize(value);
    }
  }
  CountItems(state, set->texts.size());
}

void ParseStrtold(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    for (const Text& text : set->texts) {
      char* end = nullptr;
      Extended value = std::strtold(text.dotted.c_str(), &end);
      benchmark::DoNotOptimize(value);
      benchmark::DoNotOptimize(end);
    }
  }
  CountItems(state, set->texts.size());
}

// ---- format -----------------------------------------------------------------

std::string Snprintf(Extended value) {
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.15Lg", value);
  // A string as ours returns, so both sides pay for the same result.
  return std::string(buffer, static_cast<std::size_t>(length));
}

void FormatOurs(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < set->values.size(); ++i) {
      std::string text = rates::FormatNumber(set->values[i], set->texts[i].separator);
      benchmark::DoNotOptimize(text.data());
    }
  }
  CountItems(state, set->values.size());
}

void FormatSnprintf(benchmark::State& state, const Set* set) {
  for (auto _ : state) {
    for (const Extended value : set->values) {
      std::string text = Snprintf(value);
      benchmark::DoNotOptimize(text.data());
    }
  }
  CountItems(state, set->values.size());
}

// ---- store ------------------------------------------------------------------

// strtold with the end of the text checked, trailing spaces allowed, as ours
// checks the whole text.
Extended StrtoldWhole(const std::string& text) {
  char* end = nullptr;
  const Extended value = std::strtold(text.c_str(), &end);
  while (*end == ' ') ++end;
  if (*end != '\0') throw std::invalid_argument("not a number");
  return value;
}

// The rate rule on the C library: v * 10000 in extended, rounded to nearest
// even, overflow and the 64-bit range checked.
std::int64_t StoreWithStrtold(const std::string& text) {
  const Extended product = StrtoldWhole(text) * 10000.0L;
  if (std::isinf(product)) throw std::range_error("overflow");
  const Extended rounded = std::rint(product);
  if (!(rounded >= -0x1p63L && rounded < 0x1p63L)) throw std::range_error("not a count");
  return static_cast<std::int64_t>(rounded);
}

void BM_StoreOurs(benchmark::State& state) {
  const std::vector<Text>& texts = TheInputs().rates.texts;
  for (auto _ : state) {
    for (const Text& text : texts) {
      rates::Currency count = rates::StoreRate(text.ours, text.separator);
      benchmark::DoNotOptimize(count);
    }
  }
  CountItems(state, texts.size());
}

void BM_StoreStrtold(benchmark::State& state) {
  const std::vector<Text>& texts = TheInputs().rates.texts;
  for (auto _ : state) {
    for (const Text& text : texts) {
      std::int64_t count = StoreWithStrtold(text.dotted);
      benchmark::DoNotOptimize(count);
    }
  }
  CountItems(state, texts.size());
}

// ---- whole conversion -------------------------------------------------------

// The three edit fields the conversion reads and writes.
class BenchForm final : public rates::FormView {
 public:
  std::string edit1, edit2, edit3, memo1;
  std::string Edit1Text() const override { return edit1; }
  void SetEdit1Text(const std::string& text) override { edit1 = text; }
  void SetEdit2Text(const std::string& text) override { edit2 = text; }
  void SetEdit3Text(const std::string& text) override { edit3 = text; }
  void SetLabel1Caption(const std::string&) override {}
  void SetLabel2Caption(const std::string&) override {}
  void SetMemo1Text(std::string) override {}
  const std::string& Memo1Text() const override { return memo1; }
};

const rates::RateStore kRates{rates::Currency{301234}, rates::Currency{405678}};

// The command's steps on the C library: Edit1 read and parsed for each
// result, amount * count / 10000 checked for overflow, "p" appended.
std::string ConvertWithStrtold(const std::string& amount_text, rates::Currency rate) {
  const Extended product = StrtoldWhole(amount_text) * static_cast<Extended>(rate.count);
  if (std::isinf(product)) throw std::range_error("overflow");
  return Snprintf(product / 10000) + "p";
}

void BM_ConvertOurs(benchmark::State& state) {
  const std::vector<Text>& texts = TheInputs().amounts.texts;
  BenchForm form;
  for (auto _ : state) {
    for (const Text& text : texts) {
      form.edit1 = text.ours;
      rates::ConvertAmount(form, kRates, text.separator);
      benchmark::DoNotOptimize(form.edit3.data());
    }
  }
  CountItems(state, texts.size());
}

void BM_ConvertStrtold(benchmark::State& state) {
  const std::vector<Text>& texts = TheInputs().amounts.texts;
  BenchForm form;
  for (auto _ : state) {
    for (const Text& text : texts) {
      form.edit1 = text.dotted;
      form.SetEdit2Text(ConvertWithStrtold(form.Edit1Text(), kRates.UsdRate));
      form.SetEdit3Text(ConvertWithStrtold(form.Edit1Text(), kRates.EurRate));
      benchmark::DoNotOptimize(form.edit3.data());
    }
  }
  CountItems(state, texts.size());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TheInputs();
  } catch (const rates::Exception& error) {
    // A table text the parser rejects would time the error path instead.
    std::fprintf(stderr, "bench_number_text: %s\n", error.Message().c_str());
    return 1;
  }
  const Inputs& in = TheInputs();
  const auto per_pass = [](const Set& set, const char* what) {
    return ", per pass over " + std::to_string(set.texts.size()) + " " + what;
  };
  std::vector<bench::RatioPair> pairs;
  const struct {
    const char* name;
    const Set* set;
    const char* what;
  } sets[] = {{"All", &in.all, "texts"},
              {"Typed", &in.typed, "rates and amounts"},
              {"Unusual", &in.unusual, "long digit strings and exponents"}};
  for (const auto& [name, set, what] : sets) {
    const std::string parse = std::string("BM_Parse") + name;
    benchmark::RegisterBenchmark((parse + "Ours").c_str(), ParseOurs, set);
    benchmark::RegisterBenchmark((parse + "Strtold").c_str(), ParseStrtold, set);
    pairs.push_back(
        {"parse: ParseNumber / strtold" + per_pass(*set, what), parse + "Ours", parse + "Strtold"});
  }
  for (const auto& [name, set, what] : sets) {
    const std::string format = std::string("BM_Format") + name;
    benchmark::RegisterBenchmark((format + "Ours").c_str(), FormatOurs, set);
    benchmark::RegisterBenchmark((format + "Snprintf").c_str(), FormatSnprintf, set);
    pairs.push_back({"format: FormatNumber / snprintf %.15Lg" + per_pass(*set, what) + "' values",
                     format + "Ours", format + "Snprintf"});
  }
  // Registered here, after the tables above, so that they run and report in
  // the order of the pairs.
  benchmark::RegisterBenchmark("BM_StoreOurs", BM_StoreOurs);
  benchmark::RegisterBenchmark("BM_StoreStrtold", BM_StoreStrtold);
  benchmark::RegisterBenchmark("BM_ConvertOurs", BM_ConvertOurs);
  benchmark::RegisterBenchmark("BM_ConvertStrtold", BM_ConvertStrtold);
  pairs.push_back({"store: StoreRate / strtold, x 10000, rint" + per_pass(in.rates, "rates"),
                   "BM_StoreOurs", "BM_StoreStrtold"});
  pairs.push_back(
      {"convert: ConvertAmount / strtold, 2 products, snprintf" + per_pass(in.amounts, "amounts"),
       "BM_ConvertOurs", "BM_ConvertStrtold"});
  return bench::RunWithRatios(argc, argv, pairs);
}
