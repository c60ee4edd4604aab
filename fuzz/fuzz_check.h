#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "rates/currency.h"

namespace rates::fuzz {

// A broken property: say on one line what should have held and what was
// seen, then abort, so libFuzzer keeps the input. One line, so that it reads
// whole above the stack dump that follows.
[[noreturn]] inline void Fail(const char* file, int line, const char* what,
                              const std::string& detail) {
  std::string seen = detail;
  for (std::size_t at = seen.find('\n'); at != std::string::npos; at = seen.find('\n', at)) {
    seen.replace(at, 1, "; ");
  }
  std::fprintf(stderr, "%s:%d: FUZZ CHECK FAILED: expected %s; %s\n", file, line, what,
               seen.c_str());
  std::fflush(stderr);
  std::abort();
}

// Bytes as a C string literal, so a finding can be pasted into a test.
inline std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
      // A hex escape swallows following hex digits: break the literal there.
      out += "\"\"";
    }
  }
  out += '"';
  return out;
}

// "0x1.8p+1 [4000:c000000000000000]": every bit of an extended value.
inline std::string Describe(Extended v) {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&significand, &v, sizeof significand);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&v) + 8, sizeof sign_exponent);
  char text[96];
  std::snprintf(text, sizeof text, "%La [%04x:%016llx]", v, sign_exponent,
                static_cast<unsigned long long>(significand));
  return text;
}

// Bit for bit, the sign of zero included; the padding bytes are junk.
inline bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

// A text against the one it should be, both shown in the failure's line.
inline void CheckText(const char* file, int line, const char* what, std::string_view got,
                      std::string_view expected, const std::string& context) {
  if (got != expected) {
    Fail(file, line, what, context + ": got " + Quoted(got) + ", expected " + Quoted(expected));
  }
}

}  // namespace rates::fuzz

#define FUZZ_CHECK(cond, detail)                                           \
  do {                                                                     \
    if (!(cond)) ::rates::fuzz::Fail(__FILE__, __LINE__, #cond, (detail)); \
  } while (0)

// FUZZ_CHECK_TEXT(got, expected, context): the two texts equal.
#define FUZZ_CHECK_TEXT(got, expected, context) \
  ::rates::fuzz::CheckText(__FILE__, __LINE__, #got " == " #expected, (got), (expected), (context))
