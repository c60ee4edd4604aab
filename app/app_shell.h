#pragma once

#include <functional>
#include <memory>

class QApplication;
class QCoreApplication;
class QLocale;
class QWidget;

namespace app {

// The platform's part of start-up: the application title (the caption of
// every error box) and names, Qt's own texts in the user's language, the
// icon, the first reading of the decimal separator and the watch that reads
// it again when the regional settings change.
void SetUpApplication(QApplication& application);

// Installs Qt's own translation for `locale` (the fields' context menu, the
// box's buttons) from Qt's translations folder, in place of the one this
// installed before. False when Qt has nothing to translate for the locale:
// its texts stay English.
bool InstallQtTranslation(QCoreApplication& application, const QLocale& locale);

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Creates the main window. An error while creating it is shown in the
// "Application Error" box and gives no window.
std::unique_ptr<QWidget> CreateMainWindow(const WindowFactory& create);

// Creates and shows the main window and runs the event loop until it is
// closed; 1 when the window could not be created. Closed during a download,
// the window ends the process itself, at once (why: TForm1::closeEvent).
int RunApplication(QApplication& application, const WindowFactory& create);

}  // namespace app
