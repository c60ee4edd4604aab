// The program's start-up with a foreign x87 control word loaded first, as a
// library or a launcher may leave one behind. Prints the control word that
// the event loop, and so every handler, then runs with (hexadecimal), and
// ends the program.
//
//   startup_probe <control word, e.g. 0x007F>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QTimer>

#include "app/program.h"
#include "tests/x87_control_word.h"

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  test_support::LoadControlWord(static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 0)));
  return app::RunProgram(argc, argv, [](QApplication& application) {
    QTimer::singleShot(0, &application, [] {
      std::printf("%04x\n", static_cast<unsigned>(test_support::ControlWord()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
}
