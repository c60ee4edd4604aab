// The hidden text box, ExtractBetween and the scrape and store, checked
// without a second copy of their rules: texts built from known parts must
// give those parts back, and arbitrary texts must keep properties any
// right answer has.
// Input: byte 0 picks the separator ('.' when its bit 1 is set); the rest
// is both an arbitrary page and the material the built texts are cut from.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "rates/errors.h"
#include "rates/memo_buffer.h"
#include "rates/number_text.h"
#include "rates/scrape.h"

namespace rates::fuzz {
namespace {

// Takes the input's bytes in turn; zeros once they run out.
class Picks {
 public:
  explicit Picks(std::string_view bytes) : bytes_(bytes) {}
  unsigned char Byte() {
    return at_ < bytes_.size() ? static_cast<unsigned char>(bytes_[at_++]) : 0;
  }
  unsigned Below(unsigned n) { return Byte() % n; }
  // Up to `most` bytes, each one that `keep` refuses replaced by `instead`.
  template <typename Keep>
  std::string Text(std::size_t most, Keep keep, char instead) {
    std::string text;
    for (std::size_t n = Below(static_cast<unsigned>(most) + 1); n > 0; --n) {
      const auto c = static_cast<char>(Byte());
      text += keep(c) ? c : instead;
    }
    return text;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::string Call(std::string_view start, std::string_view text, std::string_view stop,
                 std::string_view got) {
  return "ExtractBetween(" + Quoted(start) + ", " + Quoted(text) + ", " + Quoted(stop) +
         ") = " + Quoted(got);
}

// Any answer: empty, or a part of the text that sits between the two
// markers there and holds no stop marker.
void CheckExtractProperties(std::string_view start, std::string_view text, std::string_view stop) {
  const std::string got = ExtractBetween(start, text, stop);
  const std::string shown = Call(start, text, stop, got);
  if (start.empty() || text.empty() || stop.empty()) FUZZ_CHECK(got.empty(), shown);
  if (got.empty()) return;
  const std::string framed = std::string(start) + got + std::string(stop);
  FUZZ_CHECK(text.find(framed) != std::string_view::npos, shown);
  FUZZ_CHECK(got.find(stop) == std::string::npos, shown);
}

// Texts built around markers that each hold one byte found nowhere before
// them (\x01 in the start marker, \x02 in the stop marker), so that where
// each first occurs is known as it is built: the middle must come back.
void CheckExtractBuilt(Picks& in) {
  const auto no_start_byte = [](char c) { return c != '\x01'; };
  const auto no_stop_byte = [](char c) { return c != '\x02'; };
  const auto any = [](char) { return true; };
  const auto neither = [](char c) { return c != '\x01' && c != '\x02'; };

  std::string start = in.Text(6, neither, 's');
  start.insert(in.Below(static_cast<unsigned>(start.size()) + 1), 1, '\x01');
  std::string stop = in.Text(6, neither, 't');
  stop.insert(in.Below(static_cast<unsigned>(stop.size()) + 1), 1, '\x02');
  // Before the start marker: stop markers and all but its byte. Between the
  // markers: more start markers and all but the stop's byte. After: anything.
  const std::string before = in.Text(24, no_start_byte, 'b');
  const std::string middle = in.Text(24, no_stop_byte, 'm');
  const std::string after = in.Text(24, any, 'a');

  const std::string text = before + start + middle + stop + after;
  std::string got = ExtractBetween(start, text, stop);
  FUZZ_CHECK(got == middle, Call(start, text, stop, got) + ", built around " + Quoted(middle));

  // No start marker at all, or none of the stop marker after it: nothing.
  const std::string without_start = before + middle + stop + after;
  const bool start_in_rest = without_start.find('\x01') != std::string::npos;
  if (!start_in_rest) {
    got = ExtractBetween(start, without_start, stop);
    FUZZ_CHECK(got.empty(), Call(start, without_start, stop, got));
  }
  std::string rest = middle + after;
  std::erase(rest, '\x02');
  const std::string without_stop = before + start + rest;
  got = ExtractBetween(start, without_stop, stop);
  FUZZ_CHECK(got.empty(), Call(start, without_stop, stop, got));
  CheckExtractProperties(start, text, stop);
}

// Any text: the box holds no NUL, no lone CR and no lone LF, and takes
// away nothing but line ends and what follows the first NUL.
void CheckMemoProperties(std::string_view page) {
  MemoBuffer memo;
  try {
    memo.SetText(std::string(page));
  } catch (...) {
    Fail(__FILE__, __LINE__, "SetText takes any page below the capacity", Quoted(page));
  }
  const std::string& text = memo.Text();
  const std::string shown = Quoted(page) + " came back from the text box as " + Quoted(text);
  FUZZ_CHECK(text.find('\0') == std::string::npos, shown);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') FUZZ_CHECK(i + 1 < text.size() && text[i + 1] == '\n', shown);
    if (text[i] == '\n') FUZZ_CHECK(i > 0 && text[i - 1] == '\r', shown);
  }
  const auto without_line_ends = [](std::string_view s) {
    std::string out(s);
    std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
    return out;
  };
  FUZZ_CHECK(without_line_ends(text) == without_line_ends(page.substr(0, page.find('\0'))), shown);
}

// Lines joined by the three kinds of line end, then maybe a NUL and
// anything: the lines must come back joined by CR LF, up to the NUL.
void CheckMemoBuilt(Picks& in) {
  static constexpr std::string_view kEnds[] = {"\r\n", "\n", "\r"};
  const auto plain = [](char c) { return c != '\r' && c != '\n' && c != '\0'; };
  std::string page;
  std::string expected;
  std::string_view previous_end;
  for (unsigned n = in.Below(6); n > 0; --n) {
    const std::string line = in.Text(12, plain, 'x');
    std::string_view end = kEnds[in.Below(3)];
    // A CR, an empty line and an LF would be one CR LF: make the CR one.
    if (previous_end == "\r" && line.empty() && end.front() == '\n') {
      page.back() = '\r';
      page += '\n';
      previous_end = "\r\n";
      end = end.substr(1);
      if (end.empty()) continue;
    }
    page += line;
    page += end;
    expected += line + "\r\n";
    previous_end = end;
  }
  page += in.Text(12, plain, 'x');
  expected += page.substr(page.find_last_of("\r\n") + 1);
  const auto any = [](char) { return true; };
  if (in.Below(2) == 1) page += std::string(1, '\0') + in.Text(12, any, '\0');

  MemoBuffer memo;
  memo.SetText(page);
  FUZZ_CHECK(memo.Text() == expected, Quoted(page) + " came back from the text box as " +
                                          Quoted(memo.Text()) + ", built as " + Quoted(expected));
}

struct Stored {
  std::optional<Currency> rate;
  std::string error, message;
};

Stored Store(const std::string& figure, char separator) {
  Stored s;
  try {
    s.rate = StoreRate(figure, separator);
  } catch (const Exception& e) {
    s.error = e.ClassName();
    s.message = e.Message();
  }
  return s;
}

std::string Show(const RateStore& r) {
  return "{" + std::to_string(r.UsdRate.count) + ", " + std::to_string(r.EurRate.count) + "}";
}

struct Scraped {
  RateStore rates;
  std::string error, message;
};

Scraped Scrape(std::string_view page, char separator, const RateStore& before) {
  Scraped scraped{before, "", ""};
  try {
    ScrapeAndStore(page, scraped.rates, separator);
  } catch (const Exception& e) {
    scraped.error = e.ClassName();
    scraped.message = e.Message();
  } catch (...) {
    Fail(__FILE__, __LINE__, "ScrapeAndStore throws only the core's errors", Quoted(page));
  }
  return scraped;
}

const RateStore kBefore{Currency{300000}, Currency{400000}};

// Any page: both rates stored, or neither with a core error.
void CheckScrapeProperties(std::string_view page, char separator) {
  const Scraped scraped = Scrape(page, separator, kBefore);
  if (scraped.error.empty()) return;
  FUZZ_CHECK(scraped.rates.UsdRate == kBefore.UsdRate && scraped.rates.EurRate == kBefore.EurRate,
             Quoted(page) + " failed with " + scraped.error + " but changed the rates to " +
                 Show(scraped.rates));
  FUZZ_CHECK(scraped.error == "EConvertError" || scraped.error == "EOverflow" ||
                 scraped.error == "EInvalidOp",
             Quoted(page) + " failed with " + scraped.error);
}

// A page built around two known figures, in the text the parser is to see:
// the page writes the separator as a full stop. Around them, text without
// "<" (so without markers or figure ends) and, after both, anything.
void CheckScrapeBuilt(Picks& in, char separator) {
  // No figure end, summary end or summary separator inside a figure; under
  // a comma no full stop either, or the page could not write it.
  const auto figure_byte = [separator](char c) {
    return c != '<' && c != '`' && c != ':' && (separator != ',' || c != '.');
  };
  const auto no_tag = [](char c) { return c != '<'; };
  const auto any = [](char) { return true; };
  const std::string dollar = in.Text(12, figure_byte, '5');
  const std::string euro = in.Text(12, figure_byte, '7');
  const auto written = [separator](std::string figure) {
    std::replace(figure.begin(), figure.end(), separator, '.');
    return figure;
  };
  const std::string dollar_block = "<b> USD </b>" + written(dollar) + "<";
  const std::string euro_block = "<b> EUR </b>" + written(euro) + "<";
  const bool euro_first = in.Below(2) == 1;
  const std::string page = in.Text(16, no_tag, ' ') + (euro_first ? euro_block : dollar_block) +
                           in.Text(16, no_tag, ' ') + (euro_first ? dollar_block : euro_block) +
                           in.Text(32, any, '\0');

  const Scraped scraped = Scrape(page, separator, kBefore);
  const Stored usd = Store(dollar, separator);
  const Stored eur = Store(euro, separator);
  const std::string shown = Quoted(page) + " under '" + separator + "' built around " +
                            Quoted(dollar) + " and " + Quoted(euro);
  if (usd.rate && eur.rate) {
    FUZZ_CHECK(scraped.error.empty() && scraped.rates.UsdRate == *usd.rate &&
                   scraped.rates.EurRate == *eur.rate,
               shown + " stored " + Show(scraped.rates) + " (" + scraped.error + " " +
                   Quoted(scraped.message) + ")");
    return;
  }
  // The dollar's error when both fail; nothing stored.
  const Stored& failed = usd.rate ? eur : usd;
  FUZZ_CHECK(scraped.error == failed.error && scraped.message == failed.message,
             shown + " failed with " + scraped.error + " " + Quoted(scraped.message) +
                 ", expected " + failed.error + " " + Quoted(failed.message));
  FUZZ_CHECK(scraped.rates.UsdRate == kBefore.UsdRate && scraped.rates.EurRate == kBefore.EurRate,
             shown + " failed but changed the rates to " + Show(scraped.rates));
}

}  // namespace
}  // namespace rates::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rates::fuzz;
  if (size < 1) return 0;
  const char separator = (data[0] & 2) != 0 ? '.' : ',';
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  CheckMemoProperties(rest);
  CheckScrapeProperties(rest, separator);
  // Markers picked out of the page itself are found often enough to matter.
  if (rest.size() >= 3) {
    const std::string_view page = rest.substr(3);
    const auto pick = [&](std::uint8_t at, std::size_t length) {
      return page.empty() ? std::string_view() : page.substr(at % page.size(), length);
    };
    const auto b0 = static_cast<std::uint8_t>(rest[0]);
    const auto b1 = static_cast<std::uint8_t>(rest[1]);
    const auto b2 = static_cast<std::uint8_t>(rest[2]);
    CheckExtractProperties(pick(b0, b1 & 15u), page, pick(b2, b1 >> 4));
    CheckExtractProperties("<b> USD </b>", page, "<");
  }

  Picks in(rest);
  CheckExtractBuilt(in);
  CheckMemoBuilt(in);
  CheckScrapeBuilt(in, separator);
  return 0;
}
