#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// An HTTP server on 127.0.0.1 at a port the system picks: every request head
// on every connection gets the same answer, and connections are kept until
// the client closes them. One thread per connection.
class PageServer {
 public:
  explicit PageServer(std::string answer);  // throws std::system_error when it cannot listen
  ~PageServer();                            // closes every connection and joins
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  void Accept();
  void Serve(int fd) const;

  const std::string answer_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace bench
