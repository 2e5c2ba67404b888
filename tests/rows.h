// Parameterised tests take rows of a struct whose member `name` names the
// test; the row prints as that name too. A test file brings PrintTo into its
// own namespace (using tundro_test::PrintTo) for gtest to find.
#pragma once

#include <concepts>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tundro_test {

template <class Row>
concept Named = requires(const Row& row) {
  { row.name } -> std::convertible_to<const char*>;
};

template <Named Row>
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

struct RowName {
  template <Named Row>
  std::string operator()(const testing::TestParamInfo<Row>& info) const {
    return info.param.name;
  }
};

}  // namespace tundro_test
