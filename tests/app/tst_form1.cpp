// The main window driven as a user would: clicks and keys on the real controls.

#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "app/app_shell.h"
#include "app/decimal_separator.h"
#include "app/unit1.h"
#include "modal_box.h"
#include "page_server.h"

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);

void UseLocale(const QLocale& locale) {
  QLocale::setDefault(locale);
  app::ReadDecimalSeparator();
}

std::string PageAnswer(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace

class TestForm1 : public QObject {
  Q_OBJECT

 private:
  // A fresh window, shown and active, reading its rate page from url.
  void Open(const std::string& url = rates::RatePageUrl) {
    net::HttpSettings settings;
    // A broken exchange must fail the test, not hang it.
    settings.connect_timeout = std::chrono::seconds(5);
    settings.read_timeout = std::chrono::seconds(5);
    form_ = std::make_unique<TForm1>(url, settings);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  template <typename T>
  T* Control(const char* name) const {
    T* control = form_->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  QLineEdit* Edit(const char* name) const { return Control<QLineEdit>(name); }
  QLabel* Label(const char* name) const { return Control<QLabel>(name); }
  QPushButton* Button(const char* name) const { return Control<QPushButton>(name); }

  void TypeAmount(const QString& amount) {
    Edit("Edit1")->clear();
    QTest::keyClicks(Edit("Edit1"), amount);
  }

  std::unique_ptr<TForm1> form_;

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
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(293, 119));
    QCOMPARE(Label("Label1")->text(), QStringLiteral("USD: 30"));
    QCOMPARE(Label("Label2")->text(), QStringLiteral("EUR: 40"));
    QCOMPARE(Rates.UsdRate.count, 300000);
    QCOMPARE(Rates.EurRate.count, 400000);
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) QCOMPARE(Edit(name)->text(), QString());
    QCOMPARE(QApplication::focusWidget(), Edit("Edit1"));
  }

  void storedLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // Labels size themselves to their text: only their left and top are stored.
    QTest::newRow("Label4") << "Label4" << QRect(12, 133, -1, -1) << "USD > RUB";
    QTest::newRow("Label5") << "Label5" << QRect(12, 173, -1, -1) << "EUR > RUB";
    QTest::newRow("Label3") << "Label3" << QRect(13, 70, -1, -1) << "USD / EUR";
    QTest::newRow("Label1") << "Label1" << QRect(72, 16, -1, -1) << "USD: 30";
    QTest::newRow("Label2") << "Label2" << QRect(72, 32, -1, -1) << "EUR: 40";
    QTest::newRow("Edit1") << "Edit1" << QRect(72, 64, 121, 21) << "";
    QTest::newRow("Edit2") << "Edit2" << QRect(72, 128, 121, 21) << "";
    QTest::newRow("Edit3") << "Edit3" << QRect(72, 168, 121, 21) << "";
    QTest::newRow("Button1") << "Button1" << QRect(72, 96, 124, 25) << "Перевод";
    QTest::newRow("Button2") << "Button2" << QRect(8, 16, 60, 25) << "Курсы";
  }
  void storedLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    Open();
    QWidget* control = form_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (geometry.width() > 0) QCOMPARE(control->size(), geometry.size());
    QCOMPARE(control->property("text").toString(), text);
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->textFormat(), Qt::PlainText);
      QCOMPARE(label->size(), label->sizeHint());
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
    }
  }

  // A face wider than the stored one would run the captions into their fields.
  void captionsClearTheirFields_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::newRow("amount") << "Label3" << "Edit1";
    QTest::newRow("rubles at the dollar rate") << "Label4" << "Edit2";
    QTest::newRow("rubles at the euro rate") << "Label5" << "Edit3";
  }
  void captionsClearTheirFields() {
    QFETCH(QString, label);
    QFETCH(QString, field);
    Open();
    QLabel* caption = Label(qPrintable(label));
    QVERIFY2(caption->geometry().right() < Edit(qPrintable(field))->x(),
             qPrintable(QStringLiteral("%1 ends at %2 in %3").arg(label).arg(caption->geometry().right())
                            .arg(caption->font().family())));
  }

  void convert_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("usd");
    QTest::addColumn<QString>("eur");
    QTest::newRow("start rates") << "100" << "3000p" << "4000p";
    QTest::newRow("decimal comma") << "2,5" << "75p" << "100p";
    QTest::newRow("negative") << "-5" << "-150p" << "-200p";
    QTest::newRow("spaces around") << " 7 " << "210p" << "280p";
    QTest::newRow("empty clears both") << "" << "" << "";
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
    QTest::newRow("spaces only") << "   " << "'   ' is not a valid floating point value.";
    QTest::newRow("full stop under comma") << "30.5" << "'30.5' is not a valid floating point value.";
    QTest::newRow("markup") << "<b>1</b>" << "'<b>1</b>' is not a valid floating point value.";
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
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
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
    const std::string page = "<html><body><p>Курсы</p>\n<b> USD </b>30.1234</b>\n<b> EUR </b>40.5678</b>\n</body></html>";
    PageServer server(PageAnswer(page));
    QVERIFY(server.Listening());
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

  void failedRefreshChangesNothing() {
    PageServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    QVERIFY(server.Listening());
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
