#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace rates_page {

// The source's own Last-Modified, kept in the page written from its answer,
// so that the next run asks If-Modified-Since in the source's clock, never in
// this host's. A line for the end of the page: an HTML comment carrying the
// time as an HTTP date ("Thu, 24 Dec 2026 10:00:00 GMT").
std::string SourceTimeNote(std::time_t last_modified);

// The time a page's note carries; nothing where it has none, or one that does
// not read back exactly as SourceTimeNote writes it.
std::optional<std::time_t> PageSourceTime(std::string_view page);

}  // namespace rates_page
