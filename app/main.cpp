#include <memory>

#include <QApplication>

#include "app/app_shell.h"
#include "app/unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  app::SetUpApplication(application);
  return app::RunApplication(application, [] { return std::make_unique<TForm1>(); });
}
