#include "app/plain_tooltip.h"

namespace app {

QString PlainToolTip(const QString& text) {
  // white-space:pre keeps blanks as they are and the tip on one line.
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace app
