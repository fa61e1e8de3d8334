// Many threads using one store handle at once: writers wait for each other
// through the pool and SQLite's locks instead of failing, and nothing is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "fixture.h"
#include "store/store.h"

namespace vintrel::store {
namespace {

using testing::TempDir;

// Twelve writers each run twenty rounds of a create, several updates and a save. A reader keeps
// querying until all writers finish. Any exception from any thread is collected under the mutex,
// and the final counts show whether every write landed.
TEST(StoreConcurrency, ManyWritersAndReadersLoseNothing) {
  TempDir dir;
  auto db = Store::Open((dir / "busy.db").string());
  db->Migrate();

  constexpr int kWriters = 12;  // more than the pool's 10 connections
  constexpr int kPerWriter = 20;
  std::mutex mu;
  std::vector<std::string> errors;
  auto record = [&](const std::exception& e) {
    std::lock_guard lock(mu);
    errors.push_back(e.what());
  };
  std::atomic<bool> writing{true};

  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerWriter; ++i) {
        try {
          SysTables t;
          t.TbName = "t" + std::to_string(w) + "_" + std::to_string(i);
          t.DbId = w + 1;
          // Three default columns are created with the table. Create assigns the ids used by the
          // updates that follow.
          t.Columns.emplace(3);
          t.Create(*db);
          SysTables::UpdateColById(t.Id, "table_comment", "c" + std::to_string(i), *db);
          SysColumns::UpdateColById((*t.Columns)[0].Id, "is_list", "0", *db);
          SysColumns patch;  // reads the row, then writes it
          patch.Id = (*t.Columns)[1].Id;
          patch.ColumnComment = "patched";
          patch.Update(*db);
          SysDb p;
          p.DbName = t.TbName;
          p.Save(*db);
          SysTables change;
          change.Id = t.Id;
          change.Remark = "updated";
          change.Update(*db);
        } catch (const std::exception& e) {
          record(e);
        }
      }
    });
  }
  std::thread reader([&] {
    while (writing) {
      try {
        SysTables::GetTree(*db);
        SysDb::ListAll(*db);
      } catch (const std::exception& e) {
        record(e);
      }
    }
  });
  for (auto& t : threads) t.join();
  // The reader is stopped only after every writer has joined, so its queries overlap the whole
  // write phase.
  writing = false;
  reader.join();

  EXPECT_TRUE(errors.empty()) << errors.size() << " failures, first: " << errors.front();
  constexpr int kTotal = kWriters * kPerWriter;
  // 12 writers times 20 rounds gives 240 table rows, each carrying both of its updates.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables"), kTotal);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_tables WHERE remark='updated' AND "
                         "table_comment LIKE 'c%'"),
            kTotal);
  // Three columns per table gives 720 column rows, with exactly one per table changed by each
  // column update.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns"), kTotal * 3);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns WHERE is_list='0'"), kTotal);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns WHERE column_comment='patched'"), kTotal);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_db"), kTotal);
  EXPECT_LE(db->pool().OpenCount(), 10);
}


}  // namespace
}  // namespace vintrel::store
