// The PostgreSQL catalogue: pg_catalog read for one schema of one database
// over a libpq session (pg_session.h).
//
// Relations listed: tables, partitioned tables (the parent only, never its
// partitions), views, materialized views and foreign tables. The records are
// those of every kind (catalog.h), filled as follows:
//   - Engine: "table", "partitioned table", "materialized view" or "foreign
//     table"; empty for a view (as the MySQL catalogue answers for views).
//     TableRows: the planner's row estimate (empty for views); collation and
//     times: empty (PostgreSQL keeps none per table).
//   - DataType: the type without modifiers, ColumnType: with them, both as
//     PostgreSQL writes them ("character varying", "character varying(30)",
//     "numeric(12,2)", "timestamp with time zone", "integer[]", an enum's or
//     domain's own name). CharacterMaximumLength for character types with a
//     length; CharacterSetName the database encoding for collatable types.
//   - ColumnKey: "PRI" for a primary-key column, "UNI" for a column that is a
//     unique index of its own, "MUL" for the first column of another index.
//   - Extra: "auto_increment" for identity columns and columns defaulting to
//     nextval(...) (serial), "STORED GENERATED" for generated columns; the
//     default is empty for both of those.
// Every query names the schema as a bound value; table names too.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "catalog/catalog.h"
#include "catalog/postgres/pg_session.h"

namespace vintrel::catalog {

struct PgColumnRow;
struct PgCreateParts;

class PostgresCatalog : public Catalog {
 public:
  explicit PostgresCatalog(std::shared_ptr<PgSession> session) : pg_(std::move(session)) {}

  // The filter matches without regard to case (ILIKE), as MySQL's
  // catalogue compares table names.
  TablePage ListTables(std::string_view nameFilter, PageReq& page) override;
  // Two statements whatever the number of tables; tables by name.
  std::vector<CatalogTable> ListAllTables(bool withCols) override;
  // Throws CatalogError kEmptyTableName for an empty name.
  std::optional<CatalogTable> GetTable(std::string_view tableName) override;
  // Throws CatalogError kEmptyTableName for an empty name.
  std::vector<CatalogColumn> ListColumns(std::string_view tableName) override;
  // A CREATE TABLE statement built from the catalogue (see CreateSqls);
  // the empty text for a view, a materialized view or a foreign table.
  // Throws CatalogError `relation "<name>" does not exist` when there is none.
  std::string CreateSql(std::string_view tableName) override;
  // Two statements for all tables named (their columns, and the rest of
  // what the statements hold), put together here. Each holds: the columns with their
  // types, non-default collations, identity, defaults or generation
  // expressions and NOT NULL; every table constraint as the server words it
  // (primary key, unique, check, foreign key, exclusion); the partitioning
  // clause of a partitioned table; then a CREATE INDEX for each index no
  // constraint stands behind, and COMMENT ON TABLE / COLUMN. Identifiers are
  // quoted only where needed. Left out: the sequences behind serial columns
  // and identity options, ownership and grants, storage parameters and
  // tablespaces, triggers, rules, policies, inheritance and the partitions
  // themselves.
  std::map<std::string, std::string, std::less<>> CreateSqls(const std::vector<std::string>& tableNames) override;
  // Five statements whatever the number of tables: tables, columns, the two
  // of ListKeys, and what the create statements need besides the columns
  // already read (constraints, indexes, partitioning, the table comment).
  // The keys and that last one run on a second connection of the same
  // profile, at the same time as the columns.
  SchemaRead ReadSchema(const std::function<bool(std::string_view)>& wantCreateSql) override;
  // Two statements whatever the number of tables: indexes (the primary key,
  // named "PRIMARY", first, then by name; its access method upper-cased as
  // IndexType, an expression key part as its text) and foreign keys by name.
  KeysByTable ListKeys() override;
  KeysByTable ListKeys(const std::vector<std::string>& tableNames) override;
  // COMMENT ON TABLE (VIEW, MATERIALIZED VIEW, FOREIGN TABLE, as the
  // relation is) schema.name IS 'comment', the names quoted and the comment
  // escaped by libpq; logged (shared logger, info) as "=====================>"
  // + the statement. Throws CatalogError for a relation that does not exist.
  void AlterTableComment(std::string_view tableName, std::string_view comment) override;

 private:
  std::vector<CatalogTable> ReadTables();
  // The columns of the tables named (all: null) with what their create
  // statements need.
  std::vector<PgColumnRow> ReadColumns(const std::vector<std::string>* tableNames);
  std::map<std::string, PgCreateParts, std::less<>> ReadCreateParts(PgSession& pg,
                                                                    const std::vector<std::string>& tableNames);
  KeysByTable ReadKeys(PgSession& pg, const std::vector<std::string>* tableNames);
  // The second connection ReadSchema reads on, opened at its first use
  // (the main one when the server refuses a second).
  PgSession& SideSession();

  std::shared_ptr<PgSession> pg_;
  std::mutex sideMu_;
  std::shared_ptr<PgSession> side_;
};

// The maker of the "postgres" kind: the catalogue on a session opened with
// the profile, the kind's default port and schema and host "localhost" in
// place of empty ones.
std::shared_ptr<Catalog> MakePostgresCatalog(const Profile& profile);

}  // namespace vintrel::catalog
