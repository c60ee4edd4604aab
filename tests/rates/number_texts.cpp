// Prints what the core makes of many generated number texts: the parsed
// value's bits and its text, the stored rate, a conversion at the previous
// rate and its text. Built for Linux and for Windows, the two outputs must be
// byte for byte the same.
//
//   number_texts [COUNT]     (default 300000 texts; one line each on stdout)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "rates/conversion.h"
#include "rates/errors.h"
#include "rates/fp_env.h"
#include "rates/number_text.h"
#include "tests/rates/extended_bits.h"

namespace {

// SplitMix64: the same sequence from the same seed on every platform.
class Random {
 public:
  std::uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_ = 20270103;
};

void AppendDigits(std::string& text, Random& random, int count) {
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random.Below(10));
}

// Mostly well-formed numbers of every size, from rates to the ends of the
// extended range; some with blanks, the other separator or a stray character.
std::string MakeText(Random& random, char separator) {
  std::string text;
  const int spaces = random.Below(8) == 0 ? 1 + random.Below(2) : 0;
  text.append(static_cast<std::size_t>(spaces), ' ');
  if (random.Below(4) == 0) text += random.Below(3) == 0 ? '+' : '-';
  const int shape = random.Below(6);
  if (shape == 0) {  // a rate as the page writes it
    AppendDigits(text, random, 1 + random.Below(3));
    text += separator;
    AppendDigits(text, random, 4);
  } else {
    AppendDigits(text, random, random.Below(3) == 0 ? 0 : 1 + random.Below(shape == 1 ? 30 : 12));
    if (random.Below(3) != 0) {
      text += separator;
      AppendDigits(text, random, random.Below(shape == 2 ? 25 : 8));
    }
  }
  if (shape >= 3 && random.Below(2) == 0) {
    text += random.Below(2) == 0 ? 'E' : 'e';
    if (random.Below(2) == 0) text += random.Below(2) == 0 ? '-' : '+';
    const int magnitude =
        shape == 5 ? 4925 + random.Below(45) : random.Below(shape == 4 ? 400 : 30);
    text += std::to_string(magnitude);
  }
  text.append(static_cast<std::size_t>(random.Below(8) == 0 ? 1 : 0), ' ');
  if (random.Below(40) == 0) {  // a fault somewhere
    static constexpr std::string_view kStray = "x.,-+E 0";
    const std::size_t at =
        static_cast<std::size_t>(random.Below(static_cast<int>(text.size()) + 1));
    text.insert(at, 1, kStray[static_cast<std::size_t>(random.Below(8))]);
  }
  return text;
}

std::string Bits(rates::Extended v) {
  const test_support::ExtendedBits bits = test_support::BitsOf(v);
  char text[32];
  std::snprintf(text, sizeof text, "%04x:%016llx", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

std::string Failure(const rates::Exception& error) {
  return std::string(error.ClassName()) + " " + error.Message();
}

}  // namespace

int main(int argc, char** argv) {
  rates::SetUpExtendedArithmetic();
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // "\n", not "\r\n"
#endif
  const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300000;
  Random random;
  rates::Currency rate{12'3456};
  std::string line;
  for (long i = 0; i < count; ++i) {
    const char separator = random.Below(2) == 0 ? '.' : ',';
    const std::string text = MakeText(random, separator);
    // Now and then read with the other separator, as after a change of settings.
    const char reading = random.Below(10) == 0 ? (separator == '.' ? ',' : '.') : separator;
    line = "[" + text + "] " + reading;
    try {
      const rates::Extended value = rates::ParseNumber(text, reading);
      line += " parse " + Bits(value) + " " + rates::FormatNumber(value, reading);
      try {
        const rates::Extended converted = rates::ConvertAtRate(value, rate);
        line += " convert " + Bits(converted) + " " + rates::FormatNumber(converted, reading);
      } catch (const rates::Exception& error) {
        line += " convert " + Failure(error);
      }
    } catch (const rates::Exception& error) {
      line += " parse " + Failure(error);
    }
    try {
      const rates::Currency stored = rates::StoreRate(text, reading);
      line += " store " + std::to_string(stored.count) + " " +
              Bits(rates::CurrencyToExtended(stored)) + " " +
              rates::DollarRateText(stored, reading);
      rate = stored;
    } catch (const rates::Exception& error) {
      line += " store " + Failure(error);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
