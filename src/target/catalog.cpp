// The MySQL and Doris catalogue readers and the raw-query helpers (see catalog.h).
#include "target/catalog.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "core/log.h"
#include "core/page.h"
#include "core/text.h"

namespace vintrel::target {

namespace {

// Columns read by the MySQL reader, in the records' field order.
constexpr std::string_view kTableColumns =
    "TABLE_NAME, ENGINE, TABLE_ROWS, TABLE_COLLATION, CREATE_TIME, UPDATE_TIME, TABLE_COMMENT";
// Read in this order by ColumnFromCells, which fills a DBColumn by position, so a column added
// here must be added at the same place in DBColumn and there.
constexpr std::string_view kColumnColumns =
    "TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, "
    "CHARACTER_MAXIMUM_LENGTH, CHARACTER_SET_NAME, COLUMN_TYPE, COLUMN_KEY, EXTRA, COLUMN_COMMENT";

using Cells = std::vector<std::optional<std::string>>;

// The text of cell `i`, or empty text when the cell is NULL or the row has fewer than i+1 cells.
std::string Cell(const Cells& row, size_t i) { return i < row.size() && row[i] ? *row[i] : std::string(); }

// Fills a table from a row selected with kTableColumns, by position: cell 0 is TABLE_NAME, cell 6
// TABLE_COMMENT.
MysqlTable TableFromCells(const Cells& r) {
  MysqlTable t;
  t.TableName = Cell(r, 0);
  t.Engine = Cell(r, 1);
  t.TableRows = Cell(r, 2);
  t.TableCollation = Cell(r, 3);
  t.CreateTime = Cell(r, 4);
  t.UpdateTime = Cell(r, 5);
  t.TableComment = Cell(r, 6);
  return t;
}

// Aggregate initialisation follows DBColumn's field order, so the twelve cells land on the fields
// in kColumnColumns order.
DBColumn ColumnFromCells(const Cells& r) {
  return {Cell(r, 0), Cell(r, 1), Cell(r, 2), Cell(r, 3), Cell(r, 4),  Cell(r, 5),
          Cell(r, 6), Cell(r, 7), Cell(r, 8), Cell(r, 9), Cell(r, 10), Cell(r, 11)};
}

// For rows of SELECT *, read by column name, so the order the server answers in does not matter; a
// column the answer lacks becomes empty text.
MysqlTable TableFromRaw(const RawRow& r) {
  MysqlTable t;
  t.TableName = ValueOf(r, "TABLE_NAME");
  t.Engine = ValueOf(r, "ENGINE");
  t.TableRows = ValueOf(r, "TABLE_ROWS");
  t.TableCollation = ValueOf(r, "TABLE_COLLATION");
  t.CreateTime = ValueOf(r, "CREATE_TIME");
  t.UpdateTime = ValueOf(r, "UPDATE_TIME");
  t.TableComment = ValueOf(r, "TABLE_COMMENT");
  return t;
}

// Same field order as ColumnFromCells, but looked up by name in a RawRow, where a NULL cell holds
// the text "NULL".
DBColumn ColumnFromRaw(const RawRow& r) {
  return {ValueOf(r, "TABLE_SCHEMA"),   ValueOf(r, "TABLE_NAME"),
          ValueOf(r, "COLUMN_NAME"),    ValueOf(r, "COLUMN_DEFAULT"),
          ValueOf(r, "IS_NULLABLE"),    ValueOf(r, "DATA_TYPE"),
          ValueOf(r, "CHARACTER_MAXIMUM_LENGTH"), ValueOf(r, "CHARACTER_SET_NAME"),
          ValueOf(r, "COLUMN_TYPE"),    ValueOf(r, "COLUMN_KEY"),
          ValueOf(r, "EXTRA"),          ValueOf(r, "COLUMN_COMMENT")};
}

// Hands each table the columns of its own name, keeping their order; tables
// without any get an empty list.
void AttachColumns(std::vector<MysqlTable>& tables, std::vector<DBColumn> columns) {
  // Buckets the columns by table name; each bucket keeps the order the columns arrived in (ORDER
  // BY ORDINAL_POSITION in the MySQL reader).
  std::unordered_map<std::string, std::vector<DBColumn>> byTable;
  for (auto& c : columns) byTable[c.TableName].push_back(std::move(c));
  for (auto& t : tables) {
    auto it = byTable.find(t.TableName);
    // The bucket is copied, so two tables listed with the same name both get all its columns; a
    // table without a bucket gets an empty list, never an unset one, so its JSON shows "columns":
    // [].
    t.DBColumns = it == byTable.end() ? std::vector<DBColumn>{} : it->second;
  }
}

// A whole number in catalogue text; 0 for NULL, empty or anything else.
int64_t NumberOr0(std::string_view text) {
  // from_chars must both succeed and consume the whole text: "16" gives 16, "-3" gives -3, while
  // "12abc", "" and "NULL" give 0.
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

// " AND <column> IN (?,?,...)" with the names appended to `args`.
std::string InNames(std::string_view column, const std::vector<std::string>& names, std::vector<SqlValue>& args) {
  // Names {"a","b"} give " AND TABLE_NAME IN (?,?)" and two more args; the column is pasted, so
  // callers pass only fixed column names, never input.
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
    // The key joins table and key name with a NUL byte so that ("ab","c") and ("a","bc") stay
    // different; a new entry's slot is the index the key gets in keys_ just below.
    auto [it, fresh] = index_.try_emplace(tableName + '\0' + keyName, keys_.size());
    if (fresh) {
      keys_.push_back(make());
      positions_.emplace_back();
    }
    // The reference points into keys_ and is invalidated by the next At that creates a key, so
    // callers use it (including for Positioned) before asking for another.
    return keys_[it->second];
  }
  // The key named `keyName` of table `tableName`, or null when there is none.
  Key* Find(const std::string& tableName, const std::string& keyName) {
    auto it = index_.find(tableName + '\0' + keyName);
    return it == index_.end() ? nullptr : &keys_[it->second];
  }
  // Records the position of the part just appended to `key`.
  void Positioned(const Key& key, int64_t position) { positions_[&key - keys_.data()].push_back(position); }

  // Sorts every key's parts by their recorded positions, then hands the keys over in first-seen
  // order; the gatherer is empty afterwards.
  std::vector<Key> Take() {
    for (size_t k = 0; k < keys_.size(); ++k) SortParts(keys_[k].Columns, positions_[k]);
    return std::move(keys_);
  }

 private:
  template <class Part>
  static void SortParts(std::vector<Part>& parts, const std::vector<int64_t>& positions) {
    // Skipped when positions and parts differ in count, that is when a part was appended without
    // Positioned; the parts then keep arrival order.
    if (positions.size() != parts.size()) return;
    std::vector<size_t> order(parts.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Parts arriving with positions [2,1] give order [1,0], so the second part moves to the front;
    // stable_sort keeps arrival order for equal positions.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    std::vector<Part> sorted;
    sorted.reserve(parts.size());
    for (size_t i : order) sorted.push_back(std::move(parts[i]));
    parts = std::move(sorted);
  }

  // Maps table NUL key name to the key's index in keys_; keys_ and positions_ always grow
  // together, so one index serves both.
  std::unordered_map<std::string, size_t> index_;
  std::vector<Key> keys_;
  std::vector<std::vector<int64_t>> positions_;
};

// Reads the keys of the schema's tables; `tableNames` limits them when given.
KeysByTable ReadMysqlKeys(DbConn& conn, const std::vector<std::string>* tableNames) {
  // The three catalogue queries below run on the target's own pool, not on the store.
  Pool& db = conn.GetOrmDB();
  // Every query is limited to the profile's schema (bound, never pasted) and, when names are
  // given, to those tables; `tail` goes after the WHERE so it may add conditions and an ORDER BY.
  auto query = [&](std::string sql, std::string_view schemaColumn, std::string_view tail) {
    std::vector<SqlValue> args{conn.DbName};
    sql += " WHERE " + std::string(schemaColumn) + " = ?";
    if (tableNames) sql += InNames("TABLE_NAME", *tableNames, args);
    sql += tail;
    return db.Query(sql, args);
  };

  // No ORDER BY: the server lists a table's indexes as its create statement
  // does (primary key first), which is the order a reader expects.
  KeyGatherer<DBIndex> indexes;
  // STATISTICS has one row per index column: SEQ_IN_INDEX gives the part's position and SUB_PART
  // the prefix length, 0 when NULL.
  auto stats = query("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, SUB_PART, INDEX_TYPE "
                     "FROM information_schema.STATISTICS",
                     "TABLE_SCHEMA", "");
  for (const auto& r : stats.rows) {
    // The first row of an index creates it; later rows of the same table and index name only add
    // parts.
    DBIndex& index = indexes.At(Cell(r, 0), Cell(r, 1), [&] {
      // NON_UNIQUE "0" means the index is unique; the column list starts empty and is filled row
      // by row.
      return DBIndex{Cell(r, 0), Cell(r, 1), Cell(r, 2) == "0", Cell(r, 6), {}};
    });
    index.Columns.push_back({Cell(r, 4), NumberOr0(Cell(r, 5))});
    indexes.Positioned(index, NumberOr0(Cell(r, 3)));
  }

  KeyGatherer<DBForeignKey> foreignKeys;
  // Only rows with a referenced table are foreign-key parts; rows of primary and unique keys have
  // it NULL and are left out here.
  auto usage = query("SELECT TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME, ORDINAL_POSITION, REFERENCED_TABLE_SCHEMA, "
                     "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME FROM information_schema.KEY_COLUMN_USAGE",
                     "TABLE_SCHEMA", " AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME");
  for (const auto& r : usage.rows) {
    DBForeignKey& fk = foreignKeys.At(Cell(r, 0), Cell(r, 1), [&] {
      // The update and delete rules start empty and are filled from REFERENTIAL_CONSTRAINTS below.
      return DBForeignKey{Cell(r, 0), Cell(r, 1), Cell(r, 4), Cell(r, 5), "", "", {}};
    });
    fk.Columns.push_back({Cell(r, 2), Cell(r, 6)});
    foreignKeys.Positioned(fk, NumberOr0(Cell(r, 3)));
  }
  // Filtered by CONSTRAINT_SCHEMA, the schema column of this catalogue table.
  auto rules = query("SELECT TABLE_NAME, CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE "
                     "FROM information_schema.REFERENTIAL_CONSTRAINTS",
                     "CONSTRAINT_SCHEMA", "");
  for (const auto& r : rules.rows) {
    // Rules of a constraint that had no column rows above (for example one outside `tableNames`)
    // are ignored instead of creating a key.
    if (DBForeignKey* fk = foreignKeys.Find(Cell(r, 0), Cell(r, 1))) {
      fk->UpdateRule = Cell(r, 2);
      fk->DeleteRule = Cell(r, 3);
    }
  }

  // A table appears in the result only when it has at least one index or foreign key; both lists
  // come out with parts in position order.
  KeysByTable out;
  for (auto& index : indexes.Take()) out[index.TableName].Indexes.push_back(std::move(index));
  for (auto& fk : foreignKeys.Take()) out[fk.TableName].ForeignKeys.push_back(std::move(fk));
  return out;
}

}  // namespace

// ---- records as JSON --------------------------------------------------------

Json ToJson(const DBColumn& c) {
  // Keys are the camel-case names clients read; every field is sent as text, empty when the
  // catalogue had none.
  return Json{{"tableSchema", c.TableSchema},
              {"tableName", c.TableName},
              {"columnName", c.ColumnName},
              {"columnDefault", c.ColumnDefault},
              {"isNullable", c.IsNullable},
              {"dataType", c.DataType},
              {"characterMaximumLength", c.CharacterMaximumLength},
              {"characterSetName", c.CharacterSetName},
              {"columnType", c.ColumnType},
              {"columnKey", c.ColumnKey},
              {"extra", c.Extra},
              {"columnComment", c.ColumnComment}};
}

Json ToJson(const MysqlTable& t) {
  Json j = Json::object();
  j["tableName"] = t.TableName;
  j["engine"] = t.Engine;
  j["tableRows"] = t.TableRows;
  j["tableCollation"] = t.TableCollation;
  j["createTime"] = t.CreateTime;
  j["updateTime"] = t.UpdateTime;
  j["tableComment"] = t.TableComment;
  // An unset column list is sent as null, an empty one as [], so a client can tell "not read" from
  // "no columns".
  if (t.DBColumns) {
    Json cols = Json::array();
    for (const auto& c : *t.DBColumns) cols.push_back(ToJson(c));
    j["columns"] = std::move(cols);
  } else {
    j["columns"] = nullptr;
  }
  j["createSql"] = t.CreateSql;
  return j;
}

// ---- raw queries ------------------------------------------------------------

std::string ValueOf(const RawRow& row, std::string_view column) {
  // A missing column gives empty text, unlike a NULL cell, which RawListMap stores as the text
  // "NULL".
  auto it = row.find(column);
  return it == row.end() ? std::string() : it->second;
}

std::vector<RawRow> CommonService::RawListMap(Pool& db, std::string_view sql, const std::vector<SqlValue>& values) {
  ResultSet rs = db.Query(sql, values);
  std::vector<RawRow> rows;
  rows.reserve(rs.rows.size());
  for (const auto& cells : rs.rows) {
    // Each row becomes a name-to-text map; NULL cells are stored as the text "NULL", so ValueOf on
    // them returns "NULL", not empty text.
    RawRow& row = rows.emplace_back();
    // A name that occurs twice keeps its later value.
    for (size_t i = 0; i < rs.columns.size(); ++i) row.insert_or_assign(rs.columns[i], cells[i].value_or("NULL"));
  }
  return rows;
}

// Every cell of every row, row after row, in one flat list: 2 rows of 3 columns give 6 texts; NULL
// becomes empty text.
std::vector<std::string> CommonService::RawArr(Pool& db, std::string_view sql, const std::vector<SqlValue>& values) {
  ResultSet rs = db.Query(sql, values);
  std::vector<std::string> out;
  // One slot per cell, the exact size of the result.
  out.reserve(rs.rows.size() * rs.columns.size());
  for (const auto& cells : rs.rows)
    for (const auto& cell : cells) out.push_back(cell.value_or(""));
  return out;
}

// ---- MySQL reader -----------------------------------------------------------

TablePage MysqlTableService::ListTables(std::string_view dbId, std::string_view nameFilter, PageReq& page) {
  return ListTables(*GetConnInstance(dbId), nameFilter, page);
}

TablePage MysqlTableService::ListTables(DbConn& conn, std::string_view nameFilter, PageReq& page) {
  Pool& db = conn.GetOrmDB();
  // The WHERE part is shared with the count query below, so both see the same filter and bindings.
  std::string where = " FROM information_schema.tables WHERE table_schema= ? ";
  std::vector<SqlValue> args{conn.DbName};
  if (!nameFilter.empty()) {
    where += "AND TABLE_NAME like ? ESCAPE '!' ";
    args.emplace_back(LikeContaining(nameFilter));
  }
  // A page size of 0 or less adds no LIMIT and the whole schema is listed.
  int64_t size = page.GetPageSize();
  std::string sql = "SELECT " + std::string(kTableColumns) + where;
  // Copied so the count query binds only the filter values, without LIMIT and OFFSET.
  std::vector<SqlValue> pageArgs = args;
  if (size > 0) {
    sql += "LIMIT ?";
    pageArgs.emplace_back(size);
    // OFFSET is added only when the page's offset is positive, so the first page runs with LIMIT
    // alone.
    if (int64_t offset = PageOffset(page.GetPageIndex(), size); offset > 0) {
      sql += " OFFSET ?";
      pageArgs.emplace_back(offset);
    }
  }
  TablePage out;
  for (const auto& r : db.Query(sql, pageArgs).rows) out.list.push_back(TableFromCells(r));
  // The total over all pages, for the pager; the count stays at its initial value when no row
  // comes back.
  ResultSet count = db.Query("SELECT count(*)" + where, args);
  if (!count.rows.empty()) out.count = std::stoll(Cell(count.rows[0], 0));
  return out;
}

std::vector<MysqlTable> MysqlTableService::ListAllTables(std::string_view dbId, bool withCols) {
  return ListAllTables(*GetConnInstance(dbId), withCols);
}

std::vector<MysqlTable> MysqlTableService::ListAllTables(DbConn& conn, bool withCols) {
  Pool& db = conn.GetOrmDB();
  std::vector<MysqlTable> tables;
  // Every table of the profile's schema, without paging.
  auto rs = db.Query("SELECT " + std::string(kTableColumns) + " FROM information_schema.tables WHERE table_schema= ? ",
                     {conn.DbName});
  for (const auto& r : rs.rows) tables.push_back(TableFromCells(r));
  if (!withCols) return tables;
  // All columns of the schema in one query. A failure is thrown rather than
  // leaving every table without columns: an import would otherwise store the
  // tables empty and report success.
  std::vector<DBColumn> columns;
  // One query for the whole schema instead of one per table; sorted so each table's columns arrive
  // in their declared order before AttachColumns buckets them.
  auto cols = db.Query("SELECT " + std::string(kColumnColumns) +
                           " FROM information_schema.columns WHERE table_schema= ? "
                           "ORDER BY TABLE_NAME, ORDINAL_POSITION asc",
                       {conn.DbName});
  columns.reserve(cols.rows.size());
  for (const auto& r : cols.rows) columns.push_back(ColumnFromCells(r));
  // Every table gets a list, empty when the schema has no columns for it.
  AttachColumns(tables, std::move(columns));
  return tables;
}

std::optional<MysqlTable> MysqlTableService::GetMysqlTable(Pool& db, std::string_view tableName,
                                                           std::string_view schema) {
  // Checked before querying, so an empty name is reported as an error instead of giving no table.
  if (tableName.empty()) throw TargetError(std::string(kEmptyTableName));
  auto rs = db.Query("SELECT " + std::string(kTableColumns) +
                         " FROM information_schema.tables WHERE table_schema= ? AND TABLE_NAME = ? LIMIT 1",
                     {std::string(schema), std::string(tableName)});
  if (rs.rows.empty()) return std::nullopt;
  return TableFromCells(rs.rows[0]);
}

std::vector<DBColumn> MysqlTableService::ListColFromMysql(std::string_view dbId, std::string_view tableName) {
  if (tableName.empty()) throw TargetError(std::string(kEmptyTableName));
  return ListColFromMysql(*GetConnInstance(dbId), tableName);
}

std::vector<DBColumn> MysqlTableService::ListColFromMysql(DbConn& conn, std::string_view tableName) {
  if (tableName.empty()) throw TargetError(std::string(kEmptyTableName));
  auto rs = conn.GetOrmDB().Query("SELECT " + std::string(kColumnColumns) +
                                      " FROM information_schema.columns WHERE table_schema= ? AND TABLE_NAME = ? "
                                      "ORDER BY ORDINAL_POSITION asc",
                                  {conn.DbName, std::string(tableName)});
  std::vector<DBColumn> cols;
  cols.reserve(rs.rows.size());
  for (const auto& r : rs.rows) cols.push_back(ColumnFromCells(r));
  return cols;
}

std::string MysqlTableService::GetTablesCreateSQL(std::string_view dbId, std::string_view tableName) {
  return GetTablesCreateSQL(*GetConnInstance(dbId), tableName);
}

std::string MysqlTableService::GetTablesCreateSQL(DbConn& conn, std::string_view tableName) {
  // The name is quoted as an identifier because SHOW CREATE TABLE cannot take a bound value.
  auto rows = CommonService::RawListMap(conn.GetOrmDB(), "SHOW CREATE TABLE " + QuoteIdentifier(tableName));
  if (rows.empty()) throw TargetError("no create statement returned for table " + QuoteIdentifier(tableName));
  // A view answers with "Create View" instead; its create statement is not wanted here.
  return ValueOf(rows.front(), "Create Table");
}

void MysqlTableService::AlterTableComment(std::string_view dbId, std::string_view tableName,
                                          std::string_view comment) {
  AlterTableComment(*GetConnInstance(dbId), tableName, comment);
}

void MysqlTableService::AlterTableComment(DbConn& conn, std::string_view tableName, std::string_view comment) {
  // One leased connection is used both to quote the comment as a literal and to run the statement,
  // since the comment is pasted into the SQL text.
  auto lease = conn.GetOrmDB().Acquire();
  std::string sql = "ALTER TABLE " + QuoteIdentifier(tableName) + " COMMENT " + lease->QuoteLiteral(comment);
  VLOG_INFO(log::Shared(), "=====================>" + sql);
  lease->Query(sql);
}

KeysByTable MysqlTableService::ListKeys(DbConn& conn) { return ReadMysqlKeys(conn, nullptr); }

KeysByTable MysqlTableService::ListKeys(DbConn& conn, const std::vector<std::string>& tableNames) {
  // No names means no tables to read; returning early also keeps an empty IN () out of the SQL.
  if (tableNames.empty()) return {};
  return ReadMysqlKeys(conn, &tableNames);
}

// ---- Doris reader -----------------------------------------------------------

std::vector<MysqlTable> DorisTableService::ListAllTables(std::string_view dbId, bool withCols) {
  return ListAllTables(*GetConnInstance(dbId), withCols);
}

std::vector<MysqlTable> DorisTableService::ListAllTables(DbConn& conn, bool withCols) {
  Pool& db = conn.GetOrmDB();
  std::vector<MysqlTable> tables;
  // SELECT * read by name, so answers with more or fewer catalogue columns than MySQL still map
  // onto the records.
  for (const auto& r :
       CommonService::RawListMap(db, "SELECT * FROM information_schema.tables WHERE table_schema = ?", {conn.DbName}))
    tables.push_back(TableFromRaw(r));
  if (!withCols) return tables;
  // The catalogue columns of the whole schema in one query; only the
  // show-columns answer has to be asked table by table.
  std::vector<DBColumn> columns;
  // A failure here is logged and swallowed: every table then gets an empty catalogue list, filled
  // only through the merge below.
  try {
    for (const auto& r : CommonService::RawListMap(
             db, "SELECT * FROM information_schema.columns WHERE table_schema = ?", {conn.DbName}))
      columns.push_back(ColumnFromRaw(r));
  } catch (const TargetError& e) {
    VLOG_ERROR(log::Target(), "reading the columns of schema", conn.DbName, "failed:", e.what());
  }
  // Must run before the loop, which dereferences each table's column list; AttachColumns always
  // sets it.
  AttachColumns(tables, std::move(columns));
  for (auto& t : tables) {
    std::vector<DBColumn> show;
    try {
      show = listColFromMysqlByShowCol(conn, t.TableName);
    } catch (const TargetError&) {
      // No records: every key of this table becomes empty, comments stay.
    }
    // Keys and extras come from SHOW COLUMNS; the catalogue columns keep their order and only
    // these fields change.
    t.DBColumns = mergeCols(std::move(*t.DBColumns), show);
  }
  return tables;
}

std::optional<MysqlTable> DorisTableService::GetMysqlTable(Pool& db, std::string_view tableName,
                                                           std::string_view schema) {
  auto rows = CommonService::RawListMap(
      db, "SELECT * FROM information_schema.tables WHERE table_schema = ? AND TABLE_NAME = ?",
      {std::string(schema), std::string(tableName)});
  if (rows.empty()) return std::nullopt;
  return TableFromRaw(rows.front());
}

std::vector<DBColumn> DorisTableService::ListColFromMysql(std::string_view dbId, std::string_view tableName) {
  return ListColFromMysql(*GetConnInstance(dbId), tableName);
}

std::vector<DBColumn> DorisTableService::ListColFromMysql(DbConn& conn, std::string_view tableName) {
  std::vector<DBColumn> cols;
  for (const auto& r : CommonService::RawListMap(
           conn.GetOrmDB(), "SELECT * FROM information_schema.columns WHERE table_schema = ? AND table_name = ?",
           {conn.DbName, std::string(tableName)}))
    cols.push_back(ColumnFromRaw(r));
  std::vector<DBColumn> show;
  try {
    show = listColFromMysqlByShowCol(conn, tableName);
  } catch (const TargetError&) {
    // No records: keys become empty, comments stay as the catalogue has them.
  }
  return mergeCols(std::move(cols), show);
}

std::vector<DBColumn> DorisTableService::listColFromMysqlByShowCol(std::string_view dbId, std::string_view tableName) {
  return listColFromMysqlByShowCol(*GetConnInstance(dbId), tableName);
}

std::vector<DBColumn> DorisTableService::listColFromMysqlByShowCol(DbConn& conn, std::string_view tableName) {
  std::vector<DBColumn> out;
  // One record per column, with only the fields SHOW COLUMNS answers; the others stay empty.
  for (const auto& r : CommonService::RawListMap(conn.GetOrmDB(), "SHOW COLUMNS FROM " + QuoteIdentifier(tableName))) {
    DBColumn c;
    c.TableSchema = conn.DbName;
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

std::vector<DBColumn> DorisTableService::mergeCols(std::vector<DBColumn> cols, const std::vector<DBColumn>& showCols) {
  // The views point into `showCols`, which outlives the map within this call.
  std::unordered_map<std::string_view, const DBColumn*> byName;
  for (const auto& s : showCols) byName[s.ColumnName] = &s;  // the later record of a name wins
  // Stands in for a column SHOW COLUMNS did not list, so its key is cleared to empty text.
  static const DBColumn kNone;
  for (auto& c : cols) {
    auto it = byName.find(c.ColumnName);
    // ColumnKey is always taken from the show answer, even when it is empty.
    const DBColumn& s = it == byName.end() ? kNone : *it->second;
    c.ColumnKey = s.ColumnKey;
    // Extra "SUM" with comment "total" gives Extra "SUM" and comment "SUM - total"; an empty Extra
    // or "NONE" leaves both fields as the catalogue has them.
    if (!s.Extra.empty() && s.Extra != "NONE") {
      c.Extra = s.Extra;
      c.ColumnComment = s.Extra + " - " + c.ColumnComment;
    }
  }
  return cols;
}

KeysByTable DorisTableService::ListKeys(DbConn& conn, const std::vector<std::string>& tableNames) {
  KeysByTable out;
  // One SHOW INDEX per table, since a table name cannot be bound; a table without rows gets no
  // entry in the result.
  for (const auto& name : tableNames) {
    std::vector<RawRow> rows;
    // A failing table is logged and skipped, so the others are still read.
    try {
      rows = CommonService::RawListMap(conn.GetOrmDB(), "SHOW INDEX FROM " + QuoteIdentifier(name));
    } catch (const TargetError& e) {
      // Views answer with an error too; the table is simply left without indexes.
      VLOG_INFO(log::Target(), "reading the indexes of " + QuoteIdentifier(name) + " failed: " + e.what());
      continue;
    }
    std::vector<DBIndex> indexes;
    for (const auto& r : rows) {
      std::string keyName = ValueOf(r, "Key_name");
      // Rows are grouped by Key_name with a linear search, keeping the order in which each index
      // first appears.
      auto it = std::find_if(indexes.begin(), indexes.end(), [&](const DBIndex& i) { return i.IndexName == keyName; });
      if (it == indexes.end()) {
        indexes.push_back({name, keyName, ValueOf(r, "Non_unique") == "0", ValueOf(r, "Index_type"), {}});
        it = indexes.end() - 1;
      }
      // Doris names all columns of an index in one cell, separated by commas.
      for (const std::string& column : Split(ValueOf(r, "Column_name"), ','))
        if (!column.empty()) it->Columns.push_back({column, NumberOr0(ValueOf(r, "Sub_part"))});
    }
    // Only tables with at least one index appear in the result, as in the MySQL reader.
    if (!indexes.empty()) out[name].Indexes = std::move(indexes);
  }
  return out;
}

}  // namespace vintrel::target
