/*
 * Sets up the process, then returns RunApplication's result as exit code.
 */
#include <memory>

#include <QApplication>

#include "app/app_shell.h"
#include "app/unit1.h"
#include "rates/fp_env.h"

int main(int argc, char* argv[]) {
  rates::SetUpExtendedArithmetic();
  QApplication application(argc, argv);
  app::SetUpApplication(application);
  // Passed as a factory so that constructor exceptions reach CreateMainWindow's handlers.
  return app::RunApplication(application, [] { return std::make_unique<TForm1>(); });
}
