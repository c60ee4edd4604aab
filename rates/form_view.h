#pragma once

#include <string>

namespace rates {

// The window operations the handlers use; texts are byte strings (UTF-8).
class FormView {
 public:
  virtual ~FormView() = default;

  virtual std::string Edit1Text() const = 0;
  virtual void SetEdit1Text(const std::string& text) = 0;
  virtual void SetEdit2Text(const std::string& text) = 0;
  virtual void SetEdit3Text(const std::string& text) = 0;
  virtual void SetLabel1Caption(const std::string& caption) = 0;
  virtual void SetLabel2Caption(const std::string& caption) = 0;
  // The hidden text box: set its whole text (may throw EInvalidOperation),
  // read it back. The text is handed over and read in place, so that a page
  // of megabytes is not copied on the way: what is read is the box's own
  // text, valid until the next set.
  virtual void SetMemo1Text(std::string text) = 0;
  virtual const std::string& Memo1Text() const = 0;
};

}  // namespace rates
