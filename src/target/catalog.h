// Reading a target database's catalogue: tables, columns, create statements,
// and the one change made to a target, a table's comment.
//
// Two readers fill the same records. `MysqlTableService` reads MySQL and
// MariaDB servers through information_schema with its own column lists
// (NULL reads as empty text). `DorisTableService` reads Doris servers with
// raw queries (NULL reads as "NULL", as RawListMap renders it) and completes
// each column with the key flag and aggregate kind that Doris reports only
// in its show-columns answer. Callers choose the reader by the profile type:
// exactly "doris" means Doris.
//
// Both readers also read the keys of tables: indexes (name, uniqueness, kind,
// key parts with prefix lengths) and, from MySQL and MariaDB, foreign keys
// (name, column pairs, referenced table, ON UPDATE / ON DELETE rules).
//
// Each operation comes in two forms: by profile id text, going through the
// connection cache (conn.h), and on an open DbConn, whose DbName is the
// schema read. Failures throw TargetError (the cache's too, for a profile
// that is unknown or cannot be reached); "not found" is an empty optional.
//
// Listing every table with its columns reads the columns of the whole
// schema in one query and hands each table its own rows, in column order,
// rather than one query per table: on a schema of 1,000 tables that is the
// difference between 2 statements and 1,001 (bench/target).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/page.h"
#include "target/client.h"
#include "target/conn.h"

namespace vintrel::target {

// One row of information_schema.columns, every value as text.
struct DBColumn {
  std::string TableSchema;
  std::string TableName;
  std::string ColumnName;
  std::string ColumnDefault;
  std::string IsNullable;
  std::string DataType;
  std::string CharacterMaximumLength;
  std::string CharacterSetName;
  std::string ColumnType;
  std::string ColumnKey;
  std::string Extra;
  std::string ColumnComment;

  bool operator==(const DBColumn&) const = default;
};

// One row of information_schema.tables, every value as text; date-times as
// RFC 3339 text in the local zone.
struct MysqlTable {
  std::string TableName;
  std::string Engine;
  std::string TableRows;
  std::string TableCollation;
  std::string CreateTime;
  std::string UpdateTime;
  std::string TableComment;
  std::optional<std::vector<DBColumn>> DBColumns;  // JSON null unless columns were asked for
  std::string CreateSql;                           // filled by the import only

  bool operator==(const MysqlTable&) const = default;
};

// One key part of an index: a column and, for a prefix key part, the number
// of characters (or bytes) indexed.
struct DBIndexColumn {
  std::string ColumnName;
  int64_t SubPart = 0;  // 0: the whole column

  bool operator==(const DBIndexColumn&) const = default;
};

// One index of a target table.
struct DBIndex {
  std::string TableName;
  std::string IndexName;  // "PRIMARY" for the primary key
  bool Unique = false;
  std::string IndexType;  // BTREE, HASH, FULLTEXT, SPATIAL; Doris: INVERTED, BITMAP, NGRAM_BF
  std::vector<DBIndexColumn> Columns;  // key order

  bool operator==(const DBIndex&) const = default;
};

// One column pair of a foreign key: the referencing and the referenced column.
struct DBForeignKeyColumn {
  std::string ColumnName;
  std::string RefColumnName;

  bool operator==(const DBForeignKeyColumn&) const = default;
};

// One foreign key of a target table.
struct DBForeignKey {
  std::string TableName;
  std::string FkName;
  std::string RefSchema;
  std::string RefTableName;
  std::string UpdateRule;  // CASCADE, RESTRICT, SET NULL, NO ACTION, SET DEFAULT
  std::string DeleteRule;
  std::vector<DBForeignKeyColumn> Columns;  // key order

  bool operator==(const DBForeignKey&) const = default;
};

// The keys of one target table.
struct DBTableKeys {
  std::vector<DBIndex> Indexes;
  std::vector<DBForeignKey> ForeignKeys;
};

// Keys by table name; a table without keys has no entry.
using KeysByTable = std::map<std::string, DBTableKeys, std::less<>>;

// {"tableSchema":..,"tableName":..,...,"columnComment":..} in field order.
Json ToJson(const DBColumn& c);
// {"tableName":..,...,"tableComment":..,"columns":[..]|null,"createSql":..}.
Json ToJson(const MysqlTable& t);

// A raw result row: column name to value as text.
using RawRow = std::map<std::string, std::string, std::less<>>;
// The value of `column` in `row`, or the empty text when the answer lacks it.
std::string ValueOf(const RawRow& row, std::string_view column);

// Raw queries whose results are turned into text.
struct CommonService {
  // Every row as a map from column name to text; NULL becomes "NULL"; rows
  // in the server's order. Throws TargetError.
  static std::vector<RawRow> RawListMap(Pool& db, std::string_view sql, const std::vector<SqlValue>& values = {});
  // Every value of every row, row after row, left to right; NULL becomes
  // the empty text. Throws TargetError.
  static std::vector<std::string> RawArr(Pool& db, std::string_view sql, const std::vector<SqlValue>& values = {});
};

// Error text of the operations that need a table name.
inline constexpr std::string_view kEmptyTableName = "table name cannot be empty！";

struct TablePage {
  std::vector<MysqlTable> list;  // without columns
  int64_t count = 0;             // all matching tables, paging aside
};

struct MysqlTableService {
  // One page of the schema's tables whose name contains `nameFilter` as typed
  // ("%" and "_" inside are plain characters; empty: all), in the
  // server's order, and the count of all matching tables. A page size of 0
  // becomes 10 (in `page` too); page indexes 0 and 1 both give the first
  // page; a negative page size gives every matching table.
  static TablePage ListTables(std::string_view dbId, std::string_view nameFilter, PageReq& page);
  static TablePage ListTables(DbConn& conn, std::string_view nameFilter, PageReq& page);

  // Every table and view of the schema; with `withCols`, each with its
  // columns in column order (a failed column read leaves the lists empty).
  static std::vector<MysqlTable> ListAllTables(std::string_view dbId, bool withCols);
  static std::vector<MysqlTable> ListAllTables(DbConn& conn, bool withCols);

  // The catalogue row of table `tableName` in `schema`, without columns, or
  // empty when there is none. Throws TargetError kEmptyTableName for an
  // empty name.
  static std::optional<MysqlTable> GetMysqlTable(Pool& db, std::string_view tableName, std::string_view schema);

  // The table's columns in column order (empty when the table does not
  // exist). Throws TargetError kEmptyTableName for an empty name.
  static std::vector<DBColumn> ListColFromMysql(std::string_view dbId, std::string_view tableName);
  static std::vector<DBColumn> ListColFromMysql(DbConn& conn, std::string_view tableName);

  // The table's create statement; the empty text for a view. Throws the
  // server's error (for example for a missing table).
  static std::string GetTablesCreateSQL(std::string_view dbId, std::string_view tableName);
  static std::string GetTablesCreateSQL(DbConn& conn, std::string_view tableName);

  // Sets the table's comment. The statement is logged (shared logger, info)
  // as "=====================>" + its text. Throws the server's error when
  // the change is rejected.
  static void AlterTableComment(std::string_view dbId, std::string_view tableName, std::string_view comment);
  static void AlterTableComment(DbConn& conn, std::string_view tableName, std::string_view comment);

  // The indexes and foreign keys of every table of the schema, from three
  // statements whatever the number of tables (information_schema.STATISTICS,
  // KEY_COLUMN_USAGE and REFERENTIAL_CONSTRAINTS). Indexes of a table come
  // in the server's order (the primary key first, then as the server lists
  // them in its create statement), foreign keys by name; key parts by their
  // position. Throws TargetError.
  static KeysByTable ListKeys(DbConn& conn);
  // As above for the tables named in `tableNames` only (none for an empty list).
  static KeysByTable ListKeys(DbConn& conn, const std::vector<std::string>& tableNames);
};

struct DorisTableService {
  // Every table of the schema in the server's order; with `withCols`, each
  // with ListColFromMysql's columns (a failed column read leaves that
  // table's list empty); without it, columns stay absent.
  static std::vector<MysqlTable> ListAllTables(std::string_view dbId, bool withCols);
  static std::vector<MysqlTable> ListAllTables(DbConn& conn, bool withCols);

  // The catalogue row of `tableName` in `schema`, or empty when there is none.
  static std::optional<MysqlTable> GetMysqlTable(Pool& db, std::string_view tableName, std::string_view schema);

  // The table's catalogue columns in the server's order, completed by
  // mergeCols with the show-columns answer (whose failure counts as no records).
  static std::vector<DBColumn> ListColFromMysql(std::string_view dbId, std::string_view tableName);
  static std::vector<DBColumn> ListColFromMysql(DbConn& conn, std::string_view tableName);

  // One record per row of the show-columns answer: schema and table name,
  // Field, Type, Null, Default, Key and Extra. Throws TargetError.
  static std::vector<DBColumn> listColFromMysqlByShowCol(std::string_view dbId, std::string_view tableName);
  static std::vector<DBColumn> listColFromMysqlByShowCol(DbConn& conn, std::string_view tableName);

  // The catalogue columns, same number and order, each with the key of the
  // show-columns record of the same name (empty when there is none; the
  // later of two records of one name wins) and, when that record's extra is
  // neither empty nor "NONE", that extra as its Extra and as a prefix of its
  // comment: extra + " - " + old comment.
  static std::vector<DBColumn> mergeCols(std::vector<DBColumn> cols, const std::vector<DBColumn>& showCols);

  // The indexes Doris keeps beside a table's sort key (inverted, bitmap,
  // n-gram bloom filter) of each table named, from its show-index answer:
  // one statement per table, as Doris lists them nowhere else. Doris has no
  // foreign keys. A table whose answer fails (a view, a table dropped
  // meanwhile) is left out.
  static KeysByTable ListKeys(DbConn& conn, const std::vector<std::string>& tableNames);
};

}  // namespace vintrel::target
