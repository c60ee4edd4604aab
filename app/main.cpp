#include <memory>

#include <QApplication>

#include "app/app_shell.h"
#include "app/first_paint_probe.h"
#include "app/unit1.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const app::FirstPaintProbe probe(application);
  app::SetUpApplication(application);
  return app::RunApplication(application, [] { return std::make_unique<TForm1>(); });
}
