#pragma once

#include <string>
#include <string_view>

namespace rates {

// Where the shown rates come from, in the words of the captions (Russian,
// UTF-8): the tooltip and accessible description of the two rate labels.

// Before any refresh has stored rates.
std::string BuiltInRateNote();

// After a refresh stored rates read from `host`, at the local time of day
// hour:minute:second (0-23, 0-59, 0-59), each written with two digits; led by
// the official date the page gave for them (DD.MM.YYYY), when it gave one.
std::string DownloadedRateNote(std::string_view host, int hour, int minute, int second,
                               std::string_view official_date = {});

}  // namespace rates
