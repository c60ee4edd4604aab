#pragma once

#include <string>

#include "rates/currency.h"
#include "rates/form_view.h"
#include "rates/http_get.h"
#include "rates/rate_page_url.h"  // RatePageUrl, from the build's RATES_PAGE_URL

namespace rates {

// The "Курсы" command: downloads the page, passes it through the hidden text
// box, stores both rates and shows them. Returns false when the page was empty
// and nothing changed. Throws on any failure, leaving the rates and labels as
// they were; a page past the text box's capacity is EInvalidOperation.
bool RefreshRates(FormView& form, HttpGet& http, RateStore& rates, const std::string& url,
                  char decimal_separator);

}  // namespace rates
