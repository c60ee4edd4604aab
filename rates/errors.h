#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace rates {

// Base of every error a handler lets escape. The window shows Message(); the
// start-up error box also names ClassName().
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}
  // The whole message, even past a NUL that a quoted text may hold.
  std::string Message() const { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

class EMathError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EMathError"; }
};

class EInvalidOp : public EMathError {
 public:
  using EMathError::EMathError;
  const char* ClassName() const noexcept override { return "EInvalidOp"; }
};

class EOverflow : public EMathError {
 public:
  using EMathError::EMathError;
  const char* ClassName() const noexcept override { return "EOverflow"; }
};

class EZeroDivide : public EMathError {
 public:
  using EMathError::EMathError;
  const char* ClassName() const noexcept override { return "EZeroDivide"; }
};

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInvalidOperation"; }
};

// Every message of the core, as shown to the user.
namespace messages {
inline constexpr std::string_view kInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view kInvalidOp = "Invalid floating point operation";
inline constexpr std::string_view kOverflow = "Floating point overflow";
inline constexpr std::string_view kZeroDivide = "Floating point division by zero";
inline constexpr std::string_view kMemoCapacity = "Text exceeds memo capacity";
}  // namespace messages

// "'<text>' is not a valid floating point value", the text untrimmed.
std::string InvalidFloatMessage(std::string_view text);

}  // namespace rates
