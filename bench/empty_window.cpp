// The start-up floor: an empty Qt Widgets window of the program's size, timed
// by the same first-paint probe as the program.

#include <QApplication>
#include <QWidget>

#include "app/first_paint_probe.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const app::FirstPaintProbe probe(application);
  QWidget window;
  window.resize(221, 215);  // the program's client area
  window.show();
  return application.exec();
}
