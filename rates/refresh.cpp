#include "rates/refresh.h"

#include <optional>
#include <string>
#include <utility>

#include "rates/errors.h"
#include "rates/memo_buffer.h"
#include "rates/number_text.h"
#include "rates/scrape.h"

namespace rates {

bool RefreshRates(FormView& form, HttpGet& http, RateStore& rates, const std::string& url,
                  char decimal_separator) {
  // The box's capacity bounds the download too, so that a page the box would
  // refuse is not read to its end first.
  std::optional<std::string> body = http.Get(url, MemoBuffer::kCapacity);
  if (!body) throw EInvalidOperation(std::string(messages::kMemoCapacity));
  // Handed over, and read back in place: a page of megabytes is held once
  // as received and at most once more as the box normalised it.
  form.SetMemo1Text(std::move(*body));
  // Read back from the box: the page is scraped with its line breaks and NUL rule applied.
  const std::string& page_text = form.Memo1Text();
  if (page_text.empty()) return false;

  ScrapeAndStore(page_text, rates, decimal_separator);
  form.SetLabel1Caption(DollarRateText(rates.UsdRate, decimal_separator));
  form.SetLabel2Caption(EuroRateText(rates.EurRate, decimal_separator));
  return true;
}

}  // namespace rates
