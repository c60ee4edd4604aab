#pragma once

#include <QString>

namespace app {

// A tooltip that shows `text` exactly as written. QToolTip renders any text
// that Qt::mightBeRichText takes for markup, so server text such as a host
// "<b>x</b>" is escaped and wrapped in one unwrapped paragraph instead.
QString PlainToolTip(const QString& text);

}  // namespace app
