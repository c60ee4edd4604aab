#include "rates/number_text.h"

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "rates/errors.h"
#include "rates/fp_env.h"
#include "rates/pow10.h"

namespace rates {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c) { return c - '0'; }

// Reads the text as the parser's grammar; a NUL is as good as the end.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  void Next() { ++pos_; }
  bool Accept(char c) {
    if (Peek() != c) return false;
    Next();
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// An exponent's digits stop being taken once it reaches this value, so its
// magnitude stays below 5000.
constexpr int kExponentDigitLimit = 500;

// From 10^-5120 on, the scaling would need a factor the tables lack; such a
// number reads as zero whatever its digits.
constexpr std::int64_t kZeroScale = -(kMaxPow10Scale + 1);

// The parser's grammar and value; false when the text is not a number. Runs
// unchecked: the caller reads the flags for overflow.
bool ParseUnchecked(std::string_view text, char separator, Extended& result) {
  Cursor in(text);
  while (in.Accept(' ')) {
  }
  bool negative = false;
  if (in.Accept('-')) {
    negative = true;
  } else {
    in.Accept('+');
  }

  Extended value = 0;
  bool any = false;
  while (IsDigit(in.Peek())) {
    value = value * 10;
    value = value + DigitValue(in.Peek());
    in.Next();
    any = true;
  }
  std::int64_t fraction_digits = 0;
  if (in.Accept(separator)) {
    any = true;
    while (IsDigit(in.Peek())) {
      value = value * 10;
      value = value + DigitValue(in.Peek());
      in.Next();
      ++fraction_digits;
    }
  }
  if (!any) return false;

  int exponent = 0;
  if (in.Peek() == 'E' || in.Peek() == 'e') {
    in.Next();
    bool exponent_negative = false;
    if (in.Accept('-')) {
      exponent_negative = true;
    } else {
      in.Accept('+');
    }
    while (IsDigit(in.Peek()) && exponent < kExponentDigitLimit) {
      exponent = exponent * 10 + DigitValue(in.Peek());
      in.Next();
    }
    if (exponent_negative) exponent = -exponent;
  }

  while (in.Accept(' ')) {
  }
  if (in.Peek() != '\0') return false;

  const std::int64_t n = exponent - fraction_digits;
  if (n <= kZeroScale) {
    value = 0;
  } else {
    value = ScaleByPow10(value, static_cast<int>(n));
  }
  result = negative ? -value : value;
  return true;
}

// The decimal expansion of a finite, normal, positive number: significant
// digits without trailing zeros and the decimal exponent of the first one.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

constexpr int kExpansionDigits = 18;
constexpr int kSignificantDigits = 15;

int FloorDiv(int a, int b) {
  const int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

Decimal ToDecimal(Extended magnitude) {
  const int e = std::ilogb(magnitude);
  // The digit count before the point, estimated from the binary exponent with
  // 19728 / 65536 for log10(2); a binary octave can span a power of ten, so
  // it may be one short, which the 10^18 test puts right.
  int point = FloorDiv(e * 19728, 65536) + 1;
  Extended integer = std::nearbyint(ScaleByPow10(magnitude, kExpansionDigits - point));
  if (integer >= kPow10Small[kExpansionDigits]) {
    integer = std::nearbyint(integer / 10);
    ++point;
  }
  auto expansion = static_cast<std::uint64_t>(integer);
  // Far below 1 the estimate can instead be one too many and leave 17
  // digits; shift them up so the first digit is significant.
  if (expansion < static_cast<std::uint64_t>(kPow10Small[kExpansionDigits - 1])) {
    expansion *= 10;
    --point;
  }

  std::string digits(kExpansionDigits, '0');
  for (int i = kExpansionDigits - 1; i >= 0; --i) {
    digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + expansion % 10);
    expansion /= 10;
  }

  // Rounding looks at the 16th digit alone.
  const bool round_up = digits[kSignificantDigits] >= '5';
  digits.resize(kSignificantDigits);
  if (round_up) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits = "1";
      ++point;
    } else {
      ++digits[i - 1];
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  return Decimal{digits, point - 1};
}

std::string ToText(const Decimal& d, bool negative, char separator) {
  std::string text = negative ? "-" : "";
  const int x = d.exponent;
  const auto count = static_cast<int>(d.digits.size());
  if (x >= -4 && x <= 14) {
    if (x >= 0) {
      const int whole = x + 1;
      if (count <= whole) {
        text += d.digits;
        text.append(static_cast<std::size_t>(whole - count), '0');
      } else {
        text.append(d.digits, 0, static_cast<std::size_t>(whole));
        text += separator;
        text.append(d.digits, static_cast<std::size_t>(whole));
      }
    } else {
      text += '0';
      text += separator;
      text.append(static_cast<std::size_t>(-x - 1), '0');
      text += d.digits;
    }
    return text;
  }
  text += d.digits[0];
  if (count > 1) {
    text += separator;
    text.append(d.digits, 1);
  }
  text += 'E';
  if (x < 0) text += '-';
  text += std::to_string(x < 0 ? -x : x);
  return text;
}

}  // namespace

Extended ParseNumber(std::string_view text, char decimal_separator) {
  // Evaluated with the errors held back in the flags, which are left clear.
  ClearFpFlags();
  Extended value = 0;
  const bool ok = ParseUnchecked(text, decimal_separator, value);
  const bool failed = std::fetestexcept(FE_OVERFLOW | FE_INVALID) != 0;
  ClearFpFlags();
  if (!ok || failed) throw EConvertError(InvalidFloatMessage(text));
  return value;
}

std::string FormatNumber(Extended value, char decimal_separator) {
  const bool negative = std::signbit(value);
  switch (std::fpclassify(value)) {
    case FP_ZERO:
    case FP_SUBNORMAL:
      return "0";
    case FP_INFINITE:
      return negative ? "-INF" : "INF";
    case FP_NAN:
      return "NAN";
    default:
      break;
  }
  const Decimal decimal = ToDecimal(std::fabs(value));
  // The scaling only ever leaves inexact behind.
  ClearFpFlags();
  return ToText(decimal, negative, decimal_separator);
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
  return "USD: " + FormatNumber(CurrencyToExtended(usd_rate), decimal_separator);
}

std::string EuroRateText(Currency eur_rate, char decimal_separator) {
  return "EUR: " + FormatNumber(CurrencyToExtended(eur_rate), decimal_separator);
}

}  // namespace rates
