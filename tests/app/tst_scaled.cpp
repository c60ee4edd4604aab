// The stored layout at the Qt scale factor of the run (QT_SCALE_FACTOR). Qt
// scales device-independent pixels, so every control keeps its stored place
// and size; what can break is text, drawn in the scaled font, outgrowing its
// control or running into the one beside it.

#include <algorithm>
#include <memory>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include "app/app_shell.h"
#include "app/decimal_separator.h"
#include "app/unit1.h"

namespace {

QString Describe(const QRectF& rect) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

// The inked part of `text` drawn in `room` as a label or button draws it, at
// the control's device pixel ratio but without clipping; in the control's
// logical coordinates.
QRectF DrawnInk(const QWidget* control, const QString& text, const QRectF& room,
                Qt::Alignment alignment) {
  constexpr int kSpill = 20;
  const qreal ratio = control->devicePixelRatio();
  const QRect area = control->rect().adjusted(-kSpill, -kSpill, kSpill, kSpill);
  QImage image((QSizeF(area.size()) * ratio).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.translate(-area.topLeft());
  painter.setFont(control->font());
  painter.setPen(Qt::black);
  painter.drawText(room, static_cast<int>(alignment), text);
  painter.end();
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return QRectF(left / ratio, top / ratio, (right + 1 - left) / ratio, (bottom + 1 - top) / ratio)
      .translated(area.topLeft());
}

}  // namespace

class TestScaled : public QObject {
  Q_OBJECT

 private:
  QWidget* Control(const QString& name) const {
    QWidget* control = form_->findChild<QWidget*>(name);
    if (control == nullptr) qFatal("no control %s", qPrintable(name));
    return control;
  }

  std::unique_ptr<TForm1> form_;

 private slots:
  void initTestCase() {
    app::SetUpApplication(*qApp);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    app::ReadDecimalSeparator();
    // Without the factor in effect every check below would pass unscaled.
    const qreal expected = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                               ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                               : 1.0;
    TForm1 probe;
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    QVERIFY2(qFuzzyCompare(probe.devicePixelRatio(), expected),
             qPrintable(QStringLiteral("QT_SCALE_FACTOR asks for %1, but the window draws at "
                                       "devicePixelRatio %2: the run is not scaled")
                            .arg(expected)
                            .arg(probe.devicePixelRatio())));
  }

  void init() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  void cleanup() { form_.reset(); }

  void storedGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    // Labels size themselves to their text: only their left and top are stored.
    // clang-format off
    QTest::newRow("Label4") << "Label4" << QRect(12, 133, -1, -1);
    QTest::newRow("Label5") << "Label5" << QRect(12, 173, -1, -1);
    QTest::newRow("Label3") << "Label3" << QRect(13, 70, -1, -1);
    QTest::newRow("Label1") << "Label1" << QRect(72, 16, -1, -1);
    QTest::newRow("Label2") << "Label2" << QRect(72, 32, -1, -1);
    QTest::newRow("Edit1") << "Edit1" << QRect(72, 64, 121, 21);
    QTest::newRow("Edit2") << "Edit2" << QRect(72, 128, 121, 21);
    QTest::newRow("Edit3") << "Edit3" << QRect(72, 168, 121, 21);
    QTest::newRow("Button1") << "Button1" << QRect(72, 96, 124, 25);
    QTest::newRow("Button2") << "Button2" << QRect(8, 16, 60, 25);
    // clang-format on
  }
  void storedGeometry() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QWidget* control = Control(name);
    QCOMPARE(control->pos(), geometry.topLeft());
    if (geometry.width() > 0) QCOMPARE(control->size(), geometry.size());
  }

  // The frame's place and outer size, whatever the frame is in logical pixels:
  // the stored ones, or, on a screen too small for the stored place, the place
  // the run names in RATES_TEST_FRAME ("x,y"), moved just onto the screen,
  // also where no frame is ever reported to fit the window by.
  void storedWindow() {
    QPoint expected(293, 119);
    if (qEnvironmentVariableIsSet("RATES_TEST_FRAME")) {
      const QStringList xy = qEnvironmentVariable("RATES_TEST_FRAME").split(u',');
      QCOMPARE(xy.size(), 2);
      expected = QPoint(xy.at(0).toInt(), xy.at(1).toInt());
    }
    const QRect area = form_->screen()->availableGeometry();
    const QRect frame = form_->frameGeometry();
    QVERIFY2(
        area.contains(frame),
        qPrintable(
            QStringLiteral("frame %1 off the screen's %2").arg(Describe(frame), Describe(area))));
    // With no frame reported (no window manager) the window is its client
    // area alone, first placed as the frame would be.
    const bool framed = frame != form_->geometry();
    QCOMPARE(frame, QRect(expected, framed ? QSize(229, 242) : QSize(221, 215)));
    // The controls still fit in it.
    auto* scroll = qobject_cast<QScrollArea*>(Control(QStringLiteral("ScrollBox")));
    QVERIFY(scroll != nullptr);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
  }

  void textFits_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"Label1", "Label2", "Label3", "Label4", "Label5", "Button1", "Button2"}) {
      QTest::newRow(name) << name;
    }
  }
  void textFits() {
    QFETCH(QString, name);
    QWidget* control = Control(name);
    const QFontMetricsF metrics(control->font(), control);
    QString text;
    QRectF room;
    // Push buttons centre their caption.
    Qt::Alignment alignment = Qt::AlignCenter;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QVERIFY2(label->width() >= label->sizeHint().width() &&
                   label->height() >= label->sizeHint().height(),
               qPrintable(QStringLiteral("size %1x%2 below its size hint %3x%4")
                              .arg(label->width())
                              .arg(label->height())
                              .arg(label->sizeHint().width())
                              .arg(label->sizeHint().height())));
      text = label->text();
      room = label->contentsRect();
      alignment = label->alignment();
    } else {
      auto* button = qobject_cast<QPushButton*>(control);
      QVERIFY(button != nullptr);
      // Where the button style draws its caption: inside the frame margins.
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      text = button->text();
      room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    const qreal advance = metrics.horizontalAdvance(text);
    const QRectF ink = DrawnInk(control, text, room, alignment);
    const QString what =
        QStringLiteral("\"%1\" in %2 %3 px at ratio %4: advance %5, ink %6, room %7")
            .arg(text, QFontInfo(control->font()).family())
            .arg(control->font().pixelSize())
            .arg(control->devicePixelRatio())
            .arg(advance)
            .arg(Describe(ink), Describe(room));
    QVERIFY2(advance <= room.width(), qPrintable(what));
    QVERIFY2(metrics.height() <= room.height(), qPrintable(what));
    // Glyphs rasterised at the scaled size may reach past their advance.
    QVERIFY2(!ink.isEmpty() && room.contains(ink), qPrintable(what));
  }

  // A label grown past its room would run into the control beside or below it.
  void noOverlap_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("neighbour");
    // clang-format off
    QTest::newRow("dollar rate, euro rate below") << "Label1" << "Label2";
    QTest::newRow("dollar rate, button on the left") << "Label1" << "Button2";
    QTest::newRow("euro rate, button on the left") << "Label2" << "Button2";
    QTest::newRow("euro rate, amount below") << "Label2" << "Edit1";
    QTest::newRow("amount caption, its field") << "Label3" << "Edit1";
    QTest::newRow("amount caption, button below") << "Label3" << "Button1";
    QTest::newRow("rubles at the dollar rate, its field") << "Label4" << "Edit2";
    QTest::newRow("rubles at the euro rate, its field") << "Label5" << "Edit3";
    // clang-format on
  }
  void noOverlap() {
    QFETCH(QString, label);
    QFETCH(QString, neighbour);
    const QRect first = Control(label)->geometry();
    const QRect second = Control(neighbour)->geometry();
    QVERIFY2(!first.intersects(second),
             qPrintable(QStringLiteral("%1 at %2 meets %3 at %4 in %5")
                            .arg(label, Describe(first), neighbour, Describe(second),
                                 QFontInfo(Control(label)->font()).family())));
  }
};

QTEST_MAIN(TestScaled)
#include "tst_scaled.moc"
