#include "app/unit1.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QTime>
#include <QTimer>

#include "app/background_get.h"
#include "app/decimal_separator.h"
#include "app/download_wait.h"
#include "app/error_box.h"
#include "app/form_geometry.h"
#include "app/plain_tooltip.h"
#include "net/http_client.h"
#include "net/url.h"
#include "rates/conversion.h"
#include "rates/memo_buffer.h"
#include "rates/number_text.h"
#include "rates/rate_note.h"
#include "rates/refresh.h"
#include "rates/scrape.h"
#include "ui_unit1.h"

rates::RateStore Rates;

namespace {

// "MS Sans Serif" at 11 pixels, else the nearest installed face: the stored
// layout leaves the captions beside the fields no room for a wider face
// (DejaVu Sans, the usual default, overruns them), so faces of similar width
// come first, then whatever sans the system has. Chosen once, from the
// installed families: every face named but missing would cost a fallback
// query each time the font is resolved.
QFont WindowFont() {
  static const QString family = [] {
    const QStringList installed = QFontDatabase::families();
    for (const char* face : {"MS Sans Serif", "Microsoft Sans Serif", "Tahoma", "Liberation Sans",
                             "Arial", "DejaVu Sans Condensed"}) {
      const QString name = QString::fromLatin1(face);
      if (installed.contains(name, Qt::CaseInsensitive)) return name;
    }
    return QString();
  }();
  QFont font;
  if (!family.isEmpty()) font.setFamily(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

// Alt with a character calls menus and accelerators (the window has none); it
// types nothing into a field. Ctrl+Alt still types: AltGr arrives that way on
// some systems.
bool IsAltCharacter(const QKeyEvent& key) {
  const Qt::KeyboardModifiers modifiers = key.modifiers();
  return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) &&
         !key.text().isEmpty() && key.text().front().isPrint();
}

QString FromBytes(const std::string& text) { return QString::fromStdString(text); }

// A text the program puts into a field shows from its first character, as
// the platform's fields show it: QLineEdit leaves the cursor at the end and
// scrolls a text wider than the field to its tail, which would hide the
// minus sign of a long negative result.
void ShowFromStart(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  edit->setCursorPosition(0);
}

// The available area of the screen the stored position lies on.
QRect AvailableArea(const QWidget& window) {
  const QScreen* screen = QGuiApplication::screenAt(app::kFormPos);
  if (screen == nullptr) screen = window.screen();
  return screen->availableGeometry();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm1(rates::RatePageUrl, net::HttpSettings{}, parent) {}

TForm1::TForm1(std::string rate_page_url, const net::HttpSettings& http_settings, QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TForm1>()),
      Memo1(std::make_unique<rates::MemoBuffer>()),
      IdHTTP1(std::make_unique<net::TIdHTTP>(http_settings)),
      download_wait_(std::make_unique<app::DownloadWait>()),
      download_(std::make_unique<app::BackgroundGet>(
          *IdHTTP1, [this](const std::function<bool()>& done) { download_wait_->Wait(done); },
          [this] { download_wait_->Wake(); })),
      rate_page_url_(std::move(rate_page_url)) {
  setWindowTitle(QStringLiteral("Form1"));
  // Task bars and icon managers that name a window by its icon name show the
  // application title, as the error boxes do.
  setWindowIconText(QGuiApplication::applicationDisplayName());
  setAccessibleName(QStringLiteral("Курсы валют"));
  // Before any control exists, so that each is created in it and none lays
  // out its text twice.
  setFont(WindowFont());
  // The scroll area fills the window (resizeEvent); no layout, which would
  // also give the window a minimum size.
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setFocusPolicy(Qt::NoFocus);
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setWidgetResizable(true);
  // Created where it will stay, so that setWidget keeps its font.
  ClientArea = new QWidget(ScrollBox->viewport());
  ui_->setupUi(ClientArea);
  ScrollBox->setWidget(ClientArea);

  // Labels size themselves to their text, in our font rather than the stored
  // one; FormCreate gives Label1 and Label2 their texts and sizes.
  for (QLabel* label : {ui_->Label3, ui_->Label4, ui_->Label5}) label->adjustSize();
  // QLineEdit's default limit is 32767 characters; the fields have none.
  for (QLineEdit* edit : {ui_->Edit1, ui_->Edit2, ui_->Edit3}) {
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->installEventFilter(this);
  }
  for (QPushButton* button : {ui_->Button1, ui_->Button2}) button->installEventFilter(this);
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::Button1Click); });
  connect(ui_->Button2, &QPushButton::clicked, this, [this] { Dispatch(&TForm1::Button2Click); });

  // resize() sets the client area, move() places the frame.
  resize(app::kFormClientSize);
  move(app::FittedFramePos(QRect(app::kFormPos, app::kFormOuterSize), AvailableArea(*this)));
  UpdateScrollRange();

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  Rates.UsdRate = rates::Currency{30 * rates::Currency::kScale};
  Rates.EurRate = rates::Currency{40 * rates::Currency::kScale};
  const char separator = app::DecimalSeparator();
  SetLabel1Caption(rates::DollarRateText(Rates.UsdRate, separator));
  SetLabel2Caption(rates::EuroRateText(Rates.EurRate, separator));
  SetRateNote(rates::BuiltInRateNote());
  SetEdit1Text({});
  SetEdit2Text({});
  SetEdit3Text({});
}

void TForm1::Button1Click() { rates::ConvertAmount(*this, Rates, app::DecimalSeparator()); }

void TForm1::Button2Click() {
  // To the end of the handler, the scraping and the labels included.
  const app::DownloadWait::Scope busy(*download_wait_, downloading_);
  // An empty page stored nothing, so the rates still come from where they did.
  if (!rates::RefreshRates(*this, *download_, Rates, rate_page_url_, app::DecimalSeparator()))
    return;
  const QTime now = QTime::currentTime();
  // The client has parsed the same address, so this parse cannot fail.
  const std::string host = net::ParseUrl(rate_page_url_).host;
  SetRateNote(rates::DownloadedRateNote(host, now.hour(), now.minute(), now.second(),
                                        rates::OfficialRateDate(Memo1Text())));
}

void TForm1::Dispatch(void (TForm1::*handler)()) {
  // Nothing reaches a handler while a download runs; this also keeps a
  // programmatic click from starting a second one.
  if (downloading_) return;
  app::RunHandler(this, [this, handler] { (this->*handler)(); });
}

std::string TForm1::Edit1Text() const { return ui_->Edit1->text().toStdString(); }
void TForm1::SetEdit1Text(const std::string& text) { ShowFromStart(ui_->Edit1, FromBytes(text)); }
void TForm1::SetEdit2Text(const std::string& text) { ShowFromStart(ui_->Edit2, FromBytes(text)); }
void TForm1::SetEdit3Text(const std::string& text) { ShowFromStart(ui_->Edit3, FromBytes(text)); }
void TForm1::SetLabel1Caption(const std::string& caption) { SetLabelCaption(ui_->Label1, caption); }
void TForm1::SetLabel2Caption(const std::string& caption) { SetLabelCaption(ui_->Label2, caption); }
void TForm1::SetMemo1Text(std::string text) { Memo1->SetText(std::move(text)); }
const std::string& TForm1::Memo1Text() const { return Memo1->Text(); }

void TForm1::SetLabelCaption(QLabel* label, const std::string& caption) {
  label->setText(FromBytes(caption));
  // Grows to the right from the same left and top.
  label->adjustSize();
  UpdateScrollRange();
}

void TForm1::SetRateNote(const std::string& note) {
  const QString text = FromBytes(note);
  for (QLabel* label : {ui_->Label1, ui_->Label2}) {
    label->setToolTip(app::PlainToolTip(text));
    // Read as it is by assistive technology, which would otherwise read the tooltip's markup.
    label->setAccessibleDescription(text);
  }
}

void TForm1::UpdateScrollRange() {
  // Scroll bars appear once the window is smaller than its controls.
  const QRect controls = ClientArea->childrenRect();
  ClientArea->setMinimumSize(controls.right() + 1, controls.bottom() + 1);
}

void TForm1::FitOuterSize() {
  if (outer_size_fitted_) return;
  const QRect frame = frameGeometry();
  const QRect client = geometry();
  // Equal rectangles: no frame reported (yet); keep the estimate.
  if (frame == client) return;
  outer_size_fitted_ = true;
  const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                         frame.right() - client.right(), frame.bottom() - client.bottom());
  if (margins == app::kFrameEstimate) return;
  resize(app::kFormOuterSize.shrunkBy(margins).expandedTo(QSize(1, 1)));
  move(app::FittedFramePos(QRect(app::kFormPos, app::kFormOuterSize), AvailableArea(*this)));
}

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    ui_->Edit1->setFocus(Qt::ActiveWindowFocusReason);
    FitOuterSize();
  }
  return QWidget::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) != nullptr &&
      IsAltCharacter(*static_cast<const QKeyEvent*>(event))) {
    return true;
  }
  auto* button = qobject_cast<QPushButton*>(watched);
  if (button != nullptr && event->type() == QEvent::KeyPress) {
    // Outside a dialog QPushButton ignores Enter; here a focused button takes
    // it as a press, as Space already is. Shift, Ctrl or Alt with it: no press.
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      button->click();
      return true;
    }
  } else if (button != nullptr && event->type() == QEvent::Shortcut) {
    // No caption has an accelerator; one that a platform theme adds on its
    // own (KDE's automatic accelerators) must not press the button.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) app::ReadDecimalSeparator();
  QWidget::changeEvent(event);
}

void TForm1::moveEvent(QMoveEvent* event) {
  // The window manager's frame shows up as a move once the window is framed.
  if (isVisible()) FitOuterSize();
  QWidget::moveEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  ScrollBox->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QTimer::singleShot(0, this, &TForm1::FitOuterSize);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (downloading_) {
    // Closing ends the program at once, whatever the download waits on. The
    // worker, using the client, waits in poll on its socket or for the
    // resolver's lookup thread (which sits in getaddrinfo), each up to its
    // limit, minutes in all: joining it would keep a closed window's process
    // alive that long, and neither it nor the client can be destroyed under
    // it. Nothing is stored, so nothing is lost by ending the process here.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  QWidget::closeEvent(event);
}
