// Ending the program with SIGKILL in the middle of importing a large schema:
// the store must open again, pass SQLite's integrity check, and hold every
// table either whole (all its columns) or not at all.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <map>
#include <thread>

#include "meta_env.h"
#include "store/store.h"

namespace vintrel::test {
namespace {

constexpr int kTables = 300;

std::string TableName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "t_%03d", i);
  return name;
}

// Columns of table i: between 4 and 20, so that a table cut short shows.
int ColumnCount(int i) { return 4 + i % 17; }

std::string LargeSchemaDdl() {
  std::string ddl;
  for (int i = 0; i < kTables; ++i) {
    ddl += "CREATE TABLE " + TableName(i) + " (id bigint PRIMARY KEY COMMENT '主键'";
    for (int c = 1; c < ColumnCount(i); ++c)
      ddl += ", c" + std::to_string(c) + " varchar(40) NULL DEFAULT 'x' COMMENT '第" + std::to_string(c) + "列'";
    ddl += ") COMMENT='表 " + std::to_string(i) + "';\n";
  }
  return ddl;
}

TEST(KillDuringImport, StoreKeepsWholeTablesOrNone) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(LargeSchemaDdl());
  Program p;
  std::string dbId = p.AddProfile(schema);

  int seenAtKill = 0;
  {
    auto watcher = store::Store::Open(p.StorePath());
    std::thread import([&] {
      try {
        HttpRequest(p.app().port(), "POST", "/api/tools/importAllTables",
                    {{"Content-Type", "application/x-www-form-urlencoded"}}, Form({{"dbId", dbId}}));
      } catch (const std::exception&) {
        // The program is killed before it answers.
      }
    });
    // Killed once a few tables are in, while the rest are still coming.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      seenAtKill = static_cast<int>(watcher->QueryInt("SELECT count(*) FROM sys_tables"));
      if (seenAtKill >= 10) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    p.app().process().Signal(SIGKILL);
    EXPECT_TRUE(p.app().process().Wait(std::chrono::seconds(10)).has_value());
    import.join();
  }  // the watcher closes too: the next open is a fresh start, as the program's
  ASSERT_GE(seenAtKill, 10) << "the import never started";

  auto db = store::Store::Open(p.StorePath());
  ASSERT_NO_THROW(db->Migrate());
  EXPECT_EQ(db->QueryTexts("PRAGMA integrity_check"), std::vector<std::string>{"ok"});

  std::map<std::string, int> expected;
  for (int i = 0; i < kTables; ++i) expected[TableName(i)] = ColumnCount(i);
  int stored = 0;
  db->Query(
      "SELECT t.table_name, (SELECT count(*) FROM sys_columns c WHERE c.table_id = t.id) FROM sys_tables t "
      "ORDER BY t.id",
      {}, [&](const store::Row& r) {
        ++stored;
        std::string name = r.Text(0);
        ASSERT_EQ(expected.count(name), 1u) << "unknown or repeated table " << name;
        EXPECT_EQ(r.Int(1), expected[name]) << name << " was stored in part";
        expected.erase(name);
      });
  EXPECT_GE(stored, seenAtKill);
  EXPECT_LT(stored, kTables) << "the kill came after the import had ended";
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns WHERE table_id NOT IN (SELECT id FROM sys_tables)"), 0)
      << "columns without their table";
}

}  // namespace
}  // namespace vintrel::test
