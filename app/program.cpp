#include "app/program.h"

#include <memory>

#include <QApplication>

#include "app/app_shell.h"
#include "app/unit1.h"
#include "rates/fp_env.h"

namespace app {

int RunProgram(int& argc, char* argv[], const Instrument& instrument, const WindowFactory& create) {
  rates::SetUpExtendedArithmetic();
  QApplication application(argc, argv);
  if (instrument) instrument(application);
  SetUpApplication(application);
  if (create) return RunApplication(application, create);
  return RunApplication(application, [] { return std::make_unique<TForm1>(); });
}

}  // namespace app
