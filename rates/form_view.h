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
  // The hidden text box: set its whole text (may throw EInvalidOperation), read it back.
  virtual void SetMemo1Text(const std::string& text) = 0;
  virtual std::string Memo1Text() const = 0;
};

}  // namespace rates
