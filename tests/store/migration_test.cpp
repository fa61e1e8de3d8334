// Opening the store file and bringing its tables up to date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixture.h"
#include "store/store.h"

namespace vintrel::store {
namespace {

using testing::TempDir;

// Runs SQL on a file directly, as an earlier build would have left it.
void RawSql(const std::string& path, const std::string& sql) {
  Connection conn(path);
  conn.Exec(sql);
}

std::string OpenError(const std::string& path) {
  try {
    Store::Open(path);
  } catch (const StoreError& e) {
    return e.what();
  }
  return "<opened>";
}

TEST(StoreOpen, StopsWithFixedMessages) {
  TempDir dir;
  EXPECT_EQ(OpenError(""), "数据库连接未设置！");
  EXPECT_EQ(OpenError(dir.path().string()), "连接数据库失败");                // a directory
  EXPECT_EQ(OpenError((dir / "missing" / "x.db").string()), "连接数据库失败");  // no parent
  std::ofstream(dir / "notes.txt") << "this is not a database file, just some text to fill it up";
  try {
    Store::Open((dir / "notes.txt").string());
    FAIL() << "opened a text file";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()), "连接数据库失败");
    EXPECT_EQ(e.detail(), "file is not a database");
  }
}

TEST(StoreOpen, CreatesOwnerOnlyFileWithFiveEmptyTables) {
  TempDir dir;
  const std::string path = (dir / ".vintrel").string();
  auto db = Store::Open(path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  db->Migrate();
  // The write-ahead log holds the same secrets: same owner-only mode.
  for (const char* suffix : {"-wal", "-shm"}) {
    ASSERT_EQ(stat((path + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0600) << suffix;
  }
  // Created in the migration order.
  EXPECT_EQ(db->QueryTexts("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
            (std::vector<std::string>{"biz_member", "sys_tables", "sys_db", "biz_report",
                                      "sys_columns"}));
  for (auto t : {"biz_member", "sys_tables", "sys_db", "biz_report", "sys_columns"})
    EXPECT_EQ(db->QueryInt(std::string("SELECT count(*) FROM ") + t), 0) << t;
}

TEST(StoreOpen, CheckpointLeavesEverythingInTheStoreFile) {
  TempDir dir;
  const std::string path = (dir / ".vintrel").string();
  auto db = Store::Open(path);
  db->Migrate();
  SysDb p;
  p.DbName = "shop";
  p.Save(*db);
  EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);

  db->Checkpoint();
  EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
  // A copy of the store file alone, as a user would make it, has the profile.
  std::filesystem::create_directory(dir / "copy");
  std::filesystem::copy_file(path, dir / "copy" / ".vintrel");
  auto copy = Store::Open((dir / "copy" / ".vintrel").string());
  EXPECT_EQ(SysDb::ListAll(*copy).size(), 1u);
}

TEST(StoreOpen, EveryPooledConnectionWaitsForLocks) {
  TempDir dir;
  auto db = Store::Open((dir / "s.db").string());
  std::vector<Pool::Lease> leases;
  for (int i = 0; i < 3; ++i) leases.push_back(db->Acquire());
  for (auto& l : leases) {
    auto st = l->Prepare("PRAGMA busy_timeout");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int(0), 5000);
    auto jm = l->Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(jm.Step());
    EXPECT_EQ(jm.Text(0), "wal");
  }
}

TEST(StoreOpen, PoolOpensAtMostTenConnections) {
  TempDir dir;
  auto db = Store::Open((dir / "s.db").string());
  std::vector<Pool::Lease> leases;
  for (int i = 0; i < 10; ++i) leases.push_back(db->Acquire());
  EXPECT_EQ(db->pool().OpenCount(), 10);
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    auto l = db->Acquire();
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(got.load());
  leases.pop_back();
  waiter.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(db->pool().OpenCount(), 10);
  leases.clear();
  EXPECT_LE(db->pool().IdleCount(), 4);
}

TEST(StoreOpen, ProcessWideHandleServesDefaultArguments) {
  try {
    store::Setup("");
    FAIL();
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()), "数据库连接未设置！");
  }
  TempDir dir;
  store::Setup((dir / ".vintrel").string());
  Db().Migrate();
  SysDb p;
  p.DbName = "shop";
  p.Save();
  EXPECT_EQ(SysDb::ListAll().size(), 1u);
  EXPECT_EQ(Db().path(), (dir / ".vintrel").string());
}

TEST(StoreMigration, OldFileGainsMissingColumnsAndKeepsRows) {
  TempDir dir;
  const std::string path = (dir / "old.db").string();
  RawSql(path,
         "CREATE TABLE sys_tables (id integer, db_id integer, table_name text, PRIMARY KEY (id));"
         "INSERT INTO sys_tables VALUES (4, 2, 'sys_user');"
         "CREATE TABLE sys_db (db_type text, title text, id integer, PRIMARY KEY (id));"
         "INSERT INTO sys_db VALUES ('mysql', 'dev', 9);"
         "CREATE TABLE sys_columns (id integer, table_id integer, column_key text, PRIMARY KEY (id));"
         "INSERT INTO sys_columns VALUES (1, 4, 'PRI');");
  auto db = Store::Open(path);
  db->Migrate();

  auto table = db->FindById<SysTables>(4);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->TbName, "sys_user");
  EXPECT_EQ(table->DbId, 2);
  EXPECT_EQ(table->Sort, 100);  // added with its default
  EXPECT_EQ(table->Deleted, 0);
  EXPECT_EQ(table->ClassName, "");
  EXPECT_TRUE(table->CreateTime.IsZero());

  auto profile = db->FindById<SysDb>(9);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->Title, "dev");
  EXPECT_EQ(profile->PackageName, "com.vintrel.app");

  // COLUMN_KEY existed in lower case: SQLite names are case-insensitive, so it is kept.
  auto cols = SysColumns::ListColByTableId(4, *db);
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].ColumnKey, "PRI");
  EXPECT_FALSE(cols[0].Insert);

  std::vector<std::string> names;
  db->Query("SELECT name, type, dflt_value FROM pragma_table_info('sys_tables')", {},
            [&](const Row& r) { names.push_back(r.Text(0) + ":" + r.Text(1) + ":" + r.Text(2)); });
  // Added columns carry the declared type as written in the ALTER statement.
  std::string sql = db->QueryTexts("SELECT sql FROM sqlite_master WHERE name='sys_tables'").front();
  EXPECT_NE(sql.find("\"sort\" integer DEFAULT 100"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\"tree\" numeric"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\"create_time\" datetime"), std::string::npos) << sql;
  ASSERT_EQ(names.size(), 34u);
  // Old columns first, then the added ones in declared order.
  EXPECT_EQ(names[2], "table_name:TEXT:");
  EXPECT_EQ(names[3], "db_name:TEXT:");
  EXPECT_NE(std::find(names.begin(), names.end(), "sort:INTEGER:100"), names.end());
  EXPECT_EQ(names.back(), "deleted:INTEGER:0");
}

TEST(StoreMigration, RunningTwiceChangesNothing) {
  TempDir dir;
  auto db = Store::Open((dir / "s.db").string());
  db->Migrate();
  std::string before = db->QueryTexts("SELECT group_concat(sql, ';') FROM sqlite_master").front();
  db->Migrate();
  EXPECT_EQ(db->QueryTexts("SELECT group_concat(sql, ';') FROM sqlite_master").front(), before);
}

TEST(StoreMigration, FirstFailureEndsTheMigration) {
  TempDir dir;
  const std::string path = (dir / "s.db").string();
  RawSql(path, "CREATE VIEW sys_db AS SELECT 1 AS x");  // cannot gain columns
  auto db = Store::Open(path);
  EXPECT_THROW(db->Migrate(), StoreError);
  EXPECT_EQ(db->QueryTexts("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
            (std::vector<std::string>{"biz_member", "sys_tables"}));
}

}  // namespace
}  // namespace vintrel::store
