// Opening the store file and bringing its tables up to date.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "fixture.h"
#include "store/store.h"

namespace vintrel::store {
namespace {

using testing::TempDir;

// Runs SQL on a file directly, as an earlier build would have left it.
void RawSql(const std::string& path, const std::string& sql) {
  // The connection is opened directly rather than through Store::Open, so the file is shaped
  // exactly as the SQL leaves it.
  Connection conn(path);
  conn.Exec(sql);
}

// Returns the StoreError text, or "<opened>" when opening succeeds, so each case compares a single
// string.
std::string OpenError(const std::string& path) {
  try {
    Store::Open(path);
  } catch (const StoreError& e) {
    return e.what();
  }
  return "<opened>";
}

// An empty path has its own message. A folder, a missing parent folder and a file that is not a
// database all share the connect-failure message. For the last one, SQLite's reason is kept in
// detail().
TEST(StoreOpen, StopsWithFixedMessages) {
  TempDir dir;
  EXPECT_EQ(OpenError(""), "数据库连接未设置！");
  EXPECT_EQ(OpenError(dir.path().string()), "连接数据库失败");                // a directory
  EXPECT_EQ(OpenError((dir / "missing" / "x.db").string()), "连接数据库失败");  // no parent
  std::ofstream(dir / "notes.txt") << "this is not a database file, just some text to fill it up";
  try {
    // This only throws if Open reads the file, not merely opens it.
    Store::Open((dir / "notes.txt").string());
    FAIL() << "opened a text file";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()), "连接数据库失败");
    EXPECT_EQ(e.detail(), "file is not a database");
  }
}

TEST(StoreOpen, CreatesOwnerOnlyFileWithNineEmptyTables) {
  TempDir dir;
  const std::string path = (dir / ".vintrel").string();
  auto db = Store::Open(path);
  db->Migrate();
  // Created in the migration order.
  EXPECT_EQ(db->QueryTexts("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
            (std::vector<std::string>{"biz_member", "sys_tables", "sys_db", "biz_report",
                                      "sys_columns", "sys_indexes", "sys_index_columns",
                                      "sys_foreign_keys", "sys_foreign_key_columns", "sys_gen_files"}));
  for (auto t : {"biz_member", "sys_tables", "sys_db", "biz_report", "sys_columns", "sys_indexes",
                 "sys_index_columns", "sys_foreign_keys", "sys_foreign_key_columns", "sys_gen_files"})
    EXPECT_EQ(db->QueryInt(std::string("SELECT count(*) FROM ") + t), 0) << t;

#ifdef _WIN32
  // Windows has no POSIX mode bits to check, so the rest of the test is skipped there.
  GTEST_SKIP() << "owner-only mode: Windows files have no POSIX mode bits; the store is guarded by the "
                  "user profile's access control lists";
#endif
  // The store and its write-ahead log hold the same secrets: owner-only mode.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    ASSERT_EQ(stat((path + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0600) << suffix;
  }
}

// After a Save, the new row sits in the -wal file. Checkpoint must empty the log to zero bytes, so
// that a copy of the main file alone still holds the row.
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
  // Three leases are held at once, so the checks run on three distinct connections rather than one
  // reused connection.
  for (int i = 0; i < 3; ++i) leases.push_back(db->Acquire());
  for (auto& l : leases) {
    auto st = l->Prepare("PRAGMA busy_timeout");
    ASSERT_TRUE(st.Step());
    // Every connection waits up to 5000 ms on a lock instead of failing at once, and runs in WAL
    // mode.
    EXPECT_EQ(st.Int(0), 5000);
    auto jm = l->Prepare("PRAGMA journal_mode");
    ASSERT_TRUE(jm.Step());
    EXPECT_EQ(jm.Text(0), "wal");
  }
}

// With ten leases out, an eleventh Acquire blocks; it is still waiting after 150 ms. Returning one
// lease wakes the waiter, and the open count stays 10, so that connection is reused rather than
// opened anew. Once all leases are returned, at most four stay idle.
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

// Setup("") fails with the same message as Open(""). After Setup with a path, Db() is the
// process-wide store, and calls that take no store argument use it.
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
  // The file has three tables with only a few columns each and one row each; Migrate must add the
  // rest.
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
  // Added columns with a declared default give that value to old rows. Those without one read as
  // empty, zero or the zero time.
  EXPECT_EQ(table->Sort, 100);  // added with its default
  EXPECT_EQ(table->Deleted, 0);
  EXPECT_EQ(table->ClassName, "");
  EXPECT_TRUE(table->CreateTime.IsZero());

  auto profile = db->FindById<SysDb>(9);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->Title, "dev");
  EXPECT_EQ(profile->PackageName, "com.vintrel.app");
  EXPECT_EQ(profile->SchemaName, "public");

  // COLUMN_KEY existed in lower case: SQLite names are case-insensitive, so it is kept.
  auto cols = SysColumns::ListColByTableId(4, *db);
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].ColumnKey, "PRI");
  // The added "insert" column has no default, and the old row reads it as false.
  EXPECT_FALSE(cols[0].Insert);

  std::vector<std::string> names;
  db->Query("SELECT name, type, dflt_value FROM pragma_table_info('sys_tables')", {},
            [&](const Row& r) { names.push_back(r.Text(0) + ":" + r.Text(1) + ":" + r.Text(2)); });
  // Added columns carry the declared type as written in the ALTER statement.
  std::string sql = db->QueryTexts("SELECT sql FROM sqlite_master WHERE name='sys_tables'").front();
  EXPECT_NE(sql.find("\"sort\" integer DEFAULT 100"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\"tree\" numeric"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\"create_time\" datetime"), std::string::npos) << sql;
  // 34 columns: the 3 the old table had plus 31 added.
  ASSERT_EQ(names.size(), 34u);
  // Old columns first, then the added ones in declared order.
  EXPECT_EQ(names[2], "table_name:TEXT:");
  EXPECT_EQ(names[3], "db_name:TEXT:");
  EXPECT_NE(std::find(names.begin(), names.end(), "sort:INTEGER:100"), names.end());
  EXPECT_EQ(names.back(), "deleted:INTEGER:0");
}

// The five tables exactly as the build before index and foreign-key storage
// created them, with a row in each.
constexpr const char* kStoreWithoutKeys = R"sql(
CREATE TABLE "biz_member" ("id" integer,"create_time" datetime,"update_time" datetime,"deleted" integer DEFAULT 0,"phone" text,"idcard" text,"realname" text,PRIMARY KEY ("id"));
CREATE TABLE "sys_tables" ("id" integer,"db_id" integer,"db_name" text,"table_name" text,"table_comment" text,"class_name" text,"tpl_category" text,"package_name" text,"module_name" text,"func_name" text,"func_author" text,"sort" integer DEFAULT 100,"pk_column" text,"pk_go_field" text,"pk_json_field" text,"options" text,"tree_code" text,"tree_parent_code" text,"tree_name" text,"tree" numeric,"crud" numeric,"remark" text,"is_data_scope" integer,"is_actions" integer,"is_auth" integer,"is_logical_delete" text,"logical_delete" numeric,"logical_delete_column" text,"create_by" text,"update_by" text,"create_sql" text,"create_time" datetime,"update_time" datetime,"deleted" integer DEFAULT 0,PRIMARY KEY ("id"));
CREATE TABLE "sys_db" ("db_type" text,"title" text,"user" text,"pwd" text,"host" text,"port" text,"db_name" text,"remark" text,"package_name" text DEFAULT 'com.vintrel.app',"id" integer,"create_time" datetime,"update_time" datetime,"deleted" integer DEFAULT 0,PRIMARY KEY ("id"));
CREATE TABLE "biz_report" ("file_name" text,"file_path" text,"id" integer,"create_time" datetime,"update_time" datetime,"deleted" integer DEFAULT 0,PRIMARY KEY ("id"));
CREATE TABLE "sys_columns" ("id" integer,"table_id" integer,"column_name" text,"column_comment" text,"column_type" text,"column_default" text,"COLUMN_KEY" text,"go_type" text,"go_field" text,"json_field" text,"java_type" text,"is_increment" text,"is_required" text,"is_insert" text,"is_edit" text,"is_list" text,"is_query" text,"query_type" text,"html_type" text,"dict_type" text,"sort" integer,"list" text,"super_column" numeric,"usable_column" numeric,"increment" numeric,"insert" numeric,"edit" numeric,"query" numeric,"remark" text,"fk_table_name" text,"fk_table_name_class" text,"fk_table_name_package" text,"fk_label_id" text,"fk_label_name" text,"create_time" datetime,"update_time" datetime,"deleted" integer DEFAULT 0,PRIMARY KEY ("id"));
INSERT INTO biz_member (id, phone, realname) VALUES (3, '13800000000', '张三');
INSERT INTO sys_db (id, db_type, title, pwd, db_name, package_name) VALUES (9, 'mysql', 'dev', 's3cret', 'shop', 'com.acme');
INSERT INTO sys_tables (id, db_id, table_name, class_name, sort, create_sql, create_time)
  VALUES (4, 9, 'orders', 'Orders', 7, 'CREATE TABLE orders (id int)', '2024-03-05 09:07:01.25+08:00');
INSERT INTO sys_columns (id, table_id, column_name, "COLUMN_KEY", "insert", sort) VALUES (11, 4, 'id', 'PRI', 1, 1);
INSERT INTO sys_columns (id, table_id, column_name, remark, sort) VALUES (12, 4, 'note', '备注', 2);
INSERT INTO biz_report (id, file_name) VALUES (1, 'a.docx');
)sql";

// Every row of every table named, as text, in id order.
// The columns of each table, for reading the same columns after a migration
// that added some.
std::map<std::string, std::string> ColumnLists(Store& db, std::initializer_list<const char*> tables) {
  // Builds, for each table, its column names quoted and comma separated. A table with id and phone
  // gives "id","phone". After a migration that adds columns, this list selects exactly the old
  // ones.
  std::map<std::string, std::string> out;
  for (const char* t : tables) {
    std::string& list = out[t];
    db.Query(std::string("SELECT name FROM pragma_table_info('") + t + "')", {}, [&](const Row& r) {
      list += (list.empty() ? "\"" : ",\"") + r.Text(0) + "\"";
    });
  }
  return out;
}

// Dumps each row as the table name followed by "|value" per column, in id order, with NULL written
// out. A table found in the column map is read through those columns only; any other table through
// "*".
std::string Rows(Store& db, std::initializer_list<const char*> tables,
                 const std::map<std::string, std::string>& columns = {}) {
  std::string out;
  for (const char* t : tables) {
    auto listed = columns.find(t);
    std::string shown = listed == columns.end() ? "*" : listed->second;
    db.Query("SELECT " + shown + " FROM " + t + " ORDER BY id", {}, [&](const Row& r) {
      out += t;
      for (int i = 0; i < r.Count(); ++i) out += "|" + (r.IsNull(i) ? std::string("NULL") : r.Text(i));
      out += "\n";
    });
  }
  return out;
}

TEST(StoreMigration, StoreWithoutKeyTablesGainsThemAndLosesNothing) {
  TempDir dir;
  const std::string path = (dir / "old.db").string();
  RawSql(path, kStoreWithoutKeys);
  // The five tables that kStoreWithoutKeys creates.
  const auto old = {"biz_member", "sys_tables", "sys_db", "biz_report", "sys_columns"};
  std::string rowsBefore, layoutBefore;
  std::map<std::string, std::string> columnsBefore;
  {
    // Opened without Migrate, so the snapshot reflects the old file. The block closes this handle
    // before the migrating open.
    auto before = Store::Open(path);
    rowsBefore = Rows(*before, old);
    columnsBefore = ColumnLists(*before, old);
    layoutBefore = before->QueryTexts("SELECT group_concat(sql, ';') FROM sqlite_master").front();
  }
  auto db = Store::Open(path);
  db->Migrate();

  // The old tables keep every value and their layout, apart from the
  // columns added since: the TypeScript type at the end of sys_columns, the
  // schema (default "public") at the end of sys_db; the key tables follow them.
  EXPECT_EQ(Rows(*db, old, columnsBefore), rowsBefore);
  // The one old sys_db row now has schema_name filled with its default.
  EXPECT_EQ(db->QueryTexts("SELECT group_concat(schema_name) FROM sys_db").front(), "public");
  // The expected layout is the old SQL with the two added column definitions spliced in, each as
  // ", " plus the definition, right after the last existing column of sys_columns and sys_db.
  std::string grown = layoutBefore;
  const std::string lastColumn = "\"fk_label_name\" text,\"create_time\" datetime,\"update_time\" datetime,\"deleted\" integer DEFAULT 0";
  ASSERT_NE(grown.rfind(lastColumn), std::string::npos);
  grown.insert(grown.rfind(lastColumn) + lastColumn.size(), ", \"ts_type\" text");
  const std::string lastProfileColumn = "\"update_time\" datetime,\"deleted\" integer DEFAULT 0";
  // The search for sys_db's last columns starts at "sys_db", because earlier tables end with the
  // same text.
  grown.insert(grown.find(lastProfileColumn, grown.find("sys_db")) + lastProfileColumn.size(),
               ", \"schema_name\" text DEFAULT 'public'");
  // rowid <= 5 keeps only the five old tables; the key tables are created after them.
  EXPECT_EQ(db->QueryTexts("SELECT group_concat(sql, ';') FROM sqlite_master WHERE rowid <= 5").front(), grown);
  EXPECT_EQ(db->QueryTexts("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"),
            (std::vector<std::string>{"biz_member", "sys_tables", "sys_db", "biz_report", "sys_columns",
                                      "sys_indexes", "sys_index_columns", "sys_foreign_keys",
                                      "sys_foreign_key_columns", "sys_gen_files"}));

  // The table imported before reads as it did, without keys; it can gain
  // keys, and deleting it takes them along.
  SysTables orders;
  orders.Id = 4;
  // LoadById also loads the table's two columns.
  orders.LoadById(*db);
  EXPECT_EQ(orders.TbName, "orders");
  EXPECT_EQ(orders.Columns->size(), 2u);
  EXPECT_TRUE(SysTableKeys::LoadByTableId(4, *db).empty());
  SysTableKeys keys;
  // One index named PRIMARY over the single column "id".
  keys.Indexes.emplace_back().IndexName = "PRIMARY";
  keys.Indexes[0].Columns.emplace(1);
  (*keys.Indexes[0].Columns)[0].ColumnName = "id";
  // Replace stores this key set as the keys of table 4.
  keys.Replace(4, *db);
  ASSERT_EQ(SysTableKeys::LoadByTableId(4, *db).Indexes.size(), 1u);
  // Deleting the table must also remove its index rows and their column rows.
  orders.Delete(*db);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_indexes"), 0);
  EXPECT_EQ(db->QueryInt("SELECT count(*) FROM sys_index_columns"), 0);
  // The stored password survives the migration unchanged.
  EXPECT_EQ(SysDb::ListAll(*db).front().Pwd, "s3cret");
}

// A second Migrate on an up-to-date file must leave the schema text identical.
TEST(StoreMigration, RunningTwiceChangesNothing) {
  TempDir dir;
  auto db = Store::Open((dir / "s.db").string());
  db->Migrate();
  std::string before = db->QueryTexts("SELECT group_concat(sql, ';') FROM sqlite_master").front();
  db->Migrate();
  EXPECT_EQ(db->QueryTexts("SELECT group_concat(sql, ';') FROM sqlite_master").front(), before);
}

// sys_db comes third in migration order. Here it is a view, which cannot gain columns, so Migrate
// throws at that step. The two tables created before it remain, and none after it is created.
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
