#include "rates/memo_buffer.h"

#include <cstring>
#include <string>
#include <utility>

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

// The first lone CR or lone LF in [begin, end), or `end`: where the text
// starts to differ from what the box makes of it.
const char* FirstLoneBreak(const char* begin, const char* end) {
  LineBreaks breaks(begin, end);
  for (const char* at = begin;;) {
    const char* brk = breaks.Next(at);
    if (brk == end) return end;
    at = brk + 1;
    if (*brk == '\n' || at == end || *at != '\n') return brk;
    ++at;
  }
}

// One byte for each lone CR and each lone LF in [begin, end): what the
// text grows by when each becomes CR LF.
std::size_t Growth(const char* begin, const char* end) {
  std::size_t growth = 0;
  LineBreaks breaks(begin, end);
  for (const char* at = begin;;) {
    const char* brk = breaks.Next(at);
    if (brk == end) return growth;
    at = brk + 1;
    if (*brk == '\r' && at != end && *at == '\n') {
      ++at;
    } else {
      ++growth;
    }
  }
}

// Appends [begin, end) to `out` with every line break as CR LF.
void AppendNormalised(const char* begin, const char* end, std::string& out) {
  LineBreaks breaks(begin, end);
  for (const char* at = begin; at != end;) {
    const char* brk = breaks.Next(at);
    out.append(at, brk);
    if (brk == end) return;
    out.append("\r\n");
    at = brk + 1;
    if (*brk == '\r' && at != end && *at == '\n') ++at;
  }
}

// Frees the storage itself: clear() and assigning an empty string keep it.
void Release(std::string& text) { std::string().swap(text); }

// Storage this much larger than its text is given back rather than kept
// (a page cut short at a NUL, a body that ended before its announced length).
bool Wasteful(std::size_t capacity, std::size_t size) { return capacity > 2 * size + 4096; }

}  // namespace

void MemoBuffer::SetText(std::string text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  const std::size_t kept =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text.data())
                     : text.size();
  if (kept > kCapacity) throw EInvalidOperation(std::string(messages::kMemoCapacity));
  const char* const begin = text.data();
  const char* const end = begin + kept;
  const char* const first = FirstLoneBreak(begin, end);

  if (first == end) {
    // Nothing to change but the cut: the text's own storage becomes the box's.
    text.resize(kept);
    if (Wasteful(text.capacity(), kept)) text.shrink_to_fit();
    text_ = std::move(text);
    return;
  }
  // Each lone break grows the text by a byte, so one of more than half the
  // capacity may not fit: it is measured first, so that a refused text
  // leaves the box as it was. A shorter one always fits and is normalised in
  // one pass, in room for a lone break every 32 bytes, grown if need be.
  std::size_t room = kept + kept / 32 + 2;
  if (kept > kCapacity / 2) {
    room = kept + Growth(first, end);
    if (room > kCapacity) throw EInvalidOperation(std::string(messages::kMemoCapacity));
  }
  // The previous text's storage serves again when it fits; otherwise it
  // goes before the new one is made, so that the page and its normalised
  // copy are all that is held (but for a moment, when a short text's room
  // runs out and the part done moves to a larger one).
  if (text_.capacity() < room || Wasteful(text_.capacity(), room)) Release(text_);
  text_.clear();
  text_.reserve(room);
  text_.append(begin, first);
  AppendNormalised(first, end, text_);
}

}  // namespace rates
