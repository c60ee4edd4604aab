#include "net/socket_library.h"

#include "net/net_errors.h"
#include "net/socket_api.h"

namespace net {
namespace {

#ifdef _WIN32
bool StartWinsock() {
  WSADATA data{};
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  // A library without version 2.2 has started all the same: shut it down again.
  if (data.wVersion == MAKEWORD(2, 2)) return true;
  ::WSACleanup();
  return false;
}

void StopWinsock() { ::WSACleanup(); }
#endif

}  // namespace

SocketLibraryCalls SystemSocketLibrary() {
#ifdef _WIN32
  return {StartWinsock, StopWinsock};
#else
  return {[] { return true; }, [] {}};
#endif
}

SocketLibrary::SocketLibrary(SocketLibraryCalls calls) : calls_(calls) {
  if (!calls_.start()) throw EIdException(messages::kWinsockInitialization);
}

SocketLibrary::~SocketLibrary() { calls_.stop(); }

}  // namespace net
