// Re-syncing stored tables with a target that changed after the import:
// diffTable, diffDb and syncTable against the real MariaDB.
#include <gtest/gtest.h>

#include <set>

#include "meta_env.h"
#include "store/store.h"

namespace vintrel::test {
namespace {

// "column field" of every entry of a change list.
std::set<std::string> ChangedFields(const Json& changed) {
  // Builds a set of "column field" strings so the order of changes does not matter. For example,
  // {"columnName":"age","field":"columnType"} becomes "age columnType".
  std::set<std::string> out;
  for (const auto& c : changed) out.insert(c["columnName"].get<std::string>() + " " + c["field"].get<std::string>());
  return out;
}

// Returns a pointer into `cols` to the first column with that name, or nullptr if there is none.
const Json* Column(const Json& cols, const std::string& name) {
  for (const auto& c : cols)
    if (c["columnName"] == name) return &c;
  return nullptr;
}

std::string Id(int64_t id) { return std::to_string(id); }

// A failed ASSERT here returns only from this helper, and the calling test keeps running. Name and
// value go into the query unencoded.
void Edit(Program& p, int64_t columnId, const std::string& name, const std::string& value) {
  ASSERT_EQ(p.Post("/api/tools/updateTbColCol?id=" + Id(columnId) + "&name=" + name + "&value=" + value)["code"], 200);
}

// Five columns: "name" and the table carry comments, "note" is NOT NULL with a default, and "gone"
// is there to be dropped later.
constexpr const char* kPerson =
    "CREATE TABLE person (id bigint PRIMARY KEY, name varchar(20) COMMENT 'who', age int, "
    "note varchar(10) NOT NULL DEFAULT 'x', gone int) COMMENT 'people';\n";
// Adds, drops, retypes and recomments columns, changes a default, a
// nullability and the table comment.
constexpr const char* kPersonChanges =
    "ALTER TABLE person ADD COLUMN email varchar(64) NOT NULL COMMENT 'mail', DROP COLUMN gone, "
    "MODIFY name varchar(40) COMMENT 'full name', MODIFY age bigint, MODIFY note varchar(10) NULL DEFAULT 'y', "
    "ADD UNIQUE KEY uk_email (email), COMMENT='persons';";

TEST(Sync, DiffShowsCatalogueChangesAndSyncKeepsWhatTheUserEdited) {
  REQUIRE_MARIADB();
  // NewSchema returns the name of a new schema built from these statements. "same" never changes,
  // and "dropped_later" is dropped after the import.
  std::string schema = NewSchema(std::string(kPerson) +
                                 "CREATE TABLE same (id int);\nCREATE TABLE dropped_later (id int);\n");
  Program p;
  std::string dbId = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}))["code"], 200);
  int64_t id = p.TableId(dbId, "person"), gone = p.TableId(dbId, "dropped_later");
  Json before = p.Info(id)["list"];
  // Ids read before any change, so the test can later check that the same rows were updated in
  // place.
  int64_t nameCol = (*Column(before, "name"))["id"], ageCol = (*Column(before, "age"))["id"];
  struct Edited {
    std::string column, key;
    Json value;  // as the column list answers it
  };
  // Each edit gives the store's column name for updateTbColCol, the key in the column list, and
  // the value that list should answer. Only sort is a number.
  const Edited edits[] = {
      {"go_field", "goField", "Who"},          {"json_field", "jsonField", "who"},  {"java_type", "javaType", "Object"},
      {"html_type", "htmlType", "textarea"},   {"is_list", "isList", "0"},          {"is_query", "isQuery", "1"},
      {"query_type", "queryType", "LIKE"},     {"dict_type", "dictType", "sex"},    {"sort", "sort", 9},
      {"remark", "remark", "mine"},
  };
  for (const auto& e : edits)
    Edit(p, nameCol, e.column, e.value.is_string() ? e.value.get<std::string>() : e.value.dump());
  Edit(p, ageCol, "go_type", "uint32");  // edited by hand; its Java type is not

  // These changes are made after the import, so the stored tables now differ from the target.
  SqlIn(schema, std::string(kPersonChanges) + "\nDROP TABLE dropped_later;\nCREATE TABLE fresh (id int);");

  Json diff = p.Post("/api/tools/diffTable?id=" + Id(id));
  ASSERT_EQ(diff["code"], 200) << diff.dump();
  const Json& d = diff["data"];
  ASSERT_EQ(ColumnNames(d["added"]), std::vector<std::string>{"email"});
  // An added column is what the import would store.
  EXPECT_EQ(d["added"][0]["isRequired"], "1");
  EXPECT_EQ(d["added"][0]["columnComment"], "mail");
  EXPECT_EQ(d["added"][0]["columnKey"], "UNI");
  EXPECT_EQ(d["added"][0]["goField"], "Email");
  EXPECT_EQ(d["added"][0]["sort"], 5);
  EXPECT_EQ(d["added"][0]["tableId"], id);
  // The dropped entry carries the stored column's id, so a sync can find the row to delete.
  EXPECT_EQ(ColumnNames(d["dropped"]), std::vector<std::string>{"gone"});
  EXPECT_EQ(d["dropped"][0]["id"], (*Column(before, "gone"))["id"]);
  // Five changes: type and comment of "name", type of "age", default and nullability of "note".
  // The new unique key does not count as a change to an existing column.
  EXPECT_EQ(ChangedFields(d["changed"]),
            (std::set<std::string>{"name columnType", "name columnComment", "age columnType", "note columnDefault",
                                   "note isRequired"}));
  for (const auto& c : d["changed"]) {
    if (c["columnName"] == "name" && c["field"] == "columnComment") {
      EXPECT_EQ(c["stored"], "who");
      EXPECT_EQ(c["live"], "full name");
    }
    if (c["field"] == "isRequired") {
      // Only "note" changes nullability: it was NOT NULL (stored "1") and is now NULL (live
      // empty).
      EXPECT_EQ(c["stored"], "1");
      EXPECT_EQ(c["live"], "");
    }
  }
  EXPECT_EQ(d["tableComment"], Json::parse(R"({"stored":"people","live":"persons"})"));
  EXPECT_EQ(d["missing"], false);

  // diffDb compares every stored table of the profile with the target. "same" is not in
  // tablesChanged, because only tables with differences are listed.
  Json db = p.Post("/api/tools/diffDb?dbId=" + dbId);
  ASSERT_EQ(db["code"], 200) << db.dump();
  EXPECT_EQ(db["data"]["tablesAdded"], Json::parse(R"(["fresh"])"));
  EXPECT_EQ(db["data"]["tablesDropped"], Json::parse(R"(["dropped_later"])"));
  Json wantChanged = Json::array();
  wantChanged.push_back({{"tbName", "person"}, {"id", id}, {"added", 1}, {"dropped", 1}, {"changed", 6}});
  EXPECT_EQ(db["data"]["tablesChanged"], wantChanged);

  // A table the target lost: the difference says so, a sync refuses and
  // keeps it.
  Json lost = p.Post("/api/tools/diffTable?id=" + Id(gone));
  EXPECT_EQ(lost["data"]["missing"], true) << lost.dump();
  Json refused = p.Post("/api/tools/syncTable?id=" + Id(gone));
  EXPECT_NE(refused["code"], 200);
  EXPECT_EQ(refused["msg"], "表不存在：dropped_later");
  // The refused sync leaves the stored record in place.
  EXPECT_EQ(p.Info(gone)["info"]["tbName"], "dropped_later");

  Json applied = p.Post("/api/tools/syncTable?id=" + Id(id));
  ASSERT_EQ(applied["code"], 200) << applied.dump();
  // The sync reports the same changes the diff showed just before.
  EXPECT_EQ(applied["data"]["changed"], d["changed"]);
  EXPECT_EQ(applied["data"]["tableComment"], d["tableComment"]);
  ASSERT_EQ(ColumnNames(applied["data"]["added"]), std::vector<std::string>{"email"});
  // The added column is stored, so it now has a real id.
  EXPECT_NE(applied["data"]["added"][0]["id"], 0);

  Json after = p.Info(id);
  const Json& cols = after["list"];
  // The new column comes after the existing ones, and "gone" is removed.
  ASSERT_EQ(ColumnNames(cols), (std::vector<std::string>{"id", "name", "age", "note", "email"}));
  EXPECT_EQ(after["info"]["tableComment"], "persons");
  const Json& name = *Column(cols, "name");
  EXPECT_EQ(name["columnType"], "varchar(40)");
  EXPECT_EQ(name["columnComment"], "full name");
  // The same id shows that "name" was updated in place, so the hand edits made on that row
  // survive.
  EXPECT_EQ(name["id"], nameCol);
  for (const auto& e : edits) EXPECT_EQ(name[e.key], e.value) << e.key;
  // A type the import derived follows the new column type; one set by hand stays.
  const Json& age = *Column(cols, "age");
  // age's derived Java type follows the new bigint type, while its hand-set Go type stays
  // "uint32".
  EXPECT_EQ(age["javaType"], "Long");
  EXPECT_EQ(age["goType"], "uint32");
  const Json& note = *Column(cols, "note");
  EXPECT_EQ(note["isRequired"], "");
  EXPECT_NE(note["columnDefault"], (*Column(before, "note"))["columnDefault"]);
  // A column untouched by the changes is identical in every field.
  EXPECT_EQ(*Column(cols, "id"), *Column(before, "id"));
  std::vector<std::string> indexNames;
  for (const auto& i : after["indexes"]) indexNames.push_back(i["indexName"]);
  // The index list is refreshed from the target, so "uk_email" now appears beside PRIMARY.
  EXPECT_EQ(indexNames, (std::vector<std::string>{"PRIMARY", "uk_email"}));

  // Nothing left to do.
  Json again = p.Post("/api/tools/diffTable?id=" + Id(id));
  // With nothing left to sync, the lists are empty and tableComment is null instead of a
  // stored/live pair.
  EXPECT_EQ(again["data"], Json::parse(R"({"added":[],"dropped":[],"changed":[],"tableComment":null,"missing":false})"));
  EXPECT_EQ(p.Post("/api/tools/diffDb?dbId=" + dbId)["data"]["tablesChanged"], Json::array());
}

TEST(Sync, FailedSyncChangesNothing) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kPerson);
  Program p;
  std::string dbId = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "person"}}))["code"], 200);
  int64_t id = p.TableId(dbId, "person");
  SqlIn(schema, kPersonChanges);
  Json before = p.Info(id);
  Json diff = p.Post("/api/tools/diffTable?id=" + Id(id))["data"];
  // The table comment is written after the columns were inserted, deleted
  // and updated: its failure must undo all of them.
  {
    // The store is opened separately and closed at the end of the block. The trigger stays in the
    // file, so the program's next update of sys_tables aborts.
    auto db = store::Store::Open(p.StorePath());
    db->Exec("CREATE TRIGGER no_table_update BEFORE UPDATE ON sys_tables BEGIN SELECT RAISE(ABORT, 'disk says no'); "
             "END");
  }
  Json r = p.Post("/api/tools/syncTable?id=" + Id(id));
  // The answer carries code 1 and the abort text from SQLite.
  EXPECT_EQ(r["code"], 1) << r.dump();
  EXPECT_EQ(r["msg"], "disk says no");
  // Stored table and columns match the state before the sync, so the column inserts, deletes and
  // updates were all rolled back.
  EXPECT_EQ(p.Info(id), before);
  // Because nothing was written, the diff is unchanged as well.
  EXPECT_EQ(p.Post("/api/tools/diffTable?id=" + Id(id))["data"], diff);
}

// Needs no MariaDB: every case is refused before any target is reached.
TEST(Sync, BadInputIsRefused) {
  Program p;
  struct Case {
    std::string target;
    std::string msg;
  };
  // A non-numeric id gets the same message as a missing one. An id of no stored table names the
  // id, and an unknown profile gets "数据文件访问错误！".
  const Case cases[] = {
      {"/api/tools/diffTable", "ID 不能为空！"},
      {"/api/tools/syncTable?id=abc", "ID 不能为空！"},
      {"/api/tools/diffTable?id=999", "表不存在：999"},
      {"/api/tools/syncTable?id=999", "表不存在：999"},
      {"/api/tools/diffDb", "dbId 不能为空！"},
      {"/api/tools/diffDb?dbId=999", "数据文件访问错误！"},
  };
  for (const auto& c : cases) {
    Json r = p.Post(c.target);
    EXPECT_NE(r["code"], 200) << c.target;
    EXPECT_EQ(r["msg"], c.msg) << c.target << " " << r.dump();
  }
}

}  // namespace
}  // namespace vintrel::test
