#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QTimer>

// What a modal message box showed.
struct SeenBox {
  bool seen = false;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::TextFormat format = Qt::AutoText;
  Qt::WindowModality modality = Qt::NonModal;
  // An override pointer (the busy one) was still set while the box was open.
  bool override_pointer = false;
  // The box lies inside its screen's available area.
  bool fits_screen = false;
  // Its label shows the whole text: every line, unclipped, inside the box.
  bool text_inside = false;
};

// Waits, inside the nested event loop of the code under test, for the first
// modal message box; records it and closes it with its OK button.
class ModalBoxCloser {
 public:
  ModalBoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
    timer_.start(5);
  }

  const SeenBox& box() const { return seen_; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    timer_.stop();
    seen_.seen = true;
    seen_.caption = box->windowTitle();
    seen_.text = box->text();
    seen_.icon = box->icon();
    seen_.buttons = box->standardButtons();
    seen_.format = box->textFormat();
    seen_.modality = box->windowModality();
    seen_.override_pointer = QGuiApplication::overrideCursor() != nullptr;
    seen_.fits_screen = box->screen()->availableGeometry().contains(box->frameGeometry());
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text() != box->text() || !label->isVisible()) continue;
      const QRect room = label->contentsRect();
      const QRect needed = label->fontMetrics().boundingRect(
          room, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, box->text());
      seen_.text_inside = room.contains(needed) && box->rect().contains(label->geometry());
    }
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->done(0);  // a wrong box must not hang the test
    }
  }

  QTimer timer_;
  SeenBox seen_;
};
