#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "rates-page/refusal.h"

namespace rates_page {

// A file as it is now: its bytes and its modification time, or nothing where
// it does not exist. Any other failure to read it is kPageUnreadable. At most
// `max_bytes` are kept: a larger file comes back with `whole` false and no
// bytes, so that its size costs no memory.
struct ExistingFile {
  std::string bytes;
  std::time_t modified = 0;
  bool whole = true;
};
Result<std::optional<ExistingFile>> ReadExisting(const std::string& path, std::size_t max_bytes);

// Replaces `path` with `bytes`, mode 0644, so that a reader sees the old file
// or the new one, never part of one: a temporary file in the same folder,
// fsync, rename over `path`, fsync the folder. On failure (kPageWrite) the
// old file is as it was and the temporary file is gone; only where the
// folder's fsync fails is the new file already in place.
Result<bool> ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace rates_page
