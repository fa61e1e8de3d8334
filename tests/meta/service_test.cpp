// Listing, paging and deleting stored tables, on a real store file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>

#include "meta/sys_table_service.h"
#include "store/store.h"

namespace vintrel::meta {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh store file in its own temporary directory, migrated before any table is
// added.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vintrel-meta-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX of the writable buffer in place and returns that same
    // buffer, which becomes the directory path.
    dir_ = mkdtemp(tmpl.data());
    db = store::Store::Open((dir_ / "store.db").string());
    // Migrate must run before AddTable, because Create writes into the tables it sets up.
    db->Migrate();
  }
  void TearDown() override {
    // The store is closed before its directory is removed, so no open handle points at a deleted
    // file.
    db.reset();
    fs::remove_all(dir_);
  }

  // Stores a table of profile `dbId` with columns named `cols`; returns its id.
  int64_t AddTable(int64_t dbId, const std::string& name, std::vector<std::string> cols = {}, int64_t sort = 0,
                   const std::string& comment = "", const std::string& dbName = "shop") {
    store::SysTables t;
    t.DbId = dbId;
    t.DbName = dbName;
    t.TbName = name;
    t.TableComment = comment;
    t.Sort = sort;
    // Engages the optional column list even when `cols` is empty, so the table is stored with an
    // empty list of columns rather than none.
    t.Columns.emplace();
    for (auto& c : cols) {
      store::SysColumns col;
      col.ColumnName = c;
      t.Columns->push_back(col);
    }
    t.Create(*db);
    // Create fills in the new row's id.
    return t.Id;
  }

  std::vector<std::string> Names(const std::vector<store::SysTables>& tables) {
    std::vector<std::string> out;
    for (const auto& t : tables) out.push_back(t.TbName);
    return out;
  }

  fs::path dir_;
  std::unique_ptr<store::Store> db;
};

// The message of the service's refusal.
template <class F>
std::string RefusalMessage(F&& f) {
  // Returns the text of a MetaError thrown by `f`. Any other exception propagates. "<no refusal>"
  // is returned when `f` finishes normally, so a failed comparison shows a readable value.
  try {
    f();
  } catch (const MetaError& e) {
    return e.what();
  }
  return "<no refusal>";
}

TEST_F(ServiceTest, GetPageFiltersOrdersAndCounts) {
  AddTable(1, "sys_user", {}, 0, "用户");
  AddTable(1, "USER_ROLE", {}, 0, "角色");
  AddTable(1, "orders", {}, 300, "订单");
  AddTable(2, "user_log", {}, 0, "日志", "other");
  // With the other tables at 100, "orders" (300) comes first and "sysxuser" (50) comes last in
  // profile 1.
  AddTable(1, "sysxuser", {}, 50);  // the others' sort 0 is stored as 100

  struct PageCase {
    std::string name;
    store::SysTables filter;
    PageReq page;
    std::vector<std::string> want;
    int64_t count;
  };
  auto filter = [](int64_t dbId, std::string tb = "", std::string comment = "", std::string dbName = "") {
    store::SysTables f;
    f.DbId = dbId;
    f.TbName = std::move(tb);
    f.TableComment = std::move(comment);
    f.DbName = std::move(dbName);
    return f;
  };
  // Pages are {index, size}. For example, {2, 3} skips the first three matches and leaves only
  // "sysxuser". INT64_MAX as an index gives an empty page instead of overflowing the offset.
  // Matching "_" finds only names that contain a real underscore, and "user_log" is left out
  // because it is in profile 2.
  const PageCase cases[] = {
      // Highest sort first, equal sorts in insertion order.
      {"all of profile 1", filter(1), {0, 10}, {"orders", "sys_user", "USER_ROLE", "sysxuser"}, 4},
      {"page index 1 equals 0", filter(1), {1, 10}, {"orders", "sys_user", "USER_ROLE", "sysxuser"}, 4},
      {"second page", filter(1), {2, 3}, {"sysxuser"}, 4},
      {"page size 0 gives an empty page and the full count", filter(1), {1, 0}, {}, 4},
      // Names are matched as typed: ASCII case ignored, "_" and "%" plain characters.
      {"name contains user", filter(1, "user"), {0, 10}, {"sys_user", "USER_ROLE", "sysxuser"}, 3},
      {"underscore is an underscore", filter(1, "s_u"), {0, 10}, {"sys_user"}, 1},
      {"lone underscore", filter(1, "_"), {0, 10}, {"sys_user", "USER_ROLE"}, 2},
      {"percent is a percent", filter(1, "%"), {0, 10}, {}, 0},
      {"escape character itself", filter(1, "!"), {0, 10}, {}, 0},
      {"comment with an underscore", filter(1, "", "_"), {0, 10}, {}, 0},
      {"comment", filter(1, "", "角"), {0, 10}, {"USER_ROLE"}, 1},
      {"database name", filter(0, "user", "", "other"), {0, 10}, {"user_log"}, 1},
      {"every profile", filter(0, "user"), {0, 10}, {"sys_user", "USER_ROLE", "user_log", "sysxuser"}, 4},
      {"page past the end", filter(1), {9, 10}, {}, 4},
      {"page index too large to multiply", filter(1), {INT64_MAX, 10}, {}, 4},
      {"negative page index", filter(1), {-3, 2}, {"orders", "sys_user"}, 4},
      {"lowest page index", filter(1), {INT64_MIN, 2}, {"orders", "sys_user"}, 4},
      // As the target table list: a negative page size gives every match, wherever the page index points.
      {"negative page size", filter(1), {0, -2}, {"orders", "sys_user", "USER_ROLE", "sysxuser"}, 4},
      {"negative page size past the start", filter(1), {-3, INT64_MIN}, {"orders", "sys_user", "USER_ROLE", "sysxuser"}, 4},
  };
  // `count` is always the number of all matches, whatever page was asked for.
  for (const auto& c : cases) {
    auto page = SysTableService::GetPage(c.page, c.filter, *db);
    EXPECT_EQ(Names(page.list), c.want) << c.name;
    EXPECT_EQ(page.count, c.count) << c.name;
    // GetPage leaves each table's column list disengaged, so listing never loads columns.
    for (const auto& t : page.list) EXPECT_FALSE(t.Columns) << c.name;
  }
}

TEST_F(ServiceTest, DeleteSkipsIdsOfNoTable) {
  int64_t t1 = AddTable(1, "t1", {"a"});
  int64_t t2 = AddTable(1, "t2", {"b"});
  int64_t t3 = AddTable(1, "t3", {"c", "d"});
  // Ids 0 and 999 match no table and are skipped without a refusal, while t1 and t3 are deleted.
  SysTableService::DeleteSysTable({t1, 0, t3, 0, 999}, *db);
  EXPECT_EQ(db->QueryTexts("SELECT table_name FROM sys_tables"), std::vector<std::string>{"t2"});
  // The columns of deleted tables go with them: the three belonging to t1 and t3 are gone, and t2
  // keeps its one.
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns WHERE table_id<>?", {t2}), 0);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_columns WHERE table_id=?", {t2}), 1);
}

TEST_F(ServiceTest, TableNamesOfOneProfile) {
  AddTable(1, "a");
  AddTable(2, "b");
  AddTable(1, "a");
  AddTable(1, "c");
  // Duplicate names are each listed, in insertion order, and the table of profile 2 is left out.
  // An unknown profile gives an empty list, not a refusal.
  EXPECT_EQ(SysTableService::ListAllSysTableName(1, *db), (std::vector<std::string>{"a", "a", "c"}));
  EXPECT_TRUE(SysTableService::ListAllSysTableName(5, *db).empty());
  // dbId 0 counts as missing and is refused with a MetaError.
  EXPECT_EQ(RefusalMessage([&] { SysTableService::ListAllSysTableName(0, *db); }), "dbId不能为空！");
}

}  // namespace
}  // namespace vintrel::meta
