#pragma once

#include <string>
#include <string_view>

#include "rates/errors.h"

namespace net {

// Every message the network layer shows, in one place.
namespace messages {
inline constexpr std::string_view kConnClosedGracefully = "Connection Closed Gracefully.";
inline constexpr std::string_view kMaxLineLength = "Max line length exceeded.";
inline constexpr std::string_view kReadTimeout = "Read Timeout";
inline constexpr std::string_view kUndefinedSituation = "Undefined situation";
inline constexpr std::string_view kHeaderTooLarge = "Response header too large.";
inline constexpr std::string_view kInvalidUrl = "Invalid URL.";
// The socket library would not start (the client's creation fails).
inline constexpr std::string_view kWinsockInitialization = "Winsock Initialization Error.";
// "%d" is the socket code, "%s" its text from kSocketTexts.
inline constexpr std::string_view kSocketError = "Socket Error # %d\r\n%s";
}  // namespace messages

// Socket errors show the Windows socket numbers and texts that the users
// of this program know; Linux errno values are mapped onto them.
inline constexpr int kWsaConnectionReset = 10054;
inline constexpr int kWsaTimedOut = 10060;
inline constexpr int kWsaConnectionRefused = 10061;
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;

struct SocketText {
  int code;
  std::string_view text;
};

inline constexpr SocketText kSocketTexts[] = {
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "Name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty."},
    {kWsaHostNotFound, "Host not found."},
    // The other resolver codes (11002, 11003) show no text.
};

// The text of a Windows socket code; empty when the table has none.
std::string_view SocketErrorText(int code);

// "Socket Error # <code>\r\n<text>", as EIdSocketError shows it; without a
// text, the table's text of the code.
std::string SocketErrorMessage(int code, std::string_view text);
std::string SocketErrorMessage(int code);

#ifndef _WIN32
// errno to Windows socket code; an errno without a counterpart stays as it is.
int SocketCodeFromErrno(int err);
#endif
// getaddrinfo result (EAI_*) to the resolver family 11001..11003; Windows
// gives these codes itself, and its other codes stay as they are.
int SocketCodeFromResolver(int eai);

class EIdException : public rates::Exception {
 public:
  explicit EIdException(std::string_view message) : rates::Exception(std::string(message)) {}
  const char* ClassName() const noexcept override { return "EIdException"; }
};

class EIdSocketError : public EIdException {
 public:
  // "Socket Error # <code>\r\n<text>".
  EIdSocketError(int code, std::string_view text);
  // A Windows socket code with the table's text.
  static EIdSocketError FromCode(int code);
#ifndef _WIN32
  // From an errno value: mapped code, table text or the system's own.
  static EIdSocketError FromErrno(int err);
#endif
  // From a getaddrinfo result.
  static EIdSocketError FromResolver(int eai);
  int Code() const noexcept { return code_; }
  const char* ClassName() const noexcept override { return "EIdSocketError"; }

 private:
  int code_;
};

class EIdConnClosedGracefully : public EIdException {
 public:
  EIdConnClosedGracefully() : EIdException(messages::kConnClosedGracefully) {}
  const char* ClassName() const noexcept override { return "EIdConnClosedGracefully"; }
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  EIdReadLnMaxLineLengthExceeded() : EIdException(messages::kMaxLineLength) {}
  const char* ClassName() const noexcept override { return "EIdReadLnMaxLineLengthExceeded"; }
};

class EIdReadTimeout : public EIdException {
 public:
  EIdReadTimeout() : EIdException(messages::kReadTimeout) {}
  const char* ClassName() const noexcept override { return "EIdReadTimeout"; }
};

// An answer classified as an error or a redirect; the message is its status line.
class EIdHTTPProtocolException : public EIdException {
 public:
  EIdHTTPProtocolException(int status, const std::string& status_line)
      : EIdException(status_line), status_(status) {}
  int StatusCode() const noexcept { return status_; }
  const char* ClassName() const noexcept override { return "EIdHTTPProtocolException"; }

 private:
  int status_;
};

}  // namespace net
