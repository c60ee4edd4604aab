// The application shell: title, error box, tooltips, decimal separator and start-up errors.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QtTest>

#include "app/app_messages.h"
#include "app/app_shell.h"
#include "app/app_title.h"
#include "app/decimal_separator.h"
#include "app/error_box.h"
#include "app/form_geometry.h"
#include "app/main_icon.h"
#include "app/plain_tooltip.h"
#include "modal_box.h"
#include "net/net_errors.h"
#include "rates/errors.h"
#include "rates/fp_env.h"
#include "shown_text.h"

Q_DECLARE_METATYPE(std::string)

namespace {

// The start-up box's text for any code address, as a pattern of the whole text.
QString StartupBoxPattern(std::string_view class_name, std::string_view message) {
  // The executable's file name: tst_shell, or tst_shell.exe on Windows.
  const std::string module =
      QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
  QString text = MessageText(app::StartupErrorText(class_name, module, 0, message));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text = QRegularExpression::escape(text);
  text.replace(QString(16, u'0'), QStringLiteral("[0-9A-F]{16}"));
  return u'^' + text + u'$';
}

std::string Repeated(std::string_view piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

class TestShell : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { app::SetUpApplication(*qApp); }

  void applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // clang-format off
    QTest::newRow("upper case with extension") << "RATES.EXE" << "Rates";
    QTest::newRow("cut at the first full stop") << "rates.new.exe" << "rates";
    // clang-format on
    // A lower-case first letter stays lower case, as rates.new.exe shows.
    // clang-format off
    QTest::newRow("unix path") << "/usr/bin/rates" << "rates";
    QTest::newRow("unix path, capital") << "/usr/bin/Rates" << "Rates";
    QTest::newRow("windows path") << "C:\\x\\RATES.EXE" << "Rates";
    QTest::newRow("dotted folder") << "/opt/my.apps/RATES" << "Rates";
    QTest::newRow("leading full stop") << "/tmp/.rates" << "";
    QTest::newRow("cyrillic") << "/usr/bin/КУРСЫ.exe" << "Курсы";
    // clang-format on
  }
  void applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(app::ApplicationTitle(path), title);
  }

  void titleOfThisProgram() {
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("tst_shell"));
    QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
  }

  // Each size comes from the nearest stored picture at least as large, never
  // larger than asked, and the window offers only the stored sizes.
  void mainIcon_data() {
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("side");
    // clang-format off
    QTest::newRow("stored 16") << 16 << 16;
    QTest::newRow("between, from 32") << 20 << 20;
    QTest::newRow("stored 48") << 48 << 48;
    QTest::newRow("past the largest") << 256 << 48;
    QTest::newRow("empty") << 0 << 0;
    // clang-format on
  }
  void mainIcon() {
    QFETCH(int, asked);
    QFETCH(int, side);
    const QIcon icon = app::MainIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {48, 48}}));
    const QPixmap picture = icon.pixmap(QSize(asked, asked), 1.0);
    QCOMPARE(picture.size(), QSize(side, side));
    if (side > 0) {
      // Drawn, not blank: the centre of the picture is opaque.
      QCOMPARE(qAlpha(picture.toImage().pixel(side / 2, side / 2)), 255);
    }
  }

  // Qt's own texts (here a field's context menu) follow the user's language.
  void qtTranslation_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("menu");
    // clang-format off
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << true
        << QStringList{"&Отменить действие", "&Повторить действие", "&Вырезать", "&Копировать",
                       "В&ставить", "Удалить", "Выделить всё"};
    QTest::newRow("English, nothing to translate") << QLocale(QLocale::English, QLocale::UnitedStates) << false
        << QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    QTest::newRow("C, none") << QLocale::c() << false
        << QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    // clang-format on
  }
  void qtTranslation() {
    QFETCH(QLocale, locale);
    QFETCH(bool, found);
    QFETCH(QStringList, menu);
    // Russian first, so that the later rows show it replaced.
    QVERIFY(app::InstallQtTranslation(*qApp, QLocale(QLocale::Russian, QLocale::Russia)));
    QCOMPARE(app::InstallQtTranslation(*qApp, locale), found);
    QLineEdit field;
    const std::unique_ptr<QMenu> context(field.createStandardContextMenu());
    QStringList shown;
    for (const QAction* action : context->actions()) {
      // The text before the tab; the tab gives the shortcut.
      if (!action->isSeparator()) shown << action->text().section(u'\t', 0, 0);
    }
    app::InstallQtTranslation(*qApp, QLocale::c());
    QCOMPARE(shown, menu);
  }

  // The stored frame where it fits; else moved just onto the available area.
  void fittedFramePos_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("pos");
    // clang-format off
    QTest::newRow("fits") << QRect(0, 0, 1024, 768) << QPoint(293, 119);
    QTest::newRow("fits exactly") << QRect(0, 0, 522, 361) << QPoint(293, 119);
    QTest::newRow("1024x768 at scale 2: off the right") << QRect(0, 0, 512, 384) << QPoint(283, 119);
    QTest::newRow("off the bottom") << QRect(0, 0, 800, 300) << QPoint(293, 58);
    QTest::newRow("off both") << QRect(0, 0, 400, 300) << QPoint(171, 58);
    QTest::newRow("panel on the left and top") << QRect(300, 130, 1000, 700) << QPoint(300, 130);
    QTest::newRow("second screen to the left") << QRect(-1024, 0, 1024, 768) << QPoint(-229, 119);
    QTest::newRow("smaller than the frame") << QRect(10, 20, 200, 200) << QPoint(10, 20);
    // clang-format on
  }
  void fittedFramePos() {
    QFETCH(QRect, area);
    QFETCH(QPoint, pos);
    const QRect stored(app::kFormPos, app::kFormOuterSize);
    QCOMPARE(stored, QRect(293, 119, 229, 242));
    QCOMPARE(app::FittedFramePos(stored, area), pos);
  }

  void fullStop_data() {
    QTest::addColumn<std::string>("message");
    QTest::addColumn<std::string>("shown");
    // clang-format off
    QTest::newRow("letter") << std::string("Read Timeout") << std::string("Read Timeout.");
    QTest::newRow("digit") << std::string("HTTP/1.1 404") << std::string("HTTP/1.1 404.");
    QTest::newRow("colon") << std::string("Error:") << std::string("Error:.");
    QTest::newRow("slash, just above") << std::string("a/") << std::string("a/.");
    QTest::newRow("byte 0x80") << std::string("a\x80") << std::string("a\x80.");
    QTest::newRow("cyrillic letter") << std::string("курс") << std::string("курс.");
    QTest::newRow("full stop") << std::string("Floating point overflow.")
                               << std::string("Floating point overflow.");
    QTest::newRow("comma, just below") << std::string("a,") << std::string("a,");
    QTest::newRow("parenthesis") << std::string("(WS2_32.DLL)") << std::string("(WS2_32.DLL)");
    QTest::newRow("exclamation mark") << std::string("Stop!") << std::string("Stop!");
    QTest::newRow("space") << std::string("'  ") << std::string("'  ");
    QTest::newRow("CR") << std::string("a\r") << std::string("a\r");
    QTest::newRow("LF") << std::string("a\n") << std::string("a\n");
    QTest::newRow("empty") << std::string() << std::string();
    // clang-format on
  }
  void fullStop() {
    QFETCH(std::string, message);
    QFETCH(std::string, shown);
    QCOMPARE(QByteArray::fromStdString(app::WithFullStop(message)),
             QByteArray::fromStdString(shown));
  }

  void decimalSeparator_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("separator");
    // clang-format off
    QTest::newRow("C") << QLocale::c() << QChar(u'.');
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << QChar(u',');
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QChar(u',');
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << QChar(u'.');
    // clang-format on
    // U+066B ARABIC DECIMAL SEPARATOR is no single byte.
    QTest::newRow("Arabic, not ASCII") << QLocale(QLocale::Arabic, QLocale::Egypt) << QChar(u'.');
  }
  void decimalSeparator() {
    QFETCH(QLocale, locale);
    QFETCH(QChar, separator);
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparatorOf(locale)), separator);
  }

  void separatorFollowsDefaultLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    app::ReadDecimalSeparator();
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparator()), QChar(u','));
    QLocale::setDefault(QLocale::c());
    app::ReadDecimalSeparator();
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparator()), QChar(u'.'));
    QLocale::setDefault(before);
    app::ReadDecimalSeparator();
  }

  void announcesRegionalChange_data() {
    QTest::addColumn<uint>("message");
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("announces");
    constexpr uint kSettingChange = 0x001A;  // WM_SETTINGCHANGE, once WM_WININICHANGE
    // clang-format off
    QTest::newRow("intl") << kSettingChange << "intl" << true;
    QTest::newRow("Intl, as older programs write it") << kSettingChange << "Intl" << true;
    QTest::newRow("no section: any setting") << kSettingChange << QString() << true;
    QTest::newRow("the colour theme") << kSettingChange << "ImmersiveColorSet" << false;
    QTest::newRow("a longer name") << kSettingChange << "intlx" << false;
    QTest::newRow("a shorter name") << kSettingChange << "int" << false;
    QTest::newRow("empty section") << kSettingChange << "" << false;
    QTest::newRow("WM_FONTCHANGE") << 0x001Du << "intl" << false;
    QTest::newRow("WM_DEVMODECHANGE") << 0x001Bu << "intl" << false;
    // clang-format on
  }
  void announcesRegionalChange() {
    QFETCH(uint, message);
    QFETCH(QString, section);
    QFETCH(bool, announces);
    const std::u16string text = section.toStdU16String();
    QCOMPARE(app::AnnouncesRegionalChange(message, section.isNull() ? nullptr : text.c_str()),
             announces);
  }

  void runHandlerShowsError_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::string>("message");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("core error") << 0 << rates::InvalidFloatMessage("x")
                                << MessageText(rates::InvalidFloatMessage("x")) + ".";
    QTest::newRow("markup stays text") << 0 << std::string("<b>HTTP/1.1 500</b>")
                                       << "<b>HTTP/1.1 500</b>.";
    QTest::newRow("CR LF is a line break") << 0 << net::SocketErrorMessage(10061)
                                           << MessageText(net::SocketErrorMessage(10061)).replace("\r\n", "\n");
    QTest::newRow("lone CR is a line break") << 0 << std::string("Socket Error # 10061\rConnection refused.")
                                             << "Socket Error # 10061\nConnection refused.";
    QTest::newRow("standard exception") << 1 << std::string("bad thing") << "bad thing.";
    QTest::newRow("no standard class") << 2 << std::string() << MessageText(app::messages::kExceptionOfType) + "int.";
    // clang-format on
  }
  void runHandlerShowsError() {
    QFETCH(int, kind);
    QFETCH(std::string, message);
    QFETCH(QString, text);
    ModalBoxCloser closer;
    app::RunHandler(nullptr, [&] {
      if (kind == 0) throw rates::EConvertError(message);
      if (kind == 1) throw std::runtime_error(message);
      throw 42;
    });
    const SeenBox& box = closer.box();
    QVERIFY(box.seen);
    QCOMPARE(box.text, text);
    QCOMPARE(box.caption, QStringLiteral("tst_shell"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.format, Qt::PlainText);
    QCOMPARE(box.modality, Qt::ApplicationModal);
  }

  // However long the message, the box shows at once and whole on the screen:
  // long lines wrap (inside a word if need be), and past a few thousand
  // characters or the lines the screen holds, the start and the end show
  // with an ellipsis between.
  void longMessageFitsTheScreen_data() {
    QTest::addColumn<std::string>("message");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("elided");
    const std::string amount = rates::InvalidFloatMessage(std::string(151, '7'));
    const std::string figure = rates::InvalidFloatMessage(std::string(16u << 20, '7'));
    // The parser's message starts and ends alike for both; the end gets the box's full stop.
    const QString amount_start = MessageText(std::string_view(amount).substr(0, 4));
    const QString amount_end =
        MessageText(std::string_view(amount).substr(amount.size() - 20)) + ".";
    std::string numbered;
    for (int i = 0; i < 300; ++i) numbered += "line " + std::to_string(i) + "\n";
    // clang-format off
    QTest::newRow("short") << std::string(net::messages::kReadTimeout) << MessageText(net::messages::kReadTimeout)
                           << MessageText(net::messages::kReadTimeout) + "." << false;
    QTest::newRow("151-character amount without spaces")
        << amount << amount_start << amount_end << false;
    QTest::newRow("16 MB figure") << figure << amount_start << amount_end << true;
    QTest::newRow("16 MB of Cyrillic, cut between letters")
        << "'" + Repeated("д", 8 << 20) + "'" << "'дд" << "дд'" << true;
    QTest::newRow("100,000 line breaks")
        << "first" + Repeated("\r\n", 100000) + "last" << "first\n" << "\nlast." << true;
    QTest::newRow("300 short lines") << numbered + "end" << "line 0\n" << "\nend." << true;
    // clang-format on
  }
  void longMessageFitsTheScreen() {
    QFETCH(std::string, message);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, elided);
    ModalBoxCloser closer;
    app::RunHandler(nullptr, [&] { throw rates::EConvertError(message); });
    const SeenBox& box = closer.box();
    QVERIFY(box.seen);
    QCOMPARE(box.format, Qt::PlainText);
    QVERIFY2(box.text.startsWith(start), qPrintable(box.text.left(40)));
    QVERIFY2(box.text.endsWith(end), qPrintable(box.text.right(40)));
    QCOMPARE(box.text.contains(MessageText(app::messages::kEllipsis)), elided);
    QVERIFY(!box.text.contains(QChar::ReplacementCharacter));
    QVERIFY(box.text.size() <= qsizetype(app::kMaxShownBytes) + 200);
    if (!elided) {
      // Every character is there; only line breaks may have taken a space's place.
      const QRegularExpression blanks(QStringLiteral("\\s"));
      QCOMPARE(QString(box.text).remove(blanks),
               QString::fromStdString(message + ".").remove(blanks));
    }
    QVERIFY(box.fits_screen);
    QVERIFY(box.text_inside);
  }

  // The middle of a long text is cut out between characters, whichever
  // byte the half-way marks fall on: both sides of the ellipsis stay whole
  // UTF-8, as near the marks as a character allows. (A box on a small screen
  // hides the lines around the cut, so this looks at the text itself.)
  void elideMiddleCutsBetweenCharacters_data() {
    QTest::addColumn<std::string>("text");
    // clang-format off
    QTest::newRow("ASCII") << std::string(5000, 'x');
    QTest::newRow("2-byte letters, marks inside one") << "'" + Repeated("д", 4096);
    QTest::newRow("2-byte letters, marks between") << Repeated("д", 4096) + "''";
    QTest::newRow("3-byte signs") << Repeated("€", 3000);
    QTest::newRow("4-byte signs, after one byte") << "'" + Repeated("\U0001F600", 2000);
    // clang-format on
  }
  void elideMiddleCutsBetweenCharacters() {
    QFETCH(std::string, text);
    const std::string shown = app::ElideMiddle(text);
    const std::string_view ellipsis = app::messages::kEllipsis;
    const std::size_t at = shown.find(ellipsis);
    QVERIFY(at != std::string::npos);
    const std::string head = shown.substr(0, at);
    const std::string tail = shown.substr(at + ellipsis.size());
    constexpr std::size_t kHalf = app::kMaxShownBytes / 2;
    QVERIFY(text.starts_with(head));
    QVERIFY(text.ends_with(tail));
    QVERIFY2(head.size() <= kHalf && head.size() + 4 > kHalf,
             qPrintable(QString::number(head.size())));
    QVERIFY2(tail.size() <= kHalf && tail.size() + 4 > kHalf,
             qPrintable(QString::number(tail.size())));
    QCOMPARE(QString::fromUtf8(head).toStdString(), head);
    QCOMPARE(QString::fromUtf8(tail).toStdString(), tail);
  }

  void runHandlerWithoutErrorShowsNothing() {
    ModalBoxCloser closer;
    bool ran = false;
    app::RunHandler(nullptr, [&] { ran = true; });
    QVERIFY(ran);
    QVERIFY(!closer.box().seen);
  }

  // Server text in a tooltip is shown as written, whatever markup it holds.
  void plainToolTip_data() {
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("plain") << "встроенный начальный курс";
    QTest::newRow("bold tag host") << "загружено с <b>x</b> в 14:05:31";
    QTest::newRow("unclosed tag") << "загружено с <b>x< в 14:05:31";
    QTest::newRow("line break tag") << "a<br>b";
    QTest::newRow("image tag") << "<img src=x>";
    QTest::newRow("entity") << "&lt;b&gt; &amp;";
    QTest::newRow("bare ampersand") << "a & b";
    QTest::newRow("comment") << "<!-- x -->";
    QTest::newRow("quotes") << "\"'";
    QTest::newRow("two blanks") << "a  b";
    QTest::newRow("leading blank") << " a";
    // clang-format on
  }
  void plainToolTip() {
    QFETCH(QString, text);
    QCOMPARE(ShownText(app::PlainToolTip(text)), text);
  }

  // The one place that pins the window layer's wording (with the start-up
  // box's rows below): every other row takes the texts from the table.
  void exactWording_data() {
    QTest::addColumn<std::string>("entry");
    QTest::addColumn<std::string>("text");
    using namespace app::messages;
    // clang-format off
    QTest::newRow("start-up error caption") << std::string(kStartupErrorCaption) << std::string("Application Error");
    QTest::newRow("start-up error") << std::string(kStartupError) << std::string("Exception %s in module %s at %p.\r\n%s%s\r\n");
    QTest::newRow("exception of type") << std::string(kExceptionOfType) << std::string("Exception ");
    QTest::newRow("unknown type") << std::string(kUnknownType) << std::string("unknown");
    QTest::newRow("ellipsis") << std::string(kEllipsis) << std::string("\xE2\x80\xA6");
    // clang-format on
  }
  void exactWording() {
    QFETCH(std::string, entry);
    QFETCH(std::string, text);
    QCOMPARE(QByteArray::fromStdString(entry), QByteArray::fromStdString(text));
  }

  void startupErrorText_data() {
    QTest::addColumn<std::string>("message");
    QTest::addColumn<std::string>("text");
    // The start-up box's wording, pinned here; other rows compose it.
    const std::string head =
        "Exception EInvalidOperation in module RATES.EXE at 000000000040A1B2.\r\n";
    QTest::newRow("ends in a full stop") << std::string("Winsock Initialization Error.")
                                         << head + "Winsock Initialization Error.\r\n";
    // Unlike the error box's rule, any last character but "." gets one.
    // clang-format off
    QTest::newRow("ends in a parenthesis") << std::string("Error on loading Winsock2 library (WS2_32.DLL)")
                                           << head + "Error on loading Winsock2 library (WS2_32.DLL).\r\n";
    QTest::newRow("ends in a space") << std::string("a ") << head + "a .\r\n";
    QTest::newRow("empty") << std::string() << head + "\r\n";
    // clang-format on
  }
  void startupErrorText() {
    QFETCH(std::string, message);
    QFETCH(std::string, text);
    QCOMPARE(QByteArray::fromStdString(
                 app::StartupErrorText("EInvalidOperation", "RATES.EXE", 0x40A1B2, message)),
             QByteArray::fromStdString(text));
  }

  void startupErrorEndsProgram_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    // clang-format off
    QTest::newRow("core error")
        << 0 << StartupBoxPattern("EInvalidOperation", "Winsock Initialization Error.");
    QTest::newRow("standard exception")
        << 1 << StartupBoxPattern("std::runtime_error", "no window");
    QTest::newRow("no standard class")
        << 2 << StartupBoxPattern("int", "");
    // clang-format on
  }
  void startupErrorEndsProgram() {
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    ModalBoxCloser closer;
    const int code = app::RunApplication(*qApp, [kind]() -> std::unique_ptr<QWidget> {
      if (kind == 0) throw rates::EInvalidOperation("Winsock Initialization Error.");
      if (kind == 1) throw std::runtime_error("no window");
      throw 42;
    });
    QCOMPARE(code, 1);
    const SeenBox& box = closer.box();
    QVERIFY(box.seen);
    QCOMPARE(box.caption, MessageText(app::messages::kStartupErrorCaption));
    QVERIFY2(QRegularExpression(pattern).match(box.text).hasMatch(), qPrintable(box.text));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.format, Qt::PlainText);
    QCOMPARE(box.modality, Qt::ApplicationModal);
  }

  // Without a display there is no screen for a box: the program says so in
  // one line on stderr and ends with exit code 1, as after a start-up error,
  // rather than aborting. No platform is named, so Qt tries its own (xcb).
  // Windows always has its desktop; there the same end follows a platform
  // that cannot be loaded, rather than the runtime's abort box.
  void startupWithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(QString::fromLatin1(name));
    }
#ifdef Q_OS_WIN
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
#endif
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(RATES_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(program.waitForFinished(-1));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    QByteArray error = program.readAllStandardError();
    error.replace("\r\n", "\n");
    QCOMPARE(error,
             "rates: " + QByteArray::fromStdString(std::string(app::messages::kNoDisplay)) + "\n");
  }

  // Whatever control word the program starts with, its start-up loads its
  // own before anything runs: every extended result depends on it. The
  // system's default word is the program's, so only a foreign one shows it.
  void startupSetsUpArithmetic_data() {
    QTest::addColumn<int>("foreign");
    // clang-format off
    QTest::newRow("24-bit precision") << 0x007F;
    QTest::newRow("53-bit precision, toward zero") << 0x0E7F;
    QTest::newRow("rounding up") << 0x0B7F;
    QTest::newRow("errors unmasked") << 0x0372;
    // clang-format on
  }
  void startupSetsUpArithmetic() {
    QFETCH(int, foreign);
    QProcess probe;
    probe.start(QStringLiteral(RATES_STARTUP_PROBE), {QString::number(foreign, 16).prepend("0x")});
    QVERIFY(probe.waitForFinished(-1));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    bool read = false;
    const uint control = probe.readAllStandardOutput().trimmed().toUInt(&read, 16);
    QVERIFY(read);
    QCOMPARE(control, uint(rates::kX87ControlWord));
  }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
