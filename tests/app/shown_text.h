#pragma once

#include <string_view>

#include <QString>
#include <QTextDocument>

// A message of the tables (rates/errors.h, net/net_errors.h,
// app/app_messages.h) as a QString, so that rows compose from the table.
inline QString MessageText(std::string_view message) {
  return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

// The text a tooltip shows of `tip`: QToolTip's label reads it as markup
// whenever Qt::mightBeRichText says so, else shows it as it is.
inline QString ShownText(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}
