#pragma once

#include <gtest/gtest.h>

#include <string>

namespace rates::testing {

// Names a table row's test after the row's `name` field.
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

}  // namespace rates::testing
