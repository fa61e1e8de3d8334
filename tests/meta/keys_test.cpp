// Indexes and foreign keys of imported tables: stored by every import path
// as the target's catalogue has them, answered by getSysTableInfo, kept up
// to date by later imports and appends, and deleted with their tables.
#include <gtest/gtest.h>

#include <set>

#include "meta_env.h"
#include "store/store.h"

namespace vintrel::test {
namespace {

// The keys in a getSysTableInfo answer, one line per key part, written as
// CatalogueKeyLines writes the server's.
std::multiset<std::string> KeyLines(const Json& data) {
  // Each index column becomes "table index U-or-dash type column subPart", for example "child
  // PRIMARY U BTREE id 0". A multiset, so duplicates and order do not matter in the comparisons.
  std::multiset<std::string> lines;
  const std::string table = data["info"]["tbName"];
  for (const auto& i : data["indexes"])
    for (const auto& c : i["columns"])
      lines.insert(table + " " + i["indexName"].get<std::string>() + " " + (i["unique"].get<bool>() ? "U" : "-") +
                   " " + i["indexType"].get<std::string>() + " " + c["columnName"].get<std::string>() + " " +
                   std::to_string(c["subPart"].get<int64_t>()));
  // Each foreign-key column becomes "table fk column schema.reftable.refcolumn updateRule
  // deleteRule", with the update rule first.
  for (const auto& f : data["foreignKeys"])
    for (const auto& c : f["columns"])
      lines.insert(table + " " + f["fkName"].get<std::string>() + " " + c["columnName"].get<std::string>() + " " +
                   f["refSchema"].get<std::string>() + "." + f["refTableName"].get<std::string>() + "." +
                   c["refColumnName"].get<std::string>() + " " + f["updateRule"].get<std::string>() + " " +
                   f["deleteRule"].get<std::string>());
  return lines;
}

// Member names in the order the Json object iterates them. The shape checks below compare lists,
// so they depend on that order.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The given string field of each element, in array order, so that the order of indexes and key
// parts is checked.
std::vector<std::string> Names(const Json& keys, const char* field) {
  std::vector<std::string> names;
  for (const auto& k : keys) names.push_back(k[field]);
  return names;
}

// Opens the store directly and adds up the rows of the four key tables. The sum is 0 only when all
// four are empty.
int64_t KeyRows(Program& p) {
  auto db = store::Store::Open(p.StorePath());
  return db->QueryInt("SELECT (SELECT count(*) FROM sys_indexes) + (SELECT count(*) FROM sys_index_columns) + "
                      "(SELECT count(*) FROM sys_foreign_keys) + (SELECT count(*) FROM sys_foreign_key_columns)");
}

TEST(Keys, SakilaStoredExactlyAsTheCatalogueSays) {
  REQUIRE_MARIADB();
  if (!LoadSakila()) GTEST_SKIP() << "../shared/fixtures/sakila-schema.sql is absent";

  Program p;
  std::string dbId = p.AddProfile("sakila");
  ASSERT_EQ(p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}))["code"], 200);
  std::multiset<std::string> stored;
  // The keys of every imported table, merged into one multiset and compared with what the server's
  // catalogue lists.
  for (const auto& t : p.Tables(dbId)) stored.merge(KeyLines(p.Info(t["id"])));
  auto want = CatalogueKeyLines("sakila");
  EXPECT_EQ(stored, want);
  // The sakila catalogue has many keys, so an empty or near-empty result on both sides cannot pass
  // unnoticed.
  EXPECT_GT(want.size(), 60u);

  // The answer's shape: info and list as before, then the keys of the table.
  Json filmActor = p.Info(p.TableId(dbId, "film_actor"));
  // The keys come after info and list, as two members of their own.
  EXPECT_EQ(Keys(filmActor), (std::vector<std::string>{"info", "list", "indexes", "foreignKeys"}));
  EXPECT_EQ(Names(filmActor["indexes"], "indexName"), (std::vector<std::string>{"PRIMARY", "idx_fk_film_id"}));
  const Json& primary = filmActor["indexes"][0];
  EXPECT_EQ(Keys(primary), (std::vector<std::string>{"id", "tableId", "indexName", "unique", "indexType", "columns",
                                                     "createTime", "updateTime", "deleted"}));
  EXPECT_EQ(primary["tableId"], filmActor["info"]["id"]);
  // Key parts keep their order within the index: actor_id, then film_id.
  EXPECT_EQ(Names(primary["columns"], "columnName"), (std::vector<std::string>{"actor_id", "film_id"}));
  EXPECT_EQ(Keys(primary["columns"][0]),
            (std::vector<std::string>{"id", "indexId", "columnName", "subPart", "createTime", "updateTime", "deleted"}));
  const Json& fk = filmActor["foreignKeys"][0];
  EXPECT_EQ(Keys(fk), (std::vector<std::string>{"id", "tableId", "fkName", "refSchema", "refTableName", "updateRule",
                                                "deleteRule", "columns", "createTime", "updateTime", "deleted"}));
  EXPECT_EQ(fk["fkName"], "fk_film_actor_actor");
  EXPECT_EQ(fk["refTableName"], "actor");
  EXPECT_EQ(fk["updateRule"], "CASCADE");
  // The update and delete rules are stored separately; here they differ.
  EXPECT_EQ(fk["deleteRule"], "RESTRICT");
  EXPECT_EQ(Keys(fk["columns"][0]), (std::vector<std::string>{"id", "foreignKeyId", "columnName", "refColumnName",
                                                              "createTime", "updateTime", "deleted"}));
  // A view has neither: empty lists, not null.
  Json view = p.Info(p.TableId(dbId, "actor_info"));
  // A view comes back with empty arrays for both lists, never null.
  EXPECT_EQ(view["indexes"], Json::array());
  EXPECT_EQ(view["foreignKeys"], Json::array());
}

// parent has a primary key and a unique key. child has a primary key, an 8-character prefix index
// and a foreign key with ON DELETE CASCADE and no ON UPDATE clause.
constexpr const char* kShop =
    "CREATE TABLE parent (id int PRIMARY KEY, code varchar(40) NOT NULL, UNIQUE KEY uk_code (code));\n"
    "CREATE TABLE child (\n"
    "  id int PRIMARY KEY, parent_id int, name varchar(60),\n"
    "  KEY idx_name (name(8)),\n"
    "  CONSTRAINT fk_child_parent FOREIGN KEY (parent_id) REFERENCES parent (id) ON DELETE CASCADE\n"
    ");\n";

TEST(Keys, EveryImportPathFollowsTheTarget) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kShop);
  Program p;
  std::string dbId = p.AddProfile(schema);

  // Selected tables.
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "child"}}))["code"], 200);
  int64_t child = p.TableId(dbId, "child");
  Json info = p.Info(child);
  // The foreign key also shows up as an index of the same name, because InnoDB indexes a
  // foreign-key column that has no index yet. The update rule is RESTRICT, since none was given,
  // and the delete rule is CASCADE.
  EXPECT_EQ(KeyLines(info), (std::multiset<std::string>{
                                "child PRIMARY U BTREE id 0", "child idx_name - BTREE name 8",
                                "child fk_child_parent - BTREE parent_id 0",
                                "child fk_child_parent parent_id " + schema + ".parent.id RESTRICT CASCADE"}));

  // The append brings the keys up to date with the columns.
  SqlIn(schema, "ALTER TABLE child DROP FOREIGN KEY fk_child_parent, ADD COLUMN note text, ADD KEY idx_note (note(5));");
  // Dropping the constraint leaves its index behind, so the append drops the foreign key but keeps
  // fk_child_parent among the indexes, with idx_note added last.
  ASSERT_EQ(p.Post("/api/tools/appendCols", Form({{"dbId", dbId}, {"tableName", "child"}}))["code"], 200);
  info = p.Info(child);
  EXPECT_EQ(info["foreignKeys"], Json::array());
  EXPECT_EQ(Names(info["indexes"], "indexName"),
            (std::vector<std::string>{"PRIMARY", "idx_name", "fk_child_parent", "idx_note"}));

  // Importing all tables creates parent with its keys and refreshes child's.
  SqlIn(schema, "ALTER TABLE child ADD CONSTRAINT fk_again FOREIGN KEY (parent_id) REFERENCES parent (id) "
                "ON UPDATE SET NULL;");
  // This run creates parent and replaces child's stored keys with the catalogue's, so only
  // fk_again remains.
  ASSERT_EQ(p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}))["code"], 200);
  info = p.Info(child);
  ASSERT_EQ(info["foreignKeys"].size(), 1u);
  EXPECT_EQ(info["foreignKeys"][0]["fkName"], "fk_again");
  EXPECT_EQ(info["foreignKeys"][0]["updateRule"], "SET NULL");
  Json parent = p.Info(p.TableId(dbId, "parent"));
  EXPECT_EQ(KeyLines(parent), (std::multiset<std::string>{"parent PRIMARY U BTREE id 0", "parent uk_code U BTREE code 0"}));
  std::multiset<std::string> stored = KeyLines(info);
  stored.merge(KeyLines(parent));
  // child and parent together hold exactly what the catalogue lists for the schema.
  EXPECT_EQ(stored, CatalogueKeyLines(schema));

  // Nothing changed in the target: the stored keys are not rewritten.
  ASSERT_EQ(p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}))["code"], 200);
  ASSERT_EQ(p.Post("/api/tools/appendCols", Form({{"dbId", dbId}, {"tableName", "child"}}))["code"], 200);
  Json again = p.Info(child);
  // Whole records are compared, ids and times included, so rewriting the same keys would show up
  // here.
  EXPECT_EQ(again["indexes"], info["indexes"]);
  EXPECT_EQ(again["foreignKeys"], info["foreignKeys"]);
}

TEST(Keys, DeletedAndClearedWithTheirTables) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kShop);
  Program p;
  std::string dbId = p.AddProfile(schema);
  ASSERT_EQ(p.Post("/api/tools/importAllTables", Form({{"dbId", dbId}}))["code"], 200);
  int64_t parent = p.TableId(dbId, "parent"), child = p.TableId(dbId, "child");
  // parent: the index rows for PRIMARY and uk_code, plus one key-part row each.
  const int64_t parentRows = 2 + 2;  // two indexes of one column each
  // child: three indexes (PRIMARY, idx_name, fk_child_parent) with one key part each, plus one
  // foreign key with one column.
  const int64_t childRows = 3 + 3 + 1 + 1;
  ASSERT_EQ(KeyRows(p), parentRows + childRows);

  // Deleting child removes exactly its 8 key rows; parent's keys stay.
  ASSERT_EQ(p.Post("/api/tools/delTable", "ids=" + std::to_string(child))["code"], 200);
  EXPECT_EQ(KeyRows(p), parentRows);
  EXPECT_EQ(p.Info(parent)["indexes"].size(), 2u);

  // Importing child again stores its keys anew, so the count is back to the full total.
  ASSERT_EQ(p.Post("/api/tools/importTable", Form({{"dbId", dbId}, {"tables", "child"}}))["code"], 200);
  ASSERT_EQ(KeyRows(p), parentRows + childRows);
  ASSERT_EQ(p.Post("/api/tools/clearSysTable")["code"], 200);
  // Clearing all tables empties all four key tables.
  EXPECT_EQ(KeyRows(p), 0);
}

}  // namespace
}  // namespace vintrel::test
