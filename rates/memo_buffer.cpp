#include "rates/memo_buffer.h"

#include "rates/errors.h"

namespace rates {
namespace {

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
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t brk = text.find_first_of("\r\n", begin);
    normalised.append(text.substr(begin, brk - begin));
    if (brk == std::string_view::npos) break;
    normalised.append("\r\n");
    begin = brk + 1;
    if (text[brk] == '\r' && begin < text.size() && text[begin] == '\n') ++begin;
  }
  text_ = std::move(normalised);
}

}  // namespace rates
