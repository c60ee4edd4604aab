/*
 * Builds the message by swapping the pattern's two-character "%s" for the text, copied by length
 * so that an embedded NUL survives.
 */
#include "rates/errors.h"

namespace rates {

std::string InvalidFloatMessage(std::string_view text) {
  const std::string_view pattern = messages::kInvalidFloat;
  const std::size_t at = pattern.find("%s");
  std::string message;
  message.reserve(pattern.size() + text.size());
  message.append(pattern.substr(0, at));
  message.append(text);
  message.append(pattern.substr(at + 2));
  return message;
}

}  // namespace rates
