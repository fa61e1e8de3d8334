// The Doris catalogue reader: the merge rules on their own, and the reader
// against the Doris-like server through the real client library.
#include "catalog/doris/doris_catalog.h"
#include "catalog_env.h"

namespace vintrel::test {
namespace {

using catalog::CatalogColumn;
using catalog::DorisCatalog;
using catalog::CatalogTable;
using catalog::CatalogError;

// Only the name, key, extra and comment are set, so each MergeCols case depends on just the four
// fields the merge reads or writes.
CatalogColumn Col(std::string name, std::string key, std::string extra, std::string comment) {
  CatalogColumn c;
  c.ColumnName = std::move(name);
  c.ColumnKey = std::move(key);
  c.Extra = std::move(extra);
  c.ColumnComment = std::move(comment);
  return c;
}

// The cases pin down the merge. The key always comes from the last show-columns record of the same
// name, and is empty when there is none. Its extra replaces the catalogue's unless it is empty or
// NONE. When it replaces it, the comment becomes extra, " - ", then the catalogue comment. For
// example, SUM with "total" gives "SUM - total".
TEST(MergeCols, ShowColumnsDecideKeyAndExtra) {
  struct Case {
    std::string label;
    CatalogColumn catalogue;
    std::vector<CatalogColumn> show;
    std::string wantKey, wantExtra, wantComment;
  } cases[] = {
      {"aggregate with comment", Col("a", "", "", "total"), {Col("a", "false", "SUM", "")}, "false", "SUM",
       "SUM - total"},
      {"aggregate without comment", Col("a", "", "", ""), {Col("a", "false", "SUM", "")}, "false", "SUM", "SUM - "},
      {"extra NONE keeps the catalogue", Col("a", "DUP", "x", "c"), {Col("a", "true", "NONE", "")}, "true", "x",
       "c"},
      {"empty extra keeps the catalogue", Col("a", "DUP", "x", "c"), {Col("a", "true", "", "")}, "true", "x", "c"},
      {"key true wins over the catalogue", Col("a", "PRI", "", "c"), {Col("a", "true", "", "")}, "true", "", "c"},
      {"no record empties the key", Col("a", "PRI", "", "c"), {Col("b", "true", "SUM", "")}, "", "", "c"},
      {"later record of one name wins", Col("a", "", "", "c"),
       {Col("a", "true", "SUM", ""), Col("a", "false", "REPLACE", "")}, "false", "REPLACE", "REPLACE - c"},
      {"no records at all", Col("a", "PRI", "e", "c"), {}, "", "e", "c"},
  };
  // Each case merges a single catalogue column with its own show records. The label rides on every
  // failure message so a broken row is named.
  for (const auto& c : cases) {
    auto got = DorisCatalog::MergeCols({c.catalogue}, c.show);
    ASSERT_EQ(got.size(), 1u) << c.label;
    EXPECT_EQ(got[0].ColumnKey, c.wantKey) << c.label;
    EXPECT_EQ(got[0].Extra, c.wantExtra) << c.label;
    EXPECT_EQ(got[0].ColumnComment, c.wantComment) << c.label;
  }
  // The merge keeps the catalogue's columns in their order, x then y. A record for z, a name the
  // catalogue lacks, adds nothing.
  auto kept = DorisCatalog::MergeCols({Col("x", "", "", ""), Col("y", "", "", "")}, {Col("z", "true", "SUM", "")});
  ASSERT_EQ(kept.size(), 2u) << "show-columns records of other names are dropped";
  EXPECT_EQ(kept[0].ColumnName, "x");
  EXPECT_EQ(kept[1].ColumnName, "y");
}

// Each test gets a fresh fake server loaded from the JSON fixture, and a connection to its "demo"
// database.
class DorisReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = std::make_unique<DorisFake>(SourcePath("tests/catalog/doris_catalog.json"));
    // A fatal check here stops the test before any query when the fake did not come up. Its log
    // shows why.
    ASSERT_TRUE(fake_->ready()) << fake_->Log();
    conn_ = Conn("demo");
  }
  // The default password is the one the fake accepts; LoginFailures passes another one to get the
  // 1045 refusal.
  catalog::Profile DorisProfile(const std::string& db, const std::string& pwd = "doris-pw") {
    return {"doris", "127.0.0.1", std::to_string(fake_->port()), "root", pwd, db};
  }
  catalog::DbConn Conn(const std::string& db) { return {DorisProfile(db), nullptr}; }
  std::unique_ptr<DorisFake> fake_;
  catalog::DbConn conn_;
};

// The catalogue the registry chose for a "doris" profile, as the Doris kind.
DorisCatalog& Doris(catalog::DbConn& conn) { return dynamic_cast<DorisCatalog&>(conn.GetCatalog()); }

// Scans in order and returns the first column with that name. On a miss it adds a non-fatal
// failure and returns a static empty column, so the chained field checks still run against
// defaults instead of reading past the list.
const CatalogColumn& Named(const std::vector<CatalogColumn>& cols, const std::string& name) {
  for (const auto& c : cols)
    if (c.ColumnName == name) return c;
  static CatalogColumn none;
  ADD_FAILURE() << name << " missing";
  return none;
}

// With true, each table carries its merged columns. The fake answers sales first, and the table
// whose show-columns fails third.
TEST_F(DorisReaderTest, AllTablesWithMergedColumns) {
  auto tables = conn_.GetCatalog().ListAllTables(true);
  ASSERT_EQ(tables.size(), 3u);
  const CatalogTable& sales = tables[0];
  EXPECT_EQ(sales.TableName, "sales");
  EXPECT_EQ(sales.Engine, "Doris");
  EXPECT_EQ(sales.TableRows, "1200");
  EXPECT_EQ(sales.TableCollation, "utf-8");
  EXPECT_EQ(sales.CreateTime, "2024-03-05T09:07:01+08:00");
  EXPECT_EQ(sales.UpdateTime, "NULL") << "raw queries render NULL as the text NULL";
  EXPECT_EQ(sales.TableComment, "销售汇总 😀");
  ASSERT_TRUE(sales.Columns.has_value());
  const auto& cols = *sales.Columns;
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(Named(cols, "dt").ColumnKey, "true");
  EXPECT_EQ(Named(cols, "dt").ColumnComment, "日期");
  EXPECT_EQ(Named(cols, "region").ColumnKey, "true");
  EXPECT_EQ(Named(cols, "region").ColumnComment, "it's a \"region\"");
  EXPECT_EQ(Named(cols, "region").CharacterMaximumLength, "32");
  EXPECT_EQ(Named(cols, "amount").ColumnKey, "false");
  EXPECT_EQ(Named(cols, "amount").Extra, "SUM");
  // amount has the catalogue comment "total" and show extra SUM, so the merge prefixes it.
  EXPECT_EQ(Named(cols, "amount").ColumnComment, "SUM - total");
  EXPECT_EQ(Named(cols, "amount").ColumnDefault, "NULL");
  EXPECT_EQ(Named(cols, "amount").CharacterMaximumLength, "NULL");
  // qty's catalogue comment is empty, yet the "SUM - " prefix is still written.
  EXPECT_EQ(Named(cols, "qty").ColumnComment, "SUM - ");
  EXPECT_EQ(Named(cols, "qty").ColumnDefault, "0");
  EXPECT_EQ(Named(cols, "last_buyer").Extra, "REPLACE");
  EXPECT_EQ(Named(cols, "last_buyer").ColumnComment, "REPLACE - 最后买家");
  // Schema names come from the connection's database, "demo".
  EXPECT_EQ(Named(cols, "dt").TableSchema, "demo");

  // A failing show-columns leaves keys empty and comments as they were.
  const CatalogTable& broken = tables[2];
  // The failure does not abort ListAllTables: this table still has its column, and the other
  // tables still merge.
  ASSERT_EQ(broken.Columns->size(), 1u);
  EXPECT_EQ((*broken.Columns)[0].ColumnKey, "");
  EXPECT_EQ((*broken.Columns)[0].ColumnComment, "kept");

  // One catalogue query for the tables, one for all columns, and the
  // show-columns statement per table with the name quoted.
  EXPECT_EQ(fake_->Count("QUERY SELECT * FROM information_schema.tables"), 1) << fake_->Log();
  // Columns for all three tables come from a single query, not one per table.
  EXPECT_EQ(fake_->Count("QUERY SELECT * FROM information_schema.columns"), 1) << fake_->Log();
  EXPECT_EQ(fake_->Count("QUERY SHOW COLUMNS FROM "), 3) << fake_->Log();
  // The backtick in the name is doubled inside backtick quotes. The trailing newline shows the
  // statement ends right after the name.
  EXPECT_NE(fake_->Log().find("QUERY SHOW COLUMNS FROM `we``ird name`\n"), std::string::npos) << fake_->Log();

  // With false, no columns are read. Columns stays unset, which is distinct from an empty list.
  auto bare = conn_.GetCatalog().ListAllTables(false);
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_FALSE(bare[0].Columns.has_value());
}

// ListColumns keeps the server's column order, b before a, rather than sorting by name. The keys
// come from the show-columns merge.
TEST_F(DorisReaderTest, ColumnsKeepTheServersOrder) {
  auto cols = conn_.GetCatalog().ListColumns("we`ird name");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].ColumnName, "b");
  EXPECT_EQ(cols[1].ColumnName, "a");
  EXPECT_EQ(cols[1].ColumnKey, "true");
  EXPECT_EQ(cols[0].ColumnKey, "false");
  // An unknown table yields an empty list, not an error.
  EXPECT_TRUE(conn_.GetCatalog().ListColumns("vanished").empty());

  // ShowColumns is reached through the cast to the Doris catalogue.
  auto show = Doris(conn_).ShowColumns("sales");
  ASSERT_EQ(show.size(), 5u);
  EXPECT_EQ(show[2].ColumnName, "amount");
  EXPECT_EQ(show[2].ColumnType, "decimal(18,2)");
  EXPECT_EQ(show[2].IsNullable, "YES");
  EXPECT_EQ(show[2].ColumnDefault, "NULL");
  EXPECT_EQ(show[2].ColumnKey, "false");
  EXPECT_EQ(show[2].Extra, "SUM");
  EXPECT_EQ(show[2].TableSchema, "demo");
  EXPECT_EQ(show[2].TableName, "sales");
  // Show records carry no comment of their own; comments come only from the catalogue side of the
  // merge.
  EXPECT_EQ(show[2].ColumnComment, "");
  // Unlike inside ListAllTables, a failing show-columns called directly throws.
  EXPECT_THROW(Doris(conn_).ShowColumns("broken_show"), CatalogError);
}

TEST_F(DorisReaderTest, IndexesFromTheShowIndexAnswer) {
  auto keys = conn_.GetCatalog().ListKeys({"sales", "we`ird name", "broken_show", "vanished"});
  // Tables without indexes, and tables whose answer fails, have no entry.
  ASSERT_EQ(keys.size(), 1u);
  // at() throws when sales has no entry. The size check above already guards this.
  const auto& sales = keys.at("sales");
  EXPECT_TRUE(sales.ForeignKeys.empty());
  // Every index here is non-unique with a SubPart of 0. Column order inside an index follows the
  // answer, last_buyer before dt.
  EXPECT_EQ(sales.Indexes,
            (std::vector<catalog::DBIndex>{
                {"sales", "idx_region", false, "INVERTED", {{"region", 0}}},
                {"sales", "idx_buyer_dt", false, "NGRAM_BF", {{"last_buyer", 0}, {"dt", 0}}}}));
  // One statement per table, the name quoted.
  EXPECT_EQ(fake_->Count("QUERY SHOW INDEX FROM "), 4) << fake_->Log();
  // The table name is quoted the same way as in the show-columns statement.
  EXPECT_NE(fake_->Log().find("QUERY SHOW INDEX FROM `we``ird name`\n"), std::string::npos) << fake_->Log();
  // An empty list of names gives an empty map.
  EXPECT_TRUE(conn_.GetCatalog().ListKeys({}).empty());
}

TEST_F(DorisReaderTest, OneTableByNameWithBoundValues) {
  auto sales = conn_.GetCatalog().GetTable("sales");
  ASSERT_TRUE(sales.has_value());
  EXPECT_EQ(sales->TableComment, "销售汇总 😀");
  EXPECT_FALSE(conn_.GetCatalog().GetTable("missing").has_value());
  // Unlike the MySQL reader, which throws for an empty name, this reader answers nothing.
  EXPECT_FALSE(conn_.GetCatalog().GetTable("").has_value()) << "an empty name finds nothing";
  // A catalogue built directly for the schema "o'brien" finds table t. This shows that the quote
  // in the schema reaches the server intact as a value.
  auto quoted = DorisCatalog(catalog::OpenPool(DorisProfile("demo")), "o'brien").GetTable("t");
  ASSERT_TRUE(quoted.has_value());
  EXPECT_EQ(quoted->TableComment, "quoted schema");
}

// Connect is expected to throw CatalogError carrying the server's error code and exact text.
// Reaching ADD_FAILURE means the login was accepted.
TEST_F(DorisReaderTest, LoginFailures) {
  struct Case {
    std::string label, db, pwd;
    unsigned code;
    std::string text;
  } cases[] = {
      {"wrong password", "demo", "nope", 1045, "Access denied for user 'root'@'127.0.0.1' (using password: YES)"},
      {"unknown database", "other", "doris-pw", 1049, "Unknown database 'other'"},
  };
  for (const auto& c : cases) {
    try {
      catalog::Client::Connect(DorisProfile(c.db, c.pwd));
      ADD_FAILURE() << c.label;
    } catch (const CatalogError& e) {
      // 1045 is the refused password and 1049 the unknown database, as the fake answers them.
      EXPECT_EQ(e.code(), c.code) << c.label;
      EXPECT_STREQ(e.what(), c.text.c_str()) << c.label;
    }
  }
}

}  // namespace
}  // namespace vintrel::test
