// The start-up floor: an empty Qt Widgets window of the program's size.
// With RATES_EXIT_AFTER_FIRST_PAINT set it prints "first-paint-ns <CLOCK_MONOTONIC
// ns>" once its first frame is painted, and quits.

#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

class FirstPaintProbe final : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Any widget: a window covered by its children gets no paint event itself.
    if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      seen_ = true;
      // Queued: the whole window is painted and flushed first.
      QTimer::singleShot(0, qApp, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("first-paint-ns %lld\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  FirstPaintProbe probe;
  if (qEnvironmentVariableIsSet("RATES_EXIT_AFTER_FIRST_PAINT")) {
    application.installEventFilter(&probe);
  }
  QWidget window;
  window.resize(221, 215);  // the program's client area
  window.show();
  return application.exec();
}
