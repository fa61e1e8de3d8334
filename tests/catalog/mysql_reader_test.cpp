// The MySQL catalogue reader on the fixture schemas and on the Sakila
// sample: what the MySQL kind reads beyond what every kind answers
// (contract_test.cpp holds the paging and filter rules).
#include <regex>
#include <set>

#include "catalog/mysql/mysql_catalog.h"
#include "catalog_env.h"

namespace vintrel::test {
namespace {

using catalog::CatalogColumn;
using catalog::CatalogTable;
using catalog::MysqlCatalog;
using catalog::CatalogError;

// Each test starts after the REQUIRE_MARIADB check, with a connection to the fixture schema.
class MysqlReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_MARIADB();
    conn_ = FixtureConn();
  }
  catalog::DbConn conn_;
};

// Table names in listing order, used to compare the order of two listings.
std::vector<std::string> Names(const std::vector<CatalogTable>& tables) {
  std::vector<std::string> names;
  for (const auto& t : tables) names.push_back(t.TableName);
  return names;
}

// The filter "user" matches names that contain it.
TEST_F(MysqlReaderTest, TableRowsAreTextWithoutColumns) {
  PageReq page{0, 0};
  auto got = conn_.GetCatalog().ListTables("user", page);
  EXPECT_EQ(got.count, 3);  // sys_user, user_role, v_active_user
  std::map<std::string, CatalogTable> byName;
  // Keyed by name so the checks below do not depend on the listing's order.
  for (const auto& t : got.list) byName[t.TableName] = t;
  ASSERT_EQ(byName.count("sys_user"), 1u);
  const CatalogTable& user = byName["sys_user"];
  EXPECT_EQ(user.Engine, "InnoDB");
  EXPECT_EQ(user.TableCollation, "utf8mb4_general_ci");
  EXPECT_EQ(user.TableComment, "用户信息表 — it's \"users\"");
  EXPECT_FALSE(user.Columns.has_value());
  EXPECT_EQ(user.CreateSql, "");
  // Only the form of the row count is checked, since the number itself is not fixed.
  EXPECT_TRUE(std::regex_match(user.TableRows, std::regex("[0-9]+"))) << user.TableRows;
  // The server's wall-clock creation time, read in the local zone (UTC+8 here).
  std::string serverTime =
      TestMariaDb().Sql("SELECT DATE_FORMAT(CREATE_TIME, '%Y-%m-%dT%H:%i:%s') FROM information_schema.tables "
                        "WHERE table_schema='vintrel_fixture' AND table_name='sys_user'");
  // The server's output ends in a newline; it is trimmed before the offset is appended.
  serverTime.erase(serverTime.find_last_not_of('\n') + 1);
  // The reader writes the server's wall-clock time followed by the zone offset, here +08:00.
  EXPECT_EQ(user.CreateTime, serverTime + "+08:00");
  // A view has no engine or times: NULL reads as empty text.
  const CatalogTable& view = byName["v_active_user"];
  EXPECT_EQ(view.Engine, "");
  EXPECT_EQ(view.CreateTime, "");
  // For a view the comment column holds the text VIEW. SakilaSchema relies on this to count views.
  EXPECT_EQ(view.TableComment, "VIEW");
  // A table read without columns serialises columns as null rather than an empty array, and
  // tableName is the first key.
  auto j = catalog::ToJson(user);
  EXPECT_TRUE(j["columns"].is_null());
  EXPECT_EQ(j.begin().key(), "tableName");
}

TEST_F(MysqlReaderTest, ColumnsOfRealTypesAreTheServersText) {
  auto cols = conn_.GetCatalog().ListColumns("sys_user");
  // The fields run: schema, table, name, default, nullable, data type, maximum length, character
  // set, column type, key, extra, comment. Values the server leaves unset read as empty text, as
  // for id's default. String defaults keep their quotes ('' and 'n/a').
  std::vector<CatalogColumn> want = {
      {"vintrel_fixture", "sys_user", "id", "", "NO", "bigint", "", "", "bigint(20) unsigned", "PRI",
       "auto_increment", "用户ID"},
      {"vintrel_fixture", "sys_user", "user_name", "''", "NO", "varchar", "30", "utf8mb4", "varchar(30)", "UNI", "",
       "login name: it's \"quoted\" \\ here"},
      // MariaDB writes the default of a nullable column without one as the text NULL.
      {"vintrel_fixture", "sys_user", "nick_name", "NULL", "YES", "varchar", "30", "utf8mb4", "varchar(30)", "", "",
       "昵称"},
      {"vintrel_fixture", "sys_user", "status", "1", "NO", "tinyint", "", "", "tinyint(1)", "", "",
       "状态（0正常 1停用）"},
      {"vintrel_fixture", "sys_user", "balance", "NULL", "YES", "decimal", "", "", "decimal(12,2) unsigned zerofill",
       "", "", "余额"},
      {"vintrel_fixture", "sys_user", "score", "00000", "NO", "int", "", "", "int(5) unsigned zerofill", "", "", ""},
      {"vintrel_fixture", "sys_user", "profile", "NULL", "YES", "longtext", "4294967295", "utf8mb4", "longtext", "",
       "", "json profile"},
      {"vintrel_fixture", "sys_user", "created_at", "current_timestamp(3)", "NO", "datetime", "", "", "datetime(3)",
       "", "", "创建时间"},
      {"vintrel_fixture", "sys_user", "updated_at", "current_timestamp()", "NO", "timestamp", "", "", "timestamp", "",
       "on update current_timestamp()", ""},
  };
  ASSERT_EQ(cols.size(), want.size());
  // Compared through the JSON dump so a mismatch prints every field of the column.
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(DumpJson(catalog::ToJson(cols[i])), DumpJson(catalog::ToJson(want[i])));

  // Both columns of the composite primary key read PRI; the third has no key.
  auto role = conn_.GetCatalog().ListColumns("user_role");
  ASSERT_EQ(role.size(), 3u);
  EXPECT_EQ(role[0].ColumnKey, "PRI");
  EXPECT_EQ(role[1].ColumnKey, "PRI");
  EXPECT_EQ(role[2].ColumnKey, "");

  std::vector<std::string> order;
  for (const auto& c : conn_.GetCatalog().ListColumns("event_log")) order.push_back(c.ColumnName);
  // The server's declared order, not alphabetical.
  EXPECT_EQ(order, (std::vector<std::string>{"id", "logged_at", "message", "level"}));

  // A name with a backtick and a space, whose second column also holds a backtick.
  auto odd = conn_.GetCatalog().ListColumns("odd`name table");
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[1].ColumnName, "note`s");
  EXPECT_EQ(odd[1].ColumnDefault, "'n/a'");

  // A missing table gives an empty list. An empty name throws instead, with this exact text,
  // full-width mark included.
  EXPECT_TRUE(conn_.GetCatalog().ListColumns("no_such_table").empty());
  try {
    conn_.GetCatalog().ListColumns("");
    ADD_FAILURE() << "empty name accepted";
  } catch (const CatalogError& e) {
    EXPECT_STREQ(e.what(), "table name cannot be empty！");
  }
}

TEST_F(MysqlReaderTest, OneTableByName) {
  auto odd = conn_.GetCatalog().GetTable("odd`name table");
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(odd->TableComment, "needs quoting");
  EXPECT_FALSE(odd->Columns.has_value());
  // A catalogue for vintrel_paging misses sys_user, though its pool connects with the fixture
  // profile.
  EXPECT_FALSE(MysqlCatalog(catalog::OpenPool(FixtureProfile()), "vintrel_paging").GetTable("sys_user").has_value())
      << "the schema read is the catalogue's, not the connection's";
  // A name shaped like a quoted condition matches no table, so it is compared as a value, not
  // spliced into the query.
  EXPECT_FALSE(conn_.GetCatalog().GetTable("x' OR '1'='1").has_value());
  EXPECT_THROW(conn_.GetCatalog().GetTable(""), CatalogError);
}

// QueriesSent on this pool counts only the statements this reader sends.
TEST_F(MysqlReaderTest, AllTablesReadColumnsInOneQuery) {
  std::shared_ptr<catalog::Pool> pool = catalog::OpenPool(FixtureProfile());
  MysqlCatalog reader(pool, "vintrel_fixture");
  uint64_t before = pool->QueriesSent();
  auto all = reader.ListAllTables(true);
  EXPECT_EQ(pool->QueriesSent() - before, 2u) << "one query for the tables, one for all their columns";
  EXPECT_EQ(all.size(), 5u);
  for (const auto& t : all) {
    ASSERT_TRUE(t.Columns.has_value()) << t.TableName;
    auto one = conn_.GetCatalog().ListColumns(t.TableName);
    // The bulk read must give each table exactly what a per-table ListColumns gives, in the same
    // order.
    EXPECT_EQ(*t.Columns, one) << t.TableName;
    EXPECT_FALSE(one.empty()) << t.TableName;
  }
  auto bare = conn_.GetCatalog().ListAllTables(false);
  // Reading without columns lists the same tables in the same order.
  ASSERT_EQ(Names(bare), Names(all));
  for (const auto& t : bare) EXPECT_FALSE(t.Columns.has_value());
}

TEST_F(MysqlReaderTest, CreateStatements) {
  std::string user = conn_.GetCatalog().CreateSql("sys_user");
  // rfind at position 0 tests for a prefix.
  EXPECT_EQ(user.rfind("CREATE TABLE `sys_user` (", 0), 0u) << user;
  // The single quote in the table comment comes back doubled in the server's create statement.
  EXPECT_NE(user.find("COMMENT='用户信息表 — it''s \"users\"'"), std::string::npos) << user;
  EXPECT_EQ(conn_.GetCatalog().CreateSql("odd`name table").rfind("CREATE TABLE `odd``name table`", 0),
            0u);
  // A view has no Create Table column, so the reader answers empty text.
  EXPECT_EQ(conn_.GetCatalog().CreateSql("v_active_user"), "") << "a view has no Create Table";
  try {
    conn_.GetCatalog().CreateSql("no_such_table");
    ADD_FAILURE() << "missing table gave a statement";
  } catch (const CatalogError& e) {
    // 1146 is the server's missing-table error, passed through with its text.
    EXPECT_EQ(e.code(), 1146u);
    EXPECT_STREQ(e.what(), "Table 'vintrel_fixture.no_such_table' doesn't exist");
  }
  // A name is only ever a name.
  EXPECT_THROW(conn_.GetCatalog().CreateSql("user_role`; DROP TABLE `user_role"), CatalogError);
  EXPECT_EQ(conn_.GetCatalog().ListColumns("user_role").size(), 3u);
}

TEST_F(MysqlReaderTest, CommentChangeStoresTheTextAsWritten) {
  // A quoted and escaped comment, an injection-shaped one and an empty one. Each is written, then
  // read back unchanged.
  const std::string comments[] = {"it's \"new\" \\ 注释", "'; DROP TABLE user_role; -- ", ""};
  for (const auto& text : comments) {
    conn_.GetCatalog().AlterTableComment("odd`name table", text);
    EXPECT_EQ(conn_.GetCatalog().GetTable("odd`name table")->TableComment, text);
  }
  // Restores the comment that OneTableByName expects, since the tests share the fixture database.
  conn_.GetCatalog().AlterTableComment("odd`name table", "needs quoting");
  EXPECT_EQ(conn_.GetCatalog().ListColumns("user_role").size(), 3u);

  ::testing::internal::CaptureStdout();
  conn_.GetCatalog().AlterTableComment("user_role", "用户和角色关联表");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("=====================>ALTER TABLE `user_role` COMMENT '用户和角色关联表'"), std::string::npos) << out;
}

TEST_F(MysqlReaderTest, RejectedCommentChangeThrowsTheServersError) {
  // A second connection whose user the server denies ALTER; GetCatalog on it uses the changed
  // profile.
  catalog::DbConn reader = FixtureConn();
  reader.profile.user = MariaDb::kReader;
  reader.profile.password = MariaDb::kReaderPassword;
  try {
    reader.GetCatalog().AlterTableComment("sys_user", "x");
    ADD_FAILURE() << "change accepted";
  } catch (const CatalogError& e) {
    // 1142 is the server's command-denied error, and its text names the user.
    EXPECT_EQ(e.code(), 1142u);
    EXPECT_NE(std::string(e.what()).find("ALTER command denied to user 'reader'@'127.0.0.1'"), std::string::npos)
        << e.what();
  }
  EXPECT_THROW(conn_.GetCatalog().AlterTableComment("no_such_table", "x"), CatalogError);
}

// Keys the catalogue describes in every shape: composite, prefix and
// full-text indexes, index names that need quoting, indexes the server adds
// for foreign keys, composite foreign keys with their rules, a key that
// refers to its own table and one that refers to another schema.
constexpr const char* kKeysSchema = R"sql(
DROP DATABASE IF EXISTS vintrel_keys;
DROP DATABASE IF EXISTS vintrel_keys_other;
CREATE DATABASE vintrel_keys_other;
CREATE TABLE vintrel_keys_other.currency (code char(3) NOT NULL PRIMARY KEY) ENGINE=InnoDB;
CREATE DATABASE vintrel_keys CHARACTER SET utf8mb4;
USE vintrel_keys;
CREATE TABLE parent (
  a int NOT NULL, b int NOT NULL, title varchar(200) NOT NULL, body text,
  PRIMARY KEY (a, b),
  UNIQUE KEY `uk title` (title(20), a),
  FULLTEXT KEY ft_body (body)
) ENGINE=InnoDB;
CREATE TABLE child (
  id int NOT NULL AUTO_INCREMENT PRIMARY KEY,
  pb int, pa int, parent_id int, cur char(3),
  KEY idx_pair (pb, pa),
  CONSTRAINT fk_child_parent FOREIGN KEY (pa, pb) REFERENCES parent (a, b) ON DELETE SET NULL ON UPDATE CASCADE,
  CONSTRAINT fk_child_self FOREIGN KEY (parent_id) REFERENCES child (id),
  CONSTRAINT fk_child_currency FOREIGN KEY (cur) REFERENCES vintrel_keys_other.currency (code) ON DELETE NO ACTION
) ENGINE=InnoDB;
CREATE TABLE plain (x int) ENGINE=InnoDB;
CREATE VIEW v AS SELECT a, b FROM parent;
)sql";

// Index names in the reader's order.
std::vector<std::string> IndexNames(const std::vector<catalog::DBIndex>& indexes) {
  std::vector<std::string> names;
  for (const auto& i : indexes) names.push_back(i.IndexName);
  return names;
}

// Key_name of every row of the server's show-index answer, each name once.
std::vector<std::string> ShowIndexNames(const std::string& schema, const std::string& table) {
  // Rows are tab-separated with Key_name third. An index spanning several columns has one row per
  // column, and those rows are adjacent, so only a repeat of the previous name is dropped.
  std::vector<std::string> names;
  std::string out = TestMariaDb().Sql("SHOW INDEX FROM `" + schema + "`.`" + table + "`");
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    // Moves past the newline, or to the end when none remains.
    at = end == std::string::npos ? out.size() : end + 1;
    // Table, Non_unique, Key_name, ...
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
    // Lines with fewer than three tabs, such as an empty last line, hold no Key_name. For example,
    // "child\t0\tPRIMARY\t..." has tabs at 5, 7 and 15, and yields substr(8, 7), "PRIMARY".
    if (t3 == std::string::npos) continue;
    std::string name = line.substr(t2 + 1, t3 - t2 - 1);
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  return names;
}

// Both schemas are dropped and rebuilt from kKeysSchema on every run.
TEST(MysqlKeys, EveryShapeAsTheCatalogueHasIt) {
  REQUIRE_MARIADB();
  TestMariaDb().Sql(kKeysSchema);
  std::shared_ptr<catalog::Pool> pool = catalog::OpenPool(FixtureProfile());
  MysqlCatalog reader(pool, "vintrel_keys");
  uint64_t before = pool->QueriesSent();
  auto keys = reader.ListKeys();
  // Three statements for the whole schema, however many tables it has.
  EXPECT_EQ(pool->QueriesSent() - before, 3u) << "one statement per catalogue view, whatever the number of tables";

  // Tables and views without keys have no entry.
  ASSERT_EQ(keys.size(), 2u);
  const auto& parent = keys.at("parent");
  // title(20) gives SubPart 20. PRIMARY and the unique key are unique; the full-text index is not.
  EXPECT_EQ(parent.Indexes, (std::vector<catalog::DBIndex>{
                                {"parent", "PRIMARY", true, "BTREE", {{"a", 0}, {"b", 0}}},
                                {"parent", "uk title", true, "BTREE", {{"title", 20}, {"a", 0}}},
                                {"parent", "ft_body", false, "FULLTEXT", {{"body", 0}}}}));
  EXPECT_TRUE(parent.ForeignKeys.empty());

  // The server applies RESTRICT where no rule is given and keeps the NO ACTION written for
  // currency. Each foreign key lists its update rule before its delete rule.
  const auto& child = keys.at("child");
  // The server's own order, as its show-index answer gives it; the indexes
  // it made for foreign keys included, named after them.
  EXPECT_EQ(IndexNames(child.Indexes), ShowIndexNames("vintrel_keys", "child"));
  EXPECT_EQ(IndexNames(parent.Indexes), ShowIndexNames("vintrel_keys", "parent"));
  for (const auto& index : child.Indexes) {
    if (index.IndexName == "idx_pair") EXPECT_EQ(index.Columns, (std::vector<catalog::DBIndexColumn>{{"pb", 0}, {"pa", 0}}));
    // The index made for fk_child_parent follows the key's order (pa, pb), while idx_pair is (pb,
    // pa).
    if (index.IndexName == "fk_child_parent")
      EXPECT_EQ(index.Columns, (std::vector<catalog::DBIndexColumn>{{"pa", 0}, {"pb", 0}}));
  }
  EXPECT_EQ(child.Indexes.front().IndexName, "PRIMARY");
  // PRIMARY and idx_pair, plus three indexes the server made, one per foreign key: 5. idx_pair
  // does not serve fk_child_parent, because its columns are in the other order.
  EXPECT_EQ(child.Indexes.size(), 5u);

  // Foreign keys by name, column pairs in key order, the rules as the server words them.
  EXPECT_EQ(child.ForeignKeys,
            (std::vector<catalog::DBForeignKey>{
                {"child", "fk_child_currency", "vintrel_keys_other", "currency", "RESTRICT", "NO ACTION", {{"cur", "code"}}},
                {"child", "fk_child_parent", "vintrel_keys", "parent", "CASCADE", "SET NULL", {{"pa", "a"}, {"pb", "b"}}},
                {"child", "fk_child_self", "vintrel_keys", "child", "RESTRICT", "RESTRICT", {{"parent_id", "id"}}}}));

  // Named tables only; no statement for no names.
  auto some = reader.ListKeys({"parent", "plain", "v", "missing"});
  // Of the four names only parent has keys: plain has none, v is a view and missing does not
  // exist.
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some.at("parent").Indexes, parent.Indexes);
  before = pool->QueriesSent();
  EXPECT_TRUE(reader.ListKeys({}).empty());
  // An empty list sends no statement at all.
  EXPECT_EQ(pool->QueriesSent(), before);
}

// Sakila loaded once for the tests of this file; false when it is absent.
bool SakilaLoaded() {
  // A function-local static, so LoadSakila runs once, on the first call, and later tests reuse its
  // result.
  static const bool loaded = LoadSakila();
  return loaded;
}

TEST(SakilaSchema, KeysStoredExactlyAsTheCatalogueSays) {
  REQUIRE_MARIADB();
  if (!SakilaLoaded()) GTEST_SKIP() << "skipped: ../shared/fixtures/sakila-schema.sql is absent";
  catalog::DbConn conn = FixtureConn("sakila");
  auto keys = conn.GetCatalog().ListKeys();
  // One line per index column and per foreign-key column, in the text form CatalogueKeyLines
  // writes. The multiset keeps repeats.
  std::multiset<std::string> got;
  for (const auto& [table, k] : keys) {
    for (const auto& i : k.Indexes)
      for (const auto& c : i.Columns)
        got.insert(table + " " + i.IndexName + " " + (i.Unique ? "U" : "-") + " " + i.IndexType + " " + c.ColumnName +
                   " " + std::to_string(c.SubPart));
    for (const auto& f : k.ForeignKeys)
      for (const auto& c : f.Columns)
        got.insert(table + " " + f.FkName + " " + c.ColumnName + " " + f.RefSchema + "." + f.RefTableName + "." +
                   c.RefColumnName + " " + f.UpdateRule + " " + f.DeleteRule);
  }
  auto want = CatalogueKeyLines("sakila");
  EXPECT_EQ(got, want);
  // The count check guards against both sides being empty and still comparing equal.
  EXPECT_GT(want.size(), 60u);
  // What the sample is known for.
  EXPECT_EQ(keys.at("film_actor").Indexes.front(),
            (catalog::DBIndex{"film_actor", "PRIMARY", true, "BTREE", {{"actor_id", 0}, {"film_id", 0}}}));
  // Index order in the sample matches the server's show-index answer.
  EXPECT_EQ(IndexNames(keys.at("rental").Indexes), ShowIndexNames("sakila", "rental"));
  EXPECT_EQ(keys.at("payment").ForeignKeys.size(), 3u);
  EXPECT_EQ(keys.count("actor_info"), 0u) << "views have no keys";
}

// The public Sakila sample schema, read end to end.
TEST(SakilaSchema, ReadEndToEnd) {
  REQUIRE_MARIADB();
  if (!SakilaLoaded()) GTEST_SKIP() << "skipped: ../shared/fixtures/sakila-schema.sql is absent";
  catalog::DbConn conn = FixtureConn("sakila");
  auto all = conn.GetCatalog().ListAllTables(true);
  std::set<std::string> names;
  for (const auto& t : all) names.insert(t.TableName);
  EXPECT_EQ(all.size(), 23u);  // 16 tables, 7 views
  for (const char* n : {"actor", "address", "film", "film_actor", "film_text", "rental", "staff", "store",
                        "actor_info", "customer_list", "sales_by_store"})
    EXPECT_EQ(names.count(n), 1u) << n;

  PageReq page{0, 0};
  // An empty filter counts every table and view, 23 as in the full read.
  EXPECT_EQ(conn.GetCatalog().ListTables("", page).count, 23);

  size_t views = 0;
  for (const auto& t : all) {
    ASSERT_TRUE(t.Columns.has_value());
    EXPECT_FALSE(t.Columns->empty()) << t.TableName;
    EXPECT_EQ(*t.Columns, conn.GetCatalog().ListColumns(t.TableName)) << t.TableName;
    std::string sql = conn.GetCatalog().CreateSql(t.TableName);
    // Views are told apart by the VIEW comment; each must give an empty create statement.
    if (t.TableComment == "VIEW") {
      ++views;
      EXPECT_EQ(sql, "") << t.TableName;
    } else {
      // Tables start with CREATE TABLE and the name as QuoteIdentifier quotes it.
      EXPECT_EQ(sql.rfind("CREATE TABLE " + catalog::QuoteIdentifier(t.TableName), 0), 0u) << sql;
    }
  }
  EXPECT_EQ(views, 7u);

  // Re-reads the table's columns on each call. A missing column adds a non-fatal failure and
  // returns an empty column.
  auto byName = [&](const std::string& table, const std::string& column) {
    for (const auto& c : conn.GetCatalog().ListColumns(table))
      if (c.ColumnName == column) return c;
    ADD_FAILURE() << table << "." << column << " missing";
    return CatalogColumn{};
  };
  EXPECT_EQ(byName("film_actor", "actor_id").ColumnKey, "PRI");
  EXPECT_EQ(byName("film_actor", "film_id").ColumnKey, "PRI");
  EXPECT_EQ(byName("film", "rating").ColumnType, "enum('G','PG','PG-13','R','NC-17')");
  EXPECT_EQ(byName("film", "special_features").DataType, "set");
  EXPECT_EQ(byName("staff", "picture").DataType, "blob");
  // A non-unique index on the column reads as MUL.
  EXPECT_EQ(byName("film_text", "title").ColumnKey, "MUL");
  EXPECT_EQ(byName("actor", "actor_id").ColumnType, "smallint(5) unsigned");
  EXPECT_EQ(byName("actor", "actor_id").Extra, "auto_increment");
  EXPECT_EQ(byName("payment", "amount").ColumnType, "decimal(5,2)");
}

}  // namespace
}  // namespace vintrel::test
