// The README's table of limits against the constants themselves: a limit
// changed in its header without its row (or the other way round) fails here,
// as does a row naming the wrong header or a limit missing from the table.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "net/cookie_store.h"
#include "net/http_answer.h"
#include "net/http_client.h"
#include "rates/memo_buffer.h"
#include "tests/docs/readme_table.h"

namespace {

// Checks a documentation table in both directions. The fixture reads the README, turns the rows of
// its limits section into figure, header and constant name, and builds the expected limits from
// the compiled constants and default settings. One test goes from each row to the expected limit,
// converting the written figure by that limit's unit before comparing; the other goes from each
// expected limit to the rows and counts them. Neither direction suffices alone: the first cannot
// notice an absent row.
enum class Unit { kMilliseconds, kBytes, kCount };

struct Limit {
  std::string header;
  std::uint64_t value;
  Unit unit;
};

// Every limit the table must show, by the name it has in its header.
std::map<std::string, Limit> Limits() {
  // Default-constructed, so the figures compared are those a client gets when nothing is
  // configured.
  const net::HttpSettings http;
  // The cast is explicit because `count()` is signed, and the braces below refuse a narrowing
  // conversion to `value`.
  const auto ms = [](std::chrono::milliseconds d) { return static_cast<std::uint64_t>(d.count()); };
  return {
      {"connect_timeout", {"net/http_client.h", ms(http.connect_timeout), Unit::kMilliseconds}},
      {"read_timeout", {"net/http_client.h", ms(http.read_timeout), Unit::kMilliseconds}},
      {"error_body_timeout",
       {"net/http_client.h", ms(http.error_body_timeout), Unit::kMilliseconds}},
      {"total_timeout", {"net/http_client.h", ms(http.total_timeout), Unit::kMilliseconds}},
      {"kCapacity", {"rates/memo_buffer.h", rates::MemoBuffer::kCapacity, Unit::kBytes}},
      {"max_line_length", {"net/http_answer.h", http.answer.max_line_length, Unit::kBytes}},
      {"max_header_bytes", {"net/http_answer.h", http.answer.max_header_bytes, Unit::kBytes}},
      {"max_error_body_bytes",
       {"net/http_answer.h", http.answer.max_error_body_bytes, Unit::kBytes}},
      {"kDefaultMaxCookies", {"net/cookie_store.h", http.max_cookies, Unit::kCount}},
      {"kMaxCookieBytes", {"net/cookie_store.h", net::CookieStore::kMaxCookieBytes, Unit::kBytes}},
      {"kMaxCookieHeader",
       {"net/cookie_store.h", net::CookieStore::kMaxCookieHeader, Unit::kBytes}},
  };
}

struct Row {
  std::string line;
  std::string value;     // "30 s", "16 MiB", "300"
  std::string header;    // the first `...` of the third cell
  std::string constant;  // the second
};

std::vector<Row> TableRows(const std::string& text) {
  std::vector<Row> rows;
  for (const readme::TableRow& table_row : readme::SectionTable(text, "## Limits")) {
    const std::vector<std::string>& cells = table_row.cells;
    // Cells count from 0 after the leading bar: in "| Read | 30 s | `a.h` `b` |" cell 1 is "30 s"
    // and cell 2 holds both names. A short row gives empty fields instead of an out-of-range
    // access.
    Row row{table_row.line, cells.size() > 1 ? cells[1] : "", "", ""};
    const std::vector<std::string> where = readme::Quoted(cells.size() > 2 ? cells[2] : "");
    if (where.size() >= 2) {
      row.header = where[0];
      row.constant = where[1];
    }
    // A row without two quoted names is kept too, so that its lookup fails in the test instead of
    // the row being skipped.
    rows.push_back(row);
  }
  return rows;
}

// "30 s" in milliseconds, "16 MiB" in bytes, "300" as it is; false for a
// figure this table does not write.
bool ReadValue(const std::string& text, Unit unit, std::uint64_t& value) {
  std::istringstream in(text);
  std::uint64_t number = 0;
  std::string suffix;
  if (!(in >> number)) return false;
  in >> suffix;
  const std::map<std::string, std::uint64_t> times = {{"ms", 1}, {"s", 1000}};
  const std::map<std::string, std::uint64_t> sizes = {
      {"bytes", 1}, {"KiB", 1024}, {"MiB", 1024 * 1024}};
  // The limit's own unit picks the suffixes, so "30 s" is refused for a size. A count has no map
  // and takes a bare number only.
  const std::map<std::string, std::uint64_t>* units = unit == Unit::kMilliseconds ? &times
                                                      : unit == Unit::kBytes      ? &sizes
                                                                                  : nullptr;
  if (units == nullptr) {
    value = number;
    return suffix.empty();
  }
  const auto found = units->find(suffix);
  if (found == units->end()) return false;
  // "30 s" gives 30 * 1000 = 30000, "16 MiB" gives 16 * 1048576 = 16777216.
  value = number * found->second;
  return true;
}

class ReadmeLimits : public testing::Test {
 protected:
  // Must stay declared before `rows_`, which is built from it: members initialise in declaration
  // order.
  const std::string readme_ = readme::ReadFile(RATES_SOURCE_DIR "/README.md");
  const std::vector<Row> rows_ = TableRows(readme_);
  const std::map<std::string, Limit> limits_ = Limits();
};

TEST_F(ReadmeLimits, EachRowShowsItsConstantAndNamesTheHeaderHoldingIt) {
  ASSERT_FALSE(readme_.empty()) << "README.md not found under " RATES_SOURCE_DIR;
  ASSERT_FALSE(rows_.empty()) << "no table under \"## Limits\" in README.md";
  for (const Row& row : rows_) {
    SCOPED_TRACE(row.line);
    const auto limit = limits_.find(row.constant);
    // Fatal, since `limit` is dereferenced below; it ends the test at the first unknown name.
    ASSERT_NE(limit, limits_.end())
        << "the third cell must name a header and a limit of this test's list, as `net/x.h` "
           "`name`; a new limit belongs in Limits() above";
    EXPECT_EQ(row.header, limit->second.header);
    // A header that cannot be opened reads as empty text, so the search below fails for it as
    // well.
    const std::string header = readme::ReadFile(RATES_SOURCE_DIR "/" + row.header);
    EXPECT_NE(header.find(row.constant), std::string::npos)
        << row.header << " does not hold " << row.constant;
    std::uint64_t shown = 0;
    ASSERT_TRUE(ReadValue(row.value, limit->second.unit, shown))
        << "unreadable figure \"" << row.value << "\"";
    EXPECT_EQ(shown, limit->second.value) << "the header says " << limit->second.value;
  }
}

TEST_F(ReadmeLimits, EveryLimitHasARow) {
  for (const auto& [name, limit] : limits_) {
    int found = 0;
    // Counts instead of stopping at the first match, so a duplicated row (2) fails like a missing
    // one (0).
    for (const Row& row : rows_) found += row.constant == name ? 1 : 0;
    EXPECT_EQ(found, 1) << name << " (" << limit.header << ") must have one row";
  }
}

}  // namespace
