// The main window driven as a user would: clicks and keys on the real controls.

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTime>
#include <QtTest>

#include "app/app_shell.h"
#include "app/decimal_separator.h"
#include "app/unit1.h"
#include "form_fixture.h"
#include "modal_box.h"
#include "net/http_client.h"
#include "net/socket_stream.h"
#include "net/url.h"
#include "rates/errors.h"
#include "rates/refresh.h"
#include "shown_text.h"
#include "tests/loopback/script_server.h"

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);

void UseLocale(const QLocale& locale) {
  QLocale::setDefault(locale);
  app::ReadDecimalSeparator();
}

std::string PageAnswer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A rate page server on 127.0.0.1 that gives each answer on a connection of
// its own, in turn.
class PageServer {
 public:
  explicit PageServer(const std::vector<std::string>& answers) : server_(Script(answers)) {}
  explicit PageServer(const std::string& answer) : PageServer(std::vector<std::string>{answer}) {}

  std::string Url() const { return server_.Url(); }
  std::vector<std::vector<std::string>> Heads() const { return server_.Requests(); }
  int Requests() const {
    int count = 0;
    for (const auto& connection : server_.Requests()) count += int(connection.size());
    return count;
  }

 private:
  static std::vector<net_test::ConnectionScript> Script(const std::vector<std::string>& answers) {
    std::vector<net_test::ConnectionScript> script;
    for (const std::string& answer : answers) {
      script.push_back({{net_test::Reply{answer}}, net_test::After::kClose});
    }
    return script;
  }

  net_test::ScriptServer server_;
};

// The scripted answers of the rate page, by name.
std::string Answer(const QString& kind) {
  if (kind == u"rates") return PageAnswer("<b> USD </b>30.1234</b>\n<b> EUR </b>40.5678</b>\n");
  if (kind == u"dated rates")
    return PageAnswer("<b> DATE </b>25.12.2026</b>\n<b> USD </b>30.1234</b><b> EUR </b>40.5678<");
  if (kind == u"empty page") return PageAnswer("");
  if (kind == u"not found")
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  qFatal("no answer %s", qPrintable(kind));
}

// Whether the application has a display name of its own. Qt appends one, where
// set, to every window title on X11 ("Form1 — rates"); unset, the display
// name follows the application name.
bool HasOwnDisplayName() {
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("probe"));
  const bool own = QGuiApplication::applicationDisplayName() != u"probe";
  QCoreApplication::setApplicationName(name);
  return own;
}

// The first character a field shows: the one at its left edge.
int FirstShown(QLineEdit* edit) {
  // QLineEdit works out how far its text is scrolled when it paints.
  edit->repaint();
  return edit->cursorPositionAt(QPoint(0, edit->height() / 2));
}

// The last character a field shows, counted from 1: the one at its right edge.
int LastShown(QLineEdit* edit) {
  edit->repaint();
  return edit->cursorPositionAt(QPoint(edit->width() - 1, edit->height() / 2));
}

QTime ThisSecond() {
  const QTime now = QTime::currentTime();
  return QTime(now.hour(), now.minute(), now.second());
}

// Inclusive; a span across midnight wraps.
bool OnClockBetween(QTime time, QTime from, QTime to) {
  return from <= to ? from <= time && time <= to : time >= from || time <= to;
}

// The process's local time zone for one test.
class LocalTimeZone {
 public:
  explicit LocalTimeZone(const char* zone)
      : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~LocalTimeZone() {
    if (had_) {
      qputenv("TZ", old_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  LocalTimeZone(const LocalTimeZone&) = delete;
  LocalTimeZone& operator=(const LocalTimeZone&) = delete;

 private:
  const bool had_;
  const QByteArray old_;
};

}  // namespace

class TestForm1 : public QObject, public FormFixture {
  Q_OBJECT

 private:
  // A fresh window, shown and active, reading its rate page from url
  // (through `connector` when one is given).
  void Open(const std::string& url = rates::RatePageUrl, net::Connector connector = {}) {
    net::HttpSettings settings;
    // A broken exchange must fail the test, not hang it.
    settings.connect_timeout = std::chrono::seconds(5);
    settings.read_timeout = std::chrono::seconds(5);
    settings.connector = std::move(connector);
    ShowForm(url, settings);
  }

  QLineEdit* Edit(const char* name) const { return Control<QLineEdit>(name); }
  QLabel* Label(const char* name) const { return Control<QLabel>(name); }
  QPushButton* Button(const char* name) const { return Control<QPushButton>(name); }

  void TypeAmount(const QString& amount) {
    Edit("Edit1")->clear();
    QTest::keyClicks(Edit("Edit1"), amount);
  }

 private slots:
  void initTestCase() { app::SetUpApplication(*qApp); }

  void init() {
    UseLocale(kRussian);
    // FormCreate must set the rates whatever they held.
    Rates = rates::RateStore{rates::Currency{1}, rates::Currency{2}};
  }

  void cleanup() { form_.reset(); }

  void startState() {
    Open();
    QCOMPARE(form_->windowTitle(), QStringLiteral("Form1"));
    // The title bar holds the caption alone; the application title names the
    // window where a task bar shows its icon name.
    QVERIFY(!HasOwnDisplayName());
    QCOMPARE(form_->windowIconText(), QStringLiteral("tst_form1"));
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(293, 119));
    QCOMPARE(Label("Label1")->text(), QStringLiteral("USD: 30"));
    QCOMPARE(Label("Label2")->text(), QStringLiteral("EUR: 40"));
    QCOMPARE(Rates.UsdRate.count, 300000);
    QCOMPARE(Rates.EurRate.count, 400000);
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) QCOMPARE(Edit(name)->text(), QString());
    QCOMPARE(QApplication::focusWidget(), Edit("Edit1"));
  }

  // Where the controls stand is checked at each scale factor by tst_scaled.
  // The accessible name is what assistive technology reads: the caption, and
  // for a field what it holds.
  void storedControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<int>("role");
    const int label = QAccessible::StaticText;
    const int field = QAccessible::EditableText;
    const int button = QAccessible::Button;
    // clang-format off
    QTest::newRow("Label4") << "Label4" << "USD > RUB" << "USD > RUB" << label;
    QTest::newRow("Label5") << "Label5" << "EUR > RUB" << "EUR > RUB" << label;
    QTest::newRow("Label3") << "Label3" << "USD / EUR" << "USD / EUR" << label;
    QTest::newRow("Label1") << "Label1" << "USD: 30" << "USD: 30" << label;
    QTest::newRow("Label2") << "Label2" << "EUR: 40" << "EUR: 40" << label;
    QTest::newRow("Edit1") << "Edit1" << "" << "сумма" << field;
    QTest::newRow("Edit2") << "Edit2" << "" << "рубли по курсу доллара" << field;
    QTest::newRow("Edit3") << "Edit3" << "" << "рубли по курсу евро" << field;
    QTest::newRow("Button1") << "Button1" << "Перевод" << "Перевод" << button;
    QTest::newRow("Button2") << "Button2" << "Курсы" << "Курсы" << button;
    // clang-format on
  }
  void storedControls() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, accessibleName);
    QFETCH(int, role);
    Open();
    QWidget* control = form_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->property("text").toString(), text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    QCOMPARE(int(accessible->role()), role);
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->textFormat(), Qt::PlainText);
      // Labels size themselves to their text.
      QCOMPARE(label->size(), label->sizeHint());
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
    }
  }

  // Each caption beside a field is that field's label for assistive
  // technology, with no accelerator key; the window has a name of its own.
  void captionLabelsField_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    // clang-format off
    QTest::newRow("amount") << "Label3" << "Edit1";
    QTest::newRow("rubles at the dollar rate") << "Label4" << "Edit2";
    QTest::newRow("rubles at the euro rate") << "Label5" << "Edit3";
    // clang-format on
  }
  void captionLabelsField() {
    QFETCH(QString, label);
    QFETCH(QString, field);
    Open();
    QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(Label(qPrintable(label)));
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(Edit(qPrintable(field)));
    const auto related = [](QAccessibleInterface* from, QAccessible::Relation relation) {
      QList<QAccessibleInterface*> found;
      for (const auto& [other, kind] : from->relations(relation)) found << other;
      return found;
    };
    QCOMPARE(related(caption, QAccessible::Labelled), QList<QAccessibleInterface*>{edit});
    QCOMPARE(related(edit, QAccessible::Label), QList<QAccessibleInterface*>{caption});
    QCOMPARE(QKeySequence::mnemonic(Label(qPrintable(label))->text()), QKeySequence());
    QCOMPARE(QAccessible::queryAccessibleInterface(form_.get())->text(QAccessible::Name),
             QStringLiteral("Курсы валют"));
  }

  // A result wider than its field shows from its first character, the minus
  // sign of a negative one included, also once the focus has left the field
  // and come back by mouse.
  void resultShowsFromFirstCharacter_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("result");
    // clang-format off
    QTest::newRow("negative at the dollar rate") << "-0,000123456789012345" << "Edit2"
                                                 << "-0,00370370367037035p";
    QTest::newRow("negative at the euro rate") << "-0,000123456789012347" << "Edit3"
                                               << "-0,00493827156049388p";
    QTest::newRow("positive at the dollar rate") << "0,000123456789012345" << "Edit2"
                                                 << "0,00370370367037035p";
    // clang-format on
  }
  void resultShowsFromFirstCharacter() {
    QFETCH(QString, amount);
    QFETCH(QString, field);
    QFETCH(QString, result);
    Open();
    TypeAmount(amount);
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    QLineEdit* edit = Edit(qPrintable(field));
    QCOMPARE(edit->text(), result);
    // A face narrower than the usual ones (Wine's MS Sans Serif) fits the
    // result; the field is narrowed then, so that there is something to scroll.
    const int advance = edit->fontMetrics().horizontalAdvance(result);
    if (advance <= edit->width()) edit->resize(advance / 2, edit->height());
    QVERIFY2(advance > edit->width(), "the result fits its field: nothing to scroll");
    QCOMPARE(FirstShown(edit), 0);
    const QPoint middle = edit->rect().center();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(QApplication::focusWidget(), edit);
    QTest::mouseClick(Edit("Edit1"), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), Edit("Edit1"));
    QCOMPARE(FirstShown(edit), 0);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(FirstShown(edit), 0);
  }

  // Typing keeps the field's own behaviour: the view follows the cursor to
  // the end; a text the program then sets shows from its start again.
  void typingFollowsCursor() {
    Open();
    const QString amount = QStringLiteral("-123456789012345678901234567890");
    TypeAmount(amount);
    QLineEdit* edit = Edit("Edit1");
    QCOMPARE(edit->cursorPosition(), amount.size());
    QCOMPARE(LastShown(edit), amount.size());
    QVERIFY(FirstShown(edit) > 0);
    form_->SetEdit1Text(amount.toStdString());
    QCOMPARE(FirstShown(edit), 0);
  }

  void convert_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("usd");
    QTest::addColumn<QString>("eur");
    // clang-format off
    QTest::newRow("start rates") << "100" << "3000p" << "4000p";
    QTest::newRow("decimal comma") << "2,5" << "75p" << "100p";
    QTest::newRow("negative") << "-5" << "-150p" << "-200p";
    QTest::newRow("spaces around") << " 7 " << "210p" << "280p";
    QTest::newRow("empty clears both") << "" << "" << "";
    // clang-format on
  }
  void convert() {
    QFETCH(QString, amount);
    QFETCH(QString, usd);
    QFETCH(QString, eur);
    Open();
    Edit("Edit2")->setText(QStringLiteral("old"));
    Edit("Edit3")->setText(QStringLiteral("old"));
    TypeAmount(amount);
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    QVERIFY(!closer.box().seen);
    QCOMPARE(Edit("Edit2")->text(), usd);
    QCOMPARE(Edit("Edit3")->text(), eur);
    QCOMPARE(Edit("Edit1")->text(), amount);
  }

  void convertFails_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("spaces only") << "   " << MessageText(rates::InvalidFloatMessage("   ")) + ".";
    QTest::newRow("full stop under comma") << "30.5" << MessageText(rates::InvalidFloatMessage("30.5")) + ".";
    QTest::newRow("markup") << "<b>1</b>" << MessageText(rates::InvalidFloatMessage("<b>1</b>")) + ".";
    // clang-format on
  }
  void convertFails() {
    QFETCH(QString, amount);
    QFETCH(QString, message);
    Open();
    Edit("Edit2")->setText(QStringLiteral("3000p"));
    Edit("Edit3")->setText(QStringLiteral("4000p"));
    TypeAmount(amount);
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    const SeenBox& box = closer.box();
    QVERIFY(box.seen);
    QCOMPARE(box.text, message);
    QCOMPARE(box.caption, QStringLiteral("tst_form1"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.format, Qt::PlainText);
    QCOMPARE(box.modality, Qt::ApplicationModal);
    // The window goes on with what it showed.
    QVERIFY(form_->isVisible());
    QCOMPARE(Edit("Edit2")->text(), QStringLiteral("3000p"));
    QCOMPARE(Edit("Edit3")->text(), QStringLiteral("4000p"));
    QCOMPARE(Edit("Edit1")->text(), amount);
  }

  void localeChangeSwitchesSeparator() {
    Open();
    QLocale::setDefault(QLocale::c());
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(form_.get(), &change);
    TypeAmount(QStringLiteral("30.5"));
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    QVERIFY2(!closer.box().seen, qPrintable(closer.box().text));
    QCOMPARE(Edit("Edit2")->text(), QStringLiteral("915p"));
    QCOMPARE(Edit("Edit3")->text(), QStringLiteral("1220p"));

    // The application passes a locale change on to its windows.
    QLocale::setDefault(kRussian);
    QCoreApplication::sendEvent(qApp, &change);
    TypeAmount(QStringLiteral("0,5"));
    ModalBoxCloser second;
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    QVERIFY2(!second.box().seen, qPrintable(second.box().text));
    QCOMPARE(Edit("Edit2")->text(), QStringLiteral("15p"));
    QCOMPARE(Edit("Edit3")->text(), QStringLiteral("20p"));
  }

  void tabOrder() {
    Open();
    const QStringList forward = {"Edit1", "Edit2", "Edit3", "Button1", "Button2", "Edit1"};
    QCOMPARE(QApplication::focusWidget()->objectName(), forward.first());
    for (qsizetype i = 1; i < forward.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), forward.at(i));
    }
    for (qsizetype i = forward.size() - 2; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget()->objectName(), forward.at(i));
    }
  }

  void keyboardEntrySelectsText() {
    Open();
    Edit("Edit1")->setText(QStringLiteral("100"));
    Edit("Edit2")->setText(QStringLiteral("3000p"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Edit("Edit2"));
    QCOMPARE(Edit("Edit2")->selectedText(), QStringLiteral("3000p"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(Edit("Edit1")->selectedText(), QStringLiteral("100"));
  }

  void enterInFieldPressesNothing() {
    Open();
    TypeAmount(QStringLiteral("100"));
    QTest::keyClick(Edit("Edit1"), Qt::Key_Return);
    QTest::keyClick(Edit("Edit1"), Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(Edit("Edit1"), Qt::Key_Escape);
    QCOMPARE(Edit("Edit2")->text(), QString());
    QCOMPARE(Edit("Edit3")->text(), QString());
    QVERIFY(form_->isVisible());
  }

  void keyOnFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("presses");
    // clang-format off
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    // clang-format on
  }
  void keyOnFocusedButton() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, presses);
    Open();
    TypeAmount(QStringLiteral("100"));
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Button("Button1"));
    QTest::keyClick(Button("Button1"), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Edit("Edit2")->text(), presses ? QStringLiteral("3000p") : QString());
    QCOMPARE(Edit("Edit3")->text(), presses ? QStringLiteral("4000p") : QString());
  }

  // Alt with a character is the platform's menu key: it types nothing into a
  // field (Alt+p used to put a "p" into Edit1). Other typing, Ctrl+Alt with a
  // character among it, is unchanged.
  void altCharacterTypesNothing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("shown");
    const int alt = Qt::AltModifier;
    // clang-format off
    QTest::newRow("p types") << "Edit1" << int(Qt::Key_P) << "p" << int(Qt::NoModifier) << "1p";
    QTest::newRow("Alt+p") << "Edit1" << int(Qt::Key_P) << "p" << alt << "1";
    QTest::newRow("Alt+Shift+P") << "Edit1" << int(Qt::Key_P) << "P"
                                 << int(alt | Qt::ShiftModifier) << "1";
    QTest::newRow("Alt+digit") << "Edit1" << int(Qt::Key_5) << "5" << alt << "1";
    QTest::newRow("Alt+comma") << "Edit1" << int(Qt::Key_Comma) << "," << alt << "1";
    QTest::newRow("Alt+Cyrillic letter") << "Edit1" << 0x41F << "п" << alt << "1";
    QTest::newRow("Alt+p in Edit2") << "Edit2" << int(Qt::Key_P) << "p" << alt << "1";
    QTest::newRow("Alt+p in Edit3") << "Edit3" << int(Qt::Key_P) << "p" << alt << "1";
    // AltGr arrives as Ctrl+Alt on some systems: AltGr+q is "@" on a German keyboard.
    QTest::newRow("Ctrl+Alt+q types @") << "Edit1" << int(Qt::Key_At) << "@"
                                        << int(alt | Qt::ControlModifier) << "1@";
    // clang-format on
  }
  void altCharacterTypesNothing() {
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(QString, shown);
    Open();
    QLineEdit* edit = Edit(qPrintable(field));
    edit->setFocus(Qt::TabFocusReason);
    edit->setText(QStringLiteral("1"));
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(edit->text(), shown);
  }

  // No caption carries an accelerator: Alt with any letter of a button's
  // caption presses nothing, wherever the focus is.
  void captionsHaveNoAccelerator() {
    PageServer server(Answer(QStringLiteral("rates")));
    Open(server.Url());
    for (const char* name : {"Button1", "Button2"}) {
      const QString caption = Button(name)->text();
      QCOMPARE(QKeySequence::mnemonic(caption), QKeySequence());
      const QList<QWidget*> focuses = {Edit("Edit1"), Button("Button1")};
      for (QWidget* focus : focuses) {
        TypeAmount(QStringLiteral("100"));
        focus->setFocus(Qt::TabFocusReason);
        for (const QChar letter : caption) {
          QTest::sendKeyEvent(QTest::Click, focus, Qt::Key(letter.toUpper().unicode()),
                              QString(letter.toLower()), Qt::AltModifier);
        }
      }
    }
    QCOMPARE(Edit("Edit1")->text(), QStringLiteral("100"));
    QCOMPARE(Edit("Edit2")->text(), QString());
    QCOMPARE(server.Requests(), 0);
    QCOMPARE(Label("Label1")->text(), QStringLiteral("USD: 30"));
  }

  void errorBoxReturnsFocus() {
    Open();
    TypeAmount(QStringLiteral("x"));
    Button("Button1")->setFocus(Qt::TabFocusReason);
    ModalBoxCloser closer;
    QTest::keyClick(Button("Button1"), Qt::Key_Space);
    QVERIFY(closer.box().seen);
    QVERIFY(form_->isEnabled());
    QCOMPARE(form_->focusWidget(), Button("Button1"));
    // The window manager gives the activation back; offscreen needs asking.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(QApplication::focusWidget(), Button("Button1"));
  }

  void fieldsAreEditableWithoutLimit() {
    Open();
    QTest::keyClicks(Edit("Edit2"), QStringLiteral("12"));
    QTest::keyClicks(Edit("Edit3"), QStringLiteral("34"));
    QCOMPARE(Edit("Edit2")->text(), QStringLiteral("12"));
    QCOMPARE(Edit("Edit3")->text(), QStringLiteral("34"));
    // Past QLineEdit's default limit of 32767 characters.
    const std::string longText(40000, '7');
    form_->SetEdit1Text(longText);
    form_->SetEdit2Text(longText);
    QCOMPARE(form_->Edit1Text().size(), longText.size());
    QCOMPARE(Edit("Edit2")->text().size(), qsizetype(40000));
  }

  void labelGrowsToTheRight() {
    Open();
    QLabel* label = Label("Label1");
    form_->SetLabel1Caption("USD: 1,23456789012346E15");
    QCOMPARE(label->pos(), QPoint(72, 16));
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
  }

  void scrollBarsWhenSmallerThanControls() {
    Open();
    auto* scroll = Control<QScrollArea>("ScrollBox");
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    form_->resize(120, 100);
    QTRY_VERIFY(scroll->horizontalScrollBar()->maximum() > 0);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // Controls stay where they are; only the view moves, to the focused field.
    QCOMPARE(Button("Button1")->pos(), QPoint(72, 96));
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Edit("Edit3"));
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    // The scroll bars take no part in the tab order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Edit("Edit1"));
  }

  void refreshUpdatesRates() {
    const std::string page =
        "<html><body><p>Курсы</p>\n<b> USD </b>30.1234</b>\n<b> EUR "
        "</b>40.5678</b>\n</body></html>";
    PageServer server(PageAnswer(page));
    Open(server.Url());
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    QVERIFY2(!closer.box().seen, qPrintable(closer.box().text));
    QCOMPARE(server.Requests(), 1);
    QCOMPARE(Label("Label1")->text(), QStringLiteral("USD: 30,1234"));
    QCOMPARE(Label("Label2")->text(), QStringLiteral("EUR: 40,5678"));
    QCOMPARE(Label("Label1")->size(), Label("Label1")->sizeHint());
    QCOMPARE(Rates.UsdRate.count, 301234);
    QCOMPARE(Rates.EurRate.count, 405678);
    // A refresh leaves the results alone; the next conversion uses the new rates.
    QCOMPARE(Edit("Edit2")->text(), QString());
    TypeAmount(QStringLiteral("100"));
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    QCOMPARE(Edit("Edit2")->text(), QStringLiteral("3012,34p"));
    QCOMPARE(Edit("Edit3")->text(), QStringLiteral("4056,78p"));
  }

  // Label1 and Label2 tell where the rates come from: the built-in start rate
  // until a refresh stores rates, then that page's host and local time.
  void rateNote_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("downloaded");
    // What leads the note: the official date, where the page last stored from gave one.
    QTest::addColumn<QString>("dated");
    const QString none;
    const QString dated = QStringLiteral("курс ЦБ РФ на 25.12.2026, ");
    // clang-format off
    QTest::newRow("before any refresh") << QStringList{} << false << none;
    QTest::newRow("rates stored") << QStringList{"rates"} << true << none;
    QTest::newRow("not found") << QStringList{"not found"} << false << none;
    QTest::newRow("empty page") << QStringList{"empty page"} << false << none;
    QTest::newRow("not found after rates stored") << QStringList{"rates", "not found"} << true << none;
    QTest::newRow("empty page after rates stored") << QStringList{"rates", "empty page"} << true << none;
    QTest::newRow("dated rates stored") << QStringList{"dated rates"} << true << dated;
    QTest::newRow("not found after dated rates") << QStringList{"dated rates", "not found"} << true << dated;
    QTest::newRow("undated after dated rates") << QStringList{"dated rates", "rates"} << true << none;
    // clang-format on
  }
  void rateNote() {
    QFETCH(QStringList, answers);
    QFETCH(bool, downloaded);
    QFETCH(QString, dated);
    // Half an hour off any whole-hour zone, so that UTC cannot pass for local time.
    const LocalTimeZone zone("RTZ-10:30");
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 10 * 3600 + 30 * 60);
    std::vector<std::string> script;
    for (const QString& kind : answers) script.push_back(Answer(kind));
    PageServer server(script);
    Open(server.Url());

    const QList<QLabel*> labels = {Label("Label1"), Label("Label2")};
    QStringList before_last;
    const QTime from = ThisSecond();
    for (qsizetype i = 0; i < answers.size(); ++i) {
      before_last.clear();
      for (QLabel* label : labels) before_last << label->toolTip();
      ModalBoxCloser closer;
      QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    }
    const QTime to = ThisSecond();
    QCOMPARE(server.Requests(), int(answers.size()));

    const QRegularExpression download(
        QStringLiteral(R"(^%1загружено с 127\.0\.0\.1 в (\d\d:\d\d:\d\d)$)")
            .arg(QRegularExpression::escape(dated)));
    for (qsizetype i = 0; i < labels.size(); ++i) {
      QLabel* label = labels.at(i);
      // Always escaped markup, so that no text from a server decides how it renders.
      QVERIFY2(Qt::mightBeRichText(label->toolTip()), qPrintable(label->toolTip()));
      const QString note = ShownText(label->toolTip());
      // Assistive technology reads the same words, not the tooltip's markup.
      QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description), note);
      if (downloaded) {
        const QRegularExpressionMatch match = download.match(note);
        QVERIFY2(match.hasMatch(), qPrintable(note));
        const QTime shown = QTime::fromString(match.captured(1), QStringLiteral("hh:mm:ss"));
        QVERIFY2(OnClockBetween(shown, from, to),
                 qPrintable(QStringLiteral("%1 is not local time within %2..%3")
                                .arg(match.captured(1), from.toString(), to.toString())));
      } else {
        QCOMPARE(note, QStringLiteral("встроенный начальный курс"));
      }
      // A refresh that stored nothing leaves the note as it was.
      if (!answers.isEmpty() && !answers.last().endsWith(u"rates"))
        QCOMPARE(label->toolTip(), before_last.at(i));
    }
  }

  // The pointer shows busy from before the request starts until the handler
  // ends, however it ends; the error box opens with the normal pointer.
  void busyPointerDuringDownload_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("box");
    // clang-format off
    QTest::newRow("rates stored") << "rates" << false;
    QTest::newRow("empty page") << "empty page" << false;
    QTest::newRow("not found") << "not found" << true;
    // clang-format on
  }
  void busyPointerDuringDownload() {
    QFETCH(QString, answer);
    QFETCH(bool, box);
    PageServer server(Answer(answer));
    int connects = 0;
    int pointer = -1;
    Open(server.Url(), [&](const std::string& host, std::uint16_t port, const net::Deadline&) {
      ++connects;
      // The connector runs on the download's worker: the pointer is read on
      // the window's thread, which serves events while it waits.
      QMetaObject::invokeMethod(
          qApp,
          [&pointer] {
            if (const QCursor* cursor = QGuiApplication::overrideCursor())
              pointer = cursor->shape();
          },
          Qt::BlockingQueuedConnection);
      return net::ConnectTcp(host, port, {}, std::chrono::seconds(5));
    });
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    QCOMPARE(connects, 1);
    QCOMPARE(pointer, int(Qt::WaitCursor));
    QCOMPARE(closer.box().seen, box);
    QVERIFY(!closer.box().override_pointer);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // A conversion never waits: no busy pointer, before or during its error box.
  void conversionKeepsPointer() {
    Open();
    TypeAmount(QStringLiteral("x"));
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button1"), Qt::LeftButton);
    QVERIFY(closer.box().seen);
    QVERIFY(!closer.box().override_pointer);
  }

  // The built-in page is the one the build was configured with
  // (RATES_PAGE_URL): the refresh asks its host, by name and in the Host line.
  // The connection itself goes to a loopback server.
  void builtInPageAsksConfiguredHost() {
    PageServer server(Answer(QStringLiteral("rates")));
    const net::Url local = net::ParseUrl(server.Url());
    std::string asked;
    std::uint16_t asked_port = 0;
    Open(rates::RatePageUrl,
         [&](const std::string& host, std::uint16_t port, const net::Deadline&) {
           asked = host;
           asked_port = port;
           return net::ConnectTcp(local.host, local.port, {}, std::chrono::seconds(5));
         });
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    QVERIFY2(!closer.box().seen, qPrintable(closer.box().text));
    QCOMPARE(asked, std::string(RATES_TEST_PAGE_HOST));
    // The port goes to the connection only; the Host line names the host alone.
    QCOMPARE(asked_port, net::ParseUrl(rates::RatePageUrl).port);
    const auto heads = server.Heads();
    QCOMPARE(heads.size(), std::size_t(1));
    QCOMPARE(heads.front().size(), std::size_t(1));
    const std::string host_line = "\r\nHost: " + std::string(RATES_TEST_PAGE_HOST) + "\r\n";
    QVERIFY2(heads.front().front().find(host_line) != std::string::npos,
             heads.front().front().c_str());
    QCOMPARE(Label("Label1")->text(), QStringLiteral("USD: 30,1234"));
  }

  void failedRefreshChangesNothing() {
    PageServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    Open(server.Url());
    ModalBoxCloser closer;
    QTest::mouseClick(Button("Button2"), Qt::LeftButton);
    const SeenBox& box = closer.box();
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("HTTP/1.1 404 Not Found."));
    QCOMPARE(box.caption, QStringLiteral("tst_form1"));
    QCOMPARE(Label("Label1")->text(), QStringLiteral("USD: 30"));
    QCOMPARE(Label("Label2")->text(), QStringLiteral("EUR: 40"));
    QCOMPARE(Rates.UsdRate.count, 300000);
    QCOMPARE(Rates.EurRate.count, 400000);
  }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
