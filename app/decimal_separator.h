#pragma once

class QLocale;

namespace app {

// The decimal separator every parse and format of the program uses. One value
// for the whole process; the core takes it as an argument and knows no locale.
char DecimalSeparator();

// Reads the separator again from the default locale (which follows the
// user's settings): at start-up and whenever the locale changes.
void ReadDecimalSeparator();

// The locale's decimal point when it is exactly one ASCII character, else ".".
char DecimalSeparatorOf(const QLocale& locale);

}  // namespace app
