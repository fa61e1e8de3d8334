// Raw queries on a MySQL-protocol pool whose results are wanted as text,
// row by row under their column names: for answers whose columns a kind
// does not list itself (SHOW statements, Doris's information_schema).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/mysql/client.h"

namespace vintrel::catalog {

// A raw result row: column name to value as text.
using RawRow = std::map<std::string, std::string, std::less<>>;

// The value of `column` in `row`, or the empty text when the answer lacks it.
std::string ValueOf(const RawRow& row, std::string_view column);

// Every row as a map from column name to text; NULL becomes "NULL"; rows
// in the server's order. Throws CatalogError.
std::vector<RawRow> RawRows(Pool& db, std::string_view sql, const std::vector<SqlValue>& values = {});

// Every value of every row, row after row, left to right; NULL becomes the
// empty text. Throws CatalogError.
std::vector<std::string> RawValues(Pool& db, std::string_view sql, const std::vector<SqlValue>& values = {});

}  // namespace vintrel::catalog
