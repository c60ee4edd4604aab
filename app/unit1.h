#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "rates/currency.h"
#include "rates/form_view.h"

class QLabel;
class QScrollArea;

namespace Ui {
class TForm1;
}
namespace net {
struct HttpSettings;
class TIdHTTP;
}  // namespace net
namespace rates {
class MemoBuffer;
}  // namespace rates
namespace app {
class BackgroundGet;
class DownloadWait;
}  // namespace app

// The two rates of the window's module: they outlive every handler and are
// not part of the window.
extern rates::RateStore Rates;

// The main window Form1: its controls come from the stored layout in
// unit1.ui (Label1..Label5, Edit1..Edit3, Button1, Button2), placed in a
// client area that scrolls once the window is smaller than they; the hidden text
// box Memo1 and the HTTP client IdHTTP1 are members held by pointer, so that
// this header stays free of them. It only wires controls to the core: the
// commands, and ExtractBetween that the refresh scrapes the page with, live
// in rates/.
class TForm1 : public QWidget, public rates::FormView {
  Q_OBJECT

 public:
  // Runs FormCreate; the refresh reads the built-in rate page.
  explicit TForm1(QWidget* parent = nullptr);
  // Another rate page and client settings, so that tests reach a loopback server.
  TForm1(std::string rate_page_url, const net::HttpSettings& http_settings,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // rates::FormView
  std::string Edit1Text() const override;
  void SetEdit1Text(const std::string& text) override;
  void SetEdit2Text(const std::string& text) override;
  void SetEdit3Text(const std::string& text) override;
  void SetLabel1Caption(const std::string& caption) override;
  void SetLabel2Caption(const std::string& caption) override;
  void SetMemo1Text(std::string text) override;
  const std::string& Memo1Text() const override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Dispatch(void (TForm1::*handler)());

  void SetLabelCaption(QLabel* label, const std::string& caption);
  // Where the rates come from: tooltip and accessible description of Label1 and Label2.
  void SetRateNote(const std::string& note);
  void UpdateScrollRange();
  void FitOuterSize();

  std::unique_ptr<Ui::TForm1> ui_;
  QScrollArea* ScrollBox;
  QWidget* ClientArea;
  std::unique_ptr<rates::MemoBuffer> Memo1;
  std::unique_ptr<net::TIdHTTP> IdHTTP1;
  // The refresh downloads through these: IdHTTP1 on a worker thread while
  // the window waits in an event loop that drops user input.
  std::unique_ptr<app::DownloadWait> download_wait_;
  std::unique_ptr<app::BackgroundGet> download_;
  bool downloading_ = false;
  const std::string rate_page_url_;
  bool activated_ = false;
  bool outer_size_fitted_ = false;
};
