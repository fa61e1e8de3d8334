// The Doris catalogue. Doris speaks the MySQL protocol and keeps an
// information_schema, read here with raw queries (NULL reads as "NULL", as
// RawRows renders it); each column is completed with the key flag and
// aggregate kind that Doris reports only in its show-columns answer. The
// create statement and the comment change are MySQL's.
#pragma once

#include "catalog/mysql/mysql_catalog.h"

namespace vintrel::catalog {

class DorisCatalog : public MysqlCatalog {
 public:
  using MysqlCatalog::MysqlCatalog;

  // Doris schemas are listed whole, with columns: filter and paging do not
  // apply and `page` is left as it is; the count is the number of tables.
  TablePage ListTables(std::string_view nameFilter, PageReq& page) override;
  // Each table with ListColumns' columns: the catalogue columns of the whole
  // schema in one query (a failure leaves the lists empty), then the
  // show-columns answer table by table (a failure counts as no records).
  std::vector<CatalogTable> ListAllTables(bool withCols) override;
  // An empty name finds nothing.
  std::optional<CatalogTable> GetTable(std::string_view tableName) override;
  // The catalogue columns in the server's order, completed by MergeCols with
  // the show-columns answer (whose failure counts as no records).
  std::vector<CatalogColumn> ListColumns(std::string_view tableName) override;
  // The indexes Doris keeps beside a table's sort key (inverted, bitmap,
  // n-gram bloom filter) of every table, from its show-index answer: one
  // statement per table, as Doris lists them nowhere else. Doris has no
  // foreign keys. A table whose answer fails (a view, a table dropped
  // meanwhile) is left out.
  KeysByTable ListKeys() override;
  KeysByTable ListKeys(const std::vector<std::string>& tableNames) override;

  // One record per row of the show-columns answer: schema and table name,
  // Field, Type, Null, Default, Key and Extra. Throws CatalogError.
  std::vector<CatalogColumn> ShowColumns(std::string_view tableName);

  // The catalogue columns, same number and order, each with the key of the
  // show-columns record of the same name (empty when there is none; the
  // later of two records of one name wins) and, when that record's extra is
  // neither empty nor "NONE", that extra as its Extra and as a prefix of its
  // comment: extra + " - " + old comment.
  static std::vector<CatalogColumn> MergeCols(std::vector<CatalogColumn> cols, const std::vector<CatalogColumn>& showCols);

 private:
  std::vector<CatalogTable> ReadTables();
};

// The maker of the "doris" kind: the catalogue of `profile.database` on a
// pool opened for the profile, as the MySQL kind opens it.
std::shared_ptr<Catalog> MakeDorisCatalog(const Profile& profile);

}  // namespace vintrel::catalog
