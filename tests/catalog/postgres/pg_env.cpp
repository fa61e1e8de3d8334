// Shared set-up of the PostgreSQL tests (see pg_env.h).
#include "pg_env.h"

namespace vintrel::test {

void PgFixtureEnvironment::SetUp() {
  PostgresEnvironment::SetUp();
  if (!TestPostgres().running()) return;
  std::string err;
  if (!TestPostgres().SqlFile(std::string(VINTREL_SOURCE_ROOT) + "/tests/catalog/postgres/fixture.sql", &err))
    ADD_FAILURE() << "loading the PostgreSQL fixture failed: " << err;
}

catalog::DbConn PgConn(const std::string& schema) {
  catalog::DbConn c;
  c.User = Postgres::kUser;
  c.Pwd = Postgres::kPassword;
  c.Host = TestPostgres().host();
  c.Port = TestPostgres().portText();
  c.DbName = kPgDatabase;
  c.DbType = "postgres";
  c.Schema = schema;
  return c;
}

}  // namespace vintrel::test
