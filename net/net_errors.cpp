#include "net/net_errors.h"

#include <cerrno>
#include <system_error>

#include "net/socket_api.h"

namespace net {

std::string_view SocketErrorText(int code) {
  for (const SocketText& row : kSocketTexts) {
    if (row.code == code) return row.text;
  }
  return {};
}

#ifndef _WIN32
int SocketCodeFromErrno(int err) {
  switch (err) {
    case EINTR:
      return 10004;
    case EBADF:
      return 10009;
    case EACCES:
    case EPERM:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    case EAGAIN:
      return 10035;  // EWOULDBLOCK is the same value on Linux
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
      return 10038;
    case EDESTADDRREQ:
      return 10039;
    case EMSGSIZE:
      return 10040;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EPFNOSUPPORT:
      return 10046;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    // Writing to a connection the peer has dropped is an abort on Windows.
    case ECONNABORTED:
    case EPIPE:
      return 10053;
    case ECONNRESET:
      return 10054;
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETOOMANYREFS:
      return 10059;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case ELOOP:
      return 10062;
    case ENAMETOOLONG:
      return 10063;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    case ENOTEMPTY:
      return 10066;
    default:
      return err;
  }
}
#endif

int SocketCodeFromResolver(int eai) {
  switch (eai) {
    // No such name, or a name without an IPv4 address: the user sees "Host not found."
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return kWsaHostNotFound;
#ifdef _WIN32
    default:
      return eai;
#else
    case EAI_AGAIN:
      return kWsaTryAgain;
    default:
      return kWsaNoRecovery;
#endif
  }
}

// The number goes in first and the text last, so a "%d" or "%s" inside the text is never taken for
// a placeholder. 10061 gives "Socket Error # 10061", a line break, then "Connection refused."
std::string SocketErrorMessage(int code, std::string_view text) {
  std::string message(messages::kSocketError);
  const std::string number = std::to_string(code);
  message.replace(message.find("%d"), 2, number);
  message.replace(message.find("%s"), 2, text);
  return message;
}

std::string SocketErrorMessage(int code) { return SocketErrorMessage(code, SocketErrorText(code)); }

EIdSocketError::EIdSocketError(int code, std::string_view text)
    : EIdException(SocketErrorMessage(code, text)), code_(code) {}

EIdSocketError EIdSocketError::FromCode(int code) {
  return EIdSocketError(code, SocketErrorText(code));
}

#ifndef _WIN32
EIdSocketError EIdSocketError::FromErrno(int err) {
  const int code = SocketCodeFromErrno(err);
  const std::string_view text = SocketErrorText(code);
  // An errno without a Windows counterpart keeps the system's own wording.
  if (text.empty()) return EIdSocketError(code, std::generic_category().message(err));
  return EIdSocketError(code, text);
}
#endif

EIdSocketError EIdSocketError::FromResolver(int eai) {
  const int code = SocketCodeFromResolver(eai);
  // Only "Host not found." has a text among the resolver's errors.
  return EIdSocketError(code, code == kWsaHostNotFound ? SocketErrorText(code) : "");
}

}  // namespace net
