#include "net/resolver.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "net/socket_api.h"

namespace net {

Resolution SystemResolve(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int eai = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
  if (eai != 0) return {eai, {}};
  Resolution found{EAI_NONAME, {}};
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr != nullptr) {
      const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
      // s_addr is in network order: its bytes are the address as written.
      std::memcpy(found.address.data(), &address.s_addr, found.address.size());
      found.error = 0;
      break;
    }
  }
  ::freeaddrinfo(list);
  return found;
}

// One lookup, shared by its helper thread and whoever waits for it.
struct BoundedResolver::Lookup {
  explicit Lookup(std::string name) : host(std::move(name)) {}
  const std::string host;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;  // under mutex
  Resolution result;  // under mutex, once done
};

BoundedResolver::BoundedResolver(Resolver resolve)
    : resolve_(resolve ? std::move(resolve) : Resolver(SystemResolve)) {}

BoundedResolver::~BoundedResolver() = default;

Resolution BoundedResolver::Resolve(const std::string& host, const Deadline& deadline) {
  if (running_) {
    // A lookup an earlier call gave up on is waited for again, not started
    // twice: with a name server that never answers, one thread per host is
    // all that waits on it. One that has ended meanwhile came too late.
    bool stale;
    {
      std::lock_guard lock(running_->mutex);
      stale = running_->done || running_->host != host;
    }
    if (stale) running_.reset();
  }
  if (!running_) {
    auto lookup = std::make_shared<Lookup>(host);
    try {
      std::thread([lookup, resolve = resolve_] {
        Resolution result;
        try {
          result = resolve(lookup->host);
        } catch (...) {
          result = {EAI_FAIL, {}};
        }
        {
          std::lock_guard lock(lookup->mutex);
          lookup->result = result;
          lookup->done = true;
        }
        lookup->finished.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return {EAI_AGAIN, {}};  // no thread to be had: a lookup failure like any other
    }
    running_ = std::move(lookup);
  }
  std::unique_lock lock(running_->mutex);
  if (!running_->finished.wait_until(lock, deadline.End(), [&] { return running_->done; })) {
    deadline.Expire(Wait::kLookup);
  }
  const Resolution result = running_->result;
  lock.unlock();
  running_.reset();
  return result;
}

}  // namespace net
