#include "net/line_reader.h"

#include <algorithm>
#include <cstring>

#include "net/net_errors.h"

namespace net {
namespace {
// Reads go in blocks of at most this (the body arrives in such blocks).
constexpr std::size_t kBlock = 32768;
}  // namespace

bool LineReader::Fill(std::chrono::milliseconds timeout) {
  if (closed_) return false;
  if (buffer_.size() - end_ < kBlock) {
    // Make room for a block: first by moving the unread bytes to the front,
    // and only when a long line fills the buffer by growing it.
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    if (buffer_.size() - end_ < kBlock) buffer_.resize(end_ + kBlock);
  }
  const std::size_t got =
      stream_.Read(std::span<char>(buffer_.data() + end_, buffer_.size() - end_), timeout);
  if (got == 0) closed_ = true;
  end_ += got;
  return got != 0;
}

std::optional<std::string> LineReader::ReadLine(std::size_t max_length,
                                                std::chrono::milliseconds timeout) {
  std::size_t searched = 0;  // bytes past start_ known to hold no LF
  for (;;) {
    const char* from = buffer_.data() + start_;
    const auto* lf =
        static_cast<const char*>(std::memchr(from + searched, '\n', end_ - start_ - searched));
    if (lf != nullptr) {
      const auto length = static_cast<std::size_t>(lf - from);
      if (length > max_length) throw EIdReadLnMaxLineLengthExceeded();
      const std::size_t kept = length > 0 && from[length - 1] == '\r' ? length - 1 : length;
      std::string line(from, kept);
      consumed_ += length + 1;
      start_ += length + 1;
      return line;
    }
    searched = end_ - start_;
    // Fail without buffering more than the limit allows.
    if (searched > max_length) throw EIdReadLnMaxLineLengthExceeded();
    if (!Fill(timeout)) return std::nullopt;
  }
}

std::size_t LineReader::Read(std::span<char> into, std::chrono::milliseconds timeout) {
  if (into.empty()) return 0;
  if (!HasBuffered()) {
    if (closed_) return 0;
    // Nothing buffered: straight into the caller's memory.
    const std::size_t got = stream_.Read(into, timeout);
    if (got == 0) closed_ = true;
    consumed_ += got;
    return got;
  }
  const std::size_t take = std::min(into.size(), end_ - start_);
  std::memcpy(into.data(), buffer_.data() + start_, take);
  start_ += take;
  consumed_ += take;
  return take;
}

}  // namespace net
