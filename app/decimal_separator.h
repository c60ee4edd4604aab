#pragma once

#include <cstdint>

class QLocale;

namespace app {

// The decimal separator every parse and format of the program uses. One value
// for the whole process; the core takes it as an argument and knows no locale.
char DecimalSeparator();

// Reads the separator again from the default locale (which follows the
// user's settings): at start-up and whenever the locale changes. On Windows,
// where the default is the user's own locale, Windows is asked directly: Qt
// keeps the locale it found at start-up, and the user may since have chosen
// another format.
void ReadDecimalSeparator();

// The locale's decimal point when it is exactly one ASCII character, else ".".
char DecimalSeparatorOf(const QLocale& locale);

// A character as the one-byte separator: itself when it is printable ASCII,
// else ".".
char SeparatorByte(char16_t character);

// True for a message with which Windows announces that the regional settings
// may have changed: WM_SETTINGCHANGE naming the "intl" section, or naming
// none (then any setting may have changed). `section` may be null.
bool AnnouncesRegionalChange(std::uint32_t message, const char16_t* section);

}  // namespace app
