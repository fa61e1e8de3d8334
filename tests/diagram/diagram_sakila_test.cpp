// The diagrams of the Sakila sample schema as a real MariaDB's catalogue
// describes it: its tables, primary keys and foreign keys read from
// information_schema, drawn whole and per table, and written for Mermaid.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "diagram/diagram.h"
#include "diagram_fixture.h"
#include "mariadb.h"

namespace vintrel::diagram {
namespace {

using vintrel::test::TestMariaDb;

// The rows of a batch answer, split at tabs.
std::vector<std::vector<std::string>> Rows(const std::string& answer) {
  // Each line is one row and each tab separates cells. A line without tabs gives one cell, and an
  // empty line gives an empty row.
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

class SakilaDiagram : public ::testing::Test {
 protected:
  // Runs once for the suite. It loads the shared Sakila schema into the test MariaDB and reads the
  // catalogue into schema_, which the tests only read.
  static void SetUpTestSuite() {
    ASSERT_TRUE(TestMariaDb().running()) << TestMariaDb().error();
    std::string file = vintrel::test::SharedFixture("sakila-schema.sql");
    ASSERT_FALSE(file.empty()) << "../shared/fixtures/sakila-schema.sql is absent";
    std::string err;
    ASSERT_TRUE(TestMariaDb().SqlFile(file, &err)) << err;
    schema_ = ReadSchema();
  }

  // Tables in name order, each with its key and foreign-key columns in
  // column order, and every foreign key with its columns in key order.
  static Schema ReadSchema() {
    // index maps a table's name to its position in s.tables, so the later queries can attach rows
    // by name. index.at throws for a table the first query did not list.
    Schema s;
    std::map<std::string, std::size_t> index;
    for (const auto& row : Rows(TestMariaDb().Sql(
             "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'sakila' "
             "AND TABLE_TYPE = 'BASE TABLE' ORDER BY TABLE_NAME"))) {
      index[row[0]] = s.tables.size();
      // The third field, "#" plus the name, is the target the picture links the box to, as the
      // probe's links show.
      s.tables.push_back({row[0], {}, "#" + row[0]});
    }
    // Only columns in the primary key or a foreign key are kept. Grouping merges a column that
    // sits in several constraints, and MAX over each test marks it as key, foreign key or both.
    // Including ORDINAL_POSITION in the GROUP BY lets the rows be ordered by column position.
    for (const auto& row : Rows(TestMariaDb().Sql(
             "SELECT k.TABLE_NAME, k.COLUMN_NAME, c.COLUMN_TYPE, MAX(k.CONSTRAINT_NAME = 'PRIMARY'), "
             "MAX(k.REFERENCED_TABLE_NAME IS NOT NULL) FROM information_schema.KEY_COLUMN_USAGE k "
             "JOIN information_schema.COLUMNS c USING (TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME) "
             "WHERE k.TABLE_SCHEMA = 'sakila' AND (k.CONSTRAINT_NAME = 'PRIMARY' OR k.REFERENCED_TABLE_NAME IS NOT NULL) "
             "GROUP BY k.TABLE_NAME, k.COLUMN_NAME, c.COLUMN_TYPE, c.ORDINAL_POSITION "
             "ORDER BY k.TABLE_NAME, c.ORDINAL_POSITION")))
      s.tables[index.at(row[0])].columns.push_back({row[1], row[2], row[3] == "1", row[4] == "1"});
    for (const auto& row : Rows(TestMariaDb().Sql(
             "SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME, REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME "
             "FROM information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = 'sakila' "
             "AND REFERENCED_TABLE_NAME IS NOT NULL ORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION"))) {
      // A key's rows arrive together, ordered by position within the key. A new ForeignKey starts
      // whenever the constraint name or table differs from the previous row's.
      if (s.foreignKeys.empty() || s.foreignKeys.back().name != row[0] || s.foreignKeys.back().fromTable != row[1])
        s.foreignKeys.push_back({row[0], row[1], {}, row[3], {}});
      // Each row appends one column to both lists, so fromColumns and toColumns stay the same
      // length and pair by index.
      s.foreignKeys.back().fromColumns.push_back(row[2]);
      s.foreignKeys.back().toColumns.push_back(row[4]);
    }
    return s;
  }

  // Counts occurrences, overlapping ones included, because the search resumes one character past
  // each match.
  static std::size_t Count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // Filled once in SetUpTestSuite and shared by every test of the suite.
  static Schema schema_;
  // A fresh temporary directory per test, for the files the probes read.
  vintrel::test::TempDir dir_;
};

Schema SakilaDiagram::schema_;

TEST_F(SakilaDiagram, WholeSchemaPictureHasEveryTableAndForeignKey) {
  // Counts in the shared fixture file; editing that file changes them.
  ASSERT_EQ(schema_.tables.size(), 16u);
  ASSERT_EQ(schema_.foreignKeys.size(), 22u);
  ASSERT_TRUE(FitsWholeSchemaDiagram(schema_));
  Picture p = Draw(schema_);
  Json probe = fixture::ProbePicture(p, dir_.path());
  ASSERT_TRUE(probe.contains("svg")) << probe.dump();
  ASSERT_EQ(probe["svg"]["nodes"].size(), schema_.tables.size());
  std::map<std::string, Json> nodes = fixture::NodesByName(probe);
  for (const Table& t : schema_.tables) {
    const Json& node = nodes[t.name];
    // The probe lists a node as its name followed by two texts per column (its name, then its key
    // marks), so a table of n columns gives 1 + 2n texts.
    ASSERT_EQ(node.size(), 1 + 2 * t.columns.size()) << t.name;
    for (std::size_t c = 0; c < t.columns.size(); ++c) EXPECT_EQ(node[1 + 2 * c], t.columns[c].name) << t.name;
  }
  // film_actor's key is (actor_id, film_id), both foreign keys too.
  EXPECT_EQ(nodes["film_actor"], Json::parse(R"(["film_actor", "actor_id", "PK FK", "film_id", "PK FK"])"));
  // "edges" is a count, while "links" holds one entry per linked box.
  EXPECT_EQ(probe["svg"]["edges"], schema_.foreignKeys.size());
  EXPECT_EQ(probe["svg"]["links"].size(), schema_.tables.size());
  // More than 2% inked pixels and both sides over 200 pixels show that the PNG holds the drawing,
  // not an empty canvas.
  EXPECT_GT(probe["png"]["inked"].get<double>(), 0.02);
  EXPECT_GT(p.pngWidth, 200);
  EXPECT_GT(p.pngHeight, 200);
}

TEST_F(SakilaDiagram, EveryTablesNeighbourhoodDraws) {
  for (const Table& t : schema_.tables) {
    Schema n = Neighbourhood(schema_, t.name);
    Picture p = Draw(n);
    EXPECT_EQ(Count(p.svg, "class=\"node\""), n.tables.size()) << t.name;
    EXPECT_EQ(Count(p.svg, "class=\"edge\""), n.foreignKeys.size()) << t.name;
  }
  // film's neighbourhood is film, the tables whose keys point at it, and language, which it points
  // at. Here the names come out sorted.
  Schema film = Neighbourhood(schema_, "film");
  std::vector<std::string> names;
  for (const auto& t : film.tables) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"film", "film_actor", "film_category", "inventory", "language"}));
  EXPECT_EQ(film.foreignKeys.size(), 5u);  // two of them to language
}

TEST_F(SakilaDiagram, MermaidTextParsesWithEveryTableAndRelationship) {
  // Mermaid's parser must accept the whole schema and report entities and relationships in schema
  // order. Each relationship runs from the referencing table to the referenced one and is labelled
  // with the first referencing column.
  Json r = fixture::CheckMermaid(MermaidErDiagram(schema_), dir_.path());
  ASSERT_EQ(r.value("ok", false), true) << r.dump();
  ASSERT_EQ(r["entities"].size(), schema_.tables.size());
  for (std::size_t i = 0; i < schema_.tables.size(); ++i) {
    EXPECT_EQ(r["entities"][i]["name"], schema_.tables[i].name);
    EXPECT_EQ(r["entities"][i]["attributes"].size(), schema_.tables[i].columns.size());
  }
  ASSERT_EQ(r["relationships"].size(), schema_.foreignKeys.size());
  for (std::size_t i = 0; i < schema_.foreignKeys.size(); ++i) {
    const ForeignKey& fk = schema_.foreignKeys[i];
    EXPECT_EQ(r["relationships"][i][0], fk.fromTable);
    EXPECT_EQ(r["relationships"][i][1], fk.toTable);
    EXPECT_EQ(r["relationships"][i][2], fk.fromColumns.front());
  }

  // The film neighbourhood's text must parse as well, with its five tables and five keys.
  Json film = fixture::CheckMermaid(MermaidErDiagram(Neighbourhood(schema_, "film")), dir_.path());
  ASSERT_EQ(film.value("ok", false), true) << film.dump();
  EXPECT_EQ(film["entities"].size(), 5u);
  EXPECT_EQ(film["relationships"].size(), 5u);
}

}  // namespace
}  // namespace vintrel::diagram

// main registers MariaDbEnvironment as a global environment before the tests run; googletest takes
// ownership of it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::MariaDbEnvironment);
  return RUN_ALL_TESTS();
}
