/*
 * Turns raw bytes and durations into text for one-line messages. QuoteBytes and ShowBytes cut
 * first and escape afterwards, so the limit counts source bytes and the result can be longer.
 */
#include "rates-page/refusal.h"

#include <cstdio>

namespace rates_page {

namespace {

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, byte 0xd0 would otherwise reach snprintf as a negative int and print
    // as ffffffd0.
    const auto byte = static_cast<unsigned char>(c);
    // A doubled backslash keeps a literal one distinct from the start of an \xNN escape.
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    }
  }
  return out;
}

}  // namespace

std::string QuoteBytes(std::string_view bytes, std::size_t limit) {
  const std::string_view shown = bytes.substr(0, limit);
  return "\"" + Escaped(shown) + "\"" + (shown.size() < bytes.size() ? "..." : "");
}

std::string ShowBytes(std::string_view bytes, std::size_t limit) {
  const std::string_view shown = bytes.substr(0, limit);
  return Escaped(shown) + (shown.size() < bytes.size() ? "..." : "");
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string Seconds(long ms) {
  std::string text = std::to_string(ms / 1000);
  if (const long rest = ms % 1000; rest != 0) {
    // Adding 1000 keeps leading zeros: 1050 ms leaves 50, "1050" becomes "050", then "05", giving
    // "1.05 s".
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

}  // namespace rates_page
