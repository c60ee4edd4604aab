#pragma once

#include <QString>
#include <QTextDocument>

// The text a tooltip shows of `tip`: QToolTip's label reads it as markup
// whenever Qt::mightBeRichText says so, else shows it as it is.
inline QString ShownText(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}
