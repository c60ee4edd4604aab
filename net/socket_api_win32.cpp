#include <algorithm>
#include <climits>

#include "net/socket_api.h"

namespace net::sys {
namespace {

// Never handed to a child process: the program starts none, but a socket
// inherited by one would outlive our close.
void KeepFromChildren(Socket socket) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

// Closes `socket` but keeps the error that made us give it up.
Socket GiveUp(Socket socket) {
  const int error = ::WSAGetLastError();
  ::closesocket(socket);
  ::WSASetLastError(error);
  return kNoSocket;
}

}  // namespace

Socket OpenTcp() {
  Socket socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  // Systems before Windows 7 SP1 do not know the flag.
  if (socket == kNoSocket && ::WSAGetLastError() == WSAEINVAL) {
    socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
  }
  if (socket == kNoSocket) return kNoSocket;
  KeepFromChildren(socket);
  if (!MakeNonBlocking(socket)) return GiveUp(socket);
  return socket;
}

Socket Accept(Socket listening) {
  const Socket socket = ::accept(listening, nullptr, nullptr);
  if (socket == kNoSocket) return kNoSocket;
  KeepFromChildren(socket);
  if (!MakeNonBlocking(socket)) return GiveUp(socket);
  return socket;
}

void Close(Socket socket) { ::closesocket(socket); }

bool MakeNonBlocking(Socket socket) {
  u_long on = 1;
  return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

int LastError() { return ::WSAGetLastError(); }
bool Interrupted(int error) { return error == WSAEINTR; }
bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
// A non-blocking connect that goes on says "would block", not "in progress".
bool ConnectPending(int error) { return error == WSAEWOULDBLOCK; }
EIdSocketError ErrorOf(int error) {
  if (!SocketErrorText(error).empty()) return EIdSocketError::FromCode(error);
  // A code the table lacks keeps the system's own wording.
  char* text = nullptr;
  const DWORD size = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string_view wording(text, text == nullptr ? 0 : size);
  while (!wording.empty() && (wording.back() == '\n' || wording.back() == '\r')) {
    wording.remove_suffix(1);
  }
  EIdSocketError failure(error, wording);
  ::LocalFree(text);
  return failure;
}

std::ptrdiff_t Send(Socket socket, std::string_view bytes) {
  // One call takes at most INT_MAX bytes; the caller sends the rest.
  const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
  return ::send(socket, bytes.data(), size, 0);
}

std::ptrdiff_t Receive(Socket socket, std::span<char> into) {
  const int size = static_cast<int>(std::min<std::size_t>(into.size(), INT_MAX));
  return ::recv(socket, into.data(), size, 0);
}

int Poll(pollfd* entries, std::size_t count, int timeout_ms) {
  return ::WSAPoll(entries, static_cast<ULONG>(count), timeout_ms);
}

int WaitConnected(Socket socket, int timeout_ms) {
  // Success makes the socket writable; failure puts it in the exception set.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  const int ready = ::select(0, nullptr, &writable, &failed, timeout_ms < 0 ? nullptr : &wait);
  return ready == SOCKET_ERROR ? -1 : ready;
}

int PendingError(Socket socket) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
    return ::WSAGetLastError();
  }
  return error;
}

void SetNoDelay(Socket socket) {
  const BOOL on = TRUE;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void ResetOnClose(Socket socket) {
  const linger abort{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
}

}  // namespace net::sys
