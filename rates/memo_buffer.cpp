#include "rates/memo_buffer.h"

#include "rates/errors.h"

namespace rates {

void MemoBuffer::SetText(std::string_view text) {
  text = text.substr(0, text.find('\0'));

  std::string normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      normalised += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      normalised += "\r\n";
    } else {
      normalised += c;
    }
    if (normalised.size() > kCapacity) throw EInvalidOperation(std::string(messages::kMemoCapacity));
  }
  text_ = std::move(normalised);
}

}  // namespace rates
