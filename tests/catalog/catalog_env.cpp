// Shared set-up of the target tests (see catalog_env.h).
#include "catalog_env.h"


#include <csignal>

#include <cstdlib>
#include <ctime>

namespace vintrel::test {

// Joins VINTREL_SOURCE_ROOT, a slash and relative, so "tests/catalog/fixture.sql" becomes that
// file under the source root.
std::string SourcePath(const std::string& relative) { return std::string(VINTREL_SOURCE_ROOT) + "/" + relative; }

// TZ "XST-8" means eight hours ahead of UTC, and tzset makes local-time formatting in this process
// use it before any test runs.
void TargetEnvironment::SetUp() {
  ::setenv("TZ", "XST-8", 1);
  ::tzset();
  MariaDbEnvironment::SetUp();
  // With no server there is nothing to load; each test then fails on its own through
  // REQUIRE_MARIADB.
  if (!TestMariaDb().running()) return;
  std::string err;
  if (!TestMariaDb().SqlFile(SourcePath("tests/catalog/fixture.sql"), &err))
    ADD_FAILURE() << "loading fixture.sql failed: " << err;
}

catalog::Profile FixtureProfile(const std::string& database) {
  auto& db = TestMariaDb();
  return {"mysql", db.host(), db.portText(), MariaDb::kUser, MariaDb::kPassword, database};
}

// The null second member leaves the catalogue unopened, so the first GetCatalog call opens it.
catalog::DbConn FixtureConn(const std::string& database) { return {FixtureProfile(database), nullptr}; }

}  // namespace vintrel::test

// The environment object is handed to gtest, which then runs its SetUp before the first test.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::TargetEnvironment);
  return RUN_ALL_TESTS();
}
