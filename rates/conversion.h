#pragma once

#include "rates/currency.h"
#include "rates/form_view.h"

namespace rates {

// Amount * count / 10000 in extended precision, multiplication first.
Extended ConvertAtRate(Extended amount, Currency rate);

// The "Перевод" command: Edit1's amount in rubles at both rates into Edit2 and Edit3.
void ConvertAmount(FormView& form, const RateStore& rates, char decimal_separator);

}  // namespace rates
