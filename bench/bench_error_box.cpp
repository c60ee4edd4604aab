// The error box of a failed handler: how long it takes to appear and close
// for a huge message (a 16 MiB figure named in the parser's message), a long
// one without spaces and a short one. Each is timed against a plain message
// box that shows the same text, prepared beforehand: the difference is what
// fitting the message to the screen costs.

#include <benchmark/benchmark.h>

#include <string>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "app/error_box.h"
#include "bench/ratio_report.h"
#include "net/net_errors.h"
#include "rates/errors.h"

namespace {

std::string HugeMessage() { return rates::InvalidFloatMessage(std::string(16u << 20, '7')); }
std::string LongMessage() { return rates::InvalidFloatMessage(std::string(151, '7')); }
std::string ShortMessage() { return std::string(net::messages::kReadTimeout); }

// Closes every message box once it has been painted: the box has appeared.
class CloseWhenPainted final : public QObject {
 public:
  CloseWhenPainted() { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
    QPointer<QMessageBox> box =
        qobject_cast<QMessageBox*>(static_cast<QWidget*>(watched)->window());
    if (box != nullptr && box->property("closing").isNull()) {
      box->setProperty("closing", true);
      // Queued, so that the whole box is painted first.
      QTimer::singleShot(0, box, [box] {
        if (box) box->done(0);
      });
    }
    return false;
  }
};

// The text our box shows for `message`, as a reference box gets it.
QString ShownText(const std::string& message) {
  const QMessageBox probe;
  return app::BoxText(app::WithFullStop(app::ElideMiddle(message)), probe.font(),
                      probe.screen()->availableGeometry());
}

void Ours(benchmark::State& state, const std::string& message) {
  const CloseWhenPainted closer;
  for (auto _ : state) app::ShowErrorBox(nullptr, message);
}

void Reference(benchmark::State& state, const std::string& message) {
  const CloseWhenPainted closer;
  const QString text = ShownText(message);
  for (auto _ : state) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), QString(),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(text);
    box.exec();
  }
}

void BM_BoxHugeOurs(benchmark::State& state) { Ours(state, HugeMessage()); }
void BM_BoxHugeSameText(benchmark::State& state) { Reference(state, HugeMessage()); }
void BM_BoxLongOurs(benchmark::State& state) { Ours(state, LongMessage()); }
void BM_BoxLongSameText(benchmark::State& state) { Reference(state, LongMessage()); }
void BM_BoxShortOurs(benchmark::State& state) { Ours(state, ShortMessage()); }
void BM_BoxShortSameText(benchmark::State& state) { Reference(state, ShortMessage()); }

BENCHMARK(BM_BoxHugeOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxHugeSameText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxLongOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxLongSameText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxShortOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoxShortSameText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform says so for every fixed-size box.
  static const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QLatin1String("propagateSizeHints"))) return;
        previous(type, context, text);
      });
  QApplication application(argc, argv);
  return bench::RunWithRatios(argc, argv,
                              {{"error box: 16 MiB figure message / box with its shown text",
                                "BM_BoxHugeOurs", "BM_BoxHugeSameText"},
                               {"error box: 151-digit amount message / box with its shown text",
                                "BM_BoxLongOurs", "BM_BoxLongSameText"},
                               {"error box: short message / box with the same text",
                                "BM_BoxShortOurs", "BM_BoxShortSameText"}});
}
