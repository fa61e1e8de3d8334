// Importing from a SQLite profile through the real program: every table and
// view with its columns, keys and create statement; selected tables; columns
// added to the file later appended; a second import; edits kept.
#include <gtest/gtest.h>

#include <set>

#include "sqlite_fixture.h"

namespace vintrel::test {
namespace {

// Reads one field of each element as a string, in list order. The JSON library throws if a value
// is not a string, for example a numeric id.
std::vector<std::string> Field(const Json& list, const char* field) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c[field].get<std::string>());
  return out;
}

// Returns the first table with that name in listing order, or 0 if none. Unlike Program::TableId,
// it does not pick the smallest id.
int64_t TableId(SqliteProgram& p, const std::string& name) {
  for (const auto& t : p.Tables())
    if (t["tbName"] == name) return t["id"];
  return 0;
}

// Returns only the data of getSysTableInfo, without checking the answer's code.
Json Info(SqliteProgram& p, int64_t id) { return p.Post("/api/tools/getSysTableInfo?id=" + std::to_string(id))["data"]; }

TEST(SqliteImport, EveryTableWithColumnsKeysAndCreateStatement) {
  SqliteProgram p;
  Json r = p.Post("/api/tools/importAllTables", "dbId=" + p.dbId());
  // The count in the message covers tables and the view together: eight names, with
  // customer_orders among them.
  EXPECT_EQ(r["msg"], "添加成功！导入表(视图)数量：8") << r.dump();
  std::multiset<std::string> names;
  // A multiset, so a table imported twice would show up as a mismatch.
  for (const auto& t : p.Tables()) names.insert(t["tbName"]);
  EXPECT_EQ(names, (std::multiset<std::string>{"customer", "customer_orders", "order header", "order_line", "product",
                                               "shipment", "tag", "用户"}));

  Json line = Info(p, TableId(p, "order_line"));
  EXPECT_EQ(line["info"]["dbName"], p.file());
  // `rfind(prefix, 0) == 0` is a prefix test: the stored statement must begin with the CREATE
  // TABLE text.
  EXPECT_EQ(line["info"]["createSql"].get<std::string>().rfind("CREATE TABLE order_line (", 0), 0u);
  EXPECT_EQ(Field(line["list"], "columnName"), (std::vector<std::string>{"order_id", "line_no", "sku", "qty"}));
  // Both columns of a composite primary key are marked "PRI". isRequired is the text "1" or empty,
  // not a boolean.
  EXPECT_EQ(Field(line["list"], "columnKey"), (std::vector<std::string>{"PRI", "PRI", "", ""}));
  EXPECT_EQ(Field(line["list"], "columnType"), (std::vector<std::string>{"INTEGER", "INT", "INTEGER", "INT"}));
  EXPECT_EQ(Field(line["list"], "isRequired"), (std::vector<std::string>{"1", "1", "", "1"}));
  // Asserted first so that indexing [1] below cannot read past the list.
  ASSERT_EQ(line["foreignKeys"].size(), 2u) << line.dump();
  EXPECT_EQ(line["foreignKeys"][1]["refTableName"], "product");
  EXPECT_EQ(line["foreignKeys"][1]["deleteRule"], "SET NULL");
  EXPECT_EQ(line["foreignKeys"][1]["columns"][0]["refColumnName"], "sku");
  EXPECT_EQ(line["indexes"][0]["indexName"], "PRIMARY");

  Json customer = Info(p, TableId(p, "customer"));
  EXPECT_EQ(Field(customer["list"], "columnKey")[1], "UNI");
  EXPECT_EQ(Field(customer["list"], "columnDefault")[2], "'n/a'");
  EXPECT_EQ(customer["info"]["tableComment"], "");

  Json view = Info(p, TableId(p, "customer_orders"));
  // A view is stored with an empty create statement and no indexes, but still has its columns.
  EXPECT_EQ(view["info"]["createSql"], "");
  EXPECT_EQ(view["list"].size(), 3u);
  EXPECT_TRUE(view["indexes"].empty());

  // A second run adds nothing.
  EXPECT_EQ(p.Post("/api/tools/importAllTables", "dbId=" + p.dbId())["code"], 200);
  // The import of all tables skips tables already stored, so the count stays at 8.
  EXPECT_EQ(p.Tables().size(), 8u);
}

TEST(SqliteImport, SelectedTablesAppendAndEditsThatStay) {
  SqliteProgram p;
  // Table names are comma-separated in one field and URL-encoded, because they contain a space and
  // non-ASCII characters.
  Json r = p.Post("/api/tools/importTable", "dbId=" + p.dbId() + "&tables=" + UrlEncode("用户,order header"));
  ASSERT_EQ(r["msg"], "添加成功！") << r.dump();
  int64_t users = TableId(p, "用户");
  ASSERT_NE(users, 0);
  Json cols = Info(p, users)["list"];
  EXPECT_EQ(Field(cols, "columnName"), (std::vector<std::string>{"编号", "名称"}));
  // The id of the second stored column, whose comment is edited next and must survive the appends
  // and the re-import.
  int64_t nameCol = cols[1]["id"];
  ASSERT_EQ(p.Post("/api/tools/updateTbColCol?id=" + std::to_string(nameCol) + "&name=column_comment&value=" +
                   UrlEncode("用户名"))["code"],
            200);

  // Nothing new to append; then a column added to the file (by another
  // program: this one only reads) is appended and the edit stays.
  const std::string append = "dbId=" + p.dbId() + "&tableName=" + UrlEncode("用户");
  // Appending with nothing new still answers success and leaves the two columns as they are.
  EXPECT_EQ(p.Post("/api/tools/appendCols", append)["msg"], "合并成功！");
  EXPECT_EQ(Info(p, users)["list"].size(), 2u);
  // The file is altered directly, so the program's next read sees a third column.
  RunSqlite(p.file(), "ALTER TABLE 用户 ADD COLUMN 邮箱 VARCHAR(64) NOT NULL DEFAULT ''");
  EXPECT_EQ(p.Post("/api/tools/appendCols", append)["msg"], "合并成功！");
  cols = Info(p, users)["list"];
  EXPECT_EQ(Field(cols, "columnName"), (std::vector<std::string>{"编号", "名称", "邮箱"}));
  EXPECT_EQ(cols[1]["columnComment"], "用户名");
  // The type is stored as the file declares it, with its length.
  EXPECT_EQ(cols[2]["columnType"], "VARCHAR(64)");

  // Importing a table again keeps a second record beside the edited one.
  ASSERT_EQ(p.Post("/api/tools/importTable", "dbId=" + p.dbId() + "&tables=" + UrlEncode("用户"))["code"], 200);
  int copies = 0;
  for (const auto& t : p.Tables()) copies += t["tbName"] == "用户";
  EXPECT_EQ(copies, 2);
  // The earlier record, found by its old id, keeps the edited comment.
  EXPECT_EQ(Info(p, users)["list"][1]["columnComment"], "用户名");

  // A name the file does not have is refused.
  Json missing = p.Post("/api/tools/importTable", "dbId=" + p.dbId() + "&tables=nope");
  EXPECT_NE(missing["code"], 200) << missing.dump();
}

}  // namespace
}  // namespace vintrel::test
