// The MySQL and MariaDB catalogue: information_schema read with its own
// column lists (NULL reads as empty text), keys from STATISTICS,
// KEY_COLUMN_USAGE and REFERENTIAL_CONSTRAINTS, the create statement from
// SHOW CREATE TABLE. It reads through a connection pool of its own
// (catalog/mysql/client.h), opened by its maker; Doris, which speaks the
// same protocol, builds on it.
#pragma once

#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "catalog/mysql/client.h"

namespace vintrel::catalog {

class MysqlCatalog : public Catalog {
 public:
  // Reads schema `schema` through `pool`, which it keeps open.
  MysqlCatalog(std::shared_ptr<Pool> pool, std::string schema) : pool_(std::move(pool)), schema_(std::move(schema)) {}

  TablePage ListTables(std::string_view nameFilter, PageReq& page) override;
  // A failed column read is thrown rather than leaving every table without
  // columns: an import would otherwise store the tables empty and report success.
  std::vector<CatalogTable> ListAllTables(bool withCols) override;
  // Throws CatalogError kEmptyTableName for an empty name.
  std::optional<CatalogTable> GetTable(std::string_view tableName) override;
  // Throws CatalogError kEmptyTableName for an empty name.
  std::vector<CatalogColumn> ListColumns(std::string_view tableName) override;
  std::string CreateSql(std::string_view tableName) override;
  // Three statements whatever the number of tables. Indexes of a table come
  // in the server's order (the primary key first, then as the server lists
  // them in its create statement), foreign keys by name; key parts by their
  // position.
  KeysByTable ListKeys() override;
  KeysByTable ListKeys(const std::vector<std::string>& tableNames) override;
  // The statement is logged (shared logger, info) as "=====================>" + its text.
  void AlterTableComment(std::string_view tableName, std::string_view comment) override;

 protected:
  Pool& db() { return *pool_; }
  const std::string& schema() const { return schema_; }

 private:
  KeysByTable ReadKeys(const std::vector<std::string>* tableNames);

  std::shared_ptr<Pool> pool_;
  std::string schema_;
};

// The maker of the "mysql" kind: the catalogue of `profile.database` on a
// pool opened for the profile (OpenPool).
std::shared_ptr<Catalog> MakeMysqlCatalog(const Profile& profile);

}  // namespace vintrel::catalog
