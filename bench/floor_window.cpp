// The start-up floor: the window the program shows, and nothing else. The
// same ten controls at their places in app/unit1.ui, with the texts they show
// at start and the narrow face named directly, in a plain window of the same
// size and place; timed by the same first-paint probe as the program.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "app/form_geometry.h"
#include "bench/first_paint_probe.h"

namespace {

void AddLabel(QWidget* window, int left, int top, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), window);
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  label->adjustSize();
}

void AddEdit(QWidget* window, int left, int top) {
  auto* edit = new QLineEdit(window);
  edit->setGeometry(left, top, 121, 21);
}

void AddButton(QWidget* window, const QRect& geometry, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), window);
  button->setGeometry(geometry);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const bench::FirstPaintProbe probe(application);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Form1"));
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setPixelSize(11);
  window.setFont(font);
  AddLabel(&window, 12, 133, "USD > RUB");
  AddLabel(&window, 12, 173, "EUR > RUB");
  AddLabel(&window, 13, 70, "USD / EUR");
  AddLabel(&window, 72, 16, "USD: 30");
  AddLabel(&window, 72, 32, "EUR: 40");
  AddEdit(&window, 72, 64);
  AddEdit(&window, 72, 128);
  AddEdit(&window, 72, 168);
  AddButton(&window, QRect(72, 96, 124, 25), "Перевод");
  AddButton(&window, QRect(8, 16, 60, 25), "Курсы");
  window.resize(app::kFormClientSize);
  window.move(app::kFormPos);
  window.show();
  return application.exec();
}
