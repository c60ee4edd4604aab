#include "app/app_shell.h"

#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#include "app/app_title.h"
#include "app/decimal_separator.h"
#include "app/error_box.h"
#include "app/main_icon.h"
#include "rates/errors.h"

// The resources live in this static library; referencing them keeps the
// linker from dropping them. Q_INIT_RESOURCE must be used outside a namespace.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace app {

namespace {

QString ExecutablePath() {
  const QString path = QCoreApplication::applicationFilePath();
  if (!path.isEmpty()) return path;
  const QStringList arguments = QCoreApplication::arguments();
  return arguments.isEmpty() ? QString() : arguments.first();
}

}  // namespace

void SetUpApplication(QApplication& application) {
  InitResources();
  const QString executable = ExecutablePath();
  const QString title = ApplicationTitle(executable);
  // The title is also the X11 WM_CLASS class; the desktop file name ties the
  // window to the installed entry and its icon.
  QApplication::setApplicationName(title);
  QApplication::setApplicationDisplayName(title);
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.rates.Rates"));
  application.setWindowIcon(MainIcon());
  ReadDecimalSeparator();
}

std::unique_ptr<QWidget> CreateMainWindow(const WindowFactory& create) {
  const std::string module = QFileInfo(ExecutablePath()).fileName().toStdString();
  // The code that was running when the error was raised.
  const auto address = reinterpret_cast<std::uintptr_t>(&CreateMainWindow);
  try {
    return create();
  } catch (const rates::Exception& error) {
    ShowStartupErrorBox(StartupErrorText(error.ClassName(), module, address, error.Message()));
  } catch (const std::exception& error) {
    ShowStartupErrorBox(StartupErrorText(TypeName(typeid(error)), module, address, error.what()));
  } catch (...) {
    ShowStartupErrorBox(StartupErrorText(CaughtTypeName(), module, address, {}));
  }
  return nullptr;
}

int RunApplication(QApplication& application, const WindowFactory& create) {
  const std::unique_ptr<QWidget> window = CreateMainWindow(create);
  if (!window) return 1;
  window->show();
  return application.exec();
}

}  // namespace app
