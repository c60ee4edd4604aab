#include "app/app_shell.h"

#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

#include "app/app_title.h"
#include "app/decimal_separator.h"
#include "app/error_box.h"
#include "app/main_icon.h"
#include "app/settings_watch.h"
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
  // window to the installed entry and its icon. No display name of its own:
  // the application name stands in for it, and a display name set would be
  // appended to every window title ("Form1 — rates").
  QApplication::setApplicationName(title);
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.rates.Rates"));
  InstallQtTranslation(application, QLocale::system());
  application.setWindowIcon(MainIcon());
  ReadDecimalSeparator();
  if (application.findChild<SettingsWatch*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
    new SettingsWatch(application);
  }
}

bool InstallQtTranslation(QCoreApplication& application, const QLocale& locale) {
  const QString name = QStringLiteral("QtTranslation");
  // A translator takes itself out of the application when it is deleted.
  delete application.findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly);
  auto* translator = new QTranslator(&application);
  translator->setObjectName(name);
  // qtbase holds every text of the widgets we use; the whole "qt_" catalogue
  // would also load the translations of modules we do not link.
  // English has a catalogue with nothing in it: no use installing it.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      translator->isEmpty()) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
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
