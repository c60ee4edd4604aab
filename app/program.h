#pragma once

#include <functional>

#include "app/app_shell.h"

class QApplication;

namespace app {

// Runs on the application object as soon as it exists; what it makes must
// be owned by the application.
using Instrument = std::function<void(QApplication& application)>;

// The program from start to end: the extended arithmetic set up first, the
// application object, its title, icon and separator, then Form1 until it is
// closed. Returns the exit code. The start-up benchmark runs the same
// sequence with its first-paint probe as `instrument`; a test entry gives
// `create` to make a window that reads a loopback page (empty: Form1 as shipped).
int RunProgram(int& argc, char* argv[], const Instrument& instrument = {},
               const WindowFactory& create = {});

}  // namespace app
