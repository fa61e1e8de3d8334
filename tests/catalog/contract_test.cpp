// The kind contract: one table of cases of what every kind's Catalog
// answers, run against each kind on a small schema of its own
// (contract/<kind>.*, the same five tables everywhere): MariaDB and
// PostgreSQL started from tests/support, the Doris-like server, and a
// SQLite file. Each catalogue is opened the way the program opens it,
// through its kind's maker in the kind list.
//
// What a kind legitimately does otherwise is one of its facts below, not a
// case of its own: Doris lists its schema whole and keeps no primary or
// foreign keys; SQLite keeps no comments and refuses a comment change, as
// Doris does the change the MySQL kind sends. Everything a kind reads
// beyond the contract is tested in its own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "catalog/catalog.h"
#include "catalog/sqlite/sqlite_catalog.h"
#include "doris.h"
#include "mariadb.h"
#include "postgres.h"
#include "sqlite_fixture.h"
#include "support.h"

namespace vintrel::test {
namespace {

using catalog::Catalog;
using catalog::CatalogError;
using catalog::CatalogTable;

// Fixtures sit in tests/catalog/contract under the source root, one file per kind.
std::string Fixture(const std::string& name) {
  return std::string(VINTREL_SOURCE_ROOT) + "/tests/catalog/contract/" + name;
}

// Every table of each fixture, in name order.
const std::vector<std::string> kTables = {"customer", "order_note", "orders", "rate%_table", "region"};

// A kind under test: how to reach its fixture, and its facts.
struct KindUnderTest {
  // dbType both chooses the kind's maker and names the test instance.
  std::string dbType;
  bool pagesAndFilters = true;  // false: every table, with columns, paging and filter aside
  bool keyConstraints = true;   // primary, unique and foreign keys
  bool comments = true;         // keeps table and column comments
  bool commentChange = true;    // false: refused with a CatalogError
};

// MySQL and PostgreSQL keep every default; Doris lists whole, has no keys and refuses the change;
// SQLite pages and keeps keys but has no comments and refuses the change.
const KindUnderTest kKinds[] = {
    {"mysql"},
    {"doris", false, false, true, false},
    {"postgres"},
    {"sqlite", true, true, false, false},
};

// The servers and files the kinds read; started once for the program.
class ContractEnvironment : public ::testing::Environment {
 public:
  // A server that fails to start or load its fixture is reported as a failure, and set-up goes on
  // so the other kinds still run.
  void SetUp() override {
    if (TestMariaDb().Start()) {
      std::string err;
      if (!TestMariaDb().SqlFile(Fixture("mysql.sql"), &err)) ADD_FAILURE() << "mysql.sql: " << err;
    } else {
      ADD_FAILURE() << TestMariaDb().error();
    }
    if (TestPostgres().Start()) {
      std::string err;
      if (!TestPostgres().SqlFile(Fixture("postgres.sql"), &err)) ADD_FAILURE() << "postgres.sql: " << err;
    } else {
      ADD_FAILURE() << TestPostgres().error();
    }
    doris_ = std::make_unique<DorisFake>(Fixture("doris.json"));
    if (!doris_->ready()) ADD_FAILURE() << "the Doris-like server did not start: " << doris_->Log();
    sqliteDir_ = std::make_unique<TempDir>();
    sqliteFile_ = (sqliteDir_->path() / "contract.db").string();
    // The SQLite file is made from the SQL script inside a temporary directory that the static
    // member keeps alive.
    MakeSqliteFile(sqliteFile_, ReadFile(Fixture("sqlite.sql")));
  }
  void TearDown() override {
    doris_.reset();
    // The Doris-like server is dropped first, then PostgreSQL and MariaDB are stopped.
    TestPostgres().Stop();
    TestMariaDb().Stop();
  }

  // The profile of `dbType`'s fixture, as a stored profile would name it.
  static catalog::Profile ProfileOf(const std::string& dbType) {
    // Each kind points at its own fixture; PostgreSQL's profile carries one more field,
    // "contract", and any other dbType falls through to SQLite, whose database is the file path.
    if (dbType == "mysql")
      return {"mysql", TestMariaDb().host(), TestMariaDb().portText(), MariaDb::kUser, MariaDb::kPassword,
              "vintrel_contract"};
    if (dbType == "doris")
      return {"doris", "127.0.0.1", std::to_string(doris_->port()), "root", "doris-pw", "contract"};
    if (dbType == "postgres")
      return {"postgres", TestPostgres().host(), TestPostgres().portText(), Postgres::kUser, Postgres::kPassword,
              "vintrel_contract", "contract"};
    return {"sqlite", "", "", "", "", sqliteFile_};
  }

 private:
  // Static inline members let the static ProfileOf reach the servers and file that SetUp created.
  static inline std::unique_ptr<DorisFake> doris_;
  static inline std::unique_ptr<TempDir> sqliteDir_;
  static inline std::string sqliteFile_;
};

std::vector<std::string> Names(const std::vector<CatalogTable>& tables) {
  std::vector<std::string> out;
  for (const auto& t : tables) out.push_back(t.TableName);
  return out;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ColumnNames(const std::vector<catalog::CatalogColumn>& columns) {
  std::vector<std::string> out;
  for (const auto& c : columns) out.push_back(c.ColumnName);
  return out;
}

// The tables of one ListTables call and the page as the call left it.
struct Listed {
  std::vector<std::string> names;
  int64_t count;
  PageReq page;
};

// The page goes to ListTables and is returned afterwards, so a case can see how the call left its
// index and size.
Listed List(Catalog& c, std::string_view filter, int64_t pageIndex, int64_t pageSize) {
  PageReq page{pageIndex, pageSize};
  catalog::TablePage got = c.ListTables(filter, page);
  return {Names(got.list), got.count, page};
}

// A linear search by name; null when the table has no index of that name.
const catalog::DBIndex* IndexNamed(const catalog::DBTableKeys& keys, const std::string& name) {
  for (const auto& i : keys.Indexes)
    if (i.IndexName == name) return &i;
  return nullptr;
}

// One case of the contract: what every kind answers, given its facts.
struct Case {
  const char* what;
  void (*check)(Catalog& c, const KindUnderTest& kind);
};

const Case kCases[] = {
    {"every table, without columns unless asked for, with them in column order",
     [](Catalog& c, const KindUnderTest&) {
       auto bare = c.ListAllTables(false);
       EXPECT_EQ(Sorted(Names(bare)), kTables);
       for (const auto& t : bare) EXPECT_FALSE(t.Columns) << t.TableName;
       auto full = c.ListAllTables(true);
       EXPECT_EQ(Sorted(Names(full)), kTables);
       for (const auto& t : full) {
         ASSERT_TRUE(t.Columns) << t.TableName;
         EXPECT_EQ(*t.Columns, c.ListColumns(t.TableName)) << t.TableName;
       }
     }},

    {"pages: size 0 is 10, index 0 and below is the first page, past the end is empty, a negative size is all",
     [](Catalog& c, const KindUnderTest& kind) {
       // A kind that lists whole ignores filter and page: filter "order" with page 2 of 2 still
       // yields all five tables, and the page is left alone.
       if (!kind.pagesAndFilters) {
         Listed whole = List(c, "order", 2, 2);
         EXPECT_EQ(Sorted(whole.names), kTables) << "listed whole";
         EXPECT_EQ(whole.count, 5);
         EXPECT_EQ(whole.page.pageIndex, 2) << "the page is left as it is";
         EXPECT_EQ(whole.page.pageSize, 2);
         return;
       }
       struct Page {
         int64_t index, size;
         size_t rows;
         int64_t sizeAfter;
       } pages[] = {{1, 2, 2, 2}, {3, 2, 1, 2}, {4, 2, 0, 2}, {1, 0, 5, 10}, {1, -1, 5, -1}};
       for (const auto& p : pages) {
         Listed got = List(c, "", p.index, p.size);
         EXPECT_EQ(got.names.size(), p.rows) << "page " << p.index << " of " << p.size;
         EXPECT_EQ(got.count, 5) << "page " << p.index << " of " << p.size;
         EXPECT_EQ(got.page.pageSize, p.sizeAfter) << "page " << p.index << " of " << p.size;
       }
       const auto first = List(c, "", 1, 2).names;
       EXPECT_EQ(List(c, "", 0, 2).names, first);
       EXPECT_EQ(List(c, "", -5, 2).names, first);
       std::vector<std::string> all;
       // Pages 1 to 3 of size 2 together must hold each of the five tables exactly once.
       for (int64_t i = 1; i <= 3; ++i)
         for (const auto& n : List(c, "", i, 2).names) all.push_back(n);
       EXPECT_EQ(Sorted(all), kTables) << "pages neither overlap nor leave a table out";
     }},

    {"the filter is contained text as typed: % and _ are characters, case is ignored, values are bound",
     [](Catalog& c, const KindUnderTest& kind) {
       if (!kind.pagesAndFilters) return;  // listed whole, as above
       struct Filter {
         std::string_view text;
         std::vector<std::string> want;
       } filters[] = {
           {"order", {"order_note", "orders"}},
           {"ORDER", {"order_note", "orders"}},
           {"_", {"order_note", "rate%_table"}},
           {"%", {"rate%_table"}},
           {"%_", {"rate%_table"}},
           {"!", {}},
           {"x' OR '1'='1", {}},
           {"nothing", {}},
       };
       for (const auto& f : filters) {
         Listed got = List(c, f.text, 1, 10);
         EXPECT_EQ(Sorted(got.names), f.want) << f.text;
         EXPECT_EQ(got.count, static_cast<int64_t>(f.want.size())) << f.text;
       }
     }},

    {"one table by its exact name, without columns; none for another name",
     [](Catalog& c, const KindUnderTest& kind) {
       auto customer = c.GetTable("customer");
       ASSERT_TRUE(customer);
       EXPECT_EQ(customer->TableName, "customer");
       EXPECT_FALSE(customer->Columns);
       EXPECT_EQ(customer->TableComment, kind.comments ? "客户" : "");
       EXPECT_FALSE(c.GetTable("nope"));
       // A prefix of a name ("custom") finds nothing, so the lookup must be by exact name.
       EXPECT_FALSE(c.GetTable("custom"));
       EXPECT_FALSE(c.GetTable("x' OR '1'='1"));
     }},

    {"columns in column order with nullability, type, key and comment; none for a missing table",
     [](Catalog& c, const KindUnderTest& kind) {
       auto columns = c.ListColumns("customer");
       ASSERT_EQ(ColumnNames(columns), (std::vector<std::string>{"id", "name", "email"}));
       EXPECT_EQ(columns[1].IsNullable, "NO");
       EXPECT_EQ(columns[2].IsNullable, "YES");
       EXPECT_TRUE(columns[0].DataType.starts_with("int")) << columns[0].DataType;
       // The name column's declared type must mention its length, 40.
       EXPECT_NE(columns[1].ColumnType.find("40"), std::string::npos) << columns[1].ColumnType;
       EXPECT_EQ(columns[1].ColumnComment, kind.comments ? "姓名" : "");
       EXPECT_EQ(columns[1].TableName, "customer");
       if (kind.keyConstraints) {
         EXPECT_EQ(columns[0].ColumnKey, "PRI");
         EXPECT_EQ(columns[2].ColumnKey, "UNI");
       }
       EXPECT_EQ(ColumnNames(c.ListColumns("orders")), (std::vector<std::string>{"id", "customer_id", "total"}));
       EXPECT_TRUE(c.ListColumns("nope").empty());
     }},

    {"keys of every table or of the tables named: indexes with their columns, primary and foreign keys",
     [](Catalog& c, const KindUnderTest& kind) {
       catalog::KeysByTable keys = c.ListKeys();
       ASSERT_EQ(keys.count("orders"), 1u);
       const catalog::DBIndex* byCustomer = IndexNamed(keys.at("orders"), "idx_orders_customer");
       ASSERT_TRUE(byCustomer);
       EXPECT_EQ(byCustomer->Columns, (std::vector<catalog::DBIndexColumn>{{"customer_id", 0}}));
       EXPECT_FALSE(byCustomer->Unique);
       if (kind.keyConstraints) {
         const catalog::DBIndex* primary = IndexNamed(keys.at("customer"), "PRIMARY");
         ASSERT_TRUE(primary);
         EXPECT_TRUE(primary->Unique);
         EXPECT_EQ(primary->Columns, (std::vector<catalog::DBIndexColumn>{{"id", 0}}));
         EXPECT_EQ(keys.at("customer").Indexes.front().IndexName, "PRIMARY") << "the primary key first";
         const catalog::DBIndex* email = IndexNamed(keys.at("customer"), "uk_customer_email");
         ASSERT_TRUE(email);
         EXPECT_TRUE(email->Unique);
         ASSERT_EQ(keys.at("orders").ForeignKeys.size(), 1u);
         const catalog::DBForeignKey& fk = keys.at("orders").ForeignKeys[0];
         EXPECT_EQ(fk.RefTableName, "customer");
         EXPECT_EQ(fk.DeleteRule, "CASCADE");
         EXPECT_EQ(fk.Columns, (std::vector<catalog::DBForeignKeyColumn>{{"customer_id", "id"}}));
       } else {
         for (const auto& [table, k] : keys) EXPECT_TRUE(k.ForeignKeys.empty()) << table;
       }
       // Names without a table are left out, and an empty list gives an empty map, not every
       // table.
       catalog::KeysByTable named = c.ListKeys({"orders", "nope"});
       ASSERT_EQ(named.size(), 1u);
       EXPECT_EQ(named.at("orders").Indexes, keys.at("orders").Indexes);
       EXPECT_TRUE(c.ListKeys({}).empty());
     }},

    {"the create statement of a table; an error for a missing one",
     [](Catalog& c, const KindUnderTest&) {
       std::string sql = c.CreateSql("customer");
       EXPECT_TRUE(sql.starts_with("CREATE TABLE")) << sql;
       EXPECT_NE(sql.find("customer"), std::string::npos) << sql;
       EXPECT_THROW(c.CreateSql("nope"), CatalogError);
       auto some = c.CreateSqls({"customer", "nope", "region"});
       // Of the three names, the statement for "nope" cannot be read and is skipped without
       // failing the call.
       EXPECT_EQ(some.size(), 2u) << "a statement that cannot be read is left out";
       EXPECT_EQ(some["customer"], sql);
     }},

    {"the schema as an import reads it: tables with columns, keys, the statements asked for",
     [](Catalog& c, const KindUnderTest&) {
       // The predicate asks for a create statement only for "customer"; every other table must
       // come back with an empty one.
       catalog::SchemaRead read = c.ReadSchema([](std::string_view name) { return name == "customer"; });
       EXPECT_EQ(Sorted(Names(read.tables)), kTables);
       for (const auto& t : read.tables) {
         ASSERT_TRUE(t.Columns) << t.TableName;
         EXPECT_EQ(*t.Columns, c.ListColumns(t.TableName)) << t.TableName;
         EXPECT_EQ(t.CreateSql.empty(), t.TableName != "customer") << t.TableName;
       }
       EXPECT_EQ(read.keys, c.ListKeys());
     }},

    {"a comment change is kept, or refused leaving the comment as it was",
     [](Catalog& c, const KindUnderTest& kind) {
       const std::string before = c.GetTable("order_note")->TableComment;
       // Quotes, a backslash and non-ASCII text test that the comment is sent as a literal, and
       // the original is restored so later cases see it unchanged.
       const std::string text = "it's \"备注\" \\ here";
       if (kind.commentChange) {
         c.AlterTableComment("order_note", text);
         EXPECT_EQ(c.GetTable("order_note")->TableComment, text);
         c.AlterTableComment("order_note", before);
       } else {
         EXPECT_THROW(c.AlterTableComment("order_note", text), CatalogError);
       }
       EXPECT_EQ(c.GetTable("order_note")->TableComment, before);
       // A missing table fails whether or not the kind keeps comment changes.
       EXPECT_THROW(c.AlterTableComment("nope", "x"), CatalogError);
     }},
};

class Contract : public ::testing::TestWithParam<KindUnderTest> {};

TEST_P(Contract, EveryCase) {
  const KindUnderTest& kind = GetParam();
  std::shared_ptr<Catalog> catalog;
  // The catalogue is opened through the kind list's maker with the fixture's profile, as the
  // program opens it.
  ASSERT_NO_THROW(catalog = catalog::KindOf(kind.dbType).make(ContractEnvironment::ProfileOf(kind.dbType)));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Catching per case keeps one case's exception from skipping the rest of the cases.
    try {
      c.check(*catalog, kind);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "thrown: " << e.what();
    }
  }
}

// Opening a database that is not there fails with the "cannot connect"
// prefix and the kind's reason, whatever the kind.
TEST_P(Contract, AMissingDatabaseCannotBeOpened) {
  const KindUnderTest& kind = GetParam();
  catalog::Profile profile = ContractEnvironment::ProfileOf(kind.dbType);
  // SQLite's database is a file path, so a suffix names a file that does not exist; the other
  // kinds get an unknown database name.
  profile.database = kind.dbType == "sqlite" ? profile.database + ".missing" : "no_such_database";
  try {
    catalog::KindOf(kind.dbType).make(profile);
    ADD_FAILURE() << "opened";
  } catch (const CatalogError& e) {
    EXPECT_TRUE(std::string_view(e.what()).starts_with(catalog::kConnectFailed)) << e.what();
    EXPECT_GT(std::string_view(e.what()).size(), catalog::kConnectFailed.size()) << "and says why";
  }
}

// Each instance is named by its dbType, so the test names end in mysql, doris, postgres or sqlite.
INSTANTIATE_TEST_SUITE_P(Kinds, Contract, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return info.param.dbType; });

}  // namespace
}  // namespace vintrel::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::ContractEnvironment);
  return RUN_ALL_TESTS();
}
