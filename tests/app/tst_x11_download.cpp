// The window on a real X server with a window manager (Xvfb and openbox,
// both started and stopped here) while its download hangs: it answers the
// window manager's liveness ping, repaints what another window uncovers,
// drops clicks and keys from the X server's own input, and ends with 0 when
// the desktop closes it. Skips where no X server starts.
//
// The program is the test entry (download_entry.cpp) on Qt's xcb platform;
// this test talks to the X server itself, through xcb, as a window manager
// and another program would.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtTest>

#include "tests/app/gate.h"
#include "tests/loopback/script_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A bound against a hang only; nothing here is timed.
constexpr auto kBound = std::chrono::seconds(10);

// The colour of the window laid over the program's window; the program never paints it.
constexpr std::uint32_t kCover = 0xFF00FF;

// Asks `ready` every few milliseconds until it holds or the bound passes.
bool Eventually(const std::function<bool()>& ready) {
  const auto end = Clock::now() + kBound;
  while (!ready()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A child process, ended and reaped however the test ends.
class Child {
 public:
  Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.start(program, arguments);
    process_.waitForStarted();
  }
  ~Child() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  QProcess& process() { return process_; }
  bool Running() {
    process_.waitForFinished(0);
    return process_.state() == QProcess::Running;
  }
  // Reads what the child printed so far and looks for `line`.
  bool Printed(const QByteArray& line) { return Output().contains(line); }
  qsizetype Count(const QByteArray& line) { return Output().count(line); }
  QByteArray Output() {
    process_.waitForReadyRead(0);
    out_ += process_.readAllStandardOutput();
    return out_;
  }

 private:
  QProcess process_;
  QByteArray out_;
};

// One connection to the X server, with the few requests the test makes.
class X {
 public:
  explicit X(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_) == 0) {
      screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    }
  }
  ~X() { xcb_disconnect(c_); }
  X(const X&) = delete;
  X& operator=(const X&) = delete;

  bool Ok() const { return xcb_connection_has_error(c_) == 0 && screen_ != nullptr; }
  xcb_connection_t* c() const { return c_; }
  xcb_window_t Root() const { return screen_->root; }
  const xcb_screen_t& Screen() const { return *screen_; }

  xcb_atom_t Atom(const char* name) {
    const auto cookie = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c_, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::vector<std::uint32_t> Cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const auto cookie = xcb_get_property(c_, 0, window, property, type, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c_, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    return std::vector<std::uint32_t>(values, values + count);
  }

  bool Viewable(xcb_window_t window) {
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  }

  // The window's inside, in root coordinates.
  std::optional<xcb_rectangle_t> Area(xcb_window_t window) {
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr), &std::free);
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, Root(), 0, 0),
                                        nullptr),
        &std::free);
    if (!geometry || !origin) return std::nullopt;
    return xcb_rectangle_t{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  }

  // How many pixels of `area` on the screen have the colour `rgb`; nullopt
  // when the image is not 32 bits a pixel (a depth this test does not read).
  std::optional<long> Count(const xcb_rectangle_t& area, std::uint32_t rgb) {
    const auto cookie = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(), area.x, area.y,
                                      area.width, area.height, ~0u);
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c_, cookie, nullptr), &std::free);
    if (!reply) return std::nullopt;
    const auto bytes = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    const std::size_t pixels = std::size_t(area.width) * area.height;
    if (bytes != pixels * 4) return std::nullopt;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    long count = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, data + 4 * i, 4);
      if ((pixel & 0xFFFFFF) == rgb) ++count;
    }
    return count;
  }

  // Input as the X server's own devices would give it (XTEST).
  void Fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0) {
    xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? Root() : 0,
                        x, y, 0);
  }
  void Click(std::int16_t x, std::int16_t y) {
    Fake(XCB_MOTION_NOTIFY, 0, x, y);
    Fake(XCB_BUTTON_PRESS, 1);
    Fake(XCB_BUTTON_RELEASE, 1);
    xcb_flush(c_);
  }
  void Type(xcb_keycode_t key) {
    Fake(XCB_KEY_PRESS, key);
    Fake(XCB_KEY_RELEASE, key);
    xcb_flush(c_);
  }

  // The key that gives `keysym` unshifted; 0 when the keyboard has none.
  xcb_keycode_t Keycode(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const std::uint8_t first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, count), nullptr),
        &std::free);
    if (!map) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int key = 0; key < count; ++key) {
      if (syms[key * map->keysyms_per_keycode] == keysym) {
        return static_cast<xcb_keycode_t>(first + key);
      }
    }
    return 0;
  }

  // Sends `window` the window manager's liveness ping and waits for its
  // answer, which comes to the root window (listened to for structure
  // events) with the same stamp.
  bool Ping(xcb_window_t window, std::uint32_t stamp) {
    const xcb_atom_t protocols = Atom("WM_PROTOCOLS");
    const xcb_atom_t ping = Atom("_NET_WM_PING");
    const std::uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c_, Root(), XCB_CW_EVENT_MASK, events);
    SendClientMessage(window, protocols, ping, stamp, window);
    bool answered = false;
    Eventually([&] {
      while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
          const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
          answered =
              answered || (message->type == protocols && message->window == Root() &&
                           message->data.data32[0] == ping && message->data.data32[1] == stamp &&
                           message->data.data32[2] == window);
        }
        std::free(event);
      }
      return answered;
    });
    return answered;
  }

  void SendClientMessage(xcb_window_t window, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                         std::uint32_t d2) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_;
  const xcb_screen_t* screen_ = nullptr;
};

}  // namespace

class TestX11Download : public QObject {
  Q_OBJECT

 private slots:
  void aliveWhileTheDownloadHangs() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty()) {
      QSKIP("no X server here: Xvfb or openbox is not installed (scripts/packages.sh lists both)");
    }

    // A display of its own, on a local socket only; no backing store, so
    // what a window uncovers is the program's to paint.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Child server(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-bs")},
                 env);
    QByteArray number;
    Eventually([&] {
      if (!server.Running()) return true;
      number = server.Output().trimmed();
      return server.Output().endsWith('\n');
    });
    if (!server.Running() || number.isEmpty()) {
      QSKIP(qPrintable(QStringLiteral("Xvfb did not start: ") +
                       QString::fromLocal8Bit(server.process().readAllStandardError())));
    }
    const std::string display = ":" + number.toStdString();
    X x(display);
    if (!x.Ok()) QSKIP(qPrintable(QStringLiteral("no connection to Xvfb on ") + display.c_str()));

    env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Child manager(openbox, {QStringLiteral("--sm-disable")}, env);
    const xcb_atom_t check = x.Atom("_NET_SUPPORTING_WM_CHECK");
    QVERIFY2(Eventually([&] { return !x.Cardinals(x.Root(), check, XCB_ATOM_WINDOW).empty(); }),
             "openbox did not take over the screen");

    // The first request is answered with rates once the test lets it go; a
    // second connection (a second refresh) is taken and never answered.
    Gate gate(kBound);
    const std::string rates = "<b> USD </b>30.1234</b>\n<b> EUR </b>40.5678</b>\n";
    const net_test::Reply answer{
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(rates.size()) +
        "\r\nConnection: close\r\n\r\n" + rates};
    net_test::ScriptServer page(
        [&](const net_test::Turn& turn) {
          if (turn.connection > 0) return net_test::Step{nullptr, net_test::After::kKeep};
          gate.Pass();
          return net_test::Step{&answer, net_test::After::kClose};
        },
        {});
    // Opened before the server stops, however the test ends.
    const std::unique_ptr<Gate, void (*)(Gate*)> opener(&gate, [](Gate* g) { g->Open(); });
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Child program(
        QStringLiteral(DOWNLOAD_ENTRY),
        {QString::fromStdString(page.Url()), QStringLiteral("read"), QStringLiteral("stay")}, env);
    QVERIFY2(Eventually([&] { return program.Printed("downloading\n") || !program.Running(); }),
             "the download did not start");
    QVERIFY2(
        program.Running(),
        qPrintable(
            QStringLiteral("the program ended (%1): ").arg(program.process().exitCode()) +
            QString::fromLocal8Bit(program.Output() + program.process().readAllStandardError())));

    // The program's window, as the window manager lists it.
    const xcb_atom_t clients = x.Atom("_NET_CLIENT_LIST");
    const xcb_atom_t pid_atom = x.Atom("_NET_WM_PID");
    const auto pid = static_cast<std::uint32_t>(program.process().processId());
    xcb_window_t window = XCB_WINDOW_NONE;
    QVERIFY2(Eventually([&] {
               for (const std::uint32_t client : x.Cardinals(x.Root(), clients, XCB_ATOM_WINDOW)) {
                 const auto owner = x.Cardinals(client, pid_atom, XCB_ATOM_CARDINAL);
                 if (!owner.empty() && owner[0] == pid && x.Viewable(client)) window = client;
               }
               return window != XCB_WINDOW_NONE;
             }),
             "the window was not shown");

    // The liveness ping.
    const xcb_atom_t protocols = x.Atom("WM_PROTOCOLS");
    const bool answered = x.Ping(window, 0x1D0C0DE);
    QVERIFY2(answered, "the window did not answer the ping during the download");

    // Another window laid over it and taken away again: the program paints
    // what it uncovers.
    const std::optional<xcb_rectangle_t> area = x.Area(window);
    QVERIFY(area.has_value());
    const xcb_window_t cover = xcb_generate_id(x.c());
    const std::uint32_t cover_values[] = {kCover, 1};
    xcb_create_window(x.c(), XCB_COPY_FROM_PARENT, cover, x.Root(), area->x, area->y, area->width,
                      area->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, x.Screen().root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, cover_values);
    xcb_map_window(x.c(), cover);
    xcb_flush(x.c());
    const long all = long(area->width) * area->height;
    std::optional<long> covered;
    Eventually([&] {
      covered = x.Count(*area, kCover);
      return !covered || *covered == all;
    });
    if (!covered) QSKIP("the screen's pixels are not 32 bits wide; cannot read them");
    QCOMPARE(*covered, all);
    xcb_destroy_window(x.c(), cover);
    xcb_flush(x.c());
    std::optional<long> left;
    Eventually([&] {
      left = x.Count(*area, kCover);
      return left && *left == 0;
    });
    QVERIFY2(
        left && *left == 0,
        qPrintable(QStringLiteral("%1 of %2 uncovered pixels not repainted during the download")
                       .arg(left.value_or(-1))
                       .arg(all)));
    QVERIFY(program.Running());
    QVERIFY(!program.Printed("download ended"));

    // Clicks on "Курсы" and into the amount, and "999" typed, as the user's
    // own mouse and keyboard give them: dropped, now and once the download
    // has ended. A second ping, answered once the program has read them.
    const xcb_keycode_t nine = x.Keycode(0x39);
    QVERIFY2(nine != 0, "the keyboard has no 9");
    x.Click(static_cast<std::int16_t>(area->x + 38), static_cast<std::int16_t>(area->y + 28));
    x.Click(static_cast<std::int16_t>(area->x + 132), static_cast<std::int16_t>(area->y + 74));
    for (int i = 0; i < 3; ++i) x.Type(nine);
    QVERIFY2(x.Ping(window, 0x2D0C0DE), "the window did not answer the second ping");
    gate.Open();
    QVERIFY2(Eventually([&] { return program.Printed("download ended\n"); }),
             "the download did not end once answered");
    QVERIFY(x.Ping(window, 0x3D0C0DE));
    program.process().write("state\n");
    QVERIFY2(Eventually([&] { return program.Printed("] label1 ["); }), "no state");
    QVERIFY2(program.Printed("edit1 [] label1 [USD: 30.1234]"), program.Output().constData());
    QCOMPARE(page.Connections(), 1);
    QCOMPARE(program.Count("downloading\n"), qsizetype(1));

    // A second download, which hangs; the desktop's close (the title-bar
    // button, Alt+F4) ends the program with 0.
    program.process().write("refresh\n");
    QVERIFY2(Eventually([&] { return program.Count("downloading\n") == 2; }),
             "the second download did not start");
    const xcb_atom_t remove = x.Atom("WM_DELETE_WINDOW");
    x.SendClientMessage(window, protocols, remove, XCB_CURRENT_TIME, 0);
    QVERIFY2(program.process().waitForFinished(int(std::chrono::milliseconds(kBound).count())),
             "the program did not end when closed");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QCOMPARE(page.Connections(), 2);
  }
};

QTEST_MAIN(TestX11Download)
#include "tst_x11_download.moc"
