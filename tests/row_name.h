#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

// Helpers shared by the test suites; a namespace of their own, so that
// `testing::` always means GoogleTest's.
namespace test_support {

// A table row: a struct whose `name` (CamelCase) names its test.
template <typename Row>
concept NamedRow = requires(const Row& row) {
  std::string(row.name);
};

// Prints a row by its name in test lists and failure output; bring it into a
// test's namespace with `using test_support::PrintTo;`.
template <NamedRow Row>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

// Names each test of a table after its row: the row's name, or for a row
// run in several ways, "<row>_<way>" with the way as it prints. Pass
// `test_support::RowName()` to INSTANTIATE_TEST_SUITE_P.
struct RowName {
  template <NamedRow Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return std::string(info.param.name);
  }

  template <NamedRow Row, typename Way>
  std::string operator()(const ::testing::TestParamInfo<std::tuple<Row, Way>>& info) const {
    return std::string(std::get<0>(info.param).name) + "_" +
           ::testing::PrintToString(std::get<1>(info.param));
  }
};

}  // namespace test_support
