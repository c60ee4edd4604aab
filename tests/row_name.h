#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace rates::testing {

// Names a table row's test after the row's `name` field.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// Prints a row by its name in test lists and failure output; bring it into a
// test's namespace with `using testing::PrintTo;`.
template <typename Row>
  requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace rates::testing
