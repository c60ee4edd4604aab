#pragma once

namespace net {

// How the system's socket library is started and shut down: Winsock 2.2 on
// Windows, nothing on POSIX. Replaceable so that a failed start can be tested.
struct SocketLibraryCalls {
  bool (*start)();  // true once the library is ready
  void (*stop)();   // after a successful start only
};

SocketLibraryCalls SystemSocketLibrary();

// Keeps the socket library started for its lifetime; each HTTP client holds
// one, so the library starts when the window creates its client. A failed
// start raises EIdException "Winsock Initialization Error.".
class SocketLibrary {
 public:
  explicit SocketLibrary(SocketLibraryCalls calls = SystemSocketLibrary());
  ~SocketLibrary();
  SocketLibrary(const SocketLibrary&) = delete;
  SocketLibrary& operator=(const SocketLibrary&) = delete;

 private:
  SocketLibraryCalls calls_;
};

}  // namespace net
