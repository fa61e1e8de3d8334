// Shared set-up of the target tests: the test MariaDB with the fixture
// schemas loaded, connections to it, and the Doris-like catalogue server.
#pragma once

#include <memory>
#include <string>

#include "doris.h"
#include "mariadb.h"
#include "support.h"
#include "catalog/conn.h"

namespace vintrel::test {

// Starts the test MariaDB and loads tests/catalog/fixture.sql (schemas
// vintrel_fixture and vintrel_paging). The test process runs in a fixed
// zone eight hours east of UTC, so local-time texts are predictable.
class TargetEnvironment : public MariaDbEnvironment {
 public:
  void SetUp() override;
};

// Fails the current test when the server is not there.
#define REQUIRE_MARIADB()                                                     \
  ASSERT_TRUE(::vintrel::test::TestMariaDb().running()) << ::vintrel::test::TestMariaDb().error()

// The profile of `database` on the test server as the full-rights user.
catalog::Profile FixtureProfile(const std::string& database = "vintrel_fixture");
// A DbConn (not cached) of that profile, its catalogue not opened yet.
catalog::DbConn FixtureConn(const std::string& database = "vintrel_fixture");

std::string SourcePath(const std::string& relative);

}  // namespace vintrel::test
