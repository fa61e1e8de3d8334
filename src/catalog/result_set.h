// A query's whole result as text, the shape the server-backed kinds read
// their catalogue answers in, whichever client library fetched them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::catalog {

// A whole result read into memory. NULL cells are empty optionals.
struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;

  // Index of the first column named `name` (exact), or -1.
  int Index(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i] == name) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace vintrel::catalog
