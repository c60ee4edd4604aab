/*
 * Turns non-blocking sockets into calls that block no longer than a deadline allows. Reading and
 * writing try the socket first and poll only when it would block, then try again. Those waits and
 * the one for a connection share WaitUntilReady, which sorts out time-outs, interruptions and real
 * errors. ConnectTcp finds the address, opens the socket and hands back a stream that owns it; one
 * deadline covers both the lookup and the attempt.
 */
#include "net/socket_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "net/deadline.h"
#include "net/net_errors.h"
#include "net/socket_api.h"

namespace net {
namespace {

using std::chrono::milliseconds;

// Capped because poll takes an int: when more time than that is left, the loop in WaitUntilReady
// simply waits again.
int WaitMs(const Deadline& deadline) {
  return static_cast<int>(std::min<milliseconds::rep>(deadline.Left().count(), INT_MAX));
}

// Repeats `wait_once` (a wait of at most the milliseconds given: above 0
// ready, 0 its time-out, below 0 a failure) until it is ready; past
// `deadline`, raises what the deadline says for `what`.
template <typename WaitOnce>
void WaitUntilReady(const Deadline& deadline, Wait what, WaitOnce wait_once) {
  for (;;) {
    const int ready = wait_once(WaitMs(deadline));
    if (ready > 0) return;
    if (ready == 0) {
      // A wait can end before the deadline, as when WaitMs capped it, so the clock decides and not
      // the time-out alone.
      if (Clock::now() >= deadline.End()) deadline.Expire(what);
      continue;
    }
    const int error = sys::LastError();
    if (!sys::Interrupted(error)) throw sys::ErrorOf(error);
  }
}

// Waits for `events` on `socket` until `deadline`.
void WaitFor(sys::Socket socket, short events, const Deadline& deadline, Wait what) {
  WaitUntilReady(deadline, what, [&](int wait_ms) {
    pollfd entry{};
    entry.fd = socket;
    entry.events = events;
    return sys::Poll(&entry, 1, wait_ms);
  });
}

// The end of a non-blocking connection attempt, within `deadline`.
void WaitConnected(sys::Socket socket, const Deadline& deadline) {
  WaitUntilReady(deadline, Wait::kConnect,
                 [&](int wait_ms) { return sys::WaitConnected(socket, wait_ms); });
  // The end of the wait says only that the attempt is over; a refused connection ends it too, and
  // this is where the two are told apart.
  const int error = sys::PendingError(socket);
  if (error != 0) throw sys::ErrorOf(error);
}

}  // namespace

SocketStream::SocketStream(sys::Socket socket) : socket_(socket) {
  // Every wait goes through poll so that it can end at its time limit.
  sys::MakeNonBlocking(socket_);
}

SocketStream::~SocketStream() { sys::Close(socket_); }

std::size_t SocketStream::Read(std::span<char> into, const Deadline& deadline) {
  for (;;) {
    const std::ptrdiff_t got = sys::Receive(socket_, into);
    // Zero means that the peer has closed, so `into` must have room: an empty span could give 0 on
    // an open connection.
    if (got >= 0) return static_cast<std::size_t>(got);
    const int error = sys::LastError();
    if (sys::Interrupted(error)) continue;
    if (!sys::WouldBlock(error)) throw sys::ErrorOf(error);
    WaitFor(socket_, POLLIN, deadline, Wait::kReceive);
  }
}

void SocketStream::Write(std::string_view bytes, const Deadline& deadline) {
  while (!bytes.empty()) {
    const std::ptrdiff_t sent = sys::Send(socket_, bytes);
    if (sent >= 0) {
      // Send may take only a part: if 4 of 10 bytes went out, the loop goes on with the other 6.
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    const int error = sys::LastError();
    if (sys::Interrupted(error)) continue;
    if (!sys::WouldBlock(error)) throw sys::ErrorOf(error);
    WaitFor(socket_, POLLOUT, deadline, Wait::kSend);
  }
}

bool SocketStream::Quiet(milliseconds wait) {
  pollfd entry{};
  entry.fd = socket_;
  entry.events = POLLIN;
  // A negative wait becomes 0, since poll would take it as waiting for ever.
  const int wait_ms = static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, INT_MAX));
  int ready;
  do {
    ready = sys::Poll(&entry, 1, wait_ms);
  } while (ready < 0 && sys::Interrupted(sys::LastError()));
  // Data, a close and a failed poll all count as not quiet.
  return ready == 0;
}

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   BoundedResolver& resolver, const Deadline& deadline) {
  in_addr address{};
  // inet_pton returns 1 only for a valid dotted address; everything else is treated as a name.
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) {
    const Resolution found = resolver.Resolve(host, deadline);
    if (found.error != 0) throw EIdSocketError::FromResolver(found.error);
    std::memcpy(&address.s_addr, found.address.data(), found.address.size());
  }
  const sys::Socket socket = sys::OpenTcp();
  if (socket == sys::kNoSocket) throw sys::ErrorOf(sys::LastError());
  // The stream takes the socket over before connecting, so each throw below closes it.
  auto stream = std::make_unique<SocketStream>(socket);

  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = address;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    // Non-blocking: the attempt goes on and its end is awaited with our own limit.
    const int error = sys::LastError();
    if (!sys::ConnectPending(error)) throw sys::ErrorOf(error);
    WaitConnected(socket, deadline);
  }
  return stream;
}

std::unique_ptr<Stream> ConnectTcp(const std::string& host, std::uint16_t port,
                                   const Resolver& resolve, const Deadline& deadline) {
  BoundedResolver resolver(resolve);
  return ConnectTcp(host, port, resolver, deadline);
}

}  // namespace net
