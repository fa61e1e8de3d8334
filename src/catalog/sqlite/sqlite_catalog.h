// The SQLite catalogue: a database file named by the profile's `dbName`
// (host, port and user are not used), opened read-only (sqlite_file.h).
//
// Everything is read from sqlite_schema and the table-valued pragma
// functions, joined with it so that one statement covers every table: the
// columns of the whole file in one query (pragma_table_xinfo), the indexes
// in one (pragma_index_list with pragma_index_info), the foreign keys in one
// (pragma_foreign_key_list). SQLite's internal sqlite_% tables are left out.
//
// What the records carry for SQLite:
//   - tables: name, Engine "SQLite" for a table and empty for a view (as the
//     MySQL catalogue has it); no row count, collation, times or comment.
//   - columns: as schema, the file's path as the profile names it (a
//     foreign key's referenced schema too: SQLite keys stay in their file,
//     and the import and the documents know a schema by that name); the
//     type as declared ("VARCHAR(30)", empty for a typeless column; SQLite
//     itself reports a rowid key's as "INTEGER") and, as DataType, its
//     lower-case name without the size; the default as its SQL text; ColumnKey "PRI" for a primary-key
//     part, "UNI" for the one column of a unique index, "MUL" for the first
//     column of any other index; Extra "auto_increment" for the INTEGER
//     PRIMARY KEY that is the rowid (with or without AUTOINCREMENT), which
//     also cannot be NULL, and "VIRTUAL GENERATED" / "STORED GENERATED" for
//     generated columns.
//   - keys: the primary key as index "PRIMARY" (also for a rowid key, which
//     has no index of its own), then the other indexes in the order they were
//     made (an expression part is named "(expression)"); foreign keys in the
//     order they are declared, named "fk_<table>_<n>" as SQLite keeps no
//     constraint names, a key to the parent's primary key with its columns
//     filled in.
//   - the create statement is the SQL the file stores for the table.
//   - a table comment cannot be set (kNoTableComments).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "catalog/catalog.h"
#include "catalog/sqlite/sqlite_file.h"

namespace vintrel::catalog {

// The answer to a comment change on a SQLite table.
inline constexpr std::string_view kNoTableComments = "SQLite 表不支持注释";

class SqliteCatalog : public Catalog {
 public:
  // Opens the file at `path` (see SqliteFile). Throws CatalogError.
  explicit SqliteCatalog(const std::string& path) : file_(path) {}

  TablePage ListTables(std::string_view nameFilter, PageReq& page) override;
  // The columns of every table and view in one query; when that fails on
  // one of them (a view on a table dropped since, a virtual table of a
  // module the library lacks), the others are read one by one and that one
  // is left without columns (logged, target logger, error).
  std::vector<CatalogTable> ListAllTables(bool withCols) override;
  // Throws CatalogError kEmptyTableName for an empty name.
  std::optional<CatalogTable> GetTable(std::string_view tableName) override;
  // Throws CatalogError kEmptyTableName for an empty name.
  std::vector<CatalogColumn> ListColumns(std::string_view tableName) override;
  // Throws CatalogError "no such table: NAME" when there is neither a table
  // nor a view of that name.
  std::string CreateSql(std::string_view tableName) override;
  KeysByTable ListKeys() override;
  KeysByTable ListKeys(const std::vector<std::string>& tableNames) override;
  // Always throws CatalogError kNoTableComments.
  void AlterTableComment(std::string_view tableName, std::string_view comment) override;

  // Statements run on the file so far (see SqliteFile::statements).
  int64_t Statements() {
    std::lock_guard lock(mu_);
    return file_.statements();
  }

 private:
  std::vector<CatalogTable> ReadTables(std::string_view nameFilter, int64_t limit, int64_t offset);
  SqliteRows ReadColumnRows(const std::vector<std::string>* tableNames);
  SqliteRows ReadAllColumnRows();
  std::vector<CatalogColumn> ReadColumns(const std::vector<std::string>* tableNames);
  KeysByTable ReadKeys(const std::vector<std::string>* tableNames);

  std::mutex mu_;  // one statement on the handle at a time
  SqliteFile file_;
};

// The maker of the "sqlite" kind: the catalogue of the file `profile.database`.
std::shared_ptr<Catalog> MakeSqliteCatalog(const Profile& profile);

}  // namespace vintrel::catalog
