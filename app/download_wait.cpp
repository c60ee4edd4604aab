#include "app/download_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

namespace app {

namespace {

// Clears the loop pointer and takes the filter off however Wait ends.
class WaitScope {
 public:
  WaitScope(QObject* filter, QEventLoop*& slot, QEventLoop& loop) : filter_(filter), slot_(slot) {
    slot_ = &loop;
    QCoreApplication::instance()->installEventFilter(filter_);
  }
  ~WaitScope() {
    QCoreApplication::instance()->removeEventFilter(filter_);
    slot_ = nullptr;
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  QObject* filter_;
  QEventLoop*& slot_;
};

}  // namespace

void DownloadWait::Wait(const std::function<bool()>& done) {
  QEventLoop loop;
  const WaitScope scope(this, loop_, loop);
  while (!done()) {
    // A quit of the application ends every loop and keeps new ones from running.
    if (loop.exec() != 0) return;
  }
  // Input that reached the queue together with the result is dropped too,
  // rather than landing in the error box that may follow.
  QCoreApplication::processEvents();
}

void DownloadWait::Wake() {
  // Queued to this object's thread; a wake that comes after its Wait has
  // ended finds no loop and does nothing.
  QMetaObject::invokeMethod(this, &DownloadWait::Quit, Qt::QueuedConnection);
}

void DownloadWait::Quit() {
  if (loop_ != nullptr) loop_->quit();
}

bool DownloadWait::IsUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
      return true;
    default:
      return false;
  }
}

bool DownloadWait::eventFilter(QObject* watched, QEvent* event) {
  // Windows and widgets only: paint, expose, resize, close and the window
  // manager's messages are no input and pass.
  if ((watched->isWidgetType() || watched->isWindowType()) && IsUserInput(*event)) return true;
  return QObject::eventFilter(watched, event);
}

}  // namespace app
