// The lint rules on catalogue rows made by hand: one table per rule, views,
// Doris keys, levels and the rules file, name styles and the foreign-key rule.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "cli/lint.h"
#include "catalog/catalog.h"

namespace vintrel::cli {
namespace {

// Builds a column that passes every column rule: not a key, not nullable, with the comment "c". A
// test overrides only the fields its rule looks at; "PRI" in the key marks a primary-key part.
catalog::CatalogColumn Column(std::string name, std::string key = "", std::string nullable = "NO",
                        std::string comment = "c") {
  catalog::CatalogColumn c;
  c.ColumnName = std::move(name);
  c.ColumnKey = std::move(key);
  c.IsNullable = std::move(nullable);
  c.ColumnComment = std::move(comment);
  return c;
}

// The default comment "t" and engine "InnoDB" make a plain table that no comment or view rule
// touches. Views and Doris tables differ from it only through the comment and engine arguments.
catalog::CatalogTable Table(std::string name, std::vector<catalog::CatalogColumn> columns, std::string comment = "t",
                         std::string engine = "InnoDB") {
  catalog::CatalogTable t;
  t.TableName = std::move(name);
  t.TableComment = std::move(comment);
  t.Engine = std::move(engine);
  t.Columns = std::move(columns);
  return t;
}

using Line = std::tuple<std::string, std::string, std::string>;  // subject, rule, level

// Reduces findings to (subject, rule, level) entries in a set, so comparisons ignore order and
// message text. Two equal findings would merge into one entry, so the tests check the errors and
// warnings counts as well.
std::set<Line> Lines(const LintReport& r) {
  std::set<Line> out;
  for (const auto& f : r.findings) out.emplace(f.Subject(), f.rule, std::string(LevelName(f.level)));
  return out;
}

// Each table but "clean" breaks exactly one rule, and bad_identifier breaks two, so every expected
// finding traces back to a single table.
std::vector<catalog::CatalogTable> OneTablePerRule() {
  return {
      Table("clean", {Column("id", "PRI"), Column("user_name")}),
      Table("no_key", {Column("name")}),
      Table("nullable_key", {Column("id", "PRI", "YES")}),
      Table("no_table_comment", {Column("id", "PRI")}, ""),
      Table("no_column_comment", {Column("id", "PRI"), Column("note", "", "YES", "")}),
      Table("reserved", {Column("id", "PRI"), Column("package")}),
      Table("bad_identifier", {Column("id", "PRI"), Column("1st")}),
      Table("NameStyle", {Column("id", "PRI")}),
      // Doris marks key columns "true"; a nullable one is a nullable key part.
      Table("doris_events", {Column("at", "true", "YES")}, "t", "Doris"),
  };
}

// At default levels the two primary-key rules are errors and the comment, word and style rules are
// warnings: 3 errors and 6 warnings. notChecked stays empty because KeyFacts{} does supply index
// data, though empty, so the foreign-key rule can run.
TEST(Lint, OneFindingPerRuleAtItsDefaultLevel) {
  LintReport r = Lint(OneTablePerRule(), LintRules::Defaults(), KeyFacts{});
  std::set<Line> want{
      {"no_key", "no-primary-key", "error"},
      {"nullable_key.id", "nullable-primary-key", "error"},
      {"doris_events.at", "nullable-primary-key", "error"},
      {"no_table_comment", "no-table-comment", "warning"},
      {"no_column_comment.note", "no-column-comment", "warning"},
      {"reserved.package", "reserved-word", "warning"},
      // A name that starts with a digit is no identifier, and no snake_case either.
      {"bad_identifier.1st", "invalid-identifier", "warning"},
      {"bad_identifier.1st", "name-style", "warning"},
      {"NameStyle", "name-style", "warning"},
  };
  EXPECT_EQ(Lines(r), want);
  EXPECT_EQ(r.errors, 3u);
  EXPECT_EQ(r.warnings, 6u);
  EXPECT_TRUE(r.notChecked.empty());

  // Only these two rules have their message text checked, since their wording carries data: the
  // languages that reserve the word, and the names code would give the column.
  for (const auto& f : r.findings) {
    if (f.rule == "reserved-word") EXPECT_EQ(f.message, "\"package\" is a reserved word in Go, Java, TypeScript");
    if (f.rule == "invalid-identifier") EXPECT_EQ(f.message, "\"1st\" is no identifier; code calls it X1st / x1st");
  }
}

// None of these relations has a key, and their columns are nullable with no comment, yet only name
// rules fire. Each one is shaped as a view in one of three ways: comment "VIEW" with no engine,
// engine "NULL", or a relation kind in the engine field.
TEST(Lint, ViewsAreCheckedByTheirNamesOnly) {
  // A view has no engine, no keys and no comments of its own.
  std::vector<catalog::CatalogTable> tables{
      Table("order_view", {Column("note", "", "YES", "")}, "VIEW", ""),
      Table("BadView", {Column("class", "", "YES", "")}, "", "NULL"),
      // PostgreSQL names the kind of a relation where an engine would stand.
      Table("sales_by_store", {Column("total_sales", "", "YES", "")}, "", "materialized view"),
  };
  LintReport r = Lint(tables, LintRules::Defaults(), KeyFacts{});
  std::set<Line> want{
      {"BadView", "name-style", "warning"},
      {"BadView.class", "reserved-word", "warning"},
  };
  EXPECT_EQ(Lines(r), want);
}

TEST(Lint, RulesFileSetsLevelsAndStyle) {
  // The second argument names the source, which the tests below expect to prefix error messages.
  // Text after "#" is ignored, even at the end of an entry line.
  LintRules rules = LintRules::Parse(
      "# CI rules\n[rules]\nno-primary-key = off\nno-table-comment = error   # every table says what it is\n"
      "name-style = error\n[name-style]\nstyle = PascalCase\n",
      "ci.ini");
  // Here no_key gives no no-primary-key finding because that rule is off. It gives two errors: an
  // empty table comment, and a name that is not PascalCase. "Orders" and its column "Id" fit
  // PascalCase and have comments, so they give nothing.
  LintReport r = Lint({Table("no_key", {Column("Name")}, ""), Table("Orders", {Column("Id", "PRI")})}, rules, KeyFacts{});
  std::set<Line> want{
      {"no_key", "no-table-comment", "error"},
      {"no_key", "name-style", "error"},
  };
  EXPECT_EQ(Lines(r), want);
  EXPECT_EQ(r.errors, 2u);

  // Each case must throw RulesError. Only a substring of the message is checked, so just the first
  // case also checks the "ci.ini:" prefix.
  struct Bad {
    std::string_view text;
    std::string_view message;
  };
  const Bad bad[] = {
      {"[rules]\nno-such-rule = error\n", "ci.ini: unknown rule \"no-such-rule\""},
      {"[rules]\nname-style = fatal\n", "level must be off, warning or error, not \"fatal\""},
      {"[name-style]\nstyle = kebab-case\n", "unknown name style \"kebab-case\""},
      {"[name-style]\ncase = snake_case\n", "unknown entry \"case\" in section [name-style]"},
      {"[lint]\nname-style = off\n", "unknown entry \"name-style\" in section [lint]"},
  };
  for (const auto& b : bad) {
    try {
      LintRules::Parse(b.text, "ci.ini");
      // Reached only if Parse accepted text it should have rejected.
      ADD_FAILURE() << b.text;
    } catch (const RulesError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
  // A file that cannot be read gives the same RulesError as bad content.
  EXPECT_THROW(LintRules::Load("/nonexistent/rules.ini"), RulesError);
}

TEST(Lint, NameStyles) {
  struct Case {
    std::string_view style;
    std::string_view name;
    bool ok;
  };
  // snake_case allows digits after the first letter. It rejects doubled, leading or trailing
  // underscores, capitals, a leading digit and non-ASCII letters.
  const Case cases[] = {
      {"snake_case", "order_item2", true},  {"snake_case", "order__item", false}, {"snake_case", "_order", false},
      {"snake_case", "order_", false},      {"snake_case", "Order", false},       {"snake_case", "2nd", false},
      {"snake_case", "名字", false},         {"camelCase", "orderItem", true},     {"camelCase", "OrderItem", false},
      {"camelCase", "order_item", false},   {"PascalCase", "OrderItem", true},    {"PascalCase", "orderItem", false},
      {"UPPER_SNAKE_CASE", "ORDER_ITEM", true}, {"UPPER_SNAKE_CASE", "Order_Item", false},
  };
  for (const auto& c : cases) {
    LintRules rules = LintRules::Parse("[name-style]\nstyle = " + std::string(c.style) + "\n", "r");
    // The table has no columns, so only its own name can be flagged for style. Other rules, such
    // as no-primary-key, still fire but are not checked here.
    LintReport r = Lint({Table(std::string(c.name), {})}, rules, KeyFacts{});
    bool flagged = false;
    for (const auto& f : r.findings) flagged = flagged || f.rule == "name-style";
    EXPECT_EQ(!flagged, c.ok) << c.style << " " << c.name;
  }
}

TEST(Lint, ForeignKeysNeedAnIndexThatBeginsWithTheirColumns) {
  std::vector<catalog::CatalogTable> tables{Table("line", {Column("id", "PRI")})};
  KeyFacts keys;
  // Each foreign key is {name, table, columns} and each index is {table, columns}. A key is
  // covered only when an index on the same table starts with the key's columns in the same order.
  // So order_id passes, while product_id (second in its index), the pair a,b (index order b,a) and
  // c (its index is on "other") are flagged. The subject joins the key's columns with commas.
  keys.foreignKeys = {
      {"fk_order", "line", {"order_id"}},
      {"fk_product", "line", {"product_id"}},
      {"fk_pair", "line", {"a", "b"}},
      {"fk_other_table", "line", {"c"}},
  };
  keys.indexes = {
      {"line", {"order_id", "created"}},  // begins with the key: covers it
      {"line", {"created", "product_id"}},  // holds it, but not first
      {"line", {"b", "a"}},                 // the pair in the wrong order
      {"other", {"c"}},                     // another table's index
  };
  LintReport r = Lint(tables, LintRules::Defaults(), keys);
  std::set<Line> want{
      {"line.product_id", "fk-without-index", "warning"},
      {"line.a,b", "fk-without-index", "warning"},
      {"line.c", "fk-without-index", "warning"},
  };
  EXPECT_EQ(Lines(r), want);

  // Without index data the rule cannot be checked, and says so unless it is off.
  LintReport unknown = Lint(tables, LintRules::Defaults(), std::nullopt);
  ASSERT_EQ(unknown.notChecked.size(), 1u);
  EXPECT_EQ(unknown.notChecked[0].first, "fk-without-index");
  LintReport off = Lint(tables, LintRules::Parse("[rules]\nfk-without-index = off\n", "r"), std::nullopt);
  EXPECT_TRUE(off.notChecked.empty());
}

// Catalogue keys as the rule sees them: an index serves a foreign key up to
// its first prefix part, and a FULLTEXT or SPATIAL index serves none.
TEST(Lint, CatalogueKeysCountTheIndexPartsALookupCanUse) {
  // Each part is {column, length}. A nonzero length marks a prefix part, as the comments below
  // show.
  auto index = [](std::string name, std::string type, std::vector<catalog::DBIndexColumn> parts) {
    catalog::DBIndex ix;
    ix.IndexName = std::move(name);
    ix.IndexType = std::move(type);
    ix.Columns = std::move(parts);
    return ix;
  };
  auto foreignKey = [](std::string name, std::vector<std::string> columns) {
    catalog::DBForeignKey fk;
    fk.FkName = std::move(name);
    for (auto& c : columns) fk.Columns.push_back({std::move(c), "id"});
    return fk;
  };
  catalog::KeysByTable catalogue;
  // Tracing the keys: fk_owner is served by by_owner_code's first part, and fk_self by PRIMARY.
  // fk_owner_code needs code as well, which by_owner_code gives only as a prefix, so it is
  // flagged. fk_title has only a FULLTEXT index. tag has no indexes at all, so fk_doc is flagged.
  catalogue["doc"].Indexes = {
      index("PRIMARY", "BTREE", {{"id", 0}}),
      index("by_code_owner", "BTREE", {{"code", 10}, {"owner_id", 0}}),  // a prefix part first: serves nothing
      index("by_owner_code", "BTREE", {{"owner_id", 0}, {"code", 10}}),  // serves owner_id only
      index("ft_title", "FULLTEXT", {{"title", 0}}),
  };
  catalogue["doc"].ForeignKeys = {
      foreignKey("fk_owner", {"owner_id"}),
      foreignKey("fk_owner_code", {"owner_id", "code"}),
      foreignKey("fk_title", {"title"}),
      foreignKey("fk_self", {"id"}),
  };
  catalogue["tag"].ForeignKeys = {foreignKey("fk_doc", {"doc_id"})};

  // Turns the per-table catalogue into the flat KeyFacts that Lint checks. Each foreign key takes
  // its table name from the map key.
  KeyFacts facts = KeyFactsFrom(catalogue);
  LintReport r = Lint({Table("doc", {Column("id", "PRI")}), Table("tag", {Column("id", "PRI")})},
                      LintRules::Defaults(), facts);
  std::set<Line> want{
      {"doc.owner_id,code", "fk-without-index", "warning"},
      {"doc.title", "fk-without-index", "warning"},
      {"tag.doc_id", "fk-without-index", "warning"},
  };
  EXPECT_EQ(Lines(r), want);
}

}  // namespace
}  // namespace vintrel::cli
