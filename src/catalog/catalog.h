// Reading a target database's catalogue: tables, columns, create statements,
// keys, and the one change made to a target, a table's comment.
//
// `Catalog` is what every kind of target answers; each kind implements it in
// its own folder (catalog/<kind>/, listed in kinds.h) and is chosen once per
// profile from its `dbType`. Every kind fills the same records, defined
// here, so the store, the import and the endpoints never ask which kind they
// read. This header stands on no kind: how a kind connects stays in its folder.
//
// Listing every table with its columns reads the columns of the whole
// schema in one query and hands each table its own rows, in column order,
// rather than one query per table: on a schema of 1,000 tables that is the
// difference between 2 statements and 1,001 (bench/catalog).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/error.h"
#include "catalog/kinds.h"
#include "core/json.h"
#include "core/page.h"

namespace vintrel::catalog {

// One row of information_schema.columns, every value as text.
struct CatalogColumn {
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

  bool operator==(const CatalogColumn&) const = default;
};

// One row of information_schema.tables, every value as text; date-times as
// RFC 3339 text in the local zone.
struct CatalogTable {
  std::string TableName;
  std::string Engine;
  std::string TableRows;
  std::string TableCollation;
  std::string CreateTime;
  std::string UpdateTime;
  std::string TableComment;
  std::optional<std::vector<CatalogColumn>> Columns;  // JSON null unless columns were asked for
  std::string CreateSql;                           // filled by the import only

  bool operator==(const CatalogTable&) const = default;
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

  bool operator==(const DBTableKeys&) const = default;
};

// Keys by table name; a table without keys has no entry.
using KeysByTable = std::map<std::string, DBTableKeys, std::less<>>;

// {"tableSchema":..,"tableName":..,...,"columnComment":..} in field order.
Json ToJson(const CatalogColumn& c);
// {"tableName":..,...,"tableComment":..,"columns":[..]|null,"createSql":..}.
Json ToJson(const CatalogTable& t);

// Error text of the operations that need a table name.
inline constexpr std::string_view kEmptyTableName = "table name cannot be empty！";

struct TablePage {
  std::vector<CatalogTable> list;  // without columns
  int64_t count = 0;             // all matching tables, paging aside
};

// Hands each table the columns of its own name, keeping their order; tables
// without any get an empty list. For readers that read the columns of a
// whole schema in one query.
void AttachColumns(std::vector<CatalogTable>& tables, std::vector<CatalogColumn> columns);

// What an import of a whole schema reads (Catalog::ReadSchema).
struct SchemaRead {
  std::vector<CatalogTable> tables;  // with columns, and create statements where asked for
  KeysByTable keys;
};

// What a target database must answer, whatever its kind. One implementation
// per kind (catalog/<kind>/), each reading the schema its connection was
// opened on and holding that connection itself: callers never see how a
// kind talks to its server. Failures throw CatalogError; "not found" is an
// empty optional or an empty list.
class Catalog {
 public:
  virtual ~Catalog() = default;

  // One page of the schema's tables whose name contains `nameFilter` as typed
  // ("%" and "_" inside are plain characters; empty: all), and the count of
  // all matching tables. A page size of 0 becomes 10 (in `page` too); page
  // indexes 0 and 1 both give the first page; a negative page size gives
  // every matching table. A kind may answer every table with its columns
  // instead, paging and filter aside (Doris does).
  virtual TablePage ListTables(std::string_view nameFilter, PageReq& page) = 0;

  // Every table and view of the schema in the server's order; with
  // `withCols`, each with its columns in column order, read for the whole
  // schema at once rather than table by table. Without it, columns stay absent.
  virtual std::vector<CatalogTable> ListAllTables(bool withCols) = 0;

  // The catalogue row of table `tableName`, without columns, or empty when
  // there is none.
  virtual std::optional<CatalogTable> GetTable(std::string_view tableName) = 0;

  // The table's columns in column order (empty when the table does not exist).
  virtual std::vector<CatalogColumn> ListColumns(std::string_view tableName) = 0;

  // The table's create statement; the empty text for a view. Throws the
  // server's error (for example for a missing table).
  virtual std::string CreateSql(std::string_view tableName) = 0;
  // The create statements of the tables named, by table name; a table whose
  // statement cannot be read is left out. Each CreateSql in turn unless the
  // kind reads them all at once (PostgreSQL builds them in one query).
  virtual std::map<std::string, std::string, std::less<>> CreateSqls(const std::vector<std::string>& tableNames);

  // Every table with its columns (ListAllTables(true)), the keys of every
  // table (ListKeys()) and, in their CreateSql, the create statements of
  // the tables `wantCreateSql` accepts (a statement that cannot be read
  // stays empty). Those three in turn unless the kind reads them together
  // (PostgreSQL builds the statements from the columns already read).
  virtual SchemaRead ReadSchema(const std::function<bool(std::string_view)>& wantCreateSql);

  // The indexes and foreign keys of every table of the schema.
  virtual KeysByTable ListKeys() = 0;
  // As above for the tables named in `tableNames` only (none for an empty list).
  virtual KeysByTable ListKeys(const std::vector<std::string>& tableNames) = 0;

  // Sets the table's comment. Throws the server's error when the change is
  // rejected.
  virtual void AlterTableComment(std::string_view tableName, std::string_view comment) = 0;
};

}  // namespace vintrel::catalog
