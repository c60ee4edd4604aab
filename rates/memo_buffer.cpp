#include "rates/memo_buffer.h"

#include <algorithm>
#include <cstring>

#include "rates/errors.h"

namespace rates {
namespace {

// The next CR or LF at or after `from`, or `end`. A page breaks its lines
// every few dozen bytes, so jumping between breaks with memchr (each scan
// remembering its last find) beats testing every byte.
class LineBreaks {
 public:
  LineBreaks(const char* begin, const char* end)
      : end_(end), cr_(Find(begin, '\r')), lf_(Find(begin, '\n')) {}

  const char* Next(const char* from) {
    if (cr_ < from) cr_ = Find(from, '\r');
    if (lf_ < from) lf_ = Find(from, '\n');
    return cr_ < lf_ ? cr_ : lf_;
  }

 private:
  const char* Find(const char* from, char c) const {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(end_ - from));
    return found != nullptr ? static_cast<const char*>(found) : end_;
  }

  const char* end_;
  const char* cr_;
  const char* lf_;
};

}  // namespace

void MemoBuffer::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const char* const end = text.data() + text.size();

  std::string normalised;
  // Most pages break lines with CR LF already or are mostly long lines:
  // a little headroom covers the growth of lone breaks.
  normalised.reserve(std::min(text.size() + text.size() / 16 + 2, kCapacity + 2));
  LineBreaks breaks(text.data(), end);
  const char* at = text.data();
  while (at != end) {
    const char* brk = breaks.Next(at);
    normalised.append(at, brk);
    if (brk != end) {
      normalised.append("\r\n");
      at = brk + 1;
      if (*brk == '\r' && at != end && *at == '\n') ++at;
    } else {
      at = end;
    }
    // Checked as it grows, so that a refused text never costs more than the capacity.
    if (normalised.size() > kCapacity) {
      throw EInvalidOperation(std::string(messages::kMemoCapacity));
    }
  }
  text_ = std::move(normalised);
}

}  // namespace rates
