// The program's start-up as app/main.cpp runs it, with the first-paint probe
// of the start-up benchmark: the same window library, a separate entry, so
// that the shipped program carries no benchmark hook.

#include <memory>

#include <QApplication>

#include "app/app_shell.h"
#include "app/unit1.h"
#include "bench/first_paint_probe.h"
#include "rates/fp_env.h"

int main(int argc, char* argv[]) {
  rates::SetUpExtendedArithmetic();
  QApplication application(argc, argv);
  const bench::FirstPaintProbe probe(application);
  app::SetUpApplication(application);
  return app::RunApplication(application, [] { return std::make_unique<TForm1>(); });
}
