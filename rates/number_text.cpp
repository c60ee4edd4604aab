#include "rates/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rates/errors.h"
#include "rates/fp_env.h"
#include "rates/pow10.h"

namespace rates {
namespace {

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

unsigned DigitValue(char c) { return static_cast<unsigned char>(c - '0'); }

// The parser's digit string, accumulated as value * 10 + digit with both
// steps rounded to extended. While the value stays below 10^19 every step is
// exact, so the digits go into an integer instead and are converted once;
// from there on each step rounds as the rule says.
class DigitString {
 public:
  // Takes the run of digits at `at` and returns how many it took; stops early
  // once the value has overflowed, since that makes the text invalid anyway.
  std::size_t Read(const char*& at, const char* end) {
    const char* const start = at;
    if (!rounding_) {
      while (at != end && IsDigit(*at) && exact_ < kExactBelow) {
        exact_ = exact_ * 10 + DigitValue(*at);
        ++at;
      }
      if (at == end || !IsDigit(*at)) return static_cast<std::size_t>(at - start);
      rounding_ = true;
      rounded_ = static_cast<Extended>(exact_);
    }
    while (at != end && IsDigit(*at)) {
      rounded_ = rounded_ * 10;
      rounded_ = rounded_ + static_cast<Extended>(DigitValue(*at));
      ++at;
      if (std::isinf(rounded_)) break;
    }
    return static_cast<std::size_t>(at - start);
  }

  bool Overflowed() const { return rounding_ && std::isinf(rounded_); }
  Extended Value() const { return rounding_ ? rounded_ : static_cast<Extended>(exact_); }

 private:
  // One more digit on a value below 10^18 stays below 10^19 < 2^64.
  static constexpr std::uint64_t kExactBelow = 1'000'000'000'000'000'000;

  std::uint64_t exact_ = 0;
  Extended rounded_ = 0;
  bool rounding_ = false;
};

// An exponent's digits stop being taken once it reaches this value, so its
// magnitude stays below 5000.
constexpr int kExponentDigitLimit = 500;

// From 10^-5120 on, the scaling would need a factor the tables lack; such a
// number reads as zero whatever its digits.
constexpr std::int64_t kZeroScale = -(kMaxPow10Scale + 1);

// The parser's grammar and value; false when the text is not a number or
// its value overflows while accumulating or scaling.
bool Parse(std::string_view text, char separator, Extended& result) {
  const char* at = text.data();
  // A NUL is as good as the end.
  const char* const end = at + text.size();
  const auto peek = [&] { return at != end ? *at : '\0'; };

  while (peek() == ' ') ++at;
  const bool negative = peek() == '-';
  if (negative || peek() == '+') ++at;

  DigitString digits;
  bool any = digits.Read(at, end) != 0;
  std::int64_t fraction_digits = 0;
  if (!digits.Overflowed() && peek() == separator) {
    ++at;
    any = true;
    fraction_digits = static_cast<std::int64_t>(digits.Read(at, end));
  }
  if (!any || digits.Overflowed()) return false;

  int exponent = 0;
  if (peek() == 'E' || peek() == 'e') {
    ++at;
    const bool exponent_negative = peek() == '-';
    if (exponent_negative || peek() == '+') ++at;
    while (IsDigit(peek()) && exponent < kExponentDigitLimit) {
      exponent = exponent * 10 + static_cast<int>(DigitValue(*at));
      ++at;
    }
    if (exponent_negative) exponent = -exponent;
  }

  while (peek() == ' ') ++at;
  if (peek() != '\0') return false;

  const std::int64_t n = exponent - fraction_digits;
  Extended value = 0;
  if (n == 0) {
    // The one factor would be 1, which changes no bit.
    value = digits.Value();
  } else if (n > kZeroScale) {
    value = ScaleByPow10(digits.Value(), static_cast<int>(n));
    if (!std::isfinite(value)) return false;
  }
  result = negative ? -value : value;
  return true;
}

// The decimal expansion of a finite, normal, positive number: its significant
// digits as an integer without trailing zeros, their count, and the decimal
// exponent of the first one.
struct Decimal {
  std::uint64_t digits = 0;
  int count = 0;
  int exponent = 0;
};

constexpr int kExpansionDigits = 18;
constexpr int kSignificantDigits = 15;
constexpr std::uint64_t kPow10Of15 = 1'000'000'000'000'000;
constexpr std::uint64_t kPow10Of17 = 100'000'000'000'000'000;

int FloorDiv(int a, int b) {
  const int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The binary exponent of a normal extended value, read from its bits.
int BinaryExponent(Extended v) {
  std::uint16_t sign_exponent = 0;
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&v) + 8, sizeof sign_exponent);
  return (sign_exponent & 0x7FFF) - 16383;
}

Decimal ToDecimal(Extended magnitude) {
  const int e = BinaryExponent(magnitude);
  // The digit count before the point, estimated from the binary exponent with
  // 19728 / 65536 for log10(2); a binary octave can span a power of ten, so
  // it may be one short, which the 10^18 test puts right.
  int point = FloorDiv(e * 19728, 65536) + 1;
  Extended integer = std::rint(ScaleByPow10(magnitude, kExpansionDigits - point));
  if (integer >= kPow10Small[kExpansionDigits]) {
    integer = std::rint(integer / 10);
    ++point;
  }
  auto expansion = static_cast<std::uint64_t>(integer);
  // Far below 1 the estimate can instead be one too many and leave 17
  // digits; shift them up so the first digit is significant.
  if (expansion < kPow10Of17) {
    expansion *= 10;
    --point;
  }

  // Rounding looks at the 16th digit alone.
  Decimal d{expansion / 1000, kSignificantDigits, point - 1};
  if ((expansion / 100) % 10 >= 5 && ++d.digits == kPow10Of15) {
    d.digits /= 10;
    ++d.exponent;
  }
  // Trailing zeros go in steps of 8, 4, 2 and 1, with constant divisors:
  // whole numbers have many.
  const auto strip = [&d](std::uint64_t power, int zeros) {
    while (d.digits % power == 0) {
      d.digits /= power;
      d.count -= zeros;
    }
  };
  strip(100'000'000, 8);
  strip(10'000, 4);
  strip(100, 2);
  strip(10, 1);
  return d;
}

// "00" to "99": two digits per division.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The count digits of `digits` at out, most significant first; returns the end.
char* WriteDigits(std::uint64_t digits, int count, char* out) {
  char* const end = out + count;
  char* at = end;
  for (; count >= 2; count -= 2) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[static_cast<std::size_t>(2 * (digits % 100))], 2);
    digits /= 100;
  }
  if (count == 1) *--at = static_cast<char>('0' + digits);
  return end;
}

char* Copy(const char* from, int count, char* out) {
  std::memcpy(out, from, static_cast<std::size_t>(count));
  return out + count;
}

char* Fill(char c, int count, char* out) {
  std::memset(out, c, static_cast<std::size_t>(count));
  return out + count;
}

int DecimalWidth(int magnitude) {
  int width = 1;
  for (int p = 10; p <= magnitude; p *= 10) ++width;
  return width;
}

// The longest text: "-0,000" and 15 digits, or "-d," 14 digits "E-4951".
constexpr std::size_t kMaxNumberText = 32;

// Writes the number's text at out and returns its end.
char* WriteNumber(Extended value, char separator, char* out) {
  const bool negative = std::signbit(value);
  switch (std::fpclassify(value)) {
    case FP_ZERO:
    case FP_SUBNORMAL:
      return Copy("0", 1, out);
    case FP_INFINITE:
      return negative ? Copy("-INF", 4, out) : Copy("INF", 3, out);
    case FP_NAN:
      return Copy("NAN", 3, out);
    default:
      break;
  }
  const Decimal d = ToDecimal(std::fabs(value));
  char digits[kSignificantDigits];
  WriteDigits(d.digits, d.count, digits);

  if (negative) *out++ = '-';
  const int x = d.exponent;
  if (x >= 0 && x <= 14) {
    const int whole = x + 1;
    if (d.count <= whole) return Fill('0', whole - d.count, Copy(digits, d.count, out));
    out = Copy(digits, whole, out);
    *out++ = separator;
    return Copy(digits + whole, d.count - whole, out);
  }
  if (x < 0 && x >= -4) {
    *out++ = '0';
    *out++ = separator;
    out = Fill('0', -x - 1, out);
    return Copy(digits, d.count, out);
  }
  *out++ = digits[0];
  if (d.count > 1) {
    *out++ = separator;
    out = Copy(digits + 1, d.count - 1, out);
  }
  *out++ = 'E';
  if (x < 0) *out++ = '-';
  const int magnitude = x < 0 ? -x : x;
  return WriteDigits(static_cast<std::uint64_t>(magnitude), DecimalWidth(magnitude), out);
}

// A label's prefix and the number's text, built in one buffer.
std::string PrefixedNumber(std::string_view prefix, Extended value, char separator) {
  constexpr std::size_t kMaxPrefix = 8;
  char text[kMaxPrefix + kMaxNumberText];
  const std::size_t length = std::min(prefix.size(), kMaxPrefix);
  std::copy_n(prefix.begin(), length, text);
  const char* const end = WriteNumber(value, separator, text + length);
  return std::string(text, static_cast<std::size_t>(end - text));
}

}  // namespace

Extended ParseNumber(std::string_view text, char decimal_separator) {
  Extended value = 0;
  if (!Parse(text, decimal_separator, value)) throw EConvertError(InvalidFloatMessage(text));
  return value;
}

std::string FormatNumber(Extended value, char decimal_separator) {
  return PrefixedNumber({}, value, decimal_separator);
}

Currency StoreRate(std::string_view text, char decimal_separator) {
  const Extended v = ParseNumber(text, decimal_separator);
  const Extended p = CheckedMul(v, static_cast<Extended>(10000.0f));
  return Currency{CheckedRoundToInt64(p)};
}

Extended CurrencyToExtended(Currency value) {
  return CheckedDiv(static_cast<Extended>(value.count), static_cast<Extended>(Currency::kScale));
}

std::string DollarRateText(Currency usd_rate, char decimal_separator) {
  return PrefixedNumber("USD: ", CurrencyToExtended(usd_rate), decimal_separator);
}

std::string EuroRateText(Currency eur_rate, char decimal_separator) {
  return PrefixedNumber("EUR: ", CurrencyToExtended(eur_rate), decimal_separator);
}

}  // namespace rates
