// The MySQL and MariaDB catalogue (see mysql_catalog.h).
#include "catalog/mysql/mysql_catalog.h"

#include <algorithm>
#include <unordered_map>

#include "catalog/mysql/raw_query.h"
#include "core/log.h"
#include "core/page.h"
#include "core/text.h"

namespace vintrel::catalog {

namespace {

// Columns read, in the records' field order.
constexpr std::string_view kTableColumns =
    "TABLE_NAME, ENGINE, TABLE_ROWS, TABLE_COLLATION, CREATE_TIME, UPDATE_TIME, TABLE_COMMENT";
// The twelve names must stay in the member order of CatalogColumn, because ColumnFromCells fills
// that struct by position from these cells.
constexpr std::string_view kColumnColumns =
    "TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, "
    "CHARACTER_MAXIMUM_LENGTH, CHARACTER_SET_NAME, COLUMN_TYPE, COLUMN_KEY, EXTRA, COLUMN_COMMENT";

using Cells = std::vector<std::optional<std::string>>;

// A NULL cell and an index past the row's end both give empty text, so a short row never throws
// and NULL cannot be told apart from an empty value afterwards.
std::string Cell(const Cells& row, size_t i) { return i < row.size() && row[i] ? *row[i] : std::string(); }

// Indexes 0 to 6 follow the order of kTableColumns.
CatalogTable TableFromCells(const Cells& r) {
  CatalogTable t;
  t.TableName = Cell(r, 0);
  t.Engine = Cell(r, 1);
  t.TableRows = Cell(r, 2);
  t.TableCollation = Cell(r, 3);
  t.CreateTime = Cell(r, 4);
  t.UpdateTime = Cell(r, 5);
  t.TableComment = Cell(r, 6);
  return t;
}

// Brace initialisation assigns the cells to CatalogColumn's members in declaration order, so
// reordering kColumnColumns without the struct shifts every field.
CatalogColumn ColumnFromCells(const Cells& r) {
  return {Cell(r, 0), Cell(r, 1), Cell(r, 2), Cell(r, 3), Cell(r, 4),  Cell(r, 5),
          Cell(r, 6), Cell(r, 7), Cell(r, 8), Cell(r, 9), Cell(r, 10), Cell(r, 11)};
}

// " AND <column> IN (?,?,...)" with the names appended to `args`.
std::string InNames(std::string_view column, const std::vector<std::string>& names, std::vector<SqlValue>& args) {
  // For names {"a","b"} this gives " AND TABLE_NAME IN (?,?)" and appends "a" and "b" to args
  // after any values already there.
  std::string sql = " AND " + std::string(column) + " IN (";
  for (size_t i = 0; i < names.size(); ++i) {
    sql += i ? ",?" : "?";
    args.emplace_back(names[i]);
  }
  return sql + ")";
}

// Gathers the rows of a catalogue that lists one key part per row into
// whole keys, keeping the order in which each key first appears; the parts
// are put in order by their position afterwards.
template <class Key>
class KeyGatherer {
 public:
  // The key named `keyName` of table `tableName`, made by `make` the first time.
  template <class Make>
  Key& At(const std::string& tableName, const std::string& keyName, Make&& make) {
    // Table and key name are joined with a NUL so that ("ab","c") and ("a","bc") stay separate
    // keys; the mapped value is the slot the key takes in keys_ if it is new.
    auto [it, fresh] = index_.try_emplace(tableName + '\0' + keyName, keys_.size());
    if (fresh) {
      // keys_ and positions_ grow together, so slot k of each belongs to the same key.
      keys_.push_back(make());
      positions_.emplace_back();
    }
    // The reference points into keys_; a later At that appends may reallocate it, so callers use
    // it only until their next call.
    return keys_[it->second];
  }
  // The key named `keyName` of table `tableName`, or null when there is none.
  Key* Find(const std::string& tableName, const std::string& keyName) {
    auto it = index_.find(tableName + '\0' + keyName);
    return it == index_.end() ? nullptr : &keys_[it->second];
  }
  // Records the position of the part just appended to `key`.
  void Positioned(const Key& key, int64_t position) { positions_[&key - keys_.data()].push_back(position); }

  // Each key's parts are sorted by their recorded positions, then keys_ is moved out, leaving the
  // gatherer's keys_ moved-from.
  std::vector<Key> Take() {
    for (size_t k = 0; k < keys_.size(); ++k) SortParts(keys_[k].Columns, positions_[k]);
    return std::move(keys_);
  }

 private:
  template <class Part>
  static void SortParts(std::vector<Part>& parts, const std::vector<int64_t>& positions) {
    // When the counts differ, some parts were added without a position, and the parts keep their
    // arrival order.
    if (positions.size() != parts.size()) return;
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // For positions {2,1,3} the order becomes {1,0,2}; the stable sort keeps equal positions, such
    // as two read as zero, in arrival order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    std::vector<Part> sorted;
    sorted.reserve(parts.size());
    for (size_t i : order) sorted.push_back(std::move(parts[i]));
    parts = std::move(sorted);
  }

  // Table name, NUL, key name, mapped to the key's slot in keys_ and positions_.
  std::unordered_map<std::string, size_t> index_;
  std::vector<Key> keys_;
  // Positions of each key's parts in the order the parts were appended.
  std::vector<std::vector<int64_t>> positions_;
};

}  // namespace

// Reads the keys of the schema's tables; `tableNames` limits them when given.
KeysByTable MysqlCatalog::ReadKeys(const std::vector<std::string>* tableNames) {
  // The schema is always the first bound value and the table names follow it, so the tail, which
  // may hold ORDER BY, comes after the whole WHERE clause.
  auto query = [&](std::string sql, std::string_view schemaColumn, std::string_view tail) {
    std::vector<SqlValue> args{schema_};
    sql += " WHERE " + std::string(schemaColumn) + " = ?";
    if (tableNames) sql += InNames("TABLE_NAME", *tableNames, args);
    sql += tail;
    return db().Query(sql, args);
  };

  // No ORDER BY: the server lists a table's indexes as its create statement
  // does (primary key first), which is the order a reader expects.
  KeyGatherer<DBIndex> indexes;
  // Cells: 0 table, 1 index name, 2 NON_UNIQUE, 3 SEQ_IN_INDEX, 4 column, 5 SUB_PART, 6
  // INDEX_TYPE; an index spanning several columns arrives as several rows.
  auto stats = query("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, SUB_PART, INDEX_TYPE "
                     "FROM information_schema.STATISTICS",
                     "TABLE_SCHEMA", "");
  for (const auto& r : stats.rows) {
    DBIndex& index = indexes.At(Cell(r, 0), Cell(r, 1), [&] {
      // The index counts as unique only when NON_UNIQUE reads exactly "0".
      return DBIndex{Cell(r, 0), Cell(r, 1), Cell(r, 2) == "0", Cell(r, 6), {}};
    });
    index.Columns.push_back({Cell(r, 4), WholeNumberOrZero(Cell(r, 5))});
    // SEQ_IN_INDEX is the part's place within the index, which Take uses to reorder the parts.
    indexes.Positioned(index, WholeNumberOrZero(Cell(r, 3)));
  }

  KeyGatherer<DBForeignKey> foreignKeys;
  // Only column usages that reference a table are read, which leaves out primary and unique keys;
  // the ordering groups each table's foreign keys by constraint name.
  auto usage = query("SELECT TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME, ORDINAL_POSITION, REFERENCED_TABLE_SCHEMA, "
                     "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE",
                     "TABLE_SCHEMA", " AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME");
  for (const auto& r : usage.rows) {
    DBForeignKey& fk = foreignKeys.At(Cell(r, 0), Cell(r, 1), [&] {
      // The update and delete rules start empty and are filled in from REFERENTIAL_CONSTRAINTS
      // below.
      return DBForeignKey{Cell(r, 0), Cell(r, 1), Cell(r, 4), Cell(r, 5), "", "", {}};
    });
    fk.Columns.push_back({Cell(r, 2), Cell(r, 6)});
    foreignKeys.Positioned(fk, WholeNumberOrZero(Cell(r, 3)));
  }
  // This view is filtered on CONSTRAINT_SCHEMA, while the table-name filter still applies to
  // TABLE_NAME.
  auto rules = query("SELECT TABLE_NAME, CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE "
                     "FROM information_schema.REFERENTIAL_CONSTRAINTS",
                     "CONSTRAINT_SCHEMA", "");
  for (const auto& r : rules.rows) {
    // A rule row whose constraint was not gathered above is skipped, and a foreign key without a
    // rule row keeps empty rules.
    if (DBForeignKey* fk = foreignKeys.Find(Cell(r, 0), Cell(r, 1))) {
      fk->UpdateRule = Cell(r, 2);
      fk->DeleteRule = Cell(r, 3);
    }
  }

  // Keys are grouped by table name, so a table without any index or foreign key gets no entry.
  KeysByTable out;
  for (auto& index : indexes.Take()) out[index.TableName].Indexes.push_back(std::move(index));
  for (auto& fk : foreignKeys.Take()) out[fk.TableName].ForeignKeys.push_back(std::move(fk));
  return out;
}


TablePage MysqlCatalog::ListTables(std::string_view nameFilter, PageReq& page) {
  // The page query and the count query share this clause and its arguments; the trailing space
  // lets further clauses be appended directly.
  std::string where = " FROM information_schema.tables WHERE table_schema= ? ";
  std::vector<SqlValue> args{schema_};
  if (!nameFilter.empty()) {
    where += "AND TABLE_NAME like ? ESCAPE '!' ";
    args.emplace_back(LikeContaining(nameFilter));
  }
  int64_t size = page.GetPageSize();
  std::string sql = "SELECT " + std::string(kTableColumns) + where;
  // The paging values go only into the copy, so the count below binds just the schema and the
  // filter.
  std::vector<SqlValue> pageArgs = args;
  // A page size of zero or less lists every match without LIMIT.
  if (size > 0) {
    sql += "LIMIT ?";
    pageArgs.emplace_back(size);
    if (int64_t offset = PageOffset(page.GetPageIndex(), size); offset > 0) {
      sql += " OFFSET ?";
      pageArgs.emplace_back(offset);
    }
  }
  TablePage out;
  for (const auto& r : db().Query(sql, pageArgs).rows) out.list.push_back(TableFromCells(r));
  // The count uses the same filter without LIMIT, so it is the total number of matches rather than
  // the length of this page.
  ResultSet count = db().Query("SELECT count(*)" + where, args);
  // With no count row, out.count keeps the value TablePage starts with.
  if (!count.rows.empty()) out.count = std::stoll(Cell(count.rows[0], 0));
  return out;
}

std::vector<CatalogTable> MysqlCatalog::ListAllTables(bool withCols) {
  std::vector<CatalogTable> tables;
  auto rs = db().Query("SELECT " + std::string(kTableColumns) + " FROM information_schema.tables WHERE table_schema= ? ",
                       {schema_});
  for (const auto& r : rs.rows) tables.push_back(TableFromCells(r));
  // Without columns, only the one table query runs.
  if (!withCols) return tables;
  std::vector<CatalogColumn> columns;
  // All columns of the schema are read in one statement, ordered by table and then by position,
  // instead of one query per table.
  auto cols = db().Query("SELECT " + std::string(kColumnColumns) +
                             " FROM information_schema.columns WHERE table_schema= ? "
                             "ORDER BY TABLE_NAME, ORDINAL_POSITION asc",
                         {schema_});
  columns.reserve(cols.rows.size());
  for (const auto& r : cols.rows) columns.push_back(ColumnFromCells(r));
  AttachColumns(tables, std::move(columns));
  return tables;
}

std::optional<CatalogTable> MysqlCatalog::GetTable(std::string_view tableName) {
  if (tableName.empty()) throw CatalogError(std::string(kEmptyTableName));
  auto rs = db().Query("SELECT " + std::string(kTableColumns) +
                           " FROM information_schema.tables WHERE table_schema= ? AND TABLE_NAME = ? LIMIT 1",
                       {schema_, std::string(tableName)});
  // No matching table gives an empty optional rather than an error.
  if (rs.rows.empty()) return std::nullopt;
  return TableFromCells(rs.rows[0]);
}

std::vector<CatalogColumn> MysqlCatalog::ListColumns(std::string_view tableName) {
  if (tableName.empty()) throw CatalogError(std::string(kEmptyTableName));
  auto rs = db().Query("SELECT " + std::string(kColumnColumns) +
                           " FROM information_schema.columns WHERE table_schema= ? AND TABLE_NAME = ? "
                           "ORDER BY ORDINAL_POSITION asc",
                       {schema_, std::string(tableName)});
  std::vector<CatalogColumn> cols;
  cols.reserve(rs.rows.size());
  for (const auto& r : rs.rows) cols.push_back(ColumnFromCells(r));
  return cols;
}

std::string MysqlCatalog::CreateSql(std::string_view tableName) {
  auto rows = RawRows(db(), "SHOW CREATE TABLE " + QuoteIdentifier(tableName));
  // An empty answer is an error here rather than an empty statement.
  if (rows.empty()) throw CatalogError("no create statement returned for table " + QuoteIdentifier(tableName));
  // A view answers with "Create View" instead; its create statement is not wanted here.
  return ValueOf(rows.front(), "Create Table");
}

void MysqlCatalog::AlterTableComment(std::string_view tableName, std::string_view comment) {
  // The literal is quoted by the same leased connection that then runs the statement.
  auto lease = db().Acquire();
  std::string sql = "ALTER TABLE " + QuoteIdentifier(tableName) + " COMMENT " + lease->QuoteLiteral(comment);
  VLOG_INFO(log::Shared(), "=====================>" + sql);
  lease->Query(sql);
}

KeysByTable MysqlCatalog::ListKeys() { return ReadKeys(nullptr); }

KeysByTable MysqlCatalog::ListKeys(const std::vector<std::string>& tableNames) {
  // An empty list returns an empty map without any query, so InNames never builds an empty IN
  // list.
  if (tableNames.empty()) return {};
  return ReadKeys(&tableNames);
}

std::shared_ptr<Catalog> MakeMysqlCatalog(const Profile& profile) {
  // The catalogue's schema is the profile's database name.
  return std::make_shared<MysqlCatalog>(OpenPool(profile), profile.database);
}

}  // namespace vintrel::catalog
