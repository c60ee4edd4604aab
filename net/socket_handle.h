#pragma once

#include <cstdint>

namespace net::sys {

// A socket as the system names it, without the system's socket headers:
// Winsock's SOCKET is an unsigned pointer-sized handle, POSIX's a descriptor.
#ifdef _WIN32
using Socket = std::uintptr_t;
inline constexpr Socket kNoSocket = ~Socket{0};  // INVALID_SOCKET
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

}  // namespace net::sys
