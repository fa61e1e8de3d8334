// Connection URLs: the forms that are read, and every way a URL is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/kinds.h"
#include "cli/args.h"
#include "cli/url.h"

namespace vintrel::cli {
namespace {

TEST(ConnectionUrl, ReadsTheParts) {
  struct Case {
    std::string_view in;
    std::string_view kind, user, host, port, database;
  };
  const Case cases[] = {
      {"mysql://vintrel@127.0.0.1:3307/shop", "mysql", "vintrel", "127.0.0.1", "3307", "shop"},
      {"mysql://root@db.example/shop", "mysql", "root", "db.example", "3306", "shop"},
      {"doris://root@fe.example/demo", "doris", "root", "fe.example", "9030", "demo"},
      {"doris://root@fe:19030/demo", "doris", "root", "fe", "19030", "demo"},
      {"mysql://a%40b@[::1]:3308/my%20db", "mysql", "a@b", "::1", "3308", "my db"},
      {"mysql://用户@h/库", "mysql", "用户", "h", "3306", "库"},
      {"sqlite:///var/data/app.db", "sqlite", "", "", "", "/var/data/app.db"},
      {"sqlite:/var/data/./x/../app.db", "sqlite", "", "", "", "/var/data/app.db"},
      {"sqlite:///srv/my%20files/库.db", "sqlite", "", "", "", "/srv/my files/库.db"},
  };
  for (const auto& c : cases) {
    catalog::Profile u = ParseConnectionUrl(c.in);
    EXPECT_EQ(u.kind, c.kind) << c.in;
    EXPECT_EQ(u.user, c.user) << c.in;
    EXPECT_EQ(u.host, c.host) << c.in;
    EXPECT_EQ(u.port, c.port) << c.in;
    EXPECT_EQ(u.database, c.database) << c.in;
    // The plain form reads back as the same database.
    catalog::Profile again = ParseConnectionUrl(DisplayUrl(u));
    EXPECT_EQ(DisplayUrl(again), DisplayUrl(u)) << c.in;
    EXPECT_EQ(again.user, u.user) << c.in;
    EXPECT_EQ(again.host, u.host) << c.in;
    EXPECT_EQ(again.database, u.database) << c.in;
  }
}

// PostgreSQL URLs name a schema, "public" unless the query gives one; the
// plain form writes it only when it is another.
TEST(ConnectionUrl, PostgresNamesASchema) {
  struct Case {
    std::string_view in, port, schema, display;
  };
  const Case cases[] = {
      {"postgres://app@db/shop", "5432", "public", "postgres://app@db:5432/shop"},
      {"postgres://app@db:5433/shop?schema=public", "5433", "public", "postgres://app@db:5433/shop"},
      {"postgres://app@db/shop?schema=sales", "5432", "sales", "postgres://app@db:5432/shop?schema=sales"},
      {"postgres://app@db/shop?schema=My%20Schema", "5432", "My Schema",
       "postgres://app@db:5432/shop?schema=My%20Schema"},
  };
  for (const auto& c : cases) {
    catalog::Profile u = ParseConnectionUrl(c.in);
    EXPECT_EQ(u.kind, "postgres");
    EXPECT_EQ(u.database, "shop") << c.in;
    EXPECT_EQ(u.port, c.port) << c.in;
    EXPECT_EQ(u.schema, c.schema) << c.in;
    EXPECT_EQ(DisplayUrl(u), c.display) << c.in;
    EXPECT_EQ(ParseConnectionUrl(DisplayUrl(u)).schema, u.schema) << c.in;
  }
  EXPECT_EQ(ParseConnectionUrl("mysql://u@h/db").schema, "");
}

TEST(ConnectionUrl, RefusesWithTheReason) {
  struct Case {
    std::string_view in;
    std::string_view reason;
  };
  const Case cases[] = {
      {"postgresql://u@h/db", "unsupported kind \"postgresql\""},
      {"sqlite://host/x.db", "names a file, not a host"},
      {"sqlite:", "no SQLite file path"},
      {"sqlite:///tmp/", "no SQLite file path"},
      {"sqlite:///tmp/x.db?mode=rw", "no query"},
      {"sqlite:///tmp/%zz.db", "bad percent escape in the path"},
      {"u@h/db", "no scheme"},
      {"mysql://u:secret@h/db", "the password does not go in the URL"},
      {"mysql://h/db", "no user"},
      {"mysql://@h/db", "no user"},
      {"mysql://u@h", "no database"},
      {"mysql://u@h/", "the database must be one name"},
      {"mysql://u@h/a/b", "the database must be one name"},
      {"mysql://u@/db", "no host"},
      {"mysql://u@h:/db", "empty port"},
      {"mysql://u@h:0/db", "bad port"},
      {"mysql://u@h:65536/db", "bad port"},
      {"mysql://u@h:33x/db", "bad port"},
      {"mysql://u@[::1/db", "unclosed"},
      {"mysql://u@h/db?ssl=1", "no query"},
      {"mysql://u@h/db?schema=x", "no query"},
      {"postgres://u@h/db?sslmode=disable", "the query must be one schema=NAME"},
      {"postgres://u@h/db?schema=", "the query must be one schema=NAME"},
      {"postgres://u@h/db?schema=a&host=evil", "the query must be one schema=NAME"},
      {"postgres://u@h/db?schema=a#f", "the query must be one schema=NAME"},
      {"mysql://u%zz@h/db", "bad percent escape in the user"},
      {"mysql://u@h/d%4", "bad percent escape in the database"},
  };
  for (const auto& c : cases) {
    try {
      ParseConnectionUrl(c.in);
      ADD_FAILURE() << c.in << " was read";
    } catch (const BadUrl& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.in << ": " << e.what();
      // The refusal never repeats the password.
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << c.in;
    }
  }
}

// A relative SQLite path names the file below the working directory of the
// run, and the profile keeps the absolute path.
TEST(ConnectionUrl, ReadsARelativeSqlitePathAsAbsolute) {
  const std::string cwd = std::filesystem::current_path().string();
  catalog::Profile u = ParseConnectionUrl("sqlite:data/app.db");
  EXPECT_EQ(u.database, cwd + "/data/app.db");
  EXPECT_EQ(DisplayUrl(u), "sqlite://" + cwd + "/data/app.db");
  EXPECT_EQ(DisplayUrl({"sqlite", "", "", "", "", "rel.db"}), "sqlite:rel.db") << "a stored relative path stays relative";
}

// Stored profiles may carry an empty or an older dbType: written as the
// kind that serves them, under their own text; a schema only where the
// kind has schemas.
TEST(ConnectionUrl, DisplaysStoredProfilesOfAnyType) {
  struct Case {
    catalog::Profile profile;
    std::string_view want;
  } cases[] = {
      {{"", "h", "3306", "u", "pw", "db", "public"}, "mysql://u@h:3306/db"},
      {{"mariadb", "h", "3306", "u", "", "db"}, "mariadb://u@h:3306/db"},
      {{"doris", "h", "9030", "u", "", "db", "sales"}, "doris://u@h:9030/db"},
      {{"postgres", "::1", "5432", "u", "", "db", "sales"}, "postgres://u@[::1]:5432/db?schema=sales"},
      {{"sqlite", "ignored", "1", "u", "", "/data/a b.db", "public"}, "sqlite:///data/a%20b.db"},
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayUrl(c.profile), c.want) << c.want;
}

// The --url help names the form of every kind of the list, and each form
// it names is read as that kind.
TEST(ConnectionUrl, HelpNamesEveryKindsForm) {
  const std::string help = HelpText("import");
  for (const catalog::Kind& k : catalog::Kinds()) {
    const std::string url = std::string(k.scheme) + (k.file ? ":/tmp/x.db" : "://u@h/db");
    EXPECT_NE(help.find(std::string(k.scheme) + (k.file ? ":PATH" : "://USER@HOST[:PORT]/DB")), std::string::npos)
        << k.dbType << "\n" << help;
    EXPECT_EQ(ParseConnectionUrl(url).kind, k.dbType) << url;
  }
}

}  // namespace
}  // namespace vintrel::cli
