// The diagrams of small schemas with awkward names, judged by independent
// readers: the SVG by an XML parser, the PNG by a decoder, the Mermaid text
// by the mermaid package's parser.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "diagram/diagram.h"
#include "diagram_fixture.h"
#include "support.h"

namespace vintrel::diagram {
namespace {

// Key and Fk build columns marked only as primary key or only as foreign key. The fields are name,
// type, in primary key and in foreign key, matching the Sakila reader. The type defaults to
// int(11).
Column Key(std::string name, std::string type = "int(11)") { return {std::move(name), std::move(type), true, false}; }
Column Fk(std::string name, std::string type = "int(11)") { return {std::move(name), std::move(type), false, true}; }

// Names that trip one escaping or another, each as a table with a key, and
// a chain of foreign keys through them.
struct NameCase {
  std::string name;
  std::string shown;        // as the picture prints it
  std::string mermaidName;  // the entity's name as Mermaid reads it
  std::string mermaidAlias;
};

// The shown forms follow these rules: a tab prints as a space, and the invalid byte 0xFF prints as
// U+FFFD. "direction TB" gets an underscore in Mermaid, while "order items" keeps its space.
std::vector<NameCase> AwkwardNames() {
  return {
      {"orders", "orders", "orders", ""},
      {"order items", "order items", "order items", ""},
      {"用户表", "用户表", "用户表", ""},
      {"end", "end", "end", ""},  // a keyword of the grammar
      {"Class", "Class", "Class", ""},
      {"9lives", "9lives", "9lives", ""},
      {"a<b>&c", "a<b>&c", "a<b>&c", ""},
      {"say \"hi\"", "say \"hi\"", "e0", "say 'hi'"},
      {"50%_off", "50%_off", "e1", "50\uFF05_off"},
      {"c:\\tmp", "c:\\tmp", "e2", "c:\uFF3Ctmp"},
      {"direction TB", "direction TB", "direction_TB", ""},
      {"tab\there", "tab here", "tab here", ""},
      {"bad\xff", "bad\uFFFD", "bad\uFFFD", ""},
  };
}

// Table i has key id and the link "#t<i>". Each table after the first also has parent_id, whose
// key fk<i> points at the table before it. So n names give n tables and n - 1 foreign keys.
Schema AwkwardSchema() {
  Schema s;
  auto names = AwkwardNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    Table t{names[i].name, {Key("id")}, "#t" + std::to_string(i)};
    if (i > 0) t.columns.push_back(Fk("parent_id"));
    s.tables.push_back(t);
    if (i > 0) s.foreignKeys.push_back({"fk" + std::to_string(i), names[i].name, {"parent_id"}, names[i - 1].name, {"id"}});
  }
  return s;
}

TEST(DiagramDraw, OneBoxPerTableAndOneEdgePerForeignKey) {
  vintrel::test::TempDir dir;
  Schema s = AwkwardSchema();
  // A self reference, a key on two columns, a key to a column the box does
  // not show, and one to a table the schema does not hold (a dashed box).
  s.tables[0].columns.push_back(Fk("manager_id"));
  // The self reference draws an edge from orders back to orders.
  s.foreignKeys.push_back({"self", "orders", {"manager_id"}, "orders", {"id"}});
  s.foreignKeys.push_back({"pair", "order items", {"parent_id", "id"}, "orders", {"id", "manager_id"}});
  // These columns exist in neither table: the key still gets an edge, but no box shows the
  // columns.
  s.foreignKeys.push_back({"hidden", "用户表", {"not_shown"}, "orders", {"also_not_shown"}});
  // archive.orders is outside the schema, so the picture adds a dashed box for it.
  s.foreignKeys.push_back({"away", "orders", {"id"}, "archive.orders", {"id"}});

  Picture p = Draw(s);
  Json probe = fixture::ProbePicture(p, dir.path());
  ASSERT_TRUE(probe.contains("svg") && probe.contains("png")) << probe.dump();
  // The box for archive.orders is the one node beyond the schema's tables.
  ASSERT_EQ(probe["svg"]["nodes"].size(), s.tables.size() + 1);
  std::map<std::string, Json> nodes = fixture::NodesByName(probe);
  // The XML parser undoes the SVG escaping, so each name must come back exactly as shown.
  for (const auto& n : AwkwardNames()) EXPECT_EQ(nodes.count(n.shown), 1u) << n.shown;
  // A box lists every column of its table with its marks, but nothing from keys whose columns the
  // table lacks.
  EXPECT_EQ(nodes["orders"], Json::parse(R"(["orders", "id", "PK", "manager_id", "FK"])"));
  EXPECT_EQ(nodes["say \"hi\""], Json::parse(R"(["say \"hi\"", "id", "PK", "parent_id", "FK"])"));
  // A box for a table outside the schema holds only its name.
  EXPECT_EQ(nodes["archive.orders"], Json::array({"archive.orders"}));
  // One edge per foreign key, including the self reference, the two-column key, the key to hidden
  // columns and the key out of the schema.
  EXPECT_EQ(probe["svg"]["edges"], s.foreignKeys.size());
  // Distinct link targets are one per schema table; the outside box adds none.
  std::set<std::string> links(probe["svg"]["links"].begin(), probe["svg"]["links"].end());
  EXPECT_EQ(links.size(), s.tables.size());
  EXPECT_EQ(links.count("#t0"), 1u);

  // The eight-byte PNG signature.
  EXPECT_EQ(p.png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(probe["png"]["width"], p.pngWidth);
  EXPECT_EQ(probe["png"]["height"], p.pngHeight);
  // 144 dpi of the layout's size, and boxes and lines drawn on it.
  EXPECT_NEAR(p.pngWidth, p.widthPoints * 2, p.widthPoints * 0.1);
  // Between 1% and 60% inked: lines and boxes are drawn, but the canvas is not filled.
  EXPECT_GT(probe["png"]["inked"].get<double>(), 0.01);
  EXPECT_LT(probe["png"]["inked"].get<double>(), 0.6);
  // The margin is white to the last pixel of every edge.
  EXPECT_EQ(probe["png"]["corners"], Json::parse("[[255,255,255],[255,255,255],[255,255,255],[255,255,255]]"));

  // The inline form starts at the <svg element and ends with its closing tag and a newline.
  EXPECT_TRUE(InlineSvg(p.svg).starts_with("<svg"));
  EXPECT_TRUE(InlineSvg(p.svg).ends_with("</svg>\n"));
}

// An empty schema draws with no nodes. Columnless tables, one with an empty name, draw too, and so
// does a key with no name or columns from "a" to that unnamed table. Because "" is in the schema,
// no outside box appears: two nodes, one edge.
TEST(DiagramDraw, EmptySchemaAndTablesWithoutColumnsDraw) {
  vintrel::test::TempDir dir;
  Picture empty = Draw(Schema{});
  EXPECT_EQ(fixture::ProbePicture(empty, dir.path())["svg"]["nodes"].size(), 0u);
  Schema bare{{{"a", {}, ""}, {"", {}, ""}}, {{"", "a", {}, "", {}}}};
  Json probe = fixture::ProbePicture(Draw(bare), dir.path());
  EXPECT_EQ(probe["svg"]["nodes"].size(), 2u);
  EXPECT_EQ(probe["svg"]["edges"], 1);
}

TEST(DiagramDraw, LargePictureKeepsItsPngWithinThePixelBudget) {
  vintrel::test::TempDir dir;
  Schema s;
  for (int i = 0; i < 150; ++i) {
    // table_i's parent_id points at table_(i/2), forming a binary tree: tables 1 and 2 point at
    // table_0, tables 3 and 4 at table_1.
    s.tables.push_back({"table_" + std::to_string(i), {Key("id"), Fk("parent_id")}, ""});
    if (i > 0) s.foreignKeys.push_back({"", s.tables.back().name, {"parent_id"}, "table_" + std::to_string(i / 2), {"id"}});
  }
  DrawOptions options;
  // With svg off, the picture's svg text stays empty and the probe is given "-" for it.
  options.svg = false;
  options.pngMaxPixels = 1'000'000;
  Picture p = Draw(s, options);
  EXPECT_TRUE(p.svg.empty());
  // The PNG is scaled to the pixel budget: its area must fall between 80% and 102% of 1,000,000
  // pixels.
  EXPECT_LE(static_cast<double>(p.pngWidth) * p.pngHeight, 1'000'000 * 1.02);
  EXPECT_GT(static_cast<double>(p.pngWidth) * p.pngHeight, 1'000'000 * 0.8);
  // The same proportions as the layout.
  EXPECT_NEAR(static_cast<double>(p.pngWidth) / p.pngHeight, p.widthPoints / p.heightPoints, 0.05);
  Json probe = fixture::ProbePicture(p, dir.path());
  EXPECT_EQ(probe["png"]["width"], p.pngWidth);
  EXPECT_GT(probe["png"]["inked"].get<double>(), 0.01);
}

// A picture to be printed smaller than its size is drawn with pngDpi pixels
// an inch of the printed size; one that fits is drawn at pngDpi.
TEST(DiagramDraw, PictureShrunkForPrintingHasThePixelsItPrintsWith) {
  Schema s;
  for (int i = 0; i < 6; ++i) {
    // Six boxes with long names in a chain, so the natural picture is over four inches wide.
    s.tables.push_back({"table_with_a_long_name_" + std::to_string(i), {Key("id"), Fk("previous_id")}, ""});
    if (i > 0) s.foreignKeys.push_back({"", s.tables.back().name, {"previous_id"}, s.tables[i - 1].name, {"id"}});
  }
  // 96 dpi with no size limits gives the natural size that the cases below compare against.
  DrawOptions natural{.svg = false, .png = true, .pngDpi = 96};
  Picture full = Draw(s, natural);
  EXPECT_EQ(full.pngDpi, 96);
  // At 96 dpi the pixel width divided by 96 is the layout's width in inches.
  double fullInches = full.pngWidth / 96.0;
  ASSERT_GT(fullInches, 4);  // a chain of six boxes side by side

  struct Case {
    double mostWidth, mostHeight, wantInches;
  };
  // A limit of half the natural width halves the pixels. Both limits at 0 impose none. A width
  // limit of twice the size with a 100-inch height limit leaves the picture at its natural size.
  for (const Case& c : {Case{fullInches / 2, 0, fullInches / 2}, Case{0, 0, fullInches},
                        Case{fullInches * 2, 100, fullInches}}) {
    DrawOptions options = natural;
    options.pngMostWidthInches = c.mostWidth;
    options.pngMostHeightInches = c.mostHeight;
    Picture p = Draw(s, options);
    // The pixel width follows the limit to within two pixels.
    EXPECT_NEAR(p.pngWidth, c.wantInches * 96, 2) << c.mostWidth;
    EXPECT_NEAR(p.pngWidth / p.pngDpi, fullInches, 0.05) << c.mostWidth;  // the picture's own size, unchanged
  }
}

TEST(DiagramDraw, ThreadsDrawAtOnce) {
  // Each thread draws schemas of its own size; every picture must hold
  // exactly its own boxes and edges.
  auto countOf = [](const std::string& svg, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  std::vector<std::thread> threads;
  // Each thread writes only its own slot of wrong, and the slots are read only after every join.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        Schema s;
        // n = 2 + 3t + round, so in any one round the four threads draw schemas of different
        // sizes. A picture carrying another thread's boxes shows up as a wrong count.
        int n = 2 + t * 3 + round;
        for (int i = 0; i < n; ++i) s.tables.push_back({"t" + std::to_string(i), {Key("id"), Fk("p")}, ""});
        for (int i = 1; i < n; ++i) s.foreignKeys.push_back({"", "t" + std::to_string(i), {"p"}, "t0", {"id"}});
        Picture p = Draw(s);
        // A PNG under 100 bytes counts as a failed drawing.
        if (countOf(p.svg, "class=\"node\"") != static_cast<std::size_t>(n) ||
            countOf(p.svg, "class=\"edge\"") != static_cast<std::size_t>(n - 1) || p.png.size() < 100)
          ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// A neighbourhood lists the table itself first, then in schema order the tables it references or
// that reference it, plus the keys touching it in schema order. A key to a table outside the
// schema (f) is kept but adds no table. A self reference (e) does not repeat the table. An unknown
// name gives an empty schema.
TEST(DiagramSchema, NeighbourhoodIsTheTableAndThoseOneKeyAway) {
  Schema s;
  for (const char* n : {"country", "city", "address", "store", "staff", "film"})
    s.tables.push_back({n, {Key("id")}, ""});
  s.foreignKeys = {{"a", "city", {"country_id"}, "country", {"id"}},
                   {"b", "address", {"city_id"}, "city", {"id"}},
                   {"c", "store", {"address_id"}, "address", {"id"}},
                   {"d", "staff", {"address_id"}, "address", {"id"}},
                   {"e", "staff", {"boss_id"}, "staff", {"id"}},
                   {"f", "address", {"x"}, "elsewhere", {"id"}}};
  struct Case {
    std::string table;
    std::vector<std::string> tables, keys;
  };
  const Case cases[] = {
      {"address", {"address", "city", "store", "staff"}, {"b", "c", "d", "f"}},
      {"staff", {"staff", "address"}, {"d", "e"}},
      {"country", {"country", "city"}, {"a"}},
      {"film", {"film"}, {}},
      {"no_such_table", {}, {}},
  };
  for (const auto& c : cases) {
    Schema n = Neighbourhood(s, c.table);
    std::vector<std::string> tables, keys;
    for (const auto& t : n.tables) tables.push_back(t.name);
    for (const auto& k : n.foreignKeys) keys.push_back(k.name);
    EXPECT_EQ(tables, c.tables) << c.table;
    EXPECT_EQ(keys, c.keys) << c.table;
  }
}

// Both bounds are inclusive. Exactly the maxima fits, but one table more does not, and neither
// does one key more even with two tables. Only the counts matter, so default-built tables and keys
// are enough.
TEST(DiagramSchema, WholeSchemaDiagramUpToTheBoundsOfTablesAndForeignKeys) {
  struct Case {
    std::size_t tables, keys;
    bool fits;
  };
  const Case cases[] = {
      {kWholeSchemaMaxTables, kWholeSchemaMaxForeignKeys, true},
      {kWholeSchemaMaxTables + 1, 0, false},
      {2, kWholeSchemaMaxForeignKeys + 1, false},  // few tables, densely linked
      {0, 0, true},
  };
  for (const auto& c : cases) {
    Schema s;
    s.tables.resize(c.tables);
    s.foreignKeys.resize(c.keys);
    EXPECT_EQ(FitsWholeSchemaDiagram(s), c.fits) << c.tables << " tables, " << c.keys << " keys";
  }
}

TEST(DiagramMermaid, GrammarAcceptsEveryNameAndKeepsEveryTableAndKey) {
  vintrel::test::TempDir dir;
  Schema s = AwkwardSchema();
  // Column names Mermaid refuses as attribute names.
  s.tables[0].columns = {Key("id", "bigint(20) unsigned"), Fk("pk"), Fk("x y", "varchar(8)"), Fk("名称", ""),
                         Fk("1st", "decimal(18,4)"), Fk("q\"uote", "enum('a','b')")};
  s.foreignKeys.push_back({"away", "orders", {"pk"}, "archive.orders", {"id"}});
  Json r = fixture::CheckMermaid(MermaidErDiagram(s), dir.path());
  ASSERT_EQ(r.value("ok", false), true) << r.dump() << "\n" << MermaidErDiagram(s);

  auto names = AwkwardNames();
  const Json& entities = r["entities"];
  ASSERT_EQ(entities.size(), names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(entities[i]["name"], names[i].mermaidName) << names[i].name;
    EXPECT_EQ(entities[i]["alias"], names[i].mermaidAlias) << names[i].name;
  }
  // The outside table archive.orders becomes one more entity after the schema's tables.
  EXPECT_EQ(entities[names.size()]["name"], "archive.orders");
  EXPECT_EQ(entities[0]["attributes"], Json::parse(R"([
      ["bigint", "id", ["PK"], ""], ["int", "_pk", ["FK"], "pk"], ["varchar", "x_y", ["FK"], "x y"],
      ["column", "__", ["FK"], "名称"], ["decimal", "_1st", ["FK"], "1st"], ["enum", "q_uote", ["FK"], "q'uote"]])"));
  EXPECT_EQ(entities[1]["attributes"][1], Json::parse(R"(["int", "parent_id", ["FK"], ""])"));

  const Json& rels = r["relationships"];
  ASSERT_EQ(rels.size(), s.foreignKeys.size());
  // Relationship i - 1 runs from table i to table i - 1, labelled parent_id. It is non-identifying
  // because parent_id is not in the primary key.
  for (std::size_t i = 1; i < names.size(); ++i) {
    auto entityOf = [&](std::size_t k) { return names[k].mermaidName; };
    EXPECT_EQ(rels[i - 1], Json::array({entityOf(i), entityOf(i - 1), "parent_id", "NON_IDENTIFYING"})) << i;
  }
}

TEST(DiagramMermaid, KeysInThePrimaryKeyDrawIdentifyingRelationships) {
  // film_actor's film_id is in its primary key but inventory's is not, so the two keys differ only
  // in that respect.
  Schema s{{{"film", {Key("film_id", "smallint(5) unsigned")}, ""},
            {"film_actor", {{"actor_id", "smallint", true, true}, {"film_id", "smallint", true, true}}, ""},
            {"inventory", {Key("inventory_id"), Fk("film_id")}, ""}},
           {{"fa", "film_actor", {"film_id"}, "film", {"film_id"}},
            {"inv", "inventory", {"film_id"}, "film", {"film_id"}}}};
  // A key whose column is in the referencing table's primary key draws a solid "--" line
  // (identifying); the other draws a dotted ".." line. Both read as zero-or-more to exactly one.
  // "smallint(5) unsigned" prints as smallint.
  EXPECT_EQ(MermaidErDiagram(s),
            "erDiagram\n"
            "  film {\n"
            "    smallint film_id PK\n"
            "  }\n"
            "  film_actor {\n"
            "    smallint actor_id PK, FK\n"
            "    smallint film_id PK, FK\n"
            "  }\n"
            "  inventory {\n"
            "    int inventory_id PK\n"
            "    int film_id FK\n"
            "  }\n"
            "  film_actor }o--|| film : \"film_id\"\n"
            "  inventory }o..|| film : \"film_id\"\n");
  vintrel::test::TempDir dir;
  Json r = fixture::CheckMermaid(MermaidErDiagram(s), dir.path());
  EXPECT_EQ(r["relationships"], Json::parse(R"([["film_actor", "film", "film_id", "IDENTIFYING"],
                                                ["inventory", "film", "film_id", "NON_IDENTIFYING"]])"));
}

}  // namespace
}  // namespace vintrel::diagram
