// The number parser, formatter and rate store on arbitrary bytes.
// Input: the first byte picks the separator ('.' when its bit 1 is set, so
// "." picks '.' and "," picks ','), the rest is the text. The parser is also
// compared with the step-by-step reference under both separators.

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "rates/errors.h"
#include "rates/number_text.h"
#include "tests/rates/reference_number_text.h"

namespace rates::fuzz {
namespace {

// The text as the parser's rules read it, written afresh from those rules.
struct Syntax {
  bool valid = false;
  bool negative = false;
  std::string digits;  // integer then fraction digits, as written
  long fraction_digits = 0;
  long exponent = 0;
  long Scale() const { return exponent - fraction_digits; }
};

Syntax Read(std::string_view text, char separator) {
  text = text.substr(0, text.find('\0'));
  Syntax s;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  const auto digit = [&](std::size_t k) { return at(k) >= '0' && at(k) <= '9'; };
  while (at(i) == ' ') ++i;
  if (at(i) == '-' || at(i) == '+') s.negative = text[i++] == '-';
  bool any = false;
  while (digit(i)) {
    s.digits += text[i++];
    any = true;
  }
  if (at(i) == separator) {
    any = true;
    ++i;
    while (digit(i)) {
      s.digits += text[i++];
      ++s.fraction_digits;
    }
  }
  if (!any) return s;
  if (at(i) == 'E' || at(i) == 'e') {
    ++i;
    bool negative_exponent = false;
    if (at(i) == '-' || at(i) == '+') negative_exponent = text[i++] == '-';
    // A digit met once the exponent has reached 500 is left unread.
    while (digit(i) && s.exponent < 500) s.exponent = s.exponent * 10 + (text[i++] - '0');
    if (negative_exponent) s.exponent = -s.exponent;
  }
  while (at(i) == ' ') ++i;
  s.valid = i == text.size();
  return s;
}

std::size_t SignificantDigits(const std::string& digits) {
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : digits.size() - first;
}

// strtold of the digit string times 10^(scale + shift), in the C locale.
Extended Strtold(const Syntax& s, long shift) {
  const std::string text = std::string(s.negative ? "-" : "") +
                           (s.digits.empty() ? "0" : s.digits) + "e" +
                           std::to_string(s.Scale() + shift);
  return std::strtold(text.c_str(), nullptr);
}

// Exceeding the extended range, read from values scaled down by 10^10 so
// that strtold stays finite; the band in between may go either way, since
// the parser rounds more than once.
enum class Range { kInside, kOutside, kEdge };

Range RangeOf(Extended scaled_down) {
  static const Extended kLimit = LDBL_MAX / 1e10L;
  const Extended a = std::fabs(scaled_down);
  if (a <= kLimit * (1 - 1e-12L)) return Range::kInside;
  if (a >= kLimit * (1 + 1e-12L)) return Range::kOutside;
  return Range::kEdge;
}

std::string Show(std::string_view text, char separator) {
  return Quoted(text) + " under '" + separator + "'";
}

// Parses and checks the outcome against the rules; the value when it parsed.
std::optional<Extended> CheckParse(std::string_view text, char separator) {
  std::optional<Extended> got;
  try {
    got = ParseNumber(text, separator);
  } catch (const EConvertError& e) {
    FUZZ_CHECK_TEXT(e.Message(), InvalidFloatMessage(text), Show(text, separator) + " refused");
  } catch (...) {
    Fail(__FILE__, __LINE__, "ParseNumber throws only EConvertError", Show(text, separator));
  }

  const Syntax s = Read(text, separator);
  if (!s.valid) {
    FUZZ_CHECK(!got, Show(text, separator) + " is no number but parsed as " + Describe(*got));
    return got;
  }
  // Overflow while the digits accumulate, then while they are scaled; from
  // 10^-5120 on no factor reaches, and the value is zero with the text's sign.
  const Range accumulated = RangeOf(Strtold(s, -10 - s.Scale()));
  const bool zero_scale = s.Scale() <= -5120;
  const Range scaled = zero_scale ? Range::kInside : RangeOf(Strtold(s, -10));
  if (zero_scale && accumulated == Range::kInside) {
    FUZZ_CHECK(got && *got == 0 && std::signbit(*got) == s.negative,
               Show(text, separator) + " must read as a signed zero");
    return got;
  }
  if (accumulated == Range::kOutside || scaled == Range::kOutside) {
    FUZZ_CHECK(!got, Show(text, separator) + " overflows but parsed as " + Describe(*got));
    return got;
  }
  if (accumulated == Range::kEdge || scaled == Range::kEdge) return got;
  FUZZ_CHECK(got, Show(text, separator) + " is a number in range but was rejected");

  const Extended v = *got;
  FUZZ_CHECK(std::signbit(v) == s.negative, Show(text, separator) + " has the wrong sign");
  const Extended expected = Strtold(s, 0);
  if (SignificantDigits(s.digits) <= 19 && std::labs(s.Scale()) <= 27) {
    // Exact digits and one exact factor: a single rounding, as strtold's.
    FUZZ_CHECK(SameBits(v, expected), Show(text, separator) + " parsed as " + Describe(v) +
                                          ", strtold gives " + Describe(expected));
  } else if (std::fabs(expected) >= 1e-4900L) {
    // Otherwise only a few roundings away (one per digit and per factor).
    FUZZ_CHECK(std::fabs(v - expected) <= 1e-14L * std::fabs(expected),
               Show(text, separator) + " parsed as " + Describe(v) + ", far from strtold's " +
                   Describe(expected));
  }
  return got;
}

// The fast parser and the plain reference: the same verdict, the same bits.
void CheckAgainstReference(std::string_view text, char separator) {
  std::optional<Extended> got;
  try {
    got = ParseNumber(text, separator);
  } catch (const EConvertError&) {
  }
  const std::optional<Extended> expected = reference::ParseNumber(text, separator);
  FUZZ_CHECK(got.has_value() == expected.has_value() && (!got || SameBits(*got, *expected)),
             Show(text, separator) + " parsed as " + (got ? Describe(*got) : "invalid") +
                 ", the reference gives " + (expected ? Describe(*expected) : "invalid"));
}

// The formatter's text for v from its exact decimal expansion (glibc prints
// it exactly); nullopt when v lies so near halfway between two 15-digit
// decimals that the 18-digit working expansion may round either way.
std::optional<std::string> ExpectedText(Extended v, char separator) {
  if (v == 0 || std::fpclassify(v) == FP_SUBNORMAL) return "0";
  char exact[96];
  std::snprintf(exact, sizeof exact, "%.40Le", std::fabs(v));
  std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 40);
  int x = std::atoi(std::strchr(exact, 'e') + 1);
  const int tail = std::stoi(digits.substr(15, 4));
  if (tail >= 4800 && tail < 5200) return std::nullopt;
  digits.resize(15);
  if (tail >= 5000) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits = "1";
      ++x;
    } else {
      ++digits[i - 1];
    }
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  const auto count = static_cast<int>(digits.size());

  std::string text = std::signbit(v) ? "-" : "";
  if (x >= 0 && x <= 14) {
    const int whole = x + 1;
    if (count <= whole)
      return text + digits + std::string(static_cast<std::size_t>(whole - count), '0');
    return text + digits.substr(0, static_cast<std::size_t>(whole)) + separator +
           digits.substr(static_cast<std::size_t>(whole));
  }
  if (x < 0 && x >= -4) {
    return text + "0" + separator + std::string(static_cast<std::size_t>(-x - 1), '0') + digits;
  }
  text += digits[0];
  if (count > 1) text += separator + digits.substr(1);
  return text + "E" + (x < 0 ? "-" : "") + std::to_string(std::abs(x));
}

std::string CheckFormat(Extended v, char separator) {
  std::string text;
  try {
    text = FormatNumber(v, separator);
  } catch (...) {
    Fail(__FILE__, __LINE__, "FormatNumber never throws for a finite value", Describe(v));
  }
  const std::string shown = Describe(v) + " formatted as " + Quoted(text);

  const std::optional<std::string> expected = ExpectedText(v, separator);
  FUZZ_CHECK(!expected || *expected == text,
             shown + ", 15-digit rounding gives " + Quoted(expected.value_or("")));

  // The text reads back, within its 15 digits of v.
  const std::optional<Extended> back = CheckParse(text, separator);
  FUZZ_CHECK(back, shown + " does not parse back");
  if (std::fpclassify(v) == FP_NORMAL) {
    FUZZ_CHECK(std::fabs(*back - v) <= 1e-14L * std::fabs(v),
               shown + " reads back as the distant " + Describe(*back));
  }

  // Formatting what the text reads as gives the same text again; only a
  // read-back that falls below the normal range shows as "0" instead.
  if (std::fpclassify(*back) != FP_SUBNORMAL) {
    const std::string again = FormatNumber(*back, separator);
    FUZZ_CHECK(again == text, shown + ", which reads back as " + Describe(*back) +
                                  " formatted as " + Quoted(again));
  }
  return text;
}

// The count's exact decimal value, trailing zeros dropped: what a count of
// at most 15 significant digits shows as.
std::optional<std::string> ExactCountText(Currency count, char separator) {
  const std::uint64_t magnitude = count.count < 0 ? 0 - static_cast<std::uint64_t>(count.count)
                                                  : static_cast<std::uint64_t>(count.count);
  std::string digits = std::to_string(magnitude);
  // Significant digits of the count: trailing zeros do not count.
  if (digits.find_last_not_of('0') + 1 > 15) return std::nullopt;
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string fraction = digits.substr(digits.size() - 4);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  std::string text = count.count < 0 ? "-" : "";
  text += digits.substr(0, digits.size() - 4);
  if (!fraction.empty()) text += separator + fraction;
  return text;
}

void CheckRateTexts(Currency count, char separator) {
  const std::string shown = "count " + std::to_string(count.count);
  const Extended value = CurrencyToExtended(count);
  const Extended expected = static_cast<Extended>(count.count) / 10000.0L;
  FUZZ_CHECK(SameBits(value, expected), shown + " as extended is " + Describe(value));

  const std::string text = CheckFormat(value, separator);
  const std::optional<std::string> exact = ExactCountText(count, separator);
  FUZZ_CHECK(!exact || *exact == text, shown + " shows as " + Quoted(text));

  const std::string usd = DollarRateText(count, separator);
  const std::string eur = EuroRateText(count, separator);
  FUZZ_CHECK(usd == "USD: " + text && eur == "EUR: " + text,
             shown + " labels " + Quoted(usd) + " and " + Quoted(eur));
}

void CheckStoreRate(std::string_view text, char separator, const std::optional<Extended>& parsed) {
  std::optional<Currency> got;
  std::string error, message;
  try {
    got = StoreRate(text, separator);
  } catch (const Exception& e) {
    error = e.ClassName();
    message = e.Message();
  } catch (...) {
    Fail(__FILE__, __LINE__, "StoreRate throws only the core's errors", Show(text, separator));
  }

  // v * 10000 in extended, rounded to nearest even, inside 64 bits.
  std::string expected_error, expected_message;
  std::optional<Currency> expected;
  if (!parsed) {
    expected_error = "EConvertError";
    expected_message = InvalidFloatMessage(text);
  } else {
    const Extended product = *parsed * 10000.0L;
    const Extended rounded = std::nearbyint(product);
    if (std::isinf(product)) {
      expected_error = "EOverflow";
      expected_message = messages::kOverflow;
    } else if (!(rounded >= -0x1p63L && rounded < 0x1p63L)) {
      expected_error = "EInvalidOp";
      expected_message = messages::kInvalidOp;
    } else {
      expected = Currency{static_cast<std::int64_t>(rounded)};
    }
  }
  FUZZ_CHECK(got == expected && error == expected_error && message == expected_message,
             Show(text, separator) + " stored " +
                 (got ? std::to_string(got->count) : error + " " + Quoted(message)) +
                 ", expected " +
                 (expected ? std::to_string(expected->count)
                           : expected_error + " " + Quoted(expected_message)));
  if (got) CheckRateTexts(*got, separator);
}

}  // namespace
}  // namespace rates::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // strtold and snprintf are the references: they must read and write '.'.
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rates::fuzz;
  if (size == 0) return 0;
  const char separator = (data[0] & 2) != 0 ? '.' : ',';
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  CheckAgainstReference(text, ',');
  CheckAgainstReference(text, '.');
  const std::optional<rates::Extended> parsed = CheckParse(text, separator);
  if (parsed) CheckFormat(*parsed, separator);
  CheckStoreRate(text, separator, parsed);
  return 0;
}
