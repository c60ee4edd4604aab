#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QWidget>

#include "net/http_client.h"
#include "rates/currency.h"
#include "rates/form_view.h"
#include "rates/memo_buffer.h"
#include "rates/refresh.h"
#include "rates/scrape.h"

class QLabel;

namespace Ui {
class TForm1;
}

// The two rates of the window's module: they outlive every handler and are
// not part of the window.
extern rates::RateStore Rates;

// The main window Form1: its controls come from the stored layout in
// unit1.ui (Label1..Label5, Edit1..Edit3, Button1, Button2); the hidden text
// box Memo1 and the HTTP client IdHTTP1 are plain members. It only wires
// controls to the core; the commands themselves live in rates/.
class TForm1 : public QWidget, public rates::FormView {
  Q_OBJECT

 public:
  // The rate page and the client settings can be replaced, so that tests
  // reach a loopback server. Runs FormCreate.
  explicit TForm1(std::string rate_page_url = rates::RatePageUrl,
                  net::HttpSettings http_settings = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // rates::FormView
  std::string Edit1Text() const override;
  void SetEdit1Text(const std::string& text) override;
  void SetEdit2Text(const std::string& text) override;
  void SetEdit3Text(const std::string& text) override;
  void SetLabel1Caption(const std::string& caption) override;
  void SetLabel2Caption(const std::string& caption) override;
  void SetMemo1Text(const std::string& text) override;
  std::string Memo1Text() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Dispatch(void (TForm1::*handler)());

  // The window's text routine; the refresh uses the same one from the core.
  static std::string ExtractBetween(std::string_view StartMarker, std::string_view Text,
                                    std::string_view StopMarker) {
    return rates::ExtractBetween(StartMarker, Text, StopMarker);
  }

  void SetLabelCaption(QLabel* label, const std::string& caption);
  // Where the rates come from: tooltip and accessible description of Label1 and Label2.
  void SetRateNote(const std::string& note);
  void UpdateScrollRange();
  void FitOuterSize();

  std::unique_ptr<Ui::TForm1> ui_;
  rates::MemoBuffer Memo1;
  net::TIdHTTP IdHTTP1;
  const std::string rate_page_url_;
  bool activated_ = false;
  bool outer_size_fitted_ = false;
};
