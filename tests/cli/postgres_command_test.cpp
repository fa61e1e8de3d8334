// The real binary as a command on a PostgreSQL database of the test server
// (tests/support/postgres.sh): a connection URL's schema is the schema read.
#include <gtest/gtest.h>

#include "cli_env.h"
#include "postgres.h"

namespace vintrel::test {
namespace {

// postgres://vintrel@127.0.0.1:<port>/vintrel_lint with `query` after it.
std::string LintUrl(const std::string& query = "") {
  return "postgres://vintrel@127.0.0.1:" + TestPostgres().portText() + "/vintrel_lint" + query;
}

TEST(PostgresLint, TheUrlsSchemaIsTheSchemaRead) {
  ASSERT_TRUE(TestPostgres().running()) << TestPostgres().error();
  std::string err;
  ASSERT_TRUE(TestPostgres().SqlFile(TestFile("lint-postgres.sql"), &err)) << err;
  TempDir dir;
  const Env password{{"VINTREL_PASSWORD", Postgres::kPassword}};

  Outcome sales = Vintrel({"lint", "--url", LintUrl("?schema=sales")}, dir.str(), password);
  EXPECT_EQ(sales.status, 1) << sales.err;
  EXPECT_EQ(sales.out, "ledger: no-primary-key: error: table has no primary key\n");
  EXPECT_TRUE(Contains(sales.err, "vintrel lint: " + LintUrl("?schema=sales") + ": 1 error(s), 0 warning(s)\n"))
      << sales.err;

  // Without a schema the URL names "public".
  Outcome plain = Vintrel({"lint", "--url", LintUrl(), "--json"}, dir.str(), password);
  EXPECT_EQ(plain.status, 0) << plain.err;
  Json j = plain.OutJson();
  ASSERT_TRUE(j.is_object()) << plain.out;
  EXPECT_EQ(j["findings"], Json::array());
  EXPECT_EQ(j["target"], LintUrl());
}

}  // namespace
}  // namespace vintrel::test

int main(int argc, char** argv) {
  return vintrel::test::RunCommandTests(argc, argv, new vintrel::test::PostgresEnvironment);
}
