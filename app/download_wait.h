#pragma once

#include <functional>

#include <QObject>

class QEventLoop;

namespace app {

// The window's thread while "Курсы" runs, from the click to the end of the
// handler: the busy pointer, and every piece of user input aimed at the
// program's windows dropped; while the download runs on the worker, an
// event loop that paints, runs timers and answers the window manager.
// Dropped, not deferred: what the user did meanwhile must not happen once
// the handler is over, neither in the window nor in the error box that may
// follow.
class DownloadWait final : public QObject {
 public:
  DownloadWait() = default;

  // The handler's whole run: `downloading` true, the busy pointer shown and
  // user input dropped from its start; at its end a last pass drops the
  // input still queued, then all of it is undone, before any error box
  // opens.
  class Scope;

  // Runs events until `done()` is true, dropping user input. Returns early
  // only when the application is exiting (the caller then waits without
  // events).
  void Wait(const std::function<bool()>& done);

  // Wakes Wait to ask `done` again; safe from any thread.
  void Wake();

  // The user input that is dropped.
  static bool IsUserInput(const QEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // User input is dropped while at least one of these lives.
  class InputBlock {
   public:
    explicit InputBlock(DownloadWait& wait);
    ~InputBlock();
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

   private:
    DownloadWait& wait_;
  };

  void Quit();

  int blocks_ = 0;
  QEventLoop* loop_ = nullptr;
};

class DownloadWait::Scope {
 public:
  Scope(DownloadWait& wait, bool& downloading);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  bool& downloading_;
  const InputBlock block_;
};

}  // namespace app
