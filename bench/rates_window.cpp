// The program's start-up as app/main.cpp runs it, with the first-paint probe
// of the start-up benchmark: the same window library, a separate entry, so
// that the shipped program carries no benchmark hook.

#include <QApplication>

#include "app/program.h"
#include "bench/first_paint_probe.h"

int main(int argc, char* argv[]) {
  return app::RunProgram(
      argc, argv, [](QApplication& application) { new bench::FirstPaintProbe(application); });
}
