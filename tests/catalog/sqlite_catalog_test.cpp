// The SQLite catalogue on fixture files made by the test: what it reads of
// each shape of table, keys, create statements, the refused comment change,
// opening (missing files, files that are no database, FIFOs and devices,
// the program's own files, files it must not create or change, WAL files
// read without writing), concurrent requests, a writer's lock, and the
// connection cache serving the kind. The paging and filter rules every kind
// shares are held in contract_test.cpp.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "sqlite_fixture.h"
#include "support.h"
#include "catalog/conn.h"
#include "catalog/error.h"
#include "catalog/sqlite/sqlite_catalog.h"

namespace vintrel::test {
namespace {

namespace fs = std::filesystem;
using catalog::CatalogColumn;
using catalog::DBForeignKey;
using catalog::DBIndex;
using catalog::SqliteCatalog;
using catalog::CatalogError;

std::vector<std::string> Names(const std::vector<catalog::CatalogTable>& tables) {
  std::vector<std::string> out;
  for (const auto& t : tables) out.push_back(t.TableName);
  return out;
}

// The text of the CatalogError `f` throws, or "<nothing thrown>".
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const CatalogError& e) {
    return e.what();
  }
  return "<nothing thrown>";
}

class SqliteCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = MakeSqliteFixture(dir_.path());
    catalog_ = std::make_unique<SqliteCatalog>(path_);
  }
  TempDir dir_;
  std::string path_;
  std::unique_ptr<SqliteCatalog> catalog_;
};

const std::vector<std::string> kAllTables = {"customer", "customer_orders", "order header", "order_line",
                                             "product",  "shipment",        "tag",          "用户"};

TEST_F(SqliteCatalogTest, ListsTablesAndViewsWithoutInternalOnes) {
  auto all = catalog_->ListAllTables(false);
  EXPECT_EQ(Names(all), kAllTables) << "sqlite_sequence is left out";
  for (const auto& t : all) {
    EXPECT_EQ(t.Engine, t.TableName == "customer_orders" ? "" : "SQLite") << t.TableName;
    EXPECT_FALSE(t.Columns) << "columns stay absent when not asked for";
    EXPECT_EQ(t.TableComment, "");
  }
  ASSERT_TRUE(catalog_->GetTable("order header"));
  EXPECT_EQ(catalog_->GetTable("customer_orders")->Engine, "");
  EXPECT_FALSE(catalog_->GetTable("sqlite_sequence"));
  EXPECT_FALSE(catalog_->GetTable("nope"));
  EXPECT_EQ(ErrorOf([&] { catalog_->GetTable(""); }), catalog::kEmptyTableName);
  EXPECT_EQ(ErrorOf([&] { catalog_->ListColumns(""); }), catalog::kEmptyTableName);
}

TEST_F(SqliteCatalogTest, ColumnsAsDeclaredWithKeysAndRowids) {
  // schema, table, column, default, nullable, data type, length, charset, type, key, extra, comment
  const std::vector<CatalogColumn> want = {
      {path_, "customer", "id", "", "NO", "integer", "", "", "INTEGER", "PRI", "auto_increment", ""},
      {path_, "customer", "email", "", "NO", "varchar", "120", "", "VARCHAR(120)", "UNI", "", ""},
      {path_, "customer", "name", "'n/a'", "NO", "text", "", "", "TEXT", "", "", ""},
      {path_, "customer", "score", "0.5", "YES", "real", "", "", "REAL", "", "", ""},
      {path_, "customer", "note", "", "YES", "", "", "", "", "", "", ""},
      {path_, "customer", "created_at", "CURRENT_TIMESTAMP", "YES", "datetime", "", "", "DATETIME", "", "", ""},
  };
  EXPECT_EQ(catalog_->ListColumns("customer"), want);

  struct Case {
    std::string table, column, type, key, extra, nullable, length;
  };
  const Case cases[] = {
      // A lower-case rowid key without AUTOINCREMENT is the rowid too
      // (SQLite itself reports the type of that key in capitals).
      {"product", "sku", "INTEGER", "PRI", "auto_increment", "NO", ""},
      {"product", "title", "NVARCHAR(200)", "", "", "NO", "200"},
      {"product", "price", "NUMERIC(12,2)", "", "", "YES", ""},
      {"product", "code", "CHAR(8)", "UNI", "", "YES", "8"},
      {"order header", "customer_id", "INTEGER", "MUL", "", "NO", ""},
      {"order header", "total_cents", "INTEGER", "", "VIRTUAL GENERATED", "YES", ""},
      // WITHOUT ROWID: an INTEGER key part is no rowid.
      {"order_line", "order_id", "INTEGER", "PRI", "", "NO", ""},
      {"order_line", "line_no", "INT", "PRI", "", "NO", ""},
      // A TEXT key of a rowid table may hold NULL in SQLite; a partial unique index is no UNI.
      {"tag", "name", "TEXT", "PRI", "", "YES", ""},
      {"tag", "color", "TEXT", "MUL", "", "YES", ""},
      {"用户", "编号", "INTEGER", "PRI", "auto_increment", "NO", ""},
      {"用户", "名称", "VARCHAR(50)", "", "", "NO", "50"},
      {"customer_orders", "id", "INTEGER", "", "", "YES", ""},
      {"customer_orders", "orders", "", "", "", "YES", ""},
  };
  auto all = catalog_->ListAllTables(true);
  for (const auto& c : cases) {
    auto table = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.TableName == c.table; });
    ASSERT_NE(table, all.end()) << c.table;
    ASSERT_TRUE(table->Columns);
    auto col = std::find_if(table->Columns->begin(), table->Columns->end(),
                            [&](const CatalogColumn& d) { return d.ColumnName == c.column; });
    ASSERT_NE(col, table->Columns->end()) << c.table << "." << c.column;
    EXPECT_EQ(col->ColumnType, c.type) << c.column;
    EXPECT_EQ(col->ColumnKey, c.key) << c.column;
    EXPECT_EQ(col->Extra, c.extra) << c.column;
    EXPECT_EQ(col->IsNullable, c.nullable) << c.column;
    EXPECT_EQ(col->CharacterMaximumLength, c.length) << c.column;
    // The whole-schema read gives each table what the one-table read gives.
    EXPECT_EQ(*table->Columns, catalog_->ListColumns(c.table)) << c.table;
  }
  EXPECT_TRUE(catalog_->ListColumns("nope").empty());
}

TEST_F(SqliteCatalogTest, KeysWithRulesAndReferencedPrimaryKeys) {
  auto keys = catalog_->ListKeys();
  EXPECT_EQ(keys.count("customer_orders"), 0u) << "a view has no keys";
  EXPECT_EQ(keys["customer"].Indexes,
            (std::vector<DBIndex>{{"customer", "PRIMARY", true, "BTREE", {{"id", 0}}},
                                  {"customer", "sqlite_autoindex_customer_1", true, "BTREE", {{"email", 0}}},
                                  {"customer", "customer_lower_email", false, "BTREE", {{"(expression)", 0}}}}));
  EXPECT_EQ(keys["order_line"].Indexes,
            (std::vector<DBIndex>{{"order_line", "PRIMARY", true, "BTREE", {{"order_id", 0}, {"line_no", 0}}}}));
  // In the order they are declared; a key to "product" without columns names its primary key.
  EXPECT_EQ(keys["order_line"].ForeignKeys,
            (std::vector<DBForeignKey>{
                {"order_line", "fk_order_line_1", path_, "order header", "NO ACTION", "CASCADE", {{"order_id", "id"}}},
                {"order_line", "fk_order_line_2", path_, "product", "CASCADE", "SET NULL", {{"sku", "sku"}}}}));
  EXPECT_EQ(keys["shipment"].ForeignKeys,
            (std::vector<DBForeignKey>{{"shipment",
                                        "fk_shipment_1",
                                        path_,
                                        "order_line",
                                        "NO ACTION",
                                        "CASCADE",
                                        {{"order_id", "order_id"}, {"line_no", "line_no"}}}}));
  EXPECT_EQ(keys["order header"].ForeignKeys.at(0).DeleteRule, "RESTRICT");
  EXPECT_EQ(keys["order header"].Indexes.at(1),
            (DBIndex{"order header", "order header by customer", false, "BTREE", {{"customer_id", 0}}}));
  EXPECT_EQ(keys["tag"].Indexes.at(1), (DBIndex{"tag", "tag_color", true, "BTREE", {{"color", 0}}}));

  // Limited to named tables, the references still find tables outside them.
  auto some = catalog_->ListKeys(std::vector<std::string>{"order_line"});
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some["order_line"].ForeignKeys, keys["order_line"].ForeignKeys);
  EXPECT_EQ(some["order_line"].Indexes, keys["order_line"].Indexes);
  EXPECT_TRUE(catalog_->ListKeys(std::vector<std::string>{}).empty());
}

TEST_F(SqliteCatalogTest, CreateStatementIsTheStoredSql) {
  EXPECT_EQ(catalog_->CreateSql("tag"), "CREATE TABLE tag (\n  name TEXT PRIMARY KEY,\n  color TEXT\n)");
  EXPECT_EQ(catalog_->CreateSql("用户").rfind("CREATE TABLE 用户 (", 0), 0u);
  EXPECT_EQ(catalog_->CreateSql("customer_orders"), "") << "a view has none";
  EXPECT_EQ(ErrorOf([&] { catalog_->CreateSql("nope"); }), "no such table: nope");
  EXPECT_EQ(ErrorOf([&] { catalog_->CreateSql("sqlite_sequence"); }), "no such table: sqlite_sequence");
}

TEST_F(SqliteCatalogTest, CommentChangeIsRefusedAndTheFileStaysAsItWas) {
  const std::string before = ReadFile(path_);
  EXPECT_EQ(ErrorOf([&] { catalog_->AlterTableComment("tag", "标签"); }), catalog::kNoTableComments);
  catalog_->ListAllTables(true);
  catalog_->ListKeys();
  catalog_.reset();
  EXPECT_EQ(ReadFile(path_), before);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(path_ + suffix)) << suffix;
}

TEST_F(SqliteCatalogTest, ConcurrentRequestsShareTheHandle) {
  const auto want = catalog_->ListAllTables(true);
  std::vector<std::thread> threads;
  std::atomic<int> same{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        if (i % 2) {
          catalog_->ListKeys();
          PageReq page{1, 2};
          catalog_->ListTables("o", page);
        } else if (catalog_->ListAllTables(true) == want) {
          ++same;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(same.load(), 4 * 20);
}

// A read that meets a writer's lock waits for it (the busy time-out)
// instead of failing at once.
TEST_F(SqliteCatalogTest, WaitsForAWritersLock) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; CREATE TABLE later (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread commit([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr);
  });
  std::vector<catalog::CatalogTable> tables;
  EXPECT_NO_THROW(tables = catalog_->ListAllTables(false));
  commit.join();
  sqlite3_close(writer);
  EXPECT_EQ(tables.size(), kAllTables.size() + 1) << "the read saw the committed table";
}

// Reading every table's columns, or every key, takes the same few
// statements for 3 tables as for 300.
TEST(SqliteStatements, AFixedNumberWhateverTheNumberOfTables) {
  TempDir dir;
  auto countFor = [&](int tables) {
    std::string sql = "CREATE TABLE parent (id INTEGER PRIMARY KEY);";
    for (int i = 0; i < tables; ++i)
      sql += "CREATE TABLE t" + std::to_string(i) + " (id INTEGER PRIMARY KEY, p INTEGER REFERENCES parent, " +
             "code TEXT UNIQUE);";
    const fs::path file = dir.path() / ("n" + std::to_string(tables) + ".db");
    MakeSqliteFile(file, sql);
    SqliteCatalog catalog(file.string());
    std::vector<int64_t> counts;
    int64_t before = catalog.Statements();
    auto all = catalog.ListAllTables(true);
    EXPECT_EQ(all.size(), static_cast<size_t>(tables + 1));
    counts.push_back(catalog.Statements() - before);
    before = catalog.Statements();
    EXPECT_EQ(catalog.ListKeys().size(), static_cast<size_t>(tables + 1));
    counts.push_back(catalog.Statements() - before);
    return counts;
  };
  EXPECT_EQ(countFor(3), (std::vector<int64_t>{3, 3}));
  EXPECT_EQ(countFor(300), (std::vector<int64_t>{3, 3}));
}

// A view on a table dropped since cannot tell its columns; the other tables
// are read all the same.
TEST(SqliteBrokenObjects, ABrokenViewLeavesOnlyItselfWithoutColumns) {
  TempDir dir;
  const fs::path file = dir.path() / "broken.db";
  MakeSqliteFile(file, "CREATE TABLE gone (x); CREATE VIEW stale AS SELECT x FROM gone; "
                       "CREATE TABLE kept (id INTEGER PRIMARY KEY, name TEXT); DROP TABLE gone;");
  SqliteCatalog catalog(file.string());
  auto all = catalog.ListAllTables(true);
  ASSERT_EQ(Names(all), (std::vector<std::string>{"kept", "stale"}));
  EXPECT_EQ(all[0].Columns->size(), 2u);
  EXPECT_TRUE(all[1].Columns->empty());
  EXPECT_EQ(ErrorOf([&] { catalog.ListColumns("stale"); }), "no such table: main.gone");
}

// A database in WAL mode is read as any other.
TEST(SqliteBrokenObjects, AWalDatabaseIsRead) {
  TempDir dir;
  const fs::path file = dir.path() / "wal.db";
  MakeSqliteFile(file, "CREATE TABLE t (id INTEGER PRIMARY KEY);");
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode = WAL; INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    // Also while a writer holds it open (its -wal and -shm files exist).
    SqliteCatalog catalog(file.string());
    EXPECT_EQ(Names(catalog.ListAllTables(true)), std::vector<std::string>{"t"});
  }
  sqlite3_close(writer);
  SqliteCatalog catalog(file.string());
  EXPECT_EQ(Names(catalog.ListAllTables(true)), std::vector<std::string>{"t"});
}

// The files in `dir`, by name.
std::set<std::string> FilesIn(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A WAL database nobody has open is read without a file made beside it
// (a read-only reader would make -wal and -shm files and leave them); a
// writer that opens it later is seen at the next read.
TEST(SqliteOpening, AWalDatabaseIsReadWithoutWritingBesideIt) {
  TempDir dir;
  const fs::path file = dir.path() / "wal.db";
  MakeSqliteFile(file, "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                       "CREATE TABLE child (id INTEGER PRIMARY KEY, p INTEGER REFERENCES parent);");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(FilesIn(dir.path()), std::set<std::string>{"wal.db"});
  {
    SqliteCatalog catalog(file.string());
    EXPECT_EQ(Names(catalog.ListAllTables(true)), (std::vector<std::string>{"child", "parent"}));
    EXPECT_EQ(catalog.ListKeys()["child"].ForeignKeys.size(), 1u);
    EXPECT_NE(catalog.CreateSql("parent"), "");
    EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"wal.db"});

    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "CREATE TABLE later (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Names(catalog.ListAllTables(false)), (std::vector<std::string>{"child", "later", "parent"}));
    sqlite3_close(writer);
  }
}

// Every path that cannot be read as an SQLite database gets one answer,
// which tells neither whether it exists nor what it is; nothing is made.
// A FIFO or a device is refused without reading from it (a FIFO that a
// writer holds open reads as an empty database otherwise).
TEST(SqliteOpening, RefusesWhatIsNoDatabaseWithOneAnswerAndCreatesNothing) {
  TempDir dir;
  WriteFile(dir.path() / "notes.txt", std::string(4096, 'x'));
  WriteFile(dir.path() / "short.db", "SQLite format 3");
  WriteFile(dir.path() / "empty.db", "");
  fs::create_directories(dir.path() / "folder.db");
  const fs::path fifo = dir.path() / "fifo.db";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing with something in it, so no version of the
  // opening can wait on it.
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(held, "x", 1), 1);
  const std::string missing = (dir.path() / "missing.db").string();
  for (const std::string& path : {missing, (dir.path() / "notes.txt").string(), (dir.path() / "short.db").string(),
                                  (dir.path() / "folder.db").string(), fifo.string(), std::string("/dev/null")}) {
    EXPECT_EQ(ErrorOf([&] { SqliteCatalog catalog(path); }),
              std::string(catalog::kConnectFailed) + std::string(catalog::kCannotOpenSqlite) + ": " + path);
  }
  ::close(held);
  EXPECT_FALSE(fs::exists(missing)) << "a missing file is not made";
  EXPECT_FALSE(fs::exists(dir.path() / "missing.db-journal"));

  // An empty file is an empty database, as SQLite itself reads it.
  SqliteCatalog empty((dir.path() / "empty.db").string());
  EXPECT_TRUE(empty.ListAllTables(true).empty());
  EXPECT_EQ(fs::file_size(dir.path() / "empty.db"), 0u);
}

// The program's own store, its journals and its secret in the working
// directory are no target, by whatever path they are named; a copy of the
// store is just a database.
TEST(SqliteOpening, RefusesTheProgramsOwnFiles) {
  TempDir dir;
  MakeSqliteFixture(dir.path(), ".vintrel");
  MakeSqliteFixture(dir.path(), ".vintrel-shm");
  WriteFile(dir.path() / ".vintrel-secret", std::string(64, 'a'));
  fs::create_symlink(dir.path() / ".vintrel", dir.path() / "linked.db");
  fs::create_hard_link(dir.path() / ".vintrel", dir.path() / "hard.db");
  fs::copy_file(dir.path() / ".vintrel", dir.path() / "copy.db");
  TempDir elsewhere;
  MakeSqliteFixture(elsewhere.path(), ".vintrel");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  std::vector<std::string> errors;
  for (const std::string& path :
       {std::string(".vintrel"), std::string("./.vintrel"), (dir.path() / ".vintrel").string(),
        std::string(".vintrel-shm"), std::string(".vintrel-secret"), std::string("linked.db"),
        std::string("hard.db"), (elsewhere.path() / ".vintrel").string(), std::string("copy.db")})
    errors.push_back(ErrorOf([&] { SqliteCatalog catalog(path); }));
  fs::current_path(cwd);
  const std::string refused = std::string(catalog::kConnectFailed) + std::string(catalog::kCannotOpenSqlite) + ": ";
  EXPECT_EQ(errors, (std::vector<std::string>{refused + ".vintrel", refused + "./.vintrel",
                                              refused + (dir.path() / ".vintrel").string(), refused + ".vintrel-shm",
                                              refused + ".vintrel-secret", refused + "linked.db", refused + "hard.db",
                                              refused + (elsewhere.path() / ".vintrel").string(),
                                              "<nothing thrown>"}));
}

TEST(SqliteOpening, ARelativePathStartingWithFileIsAPlainFileName) {
  TempDir dir;
  fs::create_directories(dir.path() / "file:x");
  MakeSqliteFixture(dir.path() / "file:x", "a.db");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  std::string error = ErrorOf([&] { SqliteCatalog catalog("file:x/a.db"); });
  fs::current_path(cwd);
  EXPECT_EQ(error, "<nothing thrown>");
}

// The connection cache keeps one entry per SQLite profile and replaces it
// when the path changes.
TEST(SqliteProfiles, CachedPerProfileAndReplacedWhenThePathChanges) {
  TempDir dir;
  std::string first = MakeSqliteFixture(dir.path(), "one.db");
  std::string second = MakeSqliteFixture(dir.path(), "two.db");
  catalog::Profile profile{"sqlite", "", "", "", "", first};
  catalog::ConnCache cache([&](int64_t) { return profile; });
  auto a = cache.Get(1);
  EXPECT_EQ(a->GetCatalog().ListAllTables(false).size(), kAllTables.size());
  EXPECT_EQ(cache.Get(1), a);
  profile.database = second;
  auto b = cache.Get(1);
  EXPECT_NE(b, a);
  EXPECT_EQ(b->profile.database, second);
  profile.database = (dir.path() / "gone.db").string();
  const std::string refused = "连接数据库失败cannot be opened as an SQLite database: " + profile.database;
  EXPECT_EQ(ErrorOf([&] { cache.Get(1); }), refused);
  EXPECT_FALSE(cache.Contains(1));

  EXPECT_EQ(ErrorOf([&] { catalog::TestConnInstance(profile); }), refused);
  profile.database = first;
  EXPECT_EQ(ErrorOf([&] { catalog::TestConnInstance(profile); }), "<nothing thrown>");
}

}  // namespace
}  // namespace vintrel::test
