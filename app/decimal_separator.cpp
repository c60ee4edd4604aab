#include "app/decimal_separator.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace app {

namespace {

char separator = '.';

constexpr std::uint32_t kSettingChange = 0x001A;  // WM_SETTINGCHANGE

#ifdef Q_OS_WIN
static_assert(kSettingChange == WM_SETTINGCHANGE);

// The user's regional setting as it is now. The buffer holds one character
// and its end: a longer separator does not fit, the call fails, and "." stands.
char UserDecimalSeparator() {
  wchar_t buffer[2] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 2) != 2) return '.';
  return SeparatorByte(static_cast<char16_t>(buffer[0]));
}
#endif

}  // namespace

char DecimalSeparator() { return separator; }

void ReadDecimalSeparator() {
  const QLocale locale;
#ifdef Q_OS_WIN
  // A default locale set on purpose (the tests set one) is followed as elsewhere.
  if (locale == QLocale::system()) {
    separator = UserDecimalSeparator();
    return;
  }
#endif
  separator = DecimalSeparatorOf(locale);
}

char DecimalSeparatorOf(const QLocale& locale) {
  // The core works on bytes: a separator of several characters, or one
  // outside ASCII, cannot be one byte and falls back to ".".
  const QString point = locale.decimalPoint();
  return point.size() == 1 ? SeparatorByte(point.at(0).unicode()) : '.';
}

char SeparatorByte(char16_t character) {
  return character > 0x20 && character < 0x7F ? static_cast<char>(character) : '.';
}

bool AnnouncesRegionalChange(std::uint32_t message, const char16_t* section) {
  if (message != kSettingChange) return false;
  if (section == nullptr) return true;
  // Windows writes it "intl"; older programs that broadcast it may not.
  const char16_t intl[] = u"intl";
  for (int i = 0; i < 5; ++i) {
    char16_t c = section[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != intl[i]) return false;
  }
  return true;
}

}  // namespace app
