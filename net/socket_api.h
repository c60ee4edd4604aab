#pragma once

// The few calls in which Winsock and POSIX sockets differ. The stream, the
// resolver and the loopback test server are written once against these.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros of windows.h
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "net/net_errors.h"
#include "net/socket_handle.h"

namespace net::sys {

#ifdef _WIN32
static_assert(std::is_same_v<Socket, SOCKET> && kNoSocket == INVALID_SOCKET);
#endif

// An IPv4 TCP socket, non-blocking and not inherited by child processes;
// kNoSocket (and LastError) on failure.
Socket OpenTcp();
// The next connection of a listening socket, set up as OpenTcp's; kNoSocket
// when none is there.
Socket Accept(Socket listening);
void Close(Socket socket);
bool MakeNonBlocking(Socket socket);

// The error of the last failed socket call on this thread: errno, or WSAGetLastError().
int LastError();
bool Interrupted(int error);     // the call is simply made again
bool WouldBlock(int error);      // no data, or no room, yet
bool ConnectPending(int error);  // a non-blocking connect goes on
// What the user sees of a system error: its Windows socket code and text.
EIdSocketError ErrorOf(int error);

// Bytes sent or received (0: the peer has closed), or -1 and LastError.
std::ptrdiff_t Send(Socket socket, std::string_view bytes);
std::ptrdiff_t Receive(Socket socket, std::span<char> into);

// poll(), or WSAPoll(): how many entries are ready, 0 at the time-out (a
// negative one waits for ever), or -1 and LastError.
int Poll(pollfd* entries, std::size_t count, int timeout_ms);
// Waits for a non-blocking connect to end: 1 once it has (PendingError says
// how), 0 at the time-out, or -1 and LastError. Windows before 10 version
// 2004 reports a refused attempt to select() only, never to WSAPoll().
int WaitConnected(Socket socket, int timeout_ms);
// The error a connection attempt ended with (SO_ERROR), 0 for none.
int PendingError(Socket socket);

// Every send leaves at once, without Nagle's wait for an acknowledgement.
void SetNoDelay(Socket socket);
// Closing aborts the connection with a reset (SO_LINGER of 0).
void ResetOnClose(Socket socket);

}  // namespace net::sys
