// Shared set-up of the PostgreSQL tests: the test server with fixture.sql
// of this folder loaded (database vintrel_pg: schemas shop, audit, paging).
#pragma once

#include <string>

#include "postgres.h"
#include "catalog/conn.h"

namespace vintrel::test {

// Starts the test PostgreSQL and loads the fixture.
class PgFixtureEnvironment : public PostgresEnvironment {
 public:
  void SetUp() override;
};

// Fails the current test when the server or the fixture is not there.
#define REQUIRE_POSTGRES() \
  ASSERT_TRUE(::vintrel::test::TestPostgres().running()) << ::vintrel::test::TestPostgres().error()

inline constexpr const char* kPgDatabase = "vintrel_pg";

// A DbConn (not cached) of kind "postgres" to `schema` of the fixture
// database as the owning user.
catalog::DbConn PgConn(const std::string& schema = "shop");

}  // namespace vintrel::test
