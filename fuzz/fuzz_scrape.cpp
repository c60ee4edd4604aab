// The hidden text box, ExtractBetween and the scrape and store on arbitrary
// page text.
// Input: byte 0 picks the separator ('.' when its bit 1 is set), bytes 1-3
// pick two markers out of the page (start at byte 1, stop at byte 3, their
// lengths in the two halves of byte 2), the rest is the page.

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

// The rule written afresh: after the first start marker, up to the next stop marker.
std::string ReferenceExtract(std::string_view start, std::string_view text, std::string_view stop) {
  if (start.empty() || text.empty() || stop.empty()) return {};
  const std::size_t p = text.find(start);
  if (p == std::string_view::npos) return {};
  const std::string_view rest = text.substr(p + start.size());
  const std::size_t q = rest.find(stop);
  return q == std::string_view::npos ? std::string() : std::string(rest.substr(0, q));
}

void CheckExtract(std::string_view start, std::string_view text, std::string_view stop) {
  const std::string got = ExtractBetween(start, text, stop);
  const std::string shown = "ExtractBetween(" + Quoted(start) + ", " + Quoted(text) + ", " +
                            Quoted(stop) + ") = " + Quoted(got);
  FUZZ_CHECK(got.size() <= text.size() && text.find(got) != std::string_view::npos, shown);
  FUZZ_CHECK(got == ReferenceExtract(start, text, stop), shown);
}

// Line breaks to CR LF, cut at the first NUL.
std::string ReferenceMemo(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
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

void CheckScrape(std::string_view page, char separator) {
  MemoBuffer memo;
  try {
    memo.SetText(page);
  } catch (...) {
    Fail(__FILE__, __LINE__, "SetText takes any page below the capacity", Quoted(page));
  }
  FUZZ_CHECK(memo.Text() == ReferenceMemo(page),
             Quoted(page) + " came back from the text box as " + Quoted(memo.Text()));
  const std::string& text = memo.Text();
  const std::string shown = Quoted(text) + " under '" + separator + "'";

  const RateStore before{Currency{300000}, Currency{400000}};
  RateStore rates = before;
  std::string error, message;
  try {
    ScrapeAndStore(text, rates, separator);
  } catch (const Exception& e) {
    error = e.ClassName();
    message = e.Message();
  } catch (...) {
    Fail(__FILE__, __LINE__, "ScrapeAndStore throws only the core's errors", shown);
  }

  // The steps written afresh: both figures through the summary, full stops
  // turned into the separator, then both stored or neither.
  std::string summary = "USD: " + ReferenceExtract("<b> USD </b>", text, "<") +
                        "      EUR: " + ReferenceExtract("<b> EUR </b>", text, "<") + "`";
  std::replace(summary.begin(), summary.end(), '.', separator);
  const Stored usd = Store(ReferenceExtract("USD: ", summary, "      EUR: "), separator);
  const Stored eur = Store(ReferenceExtract("      EUR: ", summary, "`"), separator);

  if (usd.rate && eur.rate) {
    FUZZ_CHECK(error.empty() && rates.UsdRate == *usd.rate && rates.EurRate == *eur.rate,
               shown + " stored " + Show(rates) + " (" + error + " " + Quoted(message) +
                   "), expected {" + std::to_string(usd.rate->count) + ", " +
                   std::to_string(eur.rate->count) + "}");
    return;
  }
  // The dollar's error when both fail.
  const Stored& failed = usd.rate ? eur : usd;
  FUZZ_CHECK(error == failed.error && message == failed.message,
             shown + " failed with " + error + " " + Quoted(message) + ", expected " +
                 failed.error + " " + Quoted(failed.message));
  FUZZ_CHECK(rates.UsdRate == before.UsdRate && rates.EurRate == before.EurRate,
             shown + " failed but changed the rates to " + Show(rates));
}

}  // namespace
}  // namespace rates::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace rates::fuzz;
  if (size < 4) return 0;
  const char separator = (data[0] & 2) != 0 ? '.' : ',';
  const std::string_view page(reinterpret_cast<const char*>(data) + 4, size - 4);

  // Markers taken from the page itself are found often enough to matter.
  const auto pick = [&](std::uint8_t at, std::size_t length) {
    return page.empty() ? std::string_view() : page.substr(at % page.size(), length);
  };
  const std::string_view start = pick(data[1], data[2] & 15u);
  const std::string_view stop = pick(data[3], data[2] >> 4);
  CheckExtract(start, page, stop);
  CheckExtract("<b> USD </b>", page, stop);
  CheckExtract(start, page, "<");

  CheckScrape(page, separator);
  return 0;
}
