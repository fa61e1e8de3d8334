// The SQLite catalogue (see sqlite_catalog.h).
#include "catalog/sqlite/sqlite_catalog.h"

#include <algorithm>
#include <unordered_map>

#include "core/log.h"
#include "core/text.h"
#include "catalog/error.h"

namespace vintrel::catalog {

namespace {

constexpr std::string_view kTableEngine = "SQLite";

// sqlite_schema rows (as `s`) of the tables and views a user made.
constexpr std::string_view kUserObjects = "s.type IN ('table', 'view') AND s.name NOT LIKE 'sqlite!_%' ESCAPE '!'";
// The same for tables only: views have no keys.
constexpr std::string_view kUserTables = "s.type = 'table' AND s.name NOT LIKE 'sqlite!_%' ESCAPE '!'";

using Row = std::vector<std::optional<std::string>>;

std::string Cell(const Row& row, size_t i) { return i < row.size() && row[i] ? *row[i] : std::string(); }

// " AND s.name IN (?n,...)" for `names` (appended to `params`); nothing
// without names.
std::string NamesIn(const std::vector<std::string>* names, std::vector<std::string>& params) {
  if (!names) return "";
  std::string sql = " AND s.name IN (";
  for (size_t i = 0; i < names->size(); ++i) {
    params.push_back((*names)[i]);
    sql += (i ? ",?" : "?") + std::to_string(params.size());
  }
  return sql + ")";
}

CatalogTable TableFromRow(const Row& r) {
  CatalogTable t;
  t.TableName = Cell(r, 0);
  if (Cell(r, 1) == "table") t.Engine = std::string(kTableEngine);
  return t;
}

// The declared type's name in lower case without its size: "varchar" for
// "VARCHAR(30)", "unsigned big int" for "UNSIGNED BIG INT".
std::string TypeName(std::string_view declared) {
  return AsciiLower(TrimBlanks(declared.substr(0, declared.find('('))));
}

// The size of a declared text type ("30" for "VARCHAR(30)"), by SQLite's
// own affinity rule (a name containing INT is an integer whatever else it
// contains); empty for other types and sizes.
std::string TextLength(std::string_view declared) {
  std::string upper = AsciiLower(declared);
  auto has = [&](std::string_view part) { return upper.find(part) != std::string::npos; };
  if (has("int") || !(has("char") || has("clob") || has("text"))) return "";
  auto open = declared.find('('), close = declared.find(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return "";
  std::string_view size = TrimBlanks(declared.substr(open + 1, close - open - 1));
  if (size.empty()) return "";
  for (char c : size)
    if (c < '0' || c > '9') return "";
  return std::string(size);
}

// One index as read, with what decides the keys of its columns.
struct SqliteIndex {
  DBIndex index;
  bool primaryKey = false;  // the index SQLite made for a PRIMARY KEY clause
  bool partial = false;     // a WHERE clause limits it
};
using IndexesByTable = std::unordered_map<std::string, std::vector<SqliteIndex>>;

// Every index of the tables (all, or those named), in the order they were made.
IndexesByTable ReadIndexes(SqliteFile& file, const std::vector<std::string>* tableNames) {
  std::vector<std::string> params;
  std::string sql =
      "SELECT s.name, i.name, i.\"unique\", i.origin, i.partial, k.name "
      "FROM sqlite_schema AS s JOIN pragma_index_list(s.name) AS i JOIN pragma_index_info(i.name) AS k WHERE " +
      std::string(kUserTables) + NamesIn(tableNames, params) + " ORDER BY s.name, i.seq DESC, k.seqno";
  IndexesByTable out;
  for (const Row& r : file.Query(sql, params)) {
    auto& list = out[Cell(r, 0)];
    if (list.empty() || list.back().index.IndexName != Cell(r, 1)) {
      SqliteIndex& added = list.emplace_back();
      added.index = DBIndex{Cell(r, 0), Cell(r, 1), Cell(r, 2) == "1", "BTREE", {}};
      added.primaryKey = Cell(r, 3) == "pk";
      added.partial = Cell(r, 4) == "1";
    }
    list.back().index.Columns.push_back({r[5] ? *r[5] : "(expression)", 0});
  }
  return out;
}

// "PRI", "UNI", "MUL" or empty for column `column` (see sqlite_catalog.h).
std::string ColumnKey(const std::string& column, bool primaryKeyPart, const std::vector<SqliteIndex>* indexes) {
  if (primaryKeyPart) return "PRI";
  if (!indexes) return "";
  for (const auto& i : *indexes)
    if (i.index.Unique && !i.partial && i.index.Columns.size() == 1 && i.index.Columns[0].ColumnName == column)
      return "UNI";
  for (const auto& i : *indexes)
    if (!i.primaryKey && i.index.Columns.front().ColumnName == column) return "MUL";
  return "";
}

// The primary-key columns of every table in key order.
std::unordered_map<std::string, std::vector<std::string>> ReadPrimaryKeys(SqliteFile& file) {
  std::unordered_map<std::string, std::vector<std::string>> out;
  for (const Row& r : file.Query("SELECT s.name, c.name FROM sqlite_schema AS s JOIN pragma_table_info(s.name) AS c "
                                 "WHERE " + std::string(kUserTables) + " AND c.pk > 0 ORDER BY s.name, c.pk"))
    out[Cell(r, 0)].push_back(Cell(r, 1));
  return out;
}

// The entry of `name` in `byName`, SQLite matching table names without
// regard to ASCII case; null when there is none.
template <class Map>
const typename Map::mapped_type* FindTable(const Map& byName, const std::string& name) {
  if (auto it = byName.find(name); it != byName.end()) return &it->second;
  for (const auto& [key, value] : byName)
    if (EqualFoldAscii(key, name)) return &value;
  return nullptr;
}

}  // namespace

std::vector<CatalogTable> SqliteCatalog::ReadTables(std::string_view nameFilter, int64_t limit, int64_t offset) {
  std::vector<std::string> params;
  std::string sql = "SELECT s.name, s.type FROM sqlite_schema AS s WHERE " + std::string(kUserObjects);
  if (!nameFilter.empty()) {
    params.push_back(LikeContaining(nameFilter));
    sql += " AND s.name LIKE ?1 ESCAPE '!'";
  }
  sql += " ORDER BY s.name";
  if (limit > 0) {
    params.push_back(std::to_string(limit));
    params.push_back(std::to_string(offset));
    sql += " LIMIT CAST(?" + std::to_string(params.size() - 1) + " AS INTEGER) OFFSET CAST(?" +
           std::to_string(params.size()) + " AS INTEGER)";
  }
  std::vector<CatalogTable> tables;
  for (const Row& r : file_.Query(sql, params)) tables.push_back(TableFromRow(r));
  return tables;
}

SqliteRows SqliteCatalog::ReadColumnRows(const std::vector<std::string>* tableNames) {
  std::vector<std::string> params;
  // hidden: 0 a plain column, 1 a virtual table's hidden column (left out),
  // 2 a virtual and 3 a stored generated column.
  std::string sql =
      "SELECT s.name, s.type, c.name, c.type, c.\"notnull\", c.dflt_value, c.pk, c.hidden "
      "FROM sqlite_schema AS s JOIN pragma_table_xinfo(s.name) AS c WHERE " +
      std::string(kUserObjects) + " AND c.hidden <> 1" + NamesIn(tableNames, params) + " ORDER BY s.name, c.cid";
  return file_.Query(sql, params);
}

SqliteRows SqliteCatalog::ReadAllColumnRows() {
  try {
    return ReadColumnRows(nullptr);
  } catch (const CatalogError& e) {
    // One object whose columns cannot be read fails the whole query: a view
    // on a table dropped since (SQLite allows that), a virtual table of a
    // module this library lacks. Read the others one by one; that one is
    // left without columns.
    VLOG_ERROR(log::Target(), "reading the columns of", file_.path(), "at once failed:", e.what());
  }
  SqliteRows rows;
  for (const auto& table : ReadTables("", 0, 0)) {
    const std::vector<std::string> one{table.TableName};
    try {
      for (auto& row : ReadColumnRows(&one)) rows.push_back(std::move(row));
    } catch (const CatalogError& e) {
      VLOG_ERROR(log::Target(), "reading the columns of", table.TableName, "failed:", e.what());
    }
  }
  return rows;
}

std::vector<CatalogColumn> SqliteCatalog::ReadColumns(const std::vector<std::string>* tableNames) {
  SqliteRows rows = tableNames ? ReadColumnRows(tableNames) : ReadAllColumnRows();
  IndexesByTable indexes = ReadIndexes(file_, tableNames);

  std::unordered_map<std::string, int> primaryKeyParts;
  for (const Row& r : rows)
    if (Cell(r, 6) != "0") ++primaryKeyParts[Cell(r, 0)];

  std::vector<CatalogColumn> columns;
  columns.reserve(rows.size());
  for (const Row& r : rows) {
    const std::string table = Cell(r, 0), declared = Cell(r, 3), hidden = Cell(r, 7);
    const bool primaryKeyPart = Cell(r, 6) != "0";
    auto found = indexes.find(table);
    const std::vector<SqliteIndex>* tableIndexes = found == indexes.end() ? nullptr : &found->second;
    bool hasKeyIndex = false;
    if (tableIndexes)
      for (const auto& i : *tableIndexes) hasKeyIndex = hasKeyIndex || i.primaryKey;
    // The one INTEGER PRIMARY KEY column of a rowid table is the rowid
    // itself: SQLite makes no index for it (every other primary key, and
    // every key of a WITHOUT ROWID table, has one) and numbers it on insert.
    const bool rowid = Cell(r, 1) == "table" && primaryKeyPart && primaryKeyParts[table] == 1 && !hasKeyIndex;

    CatalogColumn c;
    c.TableSchema = file_.path();
    c.TableName = table;
    c.ColumnName = Cell(r, 2);
    c.ColumnDefault = Cell(r, 5);
    c.IsNullable = Cell(r, 4) == "0" && !rowid ? "YES" : "NO";
    c.DataType = TypeName(declared);
    c.CharacterMaximumLength = TextLength(declared);
    c.ColumnType = declared;
    c.ColumnKey = ColumnKey(c.ColumnName, primaryKeyPart, tableIndexes);
    if (rowid) c.Extra = "auto_increment";
    if (hidden == "2") c.Extra = "VIRTUAL GENERATED";
    if (hidden == "3") c.Extra = "STORED GENERATED";
    columns.push_back(std::move(c));
  }
  return columns;
}

KeysByTable SqliteCatalog::ReadKeys(const std::vector<std::string>* tableNames) {
  // Every table's primary key: a foreign key may name a table outside
  // `tableNames` and leave its columns to that table's primary key.
  auto primaryKeys = ReadPrimaryKeys(file_);
  IndexesByTable indexes = ReadIndexes(file_, tableNames);

  std::vector<std::string> params;
  std::string sql =
      "SELECT s.name, f.id, f.\"table\", f.\"from\", f.\"to\", f.on_update, f.on_delete "
      "FROM sqlite_schema AS s JOIN pragma_foreign_key_list(s.name) AS f WHERE " +
      std::string(kUserTables) + NamesIn(tableNames, params) + " ORDER BY s.name, f.id DESC, f.seq";
  // SQLite numbers a table's foreign keys from the last declared one.
  SqliteRows fkRows = file_.Query(sql, params);

  KeysByTable out;
  for (const auto& [table, columns] : primaryKeys) {
    if (tableNames && std::find(tableNames->begin(), tableNames->end(), table) == tableNames->end()) continue;
    DBIndex primary{table, "PRIMARY", true, "BTREE", {}};
    for (const auto& column : columns) primary.Columns.push_back({column, 0});
    out[table].Indexes.push_back(std::move(primary));
  }
  for (auto& [table, list] : indexes)
    for (auto& i : list)
      if (!i.primaryKey) out[table].Indexes.push_back(std::move(i.index));

  std::string lastTable, lastId;
  size_t part = 0;
  for (const Row& r : fkRows) {
    const std::string table = Cell(r, 0), id = Cell(r, 1), refTable = Cell(r, 2);
    auto& keys = out[table].ForeignKeys;
    if (table != lastTable || id != lastId) {
      keys.push_back({table, "fk_" + table + "_" + std::to_string(keys.size() + 1), file_.path(), refTable,
                      Cell(r, 5), Cell(r, 6), {}});
      lastTable = table;
      lastId = id;
      part = 0;
    }
    std::string refColumn = Cell(r, 4);
    if (!r[4])
      if (const auto* refKey = FindTable(primaryKeys, refTable); refKey && part < refKey->size())
        refColumn = (*refKey)[part];
    keys.back().Columns.push_back({Cell(r, 3), refColumn});
    ++part;
  }
  return out;
}

TablePage SqliteCatalog::ListTables(std::string_view nameFilter, PageReq& page) {
  std::lock_guard lock(mu_);
  const int64_t size = page.GetPageSize();
  TablePage out;
  out.list = ReadTables(nameFilter, size, PageOffset(page.GetPageIndex(), size));
  std::vector<std::string> params;
  std::string sql = "SELECT count(*) FROM sqlite_schema AS s WHERE " + std::string(kUserObjects);
  if (!nameFilter.empty()) {
    params.push_back(LikeContaining(nameFilter));
    sql += " AND s.name LIKE ?1 ESCAPE '!'";
  }
  SqliteRows count = file_.Query(sql, params);
  if (!count.empty()) out.count = WholeNumberOrZero(Cell(count[0], 0));
  return out;
}

std::vector<CatalogTable> SqliteCatalog::ListAllTables(bool withCols) {
  std::lock_guard lock(mu_);
  std::vector<CatalogTable> tables = ReadTables("", 0, 0);
  if (withCols) AttachColumns(tables, ReadColumns(nullptr));
  return tables;
}

std::optional<CatalogTable> SqliteCatalog::GetTable(std::string_view tableName) {
  if (tableName.empty()) throw CatalogError(std::string(kEmptyTableName));
  std::lock_guard lock(mu_);
  SqliteRows rows = file_.Query(
      "SELECT s.name, s.type FROM sqlite_schema AS s WHERE " + std::string(kUserObjects) + " AND s.name = ?1",
      {std::string(tableName)});
  if (rows.empty()) return std::nullopt;
  return TableFromRow(rows[0]);
}

std::vector<CatalogColumn> SqliteCatalog::ListColumns(std::string_view tableName) {
  if (tableName.empty()) throw CatalogError(std::string(kEmptyTableName));
  std::lock_guard lock(mu_);
  const std::vector<std::string> names{std::string(tableName)};
  return ReadColumns(&names);
}

std::string SqliteCatalog::CreateSql(std::string_view tableName) {
  std::lock_guard lock(mu_);
  SqliteRows rows = file_.Query(
      "SELECT s.type, s.sql FROM sqlite_schema AS s WHERE " + std::string(kUserObjects) + " AND s.name = ?1",
      {std::string(tableName)});
  if (rows.empty()) throw CatalogError("no such table: " + std::string(tableName));
  return Cell(rows[0], 0) == "table" ? Cell(rows[0], 1) : std::string();
}

KeysByTable SqliteCatalog::ListKeys() {
  std::lock_guard lock(mu_);
  return ReadKeys(nullptr);
}

KeysByTable SqliteCatalog::ListKeys(const std::vector<std::string>& tableNames) {
  if (tableNames.empty()) return {};
  std::lock_guard lock(mu_);
  return ReadKeys(&tableNames);
}

void SqliteCatalog::AlterTableComment(std::string_view, std::string_view) {
  throw CatalogError(std::string(kNoTableComments));
}

std::shared_ptr<Catalog> MakeSqliteCatalog(const Profile& profile) {
  return std::make_shared<SqliteCatalog>(profile.database);
}

}  // namespace vintrel::catalog
