// A change of the regional settings announced by Windows: the separator is
// read again, and the next conversion follows it. Windows' own settings cannot
// be changed in a running Wine process, so the default locale stands in for
// them, and the message is handed to the filters the windows' native events
// pass through, as Qt's window procedure does.

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

#include "app/app_shell.h"
#include "app/decimal_separator.h"
#include "app/settings_watch.h"
#include "form_fixture.h"
#include "modal_box.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

class TestSettingsWatch : public QObject, FormFixture {
  Q_OBJECT

 private slots:
  void initTestCase() {
#ifndef Q_OS_WIN
    QSKIP("Windows messages exist only on Windows (or Wine)");
#endif
    app::SetUpApplication(*qApp);
  }

  void cleanup() {
    form_.reset();
    QLocale::setDefault(QLocale::system());
    app::ReadDecimalSeparator();
  }

#ifdef Q_OS_WIN
  void onlyIntlReadsAgain() {
    QLocale::setDefault(QLocale::c());
    app::ReadDecimalSeparator();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Announce(WM_SETTINGCHANGE, L"ImmersiveColorSet");
    Announce(WM_THEMECHANGED, L"intl");
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparator()), QChar(u'.'));
    Announce(WM_SETTINGCHANGE, L"intl");
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparator()), QChar(u','));
    QLocale::setDefault(QLocale::c());
    Announce(WM_SETTINGCHANGE, nullptr);
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparator()), QChar(u'.'));
  }

  void shellRestartReadsAgain() {
    QLocale::setDefault(QLocale::c());
    app::ReadDecimalSeparator();
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Announce(RegisterWindowMessageW(L"TaskbarCreated"), nullptr);
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparator()), QChar(u','));
  }

  void oneWatchPerApplication() {
    app::SetUpApplication(*qApp);
    QCOMPARE(qApp->findChildren<app::SettingsWatch*>().size(), 1);
  }

  // The window's next conversion reads the amount with the new separator.
  void conversionFollowsTheChange() {
    QLocale::setDefault(QLocale::c());
    app::ReadDecimalSeparator();
    ShowForm("http://127.0.0.1:9/", {});
    auto* amount = Control<QLineEdit>("Edit1");
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("0,5"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    Announce(WM_SETTINGCHANGE, L"intl");
    ModalBoxCloser closer;
    QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
    QVERIFY2(!closer.box().seen, qPrintable(closer.box().text));
    QCOMPARE(Control<QLineEdit>("Edit2")->text(), QStringLiteral("15p"));
    QCOMPARE(Control<QLineEdit>("Edit3")->text(), QStringLiteral("20p"));
  }

  // With no default of its own the program asks Windows, which answers with
  // one printable character.
  void systemLocaleAsksWindows() {
    QLocale::setDefault(QLocale::system());
    Announce(WM_SETTINGCHANGE, L"intl");
    wchar_t expected[2] = {};
    QCOMPARE(GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, expected, 2), 2);
    QCOMPARE(QChar::fromLatin1(app::DecimalSeparator()), QChar(static_cast<char16_t>(expected[0])));
  }

 private:
  static void Announce(UINT message, const wchar_t* section) {
    MSG msg{};
    msg.message = message;
    msg.lParam = reinterpret_cast<LPARAM>(section);
    qintptr result = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QVERIFY(dispatcher != nullptr);
    // The message goes on to Qt as well.
    QVERIFY(!dispatcher->filterNativeEvent("windows_generic_MSG", &msg, &result));
  }
#endif
};

QTEST_MAIN(TestSettingsWatch)
#include "tst_settings_watch.moc"
