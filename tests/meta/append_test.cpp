// Appending columns that appeared in the target after the import: the
// endpoint for one table and the merge done by the import of all tables.
#include <gtest/gtest.h>

#include "meta_env.h"
#include "store/store.h"

namespace vintrel::test {
namespace {

// Adds a trigger to the program's store that makes every statement of
// `event` ("INSERT", "DELETE") on `table` fail with `message`.
void FailStoreStatements(Program& p, const std::string& event, const std::string& table, const std::string& message) {
  auto db = store::Store::Open(p.StorePath());
  db->Exec("CREATE TRIGGER fail_" + table + " BEFORE " + event + " ON " + table + " BEGIN SELECT RAISE(ABORT, '" +
           message + "'); END");
}

TEST(Append, NewTargetColumnIsAppendedAndEditedColumnsStay) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema("CREATE TABLE person (id bigint PRIMARY KEY, name varchar(20));\n");
  Program p;
  std::string dbId = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "person"}}))["code"], 200);
  int64_t id = p.TableId(dbId, "person");
  Json before = p.Info(id)["list"];
  int64_t nameCol = before[1]["id"];
  for (auto [name, value] : {std::pair{"column_comment", "edited"}, {"is_list", "0"}, {"html_type", "textarea"}})
    ASSERT_EQ(p.Post("/api/tools/updateTbColCol?id=" + std::to_string(nameCol) + "&name=" + name + "&value=" + value)
                  ["code"],
              200);

  SqlIn(schema, "ALTER TABLE person ADD COLUMN email varchar(64) NOT NULL COMMENT 'mail', MODIFY name varchar(40);");
  Json r = p.Post("/api/tools/appendCols", Form({{"dbId", dbId}, {"tableName", "person"}}));
  EXPECT_EQ(r, Json::parse(R"({"code":200,"data":null,"msg":"合并成功！","requestId":""})")) << r.dump();

  Json cols = p.Info(id)["list"];
  ASSERT_EQ(ColumnNames(cols), (std::vector<std::string>{"id", "name", "email"}));
  const Json& email = cols[2];
  EXPECT_EQ(email["tableId"], id);
  EXPECT_EQ(email["sort"], 0);
  EXPECT_EQ(email["isInsert"], "1");
  EXPECT_EQ(email["isList"], "1");
  EXPECT_EQ(email["queryType"], "EQ");
  EXPECT_EQ(email["isRequired"], "1");
  EXPECT_EQ(email["columnComment"], "mail");
  EXPECT_EQ(email["goField"], "Email");
  EXPECT_EQ(email["javaType"], "String");
  // Stored columns keep what the user set, and their old type.
  EXPECT_EQ(cols[1]["columnComment"], "edited");
  EXPECT_EQ(cols[1]["isList"], "0");
  EXPECT_EQ(cols[1]["htmlType"], "textarea");
  EXPECT_EQ(cols[1]["columnType"], "varchar(20)");
  EXPECT_EQ(cols[0], before[0]);

  // Nothing new the second time.
  EXPECT_EQ(p.Post("/api/tools/appendCols", Form({{"dbId", dbId}, {"tableName", "person"}}))["code"], 200);
  EXPECT_EQ(p.Info(id)["list"].size(), 3u);
}

TEST(Append, RenamedColumnIsNewAndOtherProfilesAreUntouched) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema("CREATE TABLE t (id int, Name varchar(10));\n");
  Program p;
  std::string owner = p.AddProfile(schema);
  std::string other = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", owner}, {"tables", "t"}}))["code"], 200);
  int64_t id = p.TableId(owner, "t");

  SqlIn(schema, "ALTER TABLE t CHANGE Name name varchar(10), ADD COLUMN extra int;");
  // The table is stored only under `owner`: an append for `other` changes nothing.
  EXPECT_EQ(p.Post("/api/tools/appendCols", Form({{"dbId", other}, {"tableName", "t"}}))["code"], 200);
  EXPECT_EQ(ColumnNames(p.Info(id)["list"]), (std::vector<std::string>{"id", "Name"}));
  EXPECT_TRUE(p.Tables(other).empty());
  // A name that is not stored at all is no error either.
  EXPECT_EQ(p.Post("/api/tools/appendCols", Form({{"dbId", owner}, {"tableName", "nope"}}))["code"], 200);

  // Names compare exactly: "name" is new beside the stored "Name".
  EXPECT_EQ(p.Post("/api/tools/appendCols", Form({{"dbId", owner}, {"tableName", "t"}}))["code"], 200);
  EXPECT_EQ(ColumnNames(p.Info(id)["list"]), (std::vector<std::string>{"id", "Name", "name", "extra"}));
}

TEST(Append, ImportOfAllTablesMergesBeforeCreating) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema("CREATE TABLE a (id int);\nCREATE TABLE b (id int);\n");
  Program p;
  std::string dbId = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}))["code"], 200);
  // A duplicate of a: merges go to the stored table with the lowest id.
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "a"}}))["code"], 200);
  Json tables = p.Tables(dbId);
  ASSERT_EQ(tables.size(), 3u);
  int64_t a1 = p.TableId(dbId, "a"), b = p.TableId(dbId, "b");
  int64_t a2 = 0;
  for (const auto& t : tables)
    if (t["tbName"] == "a" && t["id"] != a1) a2 = t["id"];

  SqlIn(schema,
        "ALTER TABLE a ADD COLUMN x int, ADD COLUMN y datetime;\nALTER TABLE b ADD COLUMN z bigint;\n"
        "CREATE TABLE c (id int);\n");
  Json r = p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}));
  EXPECT_EQ(r["msg"], "添加成功！导入表(视图)数量：3") << r.dump();
  EXPECT_EQ(ColumnNames(p.Info(a1)["list"]), (std::vector<std::string>{"id", "x", "y"}));
  EXPECT_EQ(ColumnNames(p.Info(a2)["list"]), (std::vector<std::string>{"id"}));
  Json bCols = p.Info(b)["list"];
  ASSERT_EQ(ColumnNames(bCols), (std::vector<std::string>{"id", "z"}));
  EXPECT_EQ(bCols[1]["javaType"], "Long");
  EXPECT_EQ(bCols[1]["sort"], 0);
  EXPECT_EQ(p.Tables(dbId).size(), 4u);
  // Merged columns get ids before those of the table created afterwards.
  EXPECT_LT(bCols[1]["id"].get<int64_t>(), p.Info(p.TableId(dbId, "c"))["list"][0]["id"].get<int64_t>());
}

TEST(Append, FailedColumnBatchIsReportedAndStoresNothing) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema("CREATE TABLE a (id int);\n");
  Program p;
  std::string dbId = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "a"}}))["code"], 200);
  int64_t id = p.TableId(dbId, "a");
  SqlIn(schema, "ALTER TABLE a ADD COLUMN x int, ADD COLUMN y int;");
  FailStoreStatements(p, "INSERT", "sys_columns", "disk says no");

  for (const auto& [target, form] :
       {std::pair{"/api/tools/appendCols", Form({{"dbId", dbId}, {"tableName", "a"}})},
        std::pair{"/api/tools/importAllTables", Form({{"dbId", dbId}})}}) {
    Json r = p.Post(target, form);
    EXPECT_EQ(r["code"], 1) << target;
    EXPECT_EQ(r["msg"], "disk says no") << target;
    EXPECT_EQ(ColumnNames(p.Info(id)["list"]), (std::vector<std::string>{"id"})) << target;
  }
}

}  // namespace
}  // namespace vintrel::test
