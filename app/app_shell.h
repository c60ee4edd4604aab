#pragma once

#include <functional>
#include <memory>

class QApplication;
class QWidget;

namespace app {

// The platform's part of start-up: the application title (the caption of
// every error box) and names, the icon, and the first reading of the decimal
// separator.
void SetUpApplication(QApplication& application);

using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Creates the main window. An error while creating it is shown in the
// "Application Error" box and gives no window.
std::unique_ptr<QWidget> CreateMainWindow(const WindowFactory& create);

// Creates and shows the main window and runs the event loop until it is
// closed; 1 when the window could not be created.
int RunApplication(QApplication& application, const WindowFactory& create);

}  // namespace app
