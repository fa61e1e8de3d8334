// The Doris catalogue (see doris_catalog.h).
#include "catalog/doris/doris_catalog.h"

#include <algorithm>
#include <unordered_map>

#include "catalog/mysql/raw_query.h"
#include "core/log.h"
#include "core/text.h"

namespace vintrel::catalog {

namespace {

// Copies seven of the information_schema.tables fields into a CatalogTable by column name; the
// columns list is left untouched here and is filled later by ListAllTables.
CatalogTable TableFromRaw(const RawRow& r) {
  CatalogTable t;
  t.TableName = ValueOf(r, "TABLE_NAME");
  t.Engine = ValueOf(r, "ENGINE");
  t.TableRows = ValueOf(r, "TABLE_ROWS");
  t.TableCollation = ValueOf(r, "TABLE_COLLATION");
  t.CreateTime = ValueOf(r, "CREATE_TIME");
  t.UpdateTime = ValueOf(r, "UPDATE_TIME");
  t.TableComment = ValueOf(r, "TABLE_COMMENT");
  return t;
}

// Aggregate initialisation, so the values must stay in the declaration order of CatalogColumn's
// fields; reordering either side would silently put each value into a neighbouring field.
CatalogColumn ColumnFromRaw(const RawRow& r) {
  return {ValueOf(r, "TABLE_SCHEMA"),   ValueOf(r, "TABLE_NAME"),
          ValueOf(r, "COLUMN_NAME"),    ValueOf(r, "COLUMN_DEFAULT"),
          ValueOf(r, "IS_NULLABLE"),    ValueOf(r, "DATA_TYPE"),
          ValueOf(r, "CHARACTER_MAXIMUM_LENGTH"), ValueOf(r, "CHARACTER_SET_NAME"),
          ValueOf(r, "COLUMN_TYPE"),    ValueOf(r, "COLUMN_KEY"),
          ValueOf(r, "EXTRA"),          ValueOf(r, "COLUMN_COMMENT")};
}


}  // namespace

// One query for the whole schema, with schema() bound to the placeholder. GetTable and ListKeys
// use the same statement or its rows.
std::vector<CatalogTable> DorisCatalog::ReadTables() {
  std::vector<CatalogTable> tables;
  for (const auto& r :
       RawRows(db(), "SELECT * FROM information_schema.tables WHERE table_schema = ?", {schema()}))
    tables.push_back(TableFromRaw(r));
  return tables;
}

// Both the filter and the page request are ignored. The page is the full list with columns, and
// the count is simply that list's size.
TablePage DorisCatalog::ListTables(std::string_view, PageReq&) {
  TablePage out;
  out.list = ListAllTables(true);
  out.count = static_cast<int64_t>(out.list.size());
  return out;
}

// Two catalogue queries in all, plus one show-columns statement per table. Without columns, this
// returns after the first query.
std::vector<CatalogTable> DorisCatalog::ListAllTables(bool withCols) {
  std::vector<CatalogTable> tables = ReadTables();
  if (!withCols) return tables;
  // The catalogue columns of the whole schema in one query; only the
  // show-columns answer has to be asked table by table.
  std::vector<CatalogColumn> columns;
  // A failing column query is logged, and the schema's tables are still returned. AttachColumns
  // then receives an empty list.
  try {
    for (const auto& r : RawRows(
             db(), "SELECT * FROM information_schema.columns WHERE table_schema = ?", {schema()}))
      columns.push_back(ColumnFromRaw(r));
  } catch (const CatalogError& e) {
    VLOG_ERROR(log::Target(), "reading the columns of schema", schema(), "failed:", e.what());
  }
  // The columns are handed over whole (moved), so they must not be read again here.
  AttachColumns(tables, std::move(columns));
  for (auto& t : tables) {
    std::vector<CatalogColumn> show;
    try {
      // The per-table failure is swallowed, so MergeCols sees an empty show list. Every key of
      // that table is then overwritten with empty text.
      show = ShowColumns(t.TableName);
    } catch (const CatalogError&) {
      // No records: every key of this table becomes empty, comments stay.
    }
    t.Columns = MergeCols(std::move(*t.Columns), show);
  }
  return tables;
}

// Parameterised on both schema and name. Only the first row is used if the server returns several.
std::optional<CatalogTable> DorisCatalog::GetTable(std::string_view tableName) {
  auto rows = RawRows(
      db(), "SELECT * FROM information_schema.tables WHERE table_schema = ? AND TABLE_NAME = ?",
      {schema(), std::string(tableName)});
  if (rows.empty()) return std::nullopt;
  return TableFromRaw(rows.front());
}

// Unlike ListAllTables, a failing catalogue query is not caught here and propagates to the caller.
std::vector<CatalogColumn> DorisCatalog::ListColumns(std::string_view tableName) {
  std::vector<CatalogColumn> cols;
  for (const auto& r : RawRows(
           db(), "SELECT * FROM information_schema.columns WHERE table_schema = ? AND table_name = ?",
           {schema(), std::string(tableName)}))
    cols.push_back(ColumnFromRaw(r));
  std::vector<CatalogColumn> show;
  try {
    show = ShowColumns(tableName);
  } catch (const CatalogError&) {
    // No records: keys become empty, comments stay as the catalogue has them.
  }
  return MergeCols(std::move(cols), show);
}

// The table name goes through QuoteIdentifier because a placeholder would become a string literal,
// which SHOW COLUMNS does not accept as a table name. DataType, length, charset and comment stay
// default-constructed.
std::vector<CatalogColumn> DorisCatalog::ShowColumns(std::string_view tableName) {
  std::vector<CatalogColumn> out;
  for (const auto& r : RawRows(db(), "SHOW COLUMNS FROM " + QuoteIdentifier(tableName))) {
    CatalogColumn c;
    c.TableSchema = schema();
    c.TableName = std::string(tableName);
    c.ColumnName = ValueOf(r, "Field");
    c.ColumnType = ValueOf(r, "Type");
    c.IsNullable = ValueOf(r, "Null");
    c.ColumnDefault = ValueOf(r, "Default");
    c.ColumnKey = ValueOf(r, "Key");
    c.Extra = ValueOf(r, "Extra");
    out.push_back(std::move(c));
  }
  return out;
}

// The lookup map holds views into showCols, which stays alive for the whole loop. For example,
// with a show record `amount` whose Extra is "SUM", a catalogue column `amount` commented "total"
// gets Extra "SUM" and comment "SUM - total".
std::vector<CatalogColumn> DorisCatalog::MergeCols(std::vector<CatalogColumn> cols, const std::vector<CatalogColumn>& showCols) {
  std::unordered_map<std::string_view, const CatalogColumn*> byName;
  for (const auto& s : showCols) byName[s.ColumnName] = &s;  // the later record of a name wins
  // A default record, standing in for a name with no show record, so ColumnKey is reset to empty
  // and the Extra branch is skipped.
  static const CatalogColumn kNone;
  for (auto& c : cols) {
    auto it = byName.find(c.ColumnName);
    const CatalogColumn& s = it == byName.end() ? kNone : *it->second;
    c.ColumnKey = s.ColumnKey;
    if (!s.Extra.empty() && s.Extra != "NONE") {
      c.Extra = s.Extra;
      c.ColumnComment = s.Extra + " - " + c.ColumnComment;
    }
  }
  return cols;
}

// The table names come from the same tables query as ReadTables; then each table is asked
// separately.
KeysByTable DorisCatalog::ListKeys() {
  std::vector<std::string> names;
  for (const auto& t : ReadTables()) names.push_back(t.TableName);
  return ListKeys(names);
}

// Failures are per table: one table's error skips only that table, and the rest are still read.
KeysByTable DorisCatalog::ListKeys(const std::vector<std::string>& tableNames) {
  KeysByTable out;
  for (const auto& name : tableNames) {
    std::vector<RawRow> rows;
    try {
      rows = RawRows(db(), "SHOW INDEX FROM " + QuoteIdentifier(name));
    } catch (const CatalogError& e) {
      // Views answer with an error too; the table is simply left without indexes.
      VLOG_INFO(log::Target(), "reading the indexes of " + QuoteIdentifier(name) + " failed: " + e.what());
      continue;
    }
    std::vector<DBIndex> indexes;
    for (const auto& r : rows) {
      std::string keyName = ValueOf(r, "Key_name");
      // Rows of one index share a Key_name. Each new name starts an entry, and later rows append
      // columns to it (a linear search, in first-seen order).
      auto it = std::find_if(indexes.begin(), indexes.end(), [&](const DBIndex& i) { return i.IndexName == keyName; });
      if (it == indexes.end()) {
        // Non_unique text "0" marks a unique index. Any other text, including NULL's rendering,
        // counts as non-unique.
        indexes.push_back({name, keyName, ValueOf(r, "Non_unique") == "0", ValueOf(r, "Index_type"), {}});
        // Reassigned because push_back may reallocate and invalidate the old iterator.
        it = indexes.end() - 1;
      }
      // Doris names all columns of an index in one cell, separated by commas.
      for (const std::string& column : Split(ValueOf(r, "Column_name"), ','))
        if (!column.empty()) it->Columns.push_back({column, WholeNumberOrZero(ValueOf(r, "Sub_part"))});
    }
    // A table with no index rows gets no entry at all in the result.
    if (!indexes.empty()) out[name].Indexes = std::move(indexes);
  }
  return out;
}

// The pool is opened and checked before the catalogue exists, so a connection failure throws here.
std::shared_ptr<Catalog> MakeDorisCatalog(const Profile& profile) {
  return std::make_shared<DorisCatalog>(OpenPool(profile), profile.database);
}

}  // namespace vintrel::catalog
