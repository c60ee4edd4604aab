#include "rates/memo_buffer.h"

#include <algorithm>

#include "rates/errors.h"

namespace rates {
namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The length once every lone CR and lone LF has become CR LF.
std::size_t NormalisedSize(std::string_view text) {
  std::size_t size = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      } else {
        ++size;
      }
    } else if (text[i] == '\n') {
      ++size;
    }
  }
  return size;
}

}  // namespace

void MemoBuffer::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  const std::size_t size = NormalisedSize(text);
  if (size > kCapacity) throw EInvalidOperation(std::string(messages::kMemoCapacity));

  std::string normalised;
  normalised.reserve(size);
  const char* const end = text.data() + text.size();
  const char* run = text.data();
  while (run != end) {
    const char* brk = std::find_if(run, end, IsLineBreak);
    normalised.append(run, brk);
    if (brk == end) break;
    normalised.append("\r\n");
    run = brk + 1;
    if (*brk == '\r' && run != end && *run == '\n') ++run;
  }
  text_ = std::move(normalised);
}

}  // namespace rates
