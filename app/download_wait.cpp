#include "app/download_wait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>

namespace app {

namespace {

// Points Wake at the running loop for as long as Wait runs, however it ends.
class LoopSlot {
 public:
  LoopSlot(QEventLoop*& slot, QEventLoop& loop) : slot_(slot) { slot_ = &loop; }
  ~LoopSlot() { slot_ = nullptr; }
  LoopSlot(const LoopSlot&) = delete;
  LoopSlot& operator=(const LoopSlot&) = delete;

 private:
  QEventLoop*& slot_;
};

}  // namespace

DownloadWait::InputBlock::InputBlock(DownloadWait& wait) : wait_(wait) {
  if (wait_.blocks_++ == 0) QCoreApplication::instance()->installEventFilter(&wait_);
}

DownloadWait::InputBlock::~InputBlock() {
  if (--wait_.blocks_ == 0) QCoreApplication::instance()->removeEventFilter(&wait_);
}

DownloadWait::Scope::Scope(DownloadWait& wait, bool& downloading)
    : downloading_(downloading), block_(wait) {
  downloading_ = true;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

DownloadWait::Scope::~Scope() {
  // Input that reached the queue after the wait's last turn (with the
  // result, or while the page was scraped) is dropped too, rather than
  // landing in the window or in the error box that may follow. The block
  // comes off after this, with the members.
  QCoreApplication::processEvents();
  QGuiApplication::restoreOverrideCursor();
  downloading_ = false;
}

void DownloadWait::Wait(const std::function<bool()>& done) {
  const InputBlock block(*this);
  QEventLoop loop;
  const LoopSlot slot(loop_, loop);
  while (!done()) {
    // A quit of the application ends every loop and keeps new ones from running.
    if (loop.exec() != 0) return;
  }
}

void DownloadWait::Wake() {
  // Queued to this object's thread: a quit called from the worker could
  // come between the window's look at `done` and the start of its loop,
  // and be lost. A wake that comes after its Wait has ended finds no loop
  // and does nothing.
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
