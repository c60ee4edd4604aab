#pragma once

// Tables of README.md as the doc checks read them.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace readme {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The `...` spans of a cell, in order.
inline std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> words;
  for (std::size_t at = cell.find('`'); at != std::string::npos;) {
    const std::size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    words.push_back(cell.substr(at + 1, end - at - 1));
    at = cell.find('`', end + 1);
  }
  return words;
}

struct TableRow {
  std::string line;
  std::vector<std::string> cells;  // trimmed
};

// The rows of the first table under the heading `section` ("## Limits"),
// past its head and rule.
inline std::vector<TableRow> SectionTable(const std::string& text, const std::string& section) {
  std::vector<TableRow> rows;
  std::istringstream lines(text);
  std::string line;
  bool in_section = false;
  int table_line = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("## ", 0) == 0) {
      in_section = line == section;
      continue;
    }
    if (!in_section || line.rfind('|', 0) != 0) {
      if (table_line > 0) break;  // the first table only
      continue;
    }
    if (++table_line <= 2) continue;
    TableRow row{line, {}};
    std::istringstream split(line.substr(1));
    for (std::string cell; std::getline(split, cell, '|');) row.cells.push_back(Trim(cell));
    rows.push_back(row);
  }
  return rows;
}

}  // namespace readme
