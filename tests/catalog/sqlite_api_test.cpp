// The profile and target-table endpoints of the real program on SQLite
// profiles: the connection test, listing and paging tables, the create
// statement, and the refused comment change.
#include <gtest/gtest.h>

#include <filesystem>

#include "sqlite_fixture.h"
#include "catalog/sqlite/sqlite_catalog.h"

namespace vintrel::test {
namespace {

namespace fs = std::filesystem;

std::string Message(const Json& answer) { return answer["msg"].get<std::string>(); }

TEST(SqliteEndpoints, ConnectionTestOpensTheFileAndCreatesNone) {
  SqliteProgram p;
  const fs::path dir = p.app().dir().path();
  WriteFile(dir / "notes.txt", std::string(2048, 'n'));
  const std::string missing = (dir / "missing.db").string();
  struct Case {
    std::string path, msg;
  } cases[] = {
      {p.file(), "Test Success！"},
      {missing, "连接数据库失败no such SQLite database file: " + missing},
      {(dir / "notes.txt").string(), "连接数据库失败file is not a database: " + (dir / "notes.txt").string()},
  };
  for (const auto& c : cases) {
    // Host, port and user mean nothing to a SQLite profile.
    Json r = p.Post("/api/tools/testConn", "dbType=sqlite&host=ignored&port=1&user=x&dbName=" + UrlEncode(c.path));
    EXPECT_EQ(Message(r), c.msg) << c.path;
    EXPECT_EQ(r["code"], c.msg == "Test Success！" ? 200 : 1) << r.dump();
  }
  EXPECT_FALSE(fs::exists(missing));
}

TEST(SqliteEndpoints, ListsPagesAndShowsCreateStatements) {
  SqliteProgram p;
  Json page = p.Post("/api/tools/listDBTable", "dbId=" + p.dbId() + "&pageIndex=2&pageSize=3");
  ASSERT_EQ(page["code"], 200) << page.dump();
  EXPECT_EQ(page["data"]["count"], 8);
  EXPECT_EQ(page["data"]["dbName"], p.file());
  ASSERT_EQ(page["data"]["list"].size(), 3u);
  EXPECT_EQ(page["data"]["list"][0]["tableName"], "order_line");
  EXPECT_EQ(page["data"]["list"][0]["engine"], "SQLite");
  EXPECT_EQ(page["data"]["list"][0]["columns"], nullptr);

  Json filtered = p.Post("/api/tools/listDBTable", "dbId=" + p.dbId() + "&tableName=_");
  EXPECT_EQ(filtered["data"]["count"], 2);

  Json create = p.Post("/api/tools/showTableCreate4Mysql", "dbId=" + p.dbId() + "&tableName=" + UrlEncode("用户"));
  EXPECT_EQ(create["code"], 200);
  EXPECT_EQ(create["data"], "CREATE TABLE 用户 (\n  编号 INTEGER PRIMARY KEY,\n  名称 VARCHAR(50) NOT NULL\n)");
  Json missing = p.Post("/api/tools/showTableCreate4Mysql", "dbId=" + p.dbId() + "&tableName=nope");
  // A failed read answers as the MySQL kind's does: code 500 with the text.
  EXPECT_EQ(missing["code"], 500);
  EXPECT_EQ(Message(missing), "no such table: nope");
}

TEST(SqliteEndpoints, CommentChangeAnswersThatSqliteHasNone) {
  SqliteProgram p;
  const std::string before = ReadFile(p.file());
  Json r = p.Post("/api/tools/db/alterTableComment", "dbId=" + p.dbId() + "&tableName=tag&comment=" + UrlEncode("标签"));
  EXPECT_EQ(r["code"], 500) << r.dump();
  EXPECT_EQ(Message(r), catalog::kNoTableComments);
  EXPECT_EQ(ReadFile(p.file()), before);
}

// A profile whose path changes reads the new file at the next request.
TEST(SqliteEndpoints, ASavedPathChangeReadsTheNewFile) {
  SqliteProgram p;
  ASSERT_EQ(p.Post("/api/tools/listDBTable", "dbId=" + p.dbId())["data"]["count"], 8);
  const fs::path other = p.app().dir().path() / "other.db";
  MakeSqliteFile(other, "CREATE TABLE only_one (id INTEGER PRIMARY KEY);");
  Json saved = p.Post("/api/tools/saveDB", "id=" + p.dbId() + "&dbType=sqlite&name=f&dbName=" + UrlEncode(other.string()));
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  Json list = p.Post("/api/tools/listDBTable", "dbId=" + p.dbId());
  EXPECT_EQ(list["data"]["count"], 1);
  EXPECT_EQ(list["data"]["list"][0]["tableName"], "only_one");
}

}  // namespace
}  // namespace vintrel::test
