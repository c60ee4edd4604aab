// rates-page's refusal tables in its README and its manual page against the
// code's one table (kCauses): a status, or the words its line starts with,
// changed on one side only fails here, as does a refusal missing from either.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "doc_tables.h"
#include "rates-page/refusal.h"

namespace {

using doc_tables::ReadFile;

// Status to what the document says a line with it starts with.
using Table = std::multimap<int, std::string>;

// The table under "## Refusals": | Status | Line starts with `...` | Cause |.
Table ReadmeTable(const std::string& readme) {
  Table table;
  for (const doc_tables::TableRow& row : doc_tables::TableUnder(readme, "## Refusals")) {
    const int status = std::atoi(row.Cell(0).c_str());
    if (status == 0) continue;  // success, on stdout
    const std::vector<std::string> quoted = doc_tables::Quoted(row.Cell(1));
    table.emplace(status, quoted.empty() ? row.Cell(1) : quoted[0]);
  }
  return table;
}

// The manual page's EXIT STATUS: ".TP", ".B STATUS", then the line's words.
Table ManualTable(const std::string& manual) {
  Table table;
  std::istringstream lines(manual);
  std::string line;
  bool in_section = false;
  std::string previous;
  std::string before;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH ", 0) == 0) in_section = line == ".SH EXIT STATUS";
    if (in_section && before == ".TP" && previous.rfind(".B ", 0) == 0) {
      table.emplace(std::atoi(previous.c_str() + 3), line);
    }
    before = previous;
    previous = line;
  }
  return table;
}

std::string Describe(const Table& table) {
  std::string out;
  for (const auto& [status, starts] : table) out += std::to_string(status) + " " + starts + "\n";
  return out;
}

void ExpectSameAsTheCode(const Table& table, const std::string& where) {
  SCOPED_TRACE(where + ":\n" + Describe(table));
  std::size_t refusals = 0;
  for (const rates_page::CauseRow& row : rates_page::kCauses) {
    const std::string says = std::string(row.says) + ":";
    const auto [first, last] = table.equal_range(row.status);
    ASSERT_EQ(std::distance(first, last), 1)
        << "status " << row.status << " (" << row.says << ") once in " << where;
    EXPECT_EQ(first->second.substr(0, says.size()), says) << "status " << row.status;
    ++refusals;
  }
  EXPECT_EQ(table.size(), refusals) << where << " has a status the code does not";
}

TEST(RefusalTables, TheReadmeMatchesTheCode) {
  const std::string readme = ReadFile(RATES_SOURCE_DIR "/rates-page/README.md");
  ASSERT_FALSE(readme.empty());
  ExpectSameAsTheCode(ReadmeTable(readme), "rates-page/README.md");
}

TEST(RefusalTables, TheManualPageMatchesTheCode) {
  const std::string manual = ReadFile(RATES_SOURCE_DIR "/packaging/rates-page/rates-page.1");
  ASSERT_FALSE(manual.empty());
  ExpectSameAsTheCode(ManualTable(manual), "packaging/rates-page/rates-page.1");
}

}  // namespace
