#include "app/decimal_separator.h"

#include <QLocale>
#include <QString>

namespace app {

namespace {
char separator = '.';
}  // namespace

char DecimalSeparator() { return separator; }

void ReadDecimalSeparator() { separator = DecimalSeparatorOf(QLocale()); }

char DecimalSeparatorOf(const QLocale& locale) {
  // The core works on bytes: a separator of several characters, or one
  // outside ASCII, cannot be one byte and falls back to ".".
  const QString point = locale.decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() > 0x20 && point.at(0).unicode() < 0x7F) {
    return static_cast<char>(point.at(0).unicode());
  }
  return '.';
}

}  // namespace app
