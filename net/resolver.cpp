#include "net/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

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

}  // namespace net
