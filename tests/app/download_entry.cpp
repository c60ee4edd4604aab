// The program's start-up (app::RunProgram) with a window that reads its
// rate page from a loopback address, for the tests that end the program
// during a download that hangs. The shipped program takes no arguments; this
// test-only entry takes:
//   download_entry <url> <lookup|connect|read> <close|stay>
// It presses "Курсы" once the window is up and prints "downloading" once the
// download waits. "lookup" makes the name lookup hang (the host is looked up
// by a resolver that never returns); "connect" and "read" hang where the
// server at <url> makes them. "close" then closes the window itself, as the
// title-bar button does; "stay" leaves that to the test.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <QApplication>
#include <QPushButton>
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

TForm1* MainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TForm1*>(widget)) return form;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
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
    settings.connector = [](const std::string& host, std::uint16_t port) {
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
      form->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
      // Reached only once the download has ended, which it must not.
      Announce("download ended");
    });
  };
  return app::RunProgram(argc, argv, instrument,
                         [&url, &settings] { return std::make_unique<TForm1>(url, settings); });
}
