#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "net/stream.h"

namespace net {

// Buffered reading of one connection: lines for the status, headers and
// chunk sizes, raw bytes for bodies. Remembers when the peer has closed.
class LineReader {
 public:
  explicit LineReader(Stream& stream) : stream_(stream) {}

  // The next line without its LF and one CR before it, or nullopt when the
  // peer closes first. More than `max_length` bytes before the LF (a CR
  // included) raises EIdReadLnMaxLineLengthExceeded as soon as they are in.
  std::optional<std::string> ReadLine(std::size_t max_length, std::chrono::milliseconds timeout);

  // Up to into.size() bytes, buffered ones first; 0 when the peer has closed.
  std::size_t Read(std::span<char> into, std::chrono::milliseconds timeout);

  // Bytes handed out so far, line ends included.
  std::uint64_t Consumed() const { return consumed_; }
  bool PeerClosed() const { return closed_; }
  // Received but not yet handed out.
  bool HasBuffered() const { return start_ < end_; }

 private:
  // Appends one read to the buffer; false when the peer has closed.
  bool Fill(std::chrono::milliseconds timeout);

  Stream& stream_;
  std::string buffer_;  // received bytes are [start_, end_)
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::uint64_t consumed_ = 0;
  bool closed_ = false;
};

}  // namespace net
