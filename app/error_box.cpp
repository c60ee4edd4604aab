#include "app/error_box.h"

#include <cxxabi.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

#include "rates/errors.h"

namespace app {

namespace {

void ShowCriticalBox(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
  // Server and user text: never interpreted as markup.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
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
  ShowCriticalBox(parent, QGuiApplication::applicationDisplayName(), BoxText(WithFullStop(message)));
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
    ShowErrorBox(owner, "Exception " + CaughtTypeName());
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
  return type != nullptr ? TypeName(*type) : "unknown";
}

std::string StartupErrorText(std::string_view class_name, std::string_view module,
                             std::uintptr_t code_address, std::string_view message) {
  char address[2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(address, sizeof address, "%0*" PRIXPTR, static_cast<int>(2 * sizeof(std::uintptr_t)),
                code_address);
  std::string text = "Exception ";
  text += class_name;
  text += " in module ";
  text += module;
  text += " at ";
  text += address;
  text += ".\r\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  text += "\r\n";
  return text;
}

void ShowStartupErrorBox(const std::string& text) {
  ShowCriticalBox(nullptr, QStringLiteral("Application Error"), BoxText(text));
}

QString BoxText(std::string_view text) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // A plain-text label breaks lines at LF only; a CR would show as a stray glyph.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(u'\r', u'\n');
  return shown;
}

}  // namespace app
