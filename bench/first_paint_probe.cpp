#include "bench/first_paint_probe.h"

#include <time.h>

#include <cstdio>

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace bench {

FirstPaintProbe::FirstPaintProbe(QApplication& application) : QObject(&application) {
  application.installEventFilter(this);
}

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event) {
  // Any widget: a window covered by its children gets no paint event itself.
  if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
    seen_ = true;
    // Queued, so that the whole window is painted and flushed first.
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

}  // namespace bench
