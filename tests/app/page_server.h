/*
 * Serves canned bytes, sent exactly as given, from one background thread that takes connections
 * one at a time. The constructor listens before it starts that thread, so a client may connect as
 * soon as construction ends. While the thread runs, the two sides share only the atomics stop_ and
 * requests_ as changing state; the other fields are set before it starts.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A loopback HTTP server for the window's refresh: 127.0.0.1 at a port the
// system picks; each connection has its request head read, gets the next
// scripted answer (the last one repeats) and is closed.
class PageServer {
 public:
  explicit PageServer(std::string answer)
      : PageServer(std::vector<std::string>{std::move(answer)}) {}

  explicit PageServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Port 0 lets bind choose, and getsockname writes the choice back into address. If a step
    // fails, port_ stays 0 and no thread starts, which Listening() reports.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }

  ~PageServer() {
    stop_ = true;
    // Join before closing: the thread still polls and accepts on listener_.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  bool Listening() const { return port_ != 0; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int Requests() const { return requests_; }

 private:
  // Polls in short steps so that the destructor's stop is seen soon.
  bool WaitReadable(int fd) const {
    while (!stop_) {
      pollfd entry{fd, POLLIN, 0};
      const int ready = ::poll(&entry, 1, 20);
      // Also true on a hang-up or socket error, which the following recv or accept4 then reports.
      if (ready > 0) return true;
      if (ready < 0) return false;
    }
    return false;
  }

  void Serve() {
    while (WaitReadable(listener_)) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 &&
             WaitReadable(client)) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
      }
      // Counted before sending, so a client that holds its answer is already in Requests(). With
      // two answers, served 0, 1, 2 picks indexes 0, 1, 1.
      const std::size_t served = static_cast<std::size_t>(requests_++);
      const std::string answer =
          answers_.empty() ? std::string() : answers_[std::min(served, answers_.size() - 1)];
      std::size_t sent = 0;
      while (sent < answer.size()) {
        // send may take only part of a large answer, hence the loop. MSG_NOSIGNAL turns a departed
        // client into an error return instead of a SIGPIPE that would kill the test.
        const ssize_t put =
            ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
      }
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  const std::vector<std::string> answers_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};
