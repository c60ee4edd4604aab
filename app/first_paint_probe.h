#pragma once

#include <QObject>

class QApplication;

namespace app {

// For the start-up benchmark: with RATES_EXIT_AFTER_FIRST_PAINT set, prints
// "first-paint-ns <CLOCK_MONOTONIC ns>" once the first window is painted and
// quits. Does nothing otherwise.
class FirstPaintProbe final : public QObject {
 public:
  explicit FirstPaintProbe(QApplication& application);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool seen_ = false;
};

}  // namespace app
