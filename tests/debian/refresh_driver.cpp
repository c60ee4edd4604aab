// Preloaded into the installed converter (LD_PRELOAD=refresh_driver.so
// QT_QPA_PLATFORM=offscreen rates): once the window is up, presses "Курсы" as
// a user would, then prints the two rate labels (or the text of the box that
// came instead) on stdout and ends the program. Exit status 0 when the labels
// changed, 1 when a box came, 2 when nothing happened within 30 s.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace {

template <typename T>
T* FindIn(const QString& name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == name) return qobject_cast<T*>(top);
    if (T* found = top->findChild<T*>(name)) return found;
  }
  return nullptr;
}

QString Labels() {
  QLabel* usd = FindIn<QLabel>(QStringLiteral("Label1"));
  QLabel* eur = FindIn<QLabel>(QStringLiteral("Label2"));
  if (usd == nullptr || eur == nullptr) return {};
  return usd->text() + QLatin1Char('\n') + eur->text();
}

void Finish(const QString& text, int status) {
  std::printf("%s\n", text.toUtf8().constData());
  std::fflush(stdout);
  // At once: the window's own shutdown is not what is checked here.
  std::_Exit(status);
}

void Press() {
  auto* button = FindIn<QAbstractButton>(QStringLiteral("Button2"));
  if (button == nullptr || !button->isVisible()) {
    QTimer::singleShot(50, Press);
    return;
  }
  const QString before = Labels();
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // The box, if one comes, is modal: this timer goes on in its event loop.
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [before, clock] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(top); box != nullptr && box->isVisible()) {
        Finish(QStringLiteral("box: ") + box->text(), 1);
      }
    }
    if (Labels() != before) Finish(Labels(), 0);
    if (clock->elapsed() > 30000) Finish(QStringLiteral("no change: ") + Labels(), 2);
  });
  poll->start(50);
  button->click();
}

void Start() { QTimer::singleShot(0, Press); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
