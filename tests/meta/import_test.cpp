// Importing tables through the program's endpoints, from a real MariaDB and
// from the Doris-like catalogue server.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "meta_env.h"

namespace vintrel::test {
namespace {

// DDL with one primary key, comments on the table and on one column, and a quoted text default.
// create_time has no NOT NULL, so it is nullable and must come out not required; id and status are
// NOT NULL and must come out required.
constexpr const char* kSysUser =
    "CREATE TABLE sys_user (\n"
    "  id bigint(20) NOT NULL COMMENT '主键',\n"
    "  user_name varchar(30) NULL COMMENT '用户名',\n"
    "  create_time datetime,\n"
    "  status char(1) NOT NULL DEFAULT '0',\n"
    "  PRIMARY KEY (id)\n"
    ") COMMENT='用户表';\n";

// Imports sys_user through the selected-tables endpoint. Then it checks every field of the stored
// table record, and of each column record, as getSysTableInfo returns them.
TEST(Import, SysUserFieldByField) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kSysUser);
  Program p;
  std::string dbId = p.AddProfile(schema);
  Json r = p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "sys_user"}}));
  // The whole answer is compared, so an extra key, a non-null data or a changed message fails the
  // test.
  EXPECT_EQ(r, Json::parse(R"({"code":200,"data":null,"msg":"添加成功！","requestId":""})")) << r.dump();

  int64_t id = p.TableId(dbId, "sys_user");
  // Every later lookup goes through this id, so the test stops here if no record was found for
  // sys_user.
  ASSERT_NE(id, 0);
  Json info = p.Info(id)["info"];
  // dbId comes back as a number although the profile id is handed around as a string; dbName is
  // the schema name NewSchema returned.
  EXPECT_EQ(info["dbId"], std::stoll(dbId));
  EXPECT_EQ(info["dbName"], schema);
  EXPECT_EQ(info["tableComment"], "用户表");
  EXPECT_EQ(info["className"], "SysUser");
  EXPECT_EQ(info["tplCategory"], "crud");
  EXPECT_EQ(info["packageName"], "com.example.shop");
  EXPECT_EQ(info["moduleName"], "sys");
  EXPECT_EQ(info["funcName"], "sysUser");
  EXPECT_EQ(info["funcAuthor"], "vintrel");
  // MapTable itself leaves Sort at 0 (see the mapping test), so the 100 seen here is set later on
  // this path, before the answer.
  EXPECT_EQ(info["sort"], 100);
  // pkColumn stays empty even though id is the primary key; only the Go and JSON names of the key
  // are filled.
  EXPECT_EQ(info["pkColumn"], "");
  EXPECT_EQ(info["pkGoField"], "Id");
  EXPECT_EQ(info["pkJsonField"], "id");
  EXPECT_EQ(info["tree"], false);
  EXPECT_EQ(info["crud"], true);
  EXPECT_EQ(info["isDataScope"], 1);
  EXPECT_EQ(info["isActions"], 1);
  EXPECT_EQ(info["isAuth"], 1);
  EXPECT_EQ(info["isLogicalDelete"], "1");
  EXPECT_EQ(info["logicalDelete"], true);
  EXPECT_EQ(info["logicalDeleteColumn"], "del_flag");
  // Only the import of all tables reads the create statement; TwiceWithEachEndpoint checks that it
  // is filled there.
  EXPECT_EQ(info["createSql"], "");  // not read on this path
  // The table record gets a real creation time, and the same value as its update time, because
  // both come from one clock reading in MapTable.
  EXPECT_NE(info["createTime"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(info["createTime"], info["updateTime"]);

  // The expected column values, in the order of the DDL. required is "1" only for the NOT NULL
  // columns id and status.
  struct Want {
    const char *name, *type, *comment, *key, *goField, *jsonField, *java, *go, *html, *required;
    int sort;
  };
  const Want want[] = {
      {"id", "bigint(20)", "主键", "PRI", "Id", "id", "Long", "int64", "input", "1", 1},
      {"user_name", "varchar(30)", "用户名", "", "UserName", "userName", "String", "string", "input", "", 2},
      {"create_time", "datetime", "", "", "CreateTime", "createTime", "Date", "time.Time", "datetime", "", 3},
      {"status", "char(1)", "", "", "Status", "status", "String", "string", "input", "1", 4},
  };
  Json cols = info["columns"];
  ASSERT_EQ(cols.size(), 4u) << info.dump();
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].name);
    // Each column points back to the table record it was stored with.
    EXPECT_EQ(cols[i]["tableId"], id);
    EXPECT_EQ(cols[i]["columnName"], want[i].name);
    EXPECT_EQ(cols[i]["columnType"], want[i].type);
    EXPECT_EQ(cols[i]["columnComment"], want[i].comment);
    EXPECT_EQ(cols[i]["columnKey"], want[i].key);
    EXPECT_EQ(cols[i]["goField"], want[i].goField);
    EXPECT_EQ(cols[i]["jsonField"], want[i].jsonField);
    EXPECT_EQ(cols[i]["javaType"], want[i].java);
    EXPECT_EQ(cols[i]["goType"], want[i].go);
    EXPECT_EQ(cols[i]["htmlType"], want[i].html);
    EXPECT_EQ(cols[i]["isRequired"], want[i].required);
    // sort is the 1-based position of the column in the table: id 1 through status 4.
    EXPECT_EQ(cols[i]["sort"], want[i].sort);
    EXPECT_EQ(cols[i]["isInsert"], "1");
    EXPECT_EQ(cols[i]["isList"], "1");
    EXPECT_EQ(cols[i]["queryType"], "EQ");
    EXPECT_EQ(cols[i]["insert"], true);
    EXPECT_EQ(cols[i]["isQuery"], "");
    // Unlike the table record, column records keep the zero time, as MapTable leaves it.
    EXPECT_EQ(cols[i]["createTime"], "0001-01-01T00:00:00Z");
  }
  // The catalogue hands over the default already quoted, and it is stored unchanged. The mapping
  // test passes an unquoted 0 and gets it back as is.
  EXPECT_EQ(cols[3]["columnDefault"], "'0'");  // MariaDB quotes text defaults
}

TEST(Import, TypesAndKeysAsTheServerReportsThem) {
  REQUIRE_MARIADB();
  // types_demo spans the type rule, order_item has a two-column primary key, and t1 has only a
  // unique key.
  std::string schema = NewSchema(
      "CREATE TABLE types_demo (a bigint unsigned, b int, c point, d timestamp NULL, e datetime(3), f date,\n"
      "  g decimal(10,2), h tinyint(1), i varchar(8), j json, k year);\n"
      "CREATE TABLE order_item (order_id int NOT NULL, line_no int NOT NULL, qty int,\n"
      "  PRIMARY KEY (order_id, line_no));\n"
      "CREATE TABLE t1 (x int UNIQUE);\n");
  Program p;
  std::string dbId = p.AddProfile(schema);
  EXPECT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "types_demo,order_item,t1"}}))["code"],
            200);

  Json types = p.Info(p.TableId(dbId, "types_demo"))["list"];
  std::map<std::string, std::string> javaOf;
  for (const auto& c : types) javaOf[c["columnName"]] = c["javaType"];
  // The Java type comes from case-sensitive substrings of the reported type. point contains "int"
  // and maps to Integer. bigint maps to Long because that rule is checked before int. timestamp
  // and datetime map to Date, while date, year, decimal and json fall through to String.
  const std::map<std::string, std::string> want{
      {"a", "Long"},   {"b", "Integer"}, {"c", "Integer"}, {"d", "Date"},   {"e", "Date"},  {"f", "String"},
      {"g", "String"}, {"h", "Integer"}, {"i", "String"},  {"j", "String"}, {"k", "String"}};
  EXPECT_EQ(javaOf, want);

  Json order = p.Info(p.TableId(dbId, "order_item"))["info"];
  // With a composite key, the last PRI column names the key: order_id, then line_no, so LineNo and
  // lineNo.
  EXPECT_EQ(order["pkGoField"], "LineNo");
  EXPECT_EQ(order["pkJsonField"], "lineNo");
  EXPECT_EQ(order["className"], "OrderItem");

  Json t1 = p.Info(p.TableId(dbId, "t1"))["info"];
  EXPECT_EQ(t1["funcName"], "t1");
  // The module name is at most the first three characters of the function name, so the
  // two-character t1 is kept whole.
  EXPECT_EQ(t1["moduleName"], "t1");
  EXPECT_EQ(t1["pkGoField"], "");  // a unique key is no primary key
}

// A comma-separated list is imported name by name. The first name the target lacks ends the
// request with code 1, and every name before it stays stored.
TEST(Import, SelectedTablesStopAtTheFirstNameTheTargetLacks) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema("CREATE TABLE a (id int);\nCREATE TABLE b (id int);\n");
  struct Case {
    std::string tables;
    std::string msg;
    std::vector<std::string> stored;
  };
  // In "a,,b" the empty name between the commas counts as missing: the message ends right after
  // the colon, a is stored and b is never reached. A name with a leading space matches nothing.
  const Case cases[] = {
      {"a,,b", "表不存在：", {"a"}},
      {"a,nope,b", "表不存在：nope", {"a"}},
      {"nope", "表不存在：nope", {}},
      {" a", "表不存在： a", {}},  // names are not trimmed
  };
  for (const auto& c : cases) {
    // A fresh Program per case, so each case starts from an empty store.
    Program p;
    std::string dbId = p.AddProfile(schema);
    Json r = p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", c.tables}}));
    EXPECT_EQ(r["code"], 1) << c.tables;
    EXPECT_EQ(r["msg"], c.msg) << c.tables;
    std::vector<std::string> stored;
    for (const auto& t : p.Tables(dbId)) stored.push_back(t["tbName"]);
    EXPECT_EQ(stored, c.stored) << c.tables;
  }
}

TEST(Import, InputAndProfileErrors) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema("CREATE TABLE a (id int);\n");
  Program p;
  std::string dbId = p.AddProfile(schema);
  // This port is the profile's port in the next line, so connecting to the target fails.
  std::string closedPort = std::to_string(FreePort());
  std::string unreachable = p.AddProfile(schema, "mysql", closedPort);

  struct Case {
    std::string target, form, msg;
    // When prefix is set, only the start of the message is compared; what follows it is not
    // checked.
    bool prefix = false;
  };
  // The two endpoints word an unknown profile differently: "record not found" from importTable, a
  // store-access message from importAllTables. A non-numeric dbId gets that same store-access
  // message there.
  const Case cases[] = {
      {"/api/tools/importTable", Form({{"tables", "a"}}), "dbId 不能为空！"},
      {"/api/tools/importTable", Form({{"dbId", dbId}}), "tables 不能为空！"},
      {"/api/tools/importTable", Form({{"dbId", "999"}, {"tables", "a"}}), "record not found"},
      {"/api/tools/importTable", Form({{"dbId", unreachable}, {"tables", "a"}}), "连接数据库失败", true},
      {"/api/tools/importAllTables", "", "dbId 不能为空！"},
      {"/api/tools/importAllTables", Form({{"dbId", "999"}}), "数据文件访问错误！"},
      {"/api/tools/importAllTables", Form({{"dbId", "x"}}), "数据文件访问错误！"},
      {"/api/tools/importAllTables", Form({{"dbId", unreachable}}), "连接数据库失败", true},
      {"/api/tools/appendCols", Form({{"tableName", "a"}}), "dbId 不能为空！"},
      {"/api/tools/appendCols", Form({{"dbId", dbId}}), "tableName 不能为空！"},
  };
  for (const auto& c : cases) {
    Json r = p.Post(c.target, c.form);
    EXPECT_EQ(r["code"], 1) << c.target << " " << c.form;
    std::string msg = r.value("msg", "");
    // rfind from position 0 can only match at 0, so this is a starts-with test.
    if (c.prefix) EXPECT_EQ(msg.rfind(c.msg, 0), 0u) << msg;
    else EXPECT_EQ(msg, c.msg) << c.target << " " << c.form;
  }
  // None of the failed requests left a table behind, not even the ones that got as far as
  // connecting.
  EXPECT_TRUE(p.Tables(dbId).empty());
  // Values may also come in the URL query.
  EXPECT_EQ(p.Post("/api/tools/importTable?dbId=" + dbId + "&tables=a")["code"], 200);
}

TEST(Import, TwiceWithEachEndpoint) {
  REQUIRE_MARIADB();
  // a has a primary key and two columns, b has one column, and v_a is a view over a with two
  // columns.
  std::string schema = NewSchema(
      "CREATE TABLE a (id int PRIMARY KEY, name varchar(10));\nCREATE TABLE b (id int);\n"
      "CREATE VIEW v_a AS SELECT id, name FROM a;\n");
  Program p;
  std::string dbId = p.AddProfile(schema);

  // Selected tables: a second record for the same table, with its own columns.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "a"}}))["code"], 200);
  // The selected-tables import does not look for an earlier record, so two imports of a give two
  // records.
  Json tables = p.Tables(dbId);
  ASSERT_EQ(tables.size(), 2u);
  Json first = p.Info(tables[0]["id"])["list"], second = p.Info(tables[1]["id"])["list"];
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  // The two records do not share column rows: their first columns have different ids.
  EXPECT_NE(first[0]["id"], second[0]["id"]);

  // All tables: b and the view are added, a is merged (nothing new), and a
  // second run adds nothing.
  for (int i = 0; i < 2; ++i) {
    // Both runs report 3, the number of tables and views the target has, not the number of records
    // added. The first run adds b and v_a and merges a; the second adds nothing.
    Json r = p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}));
    EXPECT_EQ(r, Json::parse(R"({"code":200,"data":null,"msg":"添加成功！导入表(视图)数量：3","requestId":""})"))
        << r.dump();
  }
  // A multiset, because a has two records from the selected-tables imports.
  std::multiset<std::string> names;
  for (const auto& t : p.Tables(dbId)) names.insert(t["tbName"]);
  EXPECT_EQ(names, (std::multiset<std::string>{"a", "a", "b", "v_a"}));
  // Merging left each record of a with its two columns; b has one column and v_a two.
  for (const auto& t : p.Tables(dbId)) EXPECT_EQ(p.Info(t["id"])["list"].size(), t["tbName"] == "b" ? 1u : 2u);

  // The create statement is read for tables created by the import of all
  // tables; a view has none.
  Json b = p.Info(p.TableId(dbId, "b"))["info"];
  // The stored statement is the one the server writes, which starts with the backquoted name.
  EXPECT_EQ(b["createSql"].get<std::string>().rfind("CREATE TABLE `b`", 0), 0u) << b["createSql"];
  EXPECT_EQ(p.Info(p.TableId(dbId, "v_a"))["info"]["createSql"], "");
}

TEST(Import, SakilaWhole) {
  REQUIRE_MARIADB();
  if (!LoadSakila()) GTEST_SKIP() << "../shared/fixtures/sakila-schema.sql is absent";

  // What the server itself says: every table and view with its column count.
  std::map<std::string, size_t> want;
  // The server's own column count for each table and view. Name and count pairs are read
  // whitespace-separated until the stream runs out.
  std::istringstream rows(TestMariaDb().Sql(
      "SELECT t.table_name, (SELECT count(*) FROM information_schema.columns c WHERE c.table_schema=t.table_schema "
      "AND c.table_name=t.table_name) FROM information_schema.tables t WHERE t.table_schema='sakila';"));
  std::string name;
  size_t n;
  while (rows >> name >> n) want[name] = n;
  ASSERT_EQ(want.size(), 23u);  // 16 tables, 7 views

  Program p;
  std::string dbId = p.AddProfile("sakila");
  Json r = p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}));
  // The reported count equals the 23 tables and views the server listed.
  EXPECT_EQ(r["msg"], "添加成功！导入表(视图)数量：23") << r.dump();

  std::map<std::string, size_t> got;
  for (const auto& t : p.Tables(dbId)) {
    Json info = p.Info(t["id"]);
    got[t["tbName"]] = info["list"].size();
    // A name test that picks out the seven views of this schema; only they must have an empty
    // createSql.
    bool isView = t["tbName"].get<std::string>().find("list") != std::string::npos ||
                  t["tbName"].get<std::string>().rfind("sales_by", 0) == 0 || t["tbName"] == "actor_info";
    EXPECT_EQ(info["info"]["createSql"].get<std::string>().empty(), isView) << t["tbName"];
  }
  EXPECT_EQ(got, want);
  Json filmActor = p.Info(p.TableId(dbId, "film_actor"))["info"];
  // film_actor's primary key is (actor_id, film_id), so film_id, the last PRI column, gives
  // FilmId.
  EXPECT_EQ(filmActor["pkGoField"], "FilmId");  // the last column of the composite key
  Json film = p.Info(p.TableId(dbId, "film"))["list"];
  // Whatever type the server reports for last_update, it must fall under the Date rule.
  for (const auto& c : film)
    if (c["columnName"] == "last_update") EXPECT_EQ(c["javaType"], "Date");
}

TEST(Import, DorisProfileKeepsItsKeyKinds) {
  REQUIRE_MARIADB();
  DorisFake doris(SourcePath("tests/meta/doris_catalog.json"));
  ASSERT_TRUE(doris.ready());
  Program p;
  // A Doris profile pointed at the fake's port, with the user and password that the fake is given.
  std::string dbId = p.AddProfile("demo", "doris", std::to_string(doris.port()), "root", "doris-pw");

  EXPECT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "sales"}}))["code"], 200);
  Json sales = p.Info(p.TableId(dbId, "sales"));
  // Doris reports key columns as "true", not "PRI", so no column names the key and both fields
  // stay empty.
  EXPECT_EQ(sales["info"]["pkGoField"], "");
  EXPECT_EQ(sales["info"]["pkJsonField"], "");
  ASSERT_EQ(sales["list"].size(), 3u);
  // The server's raw key value is kept on the column record.
  EXPECT_EQ(sales["list"][0]["columnKey"], "true");
  EXPECT_EQ(sales["list"][1]["columnComment"], "SUM - total");
  EXPECT_EQ(sales["list"][1]["javaType"], "String");
  // Doris's own indexes; it has no foreign keys.
  ASSERT_EQ(sales["indexes"].size(), 1u);
  EXPECT_EQ(sales["indexes"][0]["indexName"], "idx_region");
  EXPECT_EQ(sales["indexes"][0]["indexType"], "INVERTED");
  EXPECT_EQ(sales["indexes"][0]["unique"], false);
  EXPECT_EQ(sales["indexes"][0]["columns"][0]["columnName"], "region");
  EXPECT_EQ(sales["foreignKeys"], Json::array());

  // The server cannot show create statements; the tables are imported anyway.
  Json r = p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}));
  // sales is merged and events is added, so the count is 2 although neither table has a create
  // statement.
  EXPECT_EQ(r["msg"], "添加成功！导入表(视图)数量：2") << r.dump();
  Json events = p.Info(p.TableId(dbId, "events"));
  EXPECT_EQ(events["info"]["createSql"], "");
  EXPECT_EQ(events["indexes"], Json::array());
  // Merging sales keeps its one index rather than storing a second copy.
  EXPECT_EQ(p.Info(p.TableId(dbId, "sales"))["indexes"].size(), 1u) << "merged, not doubled";
  EXPECT_EQ(events["list"].size(), 2u);
  // Unlike two imports of selected tables, the selected import followed by the import of all
  // tables leaves one record per table.
  EXPECT_EQ(p.Tables(dbId).size(), 2u);
}

}  // namespace
}  // namespace vintrel::test
