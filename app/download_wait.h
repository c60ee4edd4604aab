#pragma once

#include <functional>

#include <QObject>

class QEventLoop;

namespace app {

// The window's thread while a download runs on the worker: an event loop
// that paints, runs timers and answers the window manager, and drops every
// piece of user input aimed at the program's windows. Dropped, not deferred:
// what the user did meanwhile must not happen once the download is over.
class DownloadWait final : public QObject {
 public:
  DownloadWait() = default;

  // Runs events until `done()` is true. Returns early only when the
  // application is exiting (the caller then waits without events).
  void Wait(const std::function<bool()>& done);

  // Wakes Wait to ask `done` again; safe from any thread.
  void Wake();

  // The user input that Wait drops.
  static bool IsUserInput(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Quit();

  QEventLoop* loop_ = nullptr;
};

}  // namespace app
