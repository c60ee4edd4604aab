#pragma once

#include <cstddef>
#include <string>

namespace rates {

// The hidden multi-line text box the page passes through: line breaks become
// CR LF and the text ends at its first NUL.
class MemoBuffer {
 public:
  // Far above any real page; keeps a hostile server from growing us without bound.
  static constexpr std::size_t kCapacity = 16u * 1024u * 1024u;

  // Throws EInvalidOperation when the normalised text exceeds the capacity;
  // the previous text stays then. A text that needs no change is kept in its
  // own storage; otherwise the box holds one copy, the previous text gone
  // before it is made.
  void SetText(std::string text);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace rates
