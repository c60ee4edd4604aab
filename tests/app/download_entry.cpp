// The program's start-up (app::RunProgram) with a window that reads its
// rate page from a loopback address, for the tests that end the program
// during a download that hangs. The shipped program takes no arguments; this
// test-only entry takes:
//   download_entry <url> <lookup|connect|read> <close|stay>
// It presses "Курсы" once the window is up, prints "downloading" each time a
// download waits and "download ended" when the first has. "lookup" makes the
// name lookup hang (the host is looked up by a resolver that never returns);
// "connect" and "read" hang where the server at <url> makes them. "close"
// then closes the window itself, as the title-bar button does. "stay" leaves
// that to the test and answers lines on its standard input: "state" prints
// "edit1 [<text>] label1 [<text>]", "refresh" presses "Курсы" again.

#include <unistd.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include "app/program.h"
#include "app/unit1.h"
#include "net/http_client.h"
#include "net/resolver.h"
#include "net/socket_stream.h"

namespace {

std::atomic<bool> waiting{false};

void Announce(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// On the download's own thread, so that the announcement does not depend on
// the window's thread running.
void Waiting() {
  Announce("downloading");
  waiting = true;
}

// The test's questions and requests, a line each.
void Answer(TForm1* form, const std::string& line) {
  if (line == "state") {
    const QString edit1 = form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
    const QString label1 = form->findChild<QLabel*>(QStringLiteral("Label1"))->text();
    const std::string state =
        "edit1 [" + edit1.toStdString() + "] label1 [" + label1.toStdString() + "]";
    Announce(state.c_str());
  } else if (line == "refresh") {
    QTimer::singleShot(
        0, form, [form] { form->findChild<QPushButton*>(QStringLiteral("Button2"))->click(); });
  }
}

void ListenToStdin(TForm1* form) {
  auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, form);
  auto pending = std::make_shared<std::string>();
  QObject::connect(notifier, &QSocketNotifier::activated, form, [form, notifier, pending] {
    char buffer[256];
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      notifier->setEnabled(false);
      return;
    }
    pending->append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending->find('\n')) != std::string::npos;) {
      const std::string line = pending->substr(0, end);
      pending->erase(0, end + 1);
      Answer(form, line);
    }
  });
}

TForm1* MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TForm1*>(widget)) return form;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
  // The test reads lines ended by LF alone, as elsewhere.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <url> <lookup|connect|read> <close|stay>\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  const std::string stall = argv[2];
  const bool close = std::strcmp(argv[3], "close") == 0;
  argc = 1;

  net::HttpSettings settings;
  // Longer than any test waits: the download is still hanging when the window closes.
  settings.connect_timeout = std::chrono::minutes(5);
  settings.read_timeout = std::chrono::minutes(5);
  settings.total_timeout = std::chrono::minutes(5);
  if (stall == "lookup") {
    // A lookup that never hears back, in a call nothing interrupts; no name
    // server is asked (the url names a host under .invalid).
    settings.resolver = [](const std::string&) -> net::Resolution {
      Waiting();
      std::this_thread::sleep_for(std::chrono::hours(1));
      return {};
    };
  } else {
    settings.connector = [](const std::string& host, std::uint16_t port, const net::Deadline&) {
      Waiting();
      return net::ConnectTcp(host, port, {}, std::chrono::minutes(5));
    };
  }

  const auto instrument = [close](QApplication& application) {
    QTimer::singleShot(0, &application, [close] {
      TForm1* form = MainWindow();
      auto* watch = new QTimer(form);
      QObject::connect(watch, &QTimer::timeout, form, [form, watch, close] {
        if (!waiting) return;
        watch->stop();
        // A moment later, so that the worker has gone into the call that hangs.
        if (close) QTimer::singleShot(100, form, [form] { form->close(); });
      });
      watch->start(5);
      if (!close) ListenToStdin(form);
      form->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
      // Reached only once the download has ended, which it must not.
      Announce("download ended");
    });
  };
  return app::RunProgram(argc, argv, instrument,
                         [&url, &settings] { return std::make_unique<TForm1>(url, settings); });
}
