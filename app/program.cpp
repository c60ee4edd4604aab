#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "app/app_messages.h"
#include "app/app_shell.h"
#include "app/unit1.h"
#include "rates/fp_env.h"

namespace app {

namespace {

// Qt's messages while the application object connects to its display, held
// back: a start-up that reaches no display says so in one line of ours
// instead of Qt's lines and an abort (a core dump). Once it has a display,
// they go out as they would have.
class StartupMessages {
#ifdef _WIN32
  static constexpr const char* kSeparators = "/\\";
#else
  static constexpr const char* kSeparators = "/";
#endif

 public:
  explicit StartupMessages(std::string_view program) : program_(program) {
    const std::size_t slash = program_.find_last_of(kSeparators);
    if (slash != std::string::npos) program_.erase(0, slash + 1);
#ifdef _WIN32
    // "rates", as elsewhere, not "rates.exe".
    if (program_.size() > 4 &&
        QByteArray(program_.c_str() + program_.size() - 4).toLower() == ".exe") {
      program_.resize(program_.size() - 4);
    }
#endif
    instance_ = this;
    previous_ = qInstallMessageHandler(&StartupMessages::Hold);
  }
  // Hands the held messages, in order, to the handler they were meant for.
  ~StartupMessages() {
    qInstallMessageHandler(previous_);
    instance_ = nullptr;
    for (const Held& message : held_) {
      const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
      if (previous_ != nullptr) {
        previous_(message.type, context, message.text);
      } else {
        std::fprintf(stderr, "%s\n",
                     qPrintable(qFormatLogMessage(message.type, context, message.text)));
      }
    }
  }
  StartupMessages(const StartupMessages&) = delete;
  StartupMessages& operator=(const StartupMessages&) = delete;

 private:
  struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
  };

  static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    StartupMessages* self = instance_;
    if (type == QtFatalMsg) {
      // The only fatal error while the application object is made: no
      // platform, which on a desktop means no display. Nothing to show a
      // box on, and nothing is lost: no window exists yet.
      std::fprintf(stderr, "%s: %.*s\n", self->program_.c_str(),
                   static_cast<int>(messages::kNoDisplay.size()), messages::kNoDisplay.data());
      std::fflush(stderr);
      std::_Exit(1);
    }
    const std::lock_guard lock(self->mutex_);
    self->held_.push_back(Held{type, QByteArray(context.category), text});
  }

  static inline StartupMessages* instance_ = nullptr;
  std::string program_;
  QtMessageHandler previous_ = nullptr;
  std::mutex mutex_;
  std::vector<Held> held_;
};

}  // namespace

int RunProgram(int& argc, char* argv[], const Instrument& instrument, const WindowFactory& create) {
  rates::SetUpExtendedArithmetic();
  auto messages = std::make_unique<StartupMessages>(argc > 0 ? argv[0] : "rates");
  QApplication application(argc, argv);
  messages.reset();
  if (instrument) instrument(application);
  SetUpApplication(application);
  if (create) return RunApplication(application, create);
  return RunApplication(application, [] { return std::make_unique<TForm1>(); });
}

}  // namespace app
