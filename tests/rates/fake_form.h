/*
 * Stands in for the real window by keeping its texts in public fields, which tests set and read
 * directly, while memo text goes through a real MemoBuffer and its rules.
 */
#pragma once

#include <string>
#include <utility>

#include "rates/form_view.h"
#include "rates/memo_buffer.h"

namespace test_support {

// A window that only remembers what the handlers did to it.
class FakeForm : public rates::FormView {
 public:
  // The non-empty start values let a test see whether a result field was touched.
  std::string edit1, edit2 = "old2", edit3 = "old3";
  std::string label1 = "USD: 30", label2 = "EUR: 40";
  rates::MemoBuffer memo;
  int memo_sets = 0;

  std::string Edit1Text() const override { return edit1; }
  void SetEdit1Text(const std::string& text) override { edit1 = text; }
  void SetEdit2Text(const std::string& text) override { edit2 = text; }
  void SetEdit3Text(const std::string& text) override { edit3 = text; }
  void SetLabel1Caption(const std::string& caption) override { label1 = caption; }
  void SetLabel2Caption(const std::string& caption) override { label2 = caption; }
  void SetMemo1Text(std::string text) override {
    // Counted before SetText, which throws on text over capacity, so refused texts count as well.
    ++memo_sets;
    memo.SetText(std::move(text));
  }
  const std::string& Memo1Text() const override { return memo.Text(); }
};

}  // namespace test_support
