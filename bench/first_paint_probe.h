#pragma once

#include <QObject>

class QApplication;

namespace bench {

// Prints "first-paint-ns <CLOCK_MONOTONIC ns>" once the first window is
// painted, then quits. Installed only by the start-up benchmark's entries;
// the application owns it.
class FirstPaintProbe final : public QObject {
 public:
  explicit FirstPaintProbe(QApplication& application);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool seen_ = false;
};

}  // namespace bench
