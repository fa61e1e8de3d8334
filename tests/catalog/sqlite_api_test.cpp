// The profile and target-table endpoints of the real program on SQLite
// profiles: the connection test (and what it refuses), listing and paging
// tables, the create statement, the refused comment change, and a WAL file
// read without files made beside it.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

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
  fs::create_directories(dir / "folder.db");
  ASSERT_EQ(::mkfifo((dir / "fifo.db").c_str(), 0600), 0);
  fs::create_symlink(dir / ".vintrel", dir / "store.db");
  const std::string missing = (dir / "missing.db").string();
  auto refused = [](const std::string& path) {
    return "连接数据库失败cannot be opened as an SQLite database: " + path;
  };
  struct Case {
    std::string path, msg;
  } cases[] = {
      {p.file(), "Test Success！"},
      // One answer whatever is at the path (nothing, no database, a folder,
      // a FIFO no one writes to, which must not hold the request)...
      {missing, refused(missing)},
      {(dir / "notes.txt").string(), refused((dir / "notes.txt").string())},
      {(dir / "folder.db").string(), refused((dir / "folder.db").string())},
      {(dir / "fifo.db").string(), refused((dir / "fifo.db").string())},
      // ...and for the program's own store, however it is named.
      {".vintrel", refused(".vintrel")},
      {(dir / ".vintrel").string(), refused((dir / ".vintrel").string())},
      {(dir / "store.db").string(), refused((dir / "store.db").string())},
  };
  for (const auto& c : cases) {
    // Host, port and user mean nothing to a SQLite profile.
    Json r = p.Post("/api/tools/testConn", "dbType=sqlite&host=ignored&port=1&user=x&dbName=" + UrlEncode(c.path));
    EXPECT_EQ(Message(r), c.msg) << c.path;
    EXPECT_EQ(r["code"], c.msg == "Test Success！" ? 200 : 1) << r.dump();
  }
  EXPECT_FALSE(fs::exists(missing));
}

// A WAL database's folder holds the database alone after its profile was
// tested, listed, read and imported (a read-only reader would leave -wal
// and -shm files there).
TEST(SqliteEndpoints, AWalDatabaseIsReadWithoutWritingBesideIt) {
  SqliteProgram p;
  const fs::path folder = p.app().dir().path() / "wal";
  fs::create_directories(folder);
  const std::string file = MakeSqliteFixture(folder, "shop.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto files = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
  };
  ASSERT_EQ(files(), std::vector<std::string>{"shop.db"});

  EXPECT_EQ(p.Post("/api/tools/testConn", "dbType=sqlite&dbName=" + UrlEncode(file))["code"], 200);
  Json saved = p.Post("/api/tools/saveDB", "dbType=sqlite&name=wal&dbName=" + UrlEncode(file));
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  const std::string id = std::to_string(saved["data"]["id"].get<int64_t>());
  EXPECT_EQ(p.Post("/api/tools/listDBTable", "dbId=" + id)["data"]["count"], 8);
  EXPECT_EQ(p.Post("/api/tools/showTableCreate4Mysql", "dbId=" + id + "&tableName=tag")["code"], 200);
  Json imported = p.Post("/api/tools/importAllTables", "dbId=" + id);
  EXPECT_EQ(imported["code"], 200) << imported.dump();
  EXPECT_EQ(files(), std::vector<std::string>{"shop.db"});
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
