// Raw queries as text (see raw_query.h).
#include "catalog/mysql/raw_query.h"

namespace vintrel::catalog {

std::string ValueOf(const RawRow& row, std::string_view column) {
  // Looking up by string_view works without building a std::string because RawRow's comparator is
  // std::less<>.
  auto it = row.find(column);
  return it == row.end() ? std::string() : it->second;
}

std::vector<RawRow> RawRows(Pool& db, std::string_view sql, const std::vector<SqlValue>& values) {
  ResultSet rs = db.Query(sql, values);
  std::vector<RawRow> rows;
  rows.reserve(rs.rows.size());
  for (const auto& cells : rs.rows) {
    // Cells are taken by column position, one for each name in rs.columns.
    RawRow& row = rows.emplace_back();
    // A name that occurs twice keeps its later value.
    for (size_t i = 0; i < rs.columns.size(); ++i) row.insert_or_assign(rs.columns[i], cells[i].value_or("NULL"));
  }
  return rows;
}

std::vector<std::string> RawValues(Pool& db, std::string_view sql, const std::vector<SqlValue>& values) {
  ResultSet rs = db.Query(sql, values);
  std::vector<std::string> out;
  // The reserve assumes each row has exactly as many cells as there are columns.
  out.reserve(rs.rows.size() * rs.columns.size());
  for (const auto& cells : rs.rows)
    for (const auto& cell : cells) out.push_back(cell.value_or(""));
  return out;
}

}  // namespace vintrel::catalog
