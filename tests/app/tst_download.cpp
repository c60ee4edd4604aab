// The window while "Курсы" downloads: it keeps running events (timers,
// paints), drops whatever the user does meanwhile, and ends as before.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include "app/app_shell.h"
#include "app/decimal_separator.h"
#include "app/download_wait.h"
#include "app/unit1.h"
#include "form_fixture.h"
#include "modal_box.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "net/socket_stream.h"
#include "rates/errors.h"
#include "shown_text.h"
#include "tests/app/gate.h"
#include "tests/loopback/script_server.h"

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject, public FormFixture {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

const char kRatesPage[] = "<b> USD </b>30.1234</b>\n<b> EUR </b>40.5678</b>\n";

// Runs `step` at the handler's last step: Label2's rate note, set when the
// new rates show, while the handler still runs.
class LastStep : public QObject {
 public:
  explicit LastStep(std::function<void()> step) : step_(std::move(step)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTipChange && QGuiApplication::overrideCursor() != nullptr) {
      step_();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> step_;
};

// A wheel turn down over `target`, as the mouse would give it.
void TurnWheel(QWidget* target) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
}

}  // namespace

class TestDownload : public QObject, public FormFixture {
  Q_OBJECT

 private:
  // A shown, active window whose downloads wait at `gate` before connecting.
  void Open(const std::string& url,
            std::chrono::milliseconds read_timeout = std::chrono::seconds(5)) {
    net::HttpSettings settings;
    settings.connect_timeout = std::chrono::seconds(5);
    settings.read_timeout = read_timeout;
    settings.connector = [this](const std::string& host, std::uint16_t port, const net::Deadline&) {
      connected_ = true;
      gate_->Pass();
      return net::ConnectTcp(host, port, {}, std::chrono::seconds(5));
    };
    ShowForm(url, settings);
  }

  // Clicks "Курсы" and, once the download runs, does what a user might
  // meanwhile: clicks both buttons, types into the amount, presses Escape
  // and Enter (which would close a box), and asks for a repaint. Returns
  // with the handler ended (and any box it opened closed by `closer`).
  void RefreshWithInput() {
    PaintCounter counter;
    QLabel* painted = Control<QLabel>("Label1");
    painted->installEventFilter(&counter);
    QTimer during;
    during.setInterval(5);
    connect(&during, &QTimer::timeout, this, [&] {
      // Only inside the handler, which shows the busy pointer.
      if (QGuiApplication::overrideCursor() == nullptr) return;
      ++ticks_;
      if (ticks_ == 1) {
        paints_before_ = counter.paints;
        painted->update();
        return;
      }
      // The paint comes on a later turn of the loop; past a generous bound the
      // test goes on without it, and fails.
      paints_during_ = counter.paints - paints_before_;
      if (paints_during_ == 0 && ticks_ < 1000) return;
      if (gate_opened_) return;
      gate_opened_ = true;
      QLineEdit* amount = Control<QLineEdit>("Edit1");
      QTest::mouseClick(Control<QPushButton>("Button2"), Qt::LeftButton);
      QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
      QTest::mouseClick(amount, Qt::LeftButton);
      QTest::keyClicks(amount, QStringLiteral("999"));
      QTest::keyClick(amount, Qt::Key_Tab);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      TurnWheel(Control<QScrollArea>("ScrollBox")->viewport());
      // Not input, and still no second refresh while one runs.
      Control<QPushButton>("Button2")->click();
      gate_->Open();
    });
    during.start();
    QTest::mouseClick(Control<QPushButton>("Button2"), Qt::LeftButton);
    during.stop();
    // Whatever had been held back would arrive now.
    QTest::qWait(50);
    painted->removeEventFilter(&counter);
  }

  std::unique_ptr<Gate> gate_;
  std::atomic<bool> connected_{false};
  int ticks_ = 0;
  int paints_before_ = 0;
  int paints_during_ = 0;
  bool gate_opened_ = false;

 private slots:
  void initTestCase() { app::SetUpApplication(*qApp); }

  void init() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    app::ReadDecimalSeparator();
    gate_ = std::make_unique<Gate>();
    ticks_ = paints_before_ = paints_during_ = 0;
    gate_opened_ = false;
    connected_ = false;
  }

  void cleanup() {
    // Never left shut: a test that failed inside the download must not hang the worker.
    gate_->Open();
    form_.reset();
  }

  void eventsRunAndInputIsDropped() {
    net_test::ScriptServer server({{{net_test::Reply{Ok(kRatesPage)}}, net_test::After::kClose}});
    Open(server.Url());
    // Smaller than its controls, so that the wheel would scroll the window.
    form_->resize(150, 120);
    QScrollBar* scroll = Control<QScrollArea>("ScrollBox")->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    Control<QLineEdit>("Edit1")->setText(QStringLiteral("100"));
    ModalBoxCloser closer;
    RefreshWithInput();
    QVERIFY2(!closer.box().seen, qPrintable(closer.box().text));
    QCOMPARE(scroll->value(), 0);
    QVERIFY(ticks_ >= 2);
    QVERIFY(paints_during_ > 0);
    server.WaitIdle();
    QCOMPARE(server.Connections(), 1);
    QCOMPARE(server.Requests().at(0).size(), std::size_t(1));
    QCOMPARE(Control<QLineEdit>("Edit1")->text(), QStringLiteral("100"));
    QCOMPARE(Control<QLineEdit>("Edit2")->text(), QString());
    QCOMPARE(Control<QLabel>("Label1")->text(), QStringLiteral("USD: 30,1234"));
    QCOMPARE(Control<QLabel>("Label2")->text(), QStringLiteral("EUR: 40,5678"));
    QCOMPARE(Rates.UsdRate.count, 301234);
    QCOMPARE(Rates.EurRate.count, 405678);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // The window is usable again at once.
    QTest::keyClicks(Control<QLineEdit>("Edit1"), QStringLiteral("0"));
    QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(Control<QLineEdit>("Edit2")->text(), QStringLiteral("30123,4p"));
    TurnWheel(Control<QScrollArea>("ScrollBox")->viewport());
    QVERIFY(scroll->value() > 0);
  }

  // Input that comes at any time from the click to the handler's end lands
  // nowhere: during the download, with the result, while a large page is
  // put into Memo1 and scraped (tens of milliseconds past the download), as
  // the labels change. Posted as the system queues it, not sent directly.
  void inputThroughoutTheHandlerIsDropped_data() {
    QTest::addColumn<bool>("large");
    QTest::newRow("keys throughout, 15 MiB page") << true;
    QTest::newRow("a key queued at the last step, small page") << false;
  }
  void inputThroughoutTheHandlerIsDropped() {
    QFETCH(bool, large);
    const std::string page =
        large ? std::string(15u << 20, 'x') + "\n" + kRatesPage : std::string(kRatesPage);
    net_test::ScriptServer server({{{net_test::Reply{Ok(page)}}, net_test::After::kClose}});
    Open(server.Url());
    gate_->Open();
    QLineEdit* amount = Control<QLineEdit>("Edit1");
    amount->setText(QStringLiteral("100"));
    // Made here: the poster's events must not create it on its thread.
    QVERIFY(QInputDevice::primaryKeyboard() != nullptr);
    const auto post_key = [amount] {
      QCoreApplication::postEvent(
          amount, new QKeyEvent(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7")));
      QCoreApplication::postEvent(amount, new QKeyEvent(QEvent::KeyRelease, Qt::Key_7,
                                                        Qt::NoModifier, QStringLiteral("7")));
    };
    // From the download's start to the handler's last step, every 200 us.
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster;
    if (large) {
      poster = std::thread([&] {
        while (!connected_ && !stop) std::this_thread::sleep_for(std::chrono::microseconds(50));
        while (!stop) {
          post_key();
          ++posted;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      });
    }
    LastStep last([&] {
      if (large) {
        stop = true;
        poster.join();
      } else {
        post_key();
        ++posted;
      }
    });
    Control<QLabel>("Label2")->installEventFilter(&last);
    ModalBoxCloser closer;
    QTest::mouseClick(Control<QPushButton>("Button2"), Qt::LeftButton);
    Control<QLabel>("Label2")->removeEventFilter(&last);
    stop = true;
    if (poster.joinable()) poster.join();
    // Whatever had been held back would arrive now.
    QTest::qWait(50);
    QVERIFY2(!closer.box().seen, qPrintable(closer.box().text));
    QCOMPARE(Control<QLabel>("Label1")->text(), QStringLiteral("USD: 30,1234"));
    QVERIFY(posted > 0);
    QCOMPARE(amount->text(), QStringLiteral("100"));
    // The same key, after the handler, types.
    post_key();
    QTest::qWait(20);
    QCOMPARE(amount->text(), QStringLiteral("1007"));
  }

  // The worker's wake comes whenever the result is ready, also between the
  // window's look at `done` and the start of its loop: it still ends the
  // loop. Past a bound far beyond a queued wake, the test wakes the loop
  // itself and fails.
  void wakeBeforeTheLoopRunsIsKept() {
    app::DownloadWait wait;
    int asked = 0;
    bool lost = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    connect(&rescue, &QTimer::timeout, this, [&] {
      lost = true;
      wait.Wake();
    });
    wait.Wait([&] {
      if (++asked > 1) return true;
      std::thread([&] { wait.Wake(); }).join();
      rescue.start(2000);
      return false;
    });
    QVERIFY(!lost);
    QCOMPARE(asked, 2);
  }

  void failureShowsItsBox_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("refused") << "refused" << ShownLines(MessageText(net::SocketErrorMessage(10061)));
    QTest::newRow("reset") << "reset" << ShownLines(MessageText(net::SocketErrorMessage(10054)));
    QTest::newRow("read time-out") << "read time-out" << MessageText(net::messages::kReadTimeout) + ".";
    QTest::newRow("page without figures") << "no figures"
                                          << MessageText(rates::InvalidFloatMessage("")) + ".";
    // clang-format on
  }
  void failureShowsItsBox() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    std::vector<net_test::ConnectionScript> script;
    if (kind == u"reset") {
      if (!net_test::ResetsReachThePeer()) QSKIP(net_test::kNoResetReason);
      script.push_back({{}, net_test::After::kReset});
    }
    if (kind == u"read time-out") script.push_back({{}, net_test::After::kKeep});
    if (kind == u"no figures") script.push_back({{{Ok("<html>курсы</html>")}}, {}});
    net_test::ScriptServer server(script);
    const std::string url = kind == u"refused"
                                ? "http://127.0.0.1:" + std::to_string(net_test::UnusedPort()) + "/"
                                : server.Url();
    Open(url, std::chrono::milliseconds(kind == u"read time-out" ? 200 : 5000));
    Control<QLineEdit>("Edit1")->setText(QStringLiteral("100"));
    ModalBoxCloser closer;
    RefreshWithInput();
    QVERIFY(ticks_ >= 2);
    const SeenBox& box = closer.box();
    // Escape and Enter typed during the download did not reach the box.
    QVERIFY(box.seen);
    QCOMPARE(ShownLines(box.text), message);
    QVERIFY(!box.override_pointer);
    QCOMPARE(Control<QLineEdit>("Edit1")->text(), QStringLiteral("100"));
    QCOMPARE(Control<QLineEdit>("Edit2")->text(), QString());
    QCOMPARE(Control<QLabel>("Label1")->text(), QStringLiteral("USD: 30"));
    QCOMPARE(Control<QLabel>("Label2")->text(), QStringLiteral("EUR: 40"));
    QCOMPARE(Rates.UsdRate.count, 300000);
    QCOMPARE(Rates.EurRate.count, 400000);
    QVERIFY(server.Connections() <= 1);
  }

 private:
  // The box's text with its line breaks as "\n", whichever it shows.
  static QString ShownLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
  }
};

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
