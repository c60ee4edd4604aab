#include "rates/conversion.h"

#include <string>

#include "rates/fp_env.h"
#include "rates/number_text.h"

namespace rates {

Extended ConvertAtRate(Extended amount, Currency rate) {
  // The count converts to extended exactly; dividing last keeps its digits.
  return CheckedDiv(CheckedMul(amount, static_cast<Extended>(rate.count)),
                    static_cast<Extended>(Currency::kScale));
}

void ConvertAmount(FormView& form, const RateStore& rates, char decimal_separator) {
  const std::string amount_text = form.Edit1Text();
  if (amount_text.empty()) {
    form.SetEdit2Text("");
    form.SetEdit3Text("");
    return;
  }

  const Extended usd_amount = ParseNumber(amount_text, decimal_separator);
  form.SetEdit2Text(FormatNumber(ConvertAtRate(usd_amount, rates.UsdRate), decimal_separator) +
                    "p");

  // Edit1 is read again: the dollar result stays when the euro step fails.
  const Extended eur_amount = ParseNumber(form.Edit1Text(), decimal_separator);
  form.SetEdit3Text(FormatNumber(ConvertAtRate(eur_amount, rates.EurRate), decimal_separator) +
                    "p");
}

}  // namespace rates
