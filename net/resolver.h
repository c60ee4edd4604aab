#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/deadline.h"

namespace net {

// An IPv4 address as its four numbers, in the order a dotted address writes them.
using Ipv4Address = std::array<std::uint8_t, 4>;

// What a host name lookup found: error 0 and the first IPv4 address, or the
// getaddrinfo error code (EAI_*) it ended with.
struct Resolution {
  int error = 0;
  Ipv4Address address{};
};

// Looks up a host name. Replaceable so that tests never need a real name server.
using Resolver = std::function<Resolution(const std::string& host)>;

// getaddrinfo, IPv4 only, first address.
Resolution SystemResolve(const std::string& host);

// A Resolver that ends by a deadline, although getaddrinfo cannot be
// interrupted: each lookup runs on a helper thread of its own, which owns
// what it uses and ends whenever the lookup does, and the caller waits for
// it, blocked, until the result or the deadline comes. Past the deadline it
// raises what the deadline says for Wait::kLookup ("try again"); the lookup
// runs on, and its late result is dropped.
class BoundedResolver {
 public:
  // An empty `resolve` is SystemResolve. It runs on the helper threads and
  // may outlast this object: what it refers to must outlive its calls.
  explicit BoundedResolver(Resolver resolve);
  ~BoundedResolver();
  BoundedResolver(const BoundedResolver&) = delete;
  BoundedResolver& operator=(const BoundedResolver&) = delete;

  Resolution Resolve(const std::string& host, const Deadline& deadline);

 private:
  struct Lookup;

  Resolver resolve_;
  // A lookup that a call gave up on while it was still running.
  std::shared_ptr<Lookup> running_;
};

}  // namespace net
