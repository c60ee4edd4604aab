#include "app/error_box.h"

#include <cxxabi.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QWidget>

#include "app/app_messages.h"
#include "rates/errors.h"

namespace app {

namespace {

using messages::kEllipsis;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// A line of a box's text as the box will show it, and whether a line break
// of ours or of the text follows it (else the box wraps at its last space).
struct BoxLine {
  QString text;
  bool line_break = true;
};

// `paragraph` in lines at most `width` wide, broken where the box breaks them
// (at a space) and, where a word is wider than that, inside the word.
void AppendWrapped(const QString& paragraph, const QFont& font, qreal width,
                   QList<BoxLine>& lines) {
  if (paragraph.isEmpty()) {
    lines.append(BoxLine{});
    return;
  }
  QTextLayout layout(paragraph, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    const QString text = paragraph.mid(line.textStart(), line.textLength());
    const bool last = line.textStart() + line.textLength() >= paragraph.size();
    lines.append(BoxLine{text, last || !text.back().isSpace()});
  }
  layout.endLayout();
}

void ShowCriticalBox(QWidget* parent, const QString& caption, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, parent);
  // Server and user text: never interpreted as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.setText(BoxText(text, box.font(), box.screen()->availableGeometry()));
  box.exec();
}

}  // namespace

std::string WithFullStop(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

void ShowErrorBox(QWidget* parent, std::string_view message) {
  // The elided text keeps the message's last byte, and with it the full-stop rule.
  ShowCriticalBox(parent, QGuiApplication::applicationDisplayName(),
                  WithFullStop(ElideMiddle(message)));
}

void RunHandler(QWidget* owner, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const rates::Exception& error) {
    ShowErrorBox(owner, error.Message());
  } catch (const std::exception& error) {
    // Not raised by our code; still better shown than ending the program.
    ShowErrorBox(owner, error.what());
  } catch (...) {
    ShowErrorBox(owner, std::string(messages::kExceptionOfType) + CaughtTypeName());
  }
}

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : type.name();
  std::free(name);
  return result;
}

std::string CaughtTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr ? TypeName(*type) : std::string(messages::kUnknownType);
}

std::string StartupErrorText(std::string_view class_name, std::string_view module,
                             std::uintptr_t code_address, std::string_view message) {
  char address[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(address, sizeof address, "%0*" PRIXPTR,
                static_cast<int>(2 * sizeof(std::uintptr_t)), code_address);
  const std::string_view stop = !message.empty() && message.back() != '.' ? "." : "";
  const std::string_view fields[] = {class_name, module, address, message, stop};
  // Field by field, so that a "%" in a message or a file name stays as it is.
  const std::string_view format = messages::kStartupError;
  std::string text;
  std::size_t next = 0;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] == '%' && at + 1 < format.size() && next < std::size(fields)) {
      text += fields[next++];
      ++at;
    } else {
      text += format[at];
    }
  }
  return text;
}

void ShowStartupErrorBox(const std::string& text) {
  ShowCriticalBox(nullptr, FromUtf8(messages::kStartupErrorCaption), ElideMiddle(text));
}

std::string ElideMiddle(std::string_view text) {
  if (text.size() <= kMaxShownBytes) return std::string(text);
  // Cut at character boundaries: never inside a UTF-8 sequence.
  std::size_t head = kMaxShownBytes / 2;
  while (head > 0 && IsContinuationByte(text[head])) --head;
  std::size_t tail = text.size() - kMaxShownBytes / 2;
  while (tail < text.size() && IsContinuationByte(text[tail])) ++tail;
  std::string shown(text.substr(0, head));
  shown += kEllipsis;
  shown += text.substr(tail);
  return shown;
}

QString BoxText(std::string_view text, const QFont& font, const QRect& screen) {
  QString shown = FromUtf8(text);
  // A plain-text label breaks lines at LF only; a CR would show as a stray glyph.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(u'\r', u'\n');

  // A message box widens to half the screen (at most 500 pixels) before it
  // wraps on its own, at spaces only. Pieces no wider than three quarters of
  // that leave room for its icon and margins, so no word outgrows the box;
  // counted at that width, lines never become more when the box wraps them.
  const qreal width = std::max(std::min(screen.width() / 2, 500) * 3 / 4, 100);
  const int max_lines =
      std::max(3, static_cast<int>(screen.height() / 2 / QFontMetricsF(font).lineSpacing()));
  QList<BoxLine> lines;
  for (const QString& paragraph : shown.split(u'\n')) AppendWrapped(paragraph, font, width, lines);
  if (lines.size() > max_lines) {
    const qsizetype head = max_lines / 2;
    const qsizetype tail = max_lines - 1 - head;
    QList<BoxLine> kept = lines.mid(0, head);
    kept.back().line_break = true;
    kept.append(BoxLine{FromUtf8(kEllipsis), true});
    kept += lines.mid(lines.size() - tail);
    lines = std::move(kept);
  }
  QString box_text;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    box_text += lines.at(i).text;
    if (lines.at(i).line_break && i + 1 < lines.size()) box_text += u'\n';
  }
  return box_text;
}

}  // namespace app
