// The documents of a SQLite profile, end to end: the fixture file imported
// by the real program and exported in the three formats, named after the
// file (its path cannot stand in a file name), with each table's keys and
// links between the tables of the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "doc_fixture.h"
#include "docs/docs.h"
#include "sqlite_fixture.h"

namespace vintrel::docs {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class SqliteDocuments : public ::testing::Test {
 protected:
  void SetUp() override { Import(); }
  void Import() {
    Json imported = p_.Post("/api/tools/importAllTables", "dbId=" + p_.dbId());
    ASSERT_EQ(imported["code"], 200) << imported.dump();
  }
  // Exports `typeCode` and returns the document's path: named "fixture", after fixture.db.
  fs::path Export(const std::string& typeCode, std::string (*nameFor)(std::string_view, std::string_view)) {
    std::string day = GetCurrentDayStr();
    Json r = p_.Post("/api/tools/genDoc?typeCode=" + typeCode + "&id=" + p_.dbId());
    EXPECT_EQ(r["code"], 200) << r.dump();
    return fixture::DatedDocument(p_.app().dir().path() / "app_gen", nameFor, "fixture", day);
  }

  test::SqliteProgram p_;
};

TEST_F(SqliteDocuments, HtmlAndMarkdownLinkTheKeysOfTheFile) {
  std::string html = test::ReadFile(Export("html", &HtmlFileName));
  for (const char* table : {"customer", "order header", "order_line", "用户", "customer_orders"})
    EXPECT_TRUE(Contains(html, "<a name=\"" + std::string(table) + "\"></a>")) << table;
  EXPECT_TRUE(Contains(html, "<tr><td>PRIMARY</td><td class=\"center\">是</td><td>order_id, line_no</td></tr>"));
  EXPECT_TRUE(Contains(html, "<td><a href=\"#product\">product.sku</a></td><td>ON DELETE SET NULL ON UPDATE CASCADE</td>"))
      << "a key to the parent's primary key links to it";
  EXPECT_TRUE(Contains(html, "<p>被引用：</p>"));

  std::string md = test::ReadFile(Export("md", &MarkdownFileName));
  EXPECT_TRUE(md.starts_with("## 数据库设计文档\r\n"));
  EXPECT_TRUE(Contains(md, "| fk_shipment_1 | order_id, line_no | [order_line.order_id, order_line.line_no](#order_line) "
                           "| ON DELETE CASCADE ON UPDATE NO ACTION |"));
}

TEST_F(SqliteDocuments, WordDocumentReadsBack) {
  fs::path docx = Export("docx", &DocxFileName);
  ASSERT_TRUE(fs::exists(docx)) << docx;
  Json probe = fixture::ProbeDocx(docx);
  ASSERT_TRUE(probe.contains("bookmarks")) << probe.dump();
  EXPECT_EQ(probe["bookmarks"].size(), 8u);
  bool sawProduct = false;
  for (const auto& link : probe["links"]) sawProduct = sawProduct || link[1] == "product.sku";
  EXPECT_TRUE(sawProduct) << probe["links"].dump();
}

// The fixture file with 60 more tables "d0".."d59", each with ten foreign
// keys towards others: a schema whose whole diagram dot would lay out for a
// quarter of an hour.
class DenselyLinkedSqliteDocuments : public SqliteDocuments {
 protected:
  void SetUp() override {
    std::string sql;
    for (int t = 0; t < 60; ++t) {
      sql += "CREATE TABLE d" + std::to_string(t) + " (id INTEGER PRIMARY KEY";
      for (int k = 1; k <= 10; ++k)
        sql += ", r" + std::to_string(k) + " INTEGER REFERENCES d" + std::to_string((t + k * 7) % 60) + " (id)";
      sql += ");\n";
    }
    test::RunSqlite(p_.file(), sql);
    Import();
  }
};

TEST_F(DenselyLinkedSqliteDocuments, ExportsWithANoteInPlaceOfTheWholeDiagram) {
  const std::string note = "整库关系图从略：共 ";
  std::string html = test::ReadFile(Export("html", &HtmlFileName));
  EXPECT_TRUE(Contains(html, "<div class=\"diagram\"><p>" + note)) << html.substr(0, 2000);
  EXPECT_TRUE(Contains(html, "<a name=\"d59\"></a>"));
  std::string md = test::ReadFile(Export("md", &MarkdownFileName));
  EXPECT_TRUE(Contains(md, "**关系图**\r\n\r\n> " + note));
  fs::path docx = Export("docx", &DocxFileName);
  ASSERT_TRUE(fs::exists(docx)) << docx;
  Json probe = fixture::ProbeDocx(docx);
  ASSERT_TRUE(probe.contains("paragraphs")) << probe.dump();
  bool noted = false;
  for (const auto& p : probe["paragraphs"]) noted = noted || p.get<std::string>().starts_with(note);
  EXPECT_TRUE(noted);
}

}  // namespace
}  // namespace vintrel::docs
