// The program's start-up (app::RunProgram) with a window that reads its rate
// page from the address given, for the real-window row under Wine: the
// shipped program has its page built in and takes no arguments.
//   page_entry <url>
// Prints a line with the window's texts whenever they change, and one with
// the text of an error box while one shows, so that the test driving the
// window from the X server sees what it shows.

#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include "app/program.h"
#include "app/unit1.h"
#include "net/http_client.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

QString Text(const QWidget* form, const char* name) {
  if (const auto* label = form->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
  if (const auto* edit = form->findChild<QLineEdit*>(QString::fromLatin1(name)))
    return edit->text();
  return {};
}

std::string State(const QWidget* form) {
  QString state;
  for (const char* name : {"Label1", "Label2", "Edit1", "Edit2", "Edit3"}) {
    state += QString::fromLatin1(name).toLower() + QStringLiteral(" [") + Text(form, name) +
             QStringLiteral("] ");
  }
  if (const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
    state += QStringLiteral("box [") + box->text() + QStringLiteral("]");
  }
  return state.trimmed().toStdString();
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <url>\n", argv[0]);
    return 2;
  }
  const std::string url = argv[1];
  argc = 1;
  const auto instrument = [](QApplication& application) {
    auto* watch = new QTimer(&application);
    auto last = std::make_shared<std::string>();
    QObject::connect(watch, &QTimer::timeout, &application, [last] {
      for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<const TForm1*>(widget) == nullptr) continue;
        const std::string state = State(widget);
        if (state == *last) return;
        *last = state;
        std::printf("%s\n", state.c_str());
        std::fflush(stdout);
      }
    });
    watch->start(50);
  };
  return app::RunProgram(argc, argv, instrument,
                         [&url] { return std::make_unique<TForm1>(url, net::HttpSettings{}); });
}
