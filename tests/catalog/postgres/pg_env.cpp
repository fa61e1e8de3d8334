// Shared set-up of the PostgreSQL tests (see pg_env.h).
#include "pg_env.h"

namespace vintrel::test {

void PgFixtureEnvironment::SetUp() {
  // Starts the server first, since the fixture load below needs it running.
  PostgresEnvironment::SetUp();
  // No server means nothing to load; REQUIRE_POSTGRES then fails each test.
  if (!TestPostgres().running()) return;
  std::string err;
  // A failed load is reported but does not abort the run.
  if (!TestPostgres().SqlFile(std::string(VINTREL_SOURCE_ROOT) + "/tests/catalog/postgres/fixture.sql", &err))
    ADD_FAILURE() << "loading the PostgreSQL fixture failed: " << err;
}

catalog::DbConn PgConn(const std::string& schema) {
  return {{"postgres", TestPostgres().host(), TestPostgres().portText(), Postgres::kUser, Postgres::kPassword,
           kPgDatabase, schema},
          nullptr};
}

}  // namespace vintrel::test
