// The documents of the public Sakila sample, end to end: the schema loaded
// into the test MariaDB, imported by the real program, exported in the three
// formats. Each table's indexes, foreign keys and the tables referring to it
// follow its column table, and every link of a document reaches a section of
// the same document (anchors in HTML and Markdown, bookmarks in Word, and the
// links LibreOffice keeps when it makes a PDF of the Word file). The diagrams
// of the schema and of each table with a foreign key in or out come out as
// SVG, Mermaid and PNG pictures that their readers accept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "core/json.h"
#include "diagram_fixture.h"
#include "doc_fixture.h"
#include "docs/docs.h"
#include "mariadb.h"
#include "support.h"

namespace vintrel::docs {
namespace {

namespace fs = std::filesystem;
using test::MariaDb;
using test::ReadFile;
using test::TestMariaDb;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// `text` with "%xx" escapes decoded.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Every first capture of `pattern` in `text`.
std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// The part of `text` from the anchor of table `from` up to that of `to` (or the end).
std::string SectionOf(const std::string& text, const std::string& from, const std::string& to) {
  size_t start = text.find("<a name=\"" + from + "\"></a>");
  EXPECT_NE(start, std::string::npos) << from;
  size_t end = to.empty() ? text.size() : text.find("<a name=\"" + to + "\"></a>", start);
  return text.substr(start, end - start);
}

class SakilaDocuments : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!TestMariaDb().running() || !test::LoadSakila()) return;
    tools_ = new test::TempDir();
    // The export opens its folder on the desktop afterwards: a stand-in opener.
    fs::create_directories(tools_->path() / "bin");
    fs::path opener = tools_->path() / "bin" / "xdg-open";
    test::WriteFile(opener, "#!/bin/sh\nexit 0\n");
    ::chmod(opener.c_str(), 0755);
    app_ = new test::App("", {{"PATH", (tools_->path() / "bin").string() + ":" + std::getenv("PATH")}});
    std::string body = "dbType=mysql&name=sakila&host=127.0.0.1&dbName=sakila&port=" + TestMariaDb().portText() +
                       "&user=" + test::UrlEncode(MariaDb::kUser) + "&pwd=" + test::UrlEncode(MariaDb::kPassword);
    Json saved = Json::parse(app_->Post("/api/tools/saveDB", body).body);
    dbId_ = std::to_string(saved["data"]["id"].get<int64_t>());
    Json imported = Json::parse(app_->Post("/api/tools/importAllTables", "dbId=" + dbId_).body);
    if (imported["code"] != 200) loadError_ = imported.dump();
  }
  static void TearDownTestSuite() {
    delete app_;
    delete tools_;
    app_ = nullptr;
    tools_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(TestMariaDb().running()) << TestMariaDb().error();
    if (test::SharedFixture("sakila-schema.sql").empty()) GTEST_SKIP() << "../shared/fixtures/sakila-schema.sql is absent";
    ASSERT_TRUE(loadError_.empty()) << loadError_;
    ASSERT_NE(app_, nullptr);
  }

  // Exports `typeCode` and returns the document's path.
  fs::path Export(const std::string& typeCode, std::string (*nameFor)(std::string_view, std::string_view)) {
    std::string day = GetCurrentDayStr();
    Json r = Json::parse(app_->Post("/api/tools/genDoc?typeCode=" + typeCode + "&id=" + dbId_).body);
    EXPECT_EQ(r["code"], 200) << r.dump();
    return fixture::DatedDocument(app_->dir().path() / "app_gen", nameFor, "sakila", day);
  }

  // The stored table names in document order.
  std::vector<std::string> TableNames() {
    Json list = Json::parse(app_->Post("/api/tools/listSysTable", "dbId=" + dbId_ + "&pageSize=100").body);
    std::map<int64_t, std::string> byId;  // the document lists tables by id
    for (const auto& t : list["data"]["list"]) byId[t["id"]] = t["tbName"];
    std::vector<std::string> names;
    for (const auto& [id, name] : byId) names.push_back(name);
    return names;
  }

  static inline test::TempDir* tools_ = nullptr;
  static inline test::App* app_ = nullptr;
  static inline std::string dbId_;
  static inline std::string loadError_;
};

TEST_F(SakilaDocuments, HtmlSectionsFollowTheColumnsAndEveryLinkReachesASection) {
  std::string html = ReadFile(Export("html", &HtmlFileName));
  auto names = TableNames();
  ASSERT_EQ(names.size(), 23u);

  // Every link target is an anchor of this page; every table is linked from the list.
  std::set<std::string> anchors;
  for (const auto& a : AllMatches(html, "<a name=\"([^\"]*)\"></a>")) anchors.insert(a);
  auto targets = AllMatches(html, "href=\"#([^\"]*)\"");
  for (const auto& t : targets) EXPECT_EQ(anchors.count(PercentDecoded(t)), 1u) << t;
  for (const auto& n : names) EXPECT_TRUE(Contains(html, "<td><a href=\"#" + n + "\">" + n + "</a></td>")) << n;

  auto next = [&](const std::string& table) {
    auto it = std::find(names.begin(), names.end(), table);
    return it + 1 == names.end() ? std::string() : *(it + 1);
  };
  std::string filmActor = SectionOf(html, "film_actor", next("film_actor"));
  // After the column table, in this order.
  size_t columns = filmActor.find("<p>数据列：</p>"), indexes = filmActor.find("<p>索引：</p>"),
         keys = filmActor.find("<p>外键：</p>");
  EXPECT_LT(columns, indexes);
  EXPECT_LT(indexes, keys);
  EXPECT_TRUE(Contains(filmActor, "<tr><td>PRIMARY</td><td class=\"center\">是</td><td>actor_id, film_id</td></tr>"));
  EXPECT_TRUE(Contains(filmActor, "<tr><td>idx_fk_film_id</td><td class=\"center\"></td><td>film_id</td></tr>"));
  EXPECT_TRUE(Contains(filmActor, "<tr><td>fk_film_actor_actor</td><td>actor_id</td>"
                                  "<td><a href=\"#actor\">actor.actor_id</a></td>"
                                  "<td>ON DELETE RESTRICT ON UPDATE CASCADE</td></tr>"));
  EXPECT_FALSE(Contains(filmActor, "被引用"));

  // actor has no foreign keys of its own but is referred to.
  std::string actor = SectionOf(html, "actor", next("actor"));
  EXPECT_FALSE(Contains(actor, "外键："));
  EXPECT_TRUE(Contains(actor, "<p>被引用：</p>"));
  EXPECT_TRUE(Contains(actor, "<tr><td><a href=\"#film_actor\">film_actor</a></td><td>fk_film_actor_actor</td>"
                              "<td>actor_id</td><td>actor_id</td></tr>"));
  std::string payment = SectionOf(html, "payment", next("payment"));
  EXPECT_TRUE(Contains(payment, "<td><a href=\"#rental\">rental.rental_id</a></td><td>ON DELETE SET NULL ON UPDATE CASCADE</td>"));
  // A view has none of the three.
  std::string view = SectionOf(html, "actor_info", next("actor_info"));
  for (const char* none : {"索引：", "外键：", "被引用："}) EXPECT_FALSE(Contains(view, none)) << none;
}

TEST_F(SakilaDocuments, MarkdownListsLinkToAnchoredSections) {
  std::string md = ReadFile(Export("md", &MarkdownFileName));
  auto names = TableNames();
  EXPECT_TRUE(md.starts_with("## 数据库设计文档\r\n\r\n[toc]\r\n\r\n| 序号 | 表名 | 说明 |\r\n| :--: | ---- | ---- |\r\n"));
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_TRUE(Contains(md, "| " + std::to_string(i) + " | [" + names[i] + "](#" + names[i] + ") | ")) << names[i];

  std::set<std::string> anchors;
  for (const auto& a : AllMatches(md, "<a name=\"([^\"]*)\"></a>\r\n\r\n### ")) anchors.insert(a);
  EXPECT_EQ(anchors.size(), names.size());
  for (const auto& t : AllMatches(md, "\\]\\(#([^)]*)\\)")) EXPECT_EQ(anchors.count(PercentDecoded(t)), 1u) << t;

  EXPECT_TRUE(Contains(md, "**索引**\r\n\r\n| 名称 | 唯一 | 列 |\r\n| ---- | :--: | ---- |\r\n"
                           "| PRIMARY | 是 | actor_id, film_id |\r\n| idx_fk_film_id |  | film_id |\r\n\r\n"
                           "**外键**\r\n\r\n| 名称 | 列 | 引用 | 规则 |\r\n| ---- | ---- | ---- | ---- |\r\n"
                           "| fk_film_actor_actor | actor_id | [actor.actor_id](#actor) | "
                           "ON DELETE RESTRICT ON UPDATE CASCADE |\r\n"));
  EXPECT_TRUE(Contains(md, "**被引用**\r\n\r\n| 表名 | 外键 | 列 | 引用列 |\r\n| ---- | ---- | ---- | ---- |\r\n"
                           "| [film_actor](#film_actor) | fk_film_actor_actor | actor_id | actor_id |\r\n"));
}

TEST_F(SakilaDocuments, WordBookmarksEveryTableAndLinksStayLinksInLibreOffice) {
  fs::path docx = Export("docx", &DocxFileName);
  ASSERT_TRUE(fs::exists(docx)) << docx;
  auto names = TableNames();
  Json probe = fixture::ProbeDocx(docx);
  ASSERT_TRUE(probe.contains("bookmarks"));

  std::vector<std::string> bookmarks;
  for (size_t i = 0; i < names.size(); ++i) bookmarks.push_back("tbl_" + std::to_string(i));
  EXPECT_EQ(probe["bookmarks"], Json(bookmarks));
  const Json& links = probe["links"];
  // The table list first: each name to its own section; then the keys' links.
  ASSERT_GT(links.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(links[i], Json::array({bookmarks[i], names[i]}));
  std::set<std::string> known(bookmarks.begin(), bookmarks.end());
  for (const auto& link : links) EXPECT_EQ(known.count(link[0]), 1u) << link.dump();
  size_t actor = std::find(names.begin(), names.end(), "actor") - names.begin();
  EXPECT_NE(std::find(links.begin(), links.end(), Json::array({bookmarks[actor], "actor.actor_id"})), links.end());

  // The heading of each table, then its column table, then its key tables.
  const Json& tables = probe["tables"];
  size_t filmActor = std::find(names.begin(), names.end(), "film_actor") - names.begin();
  size_t at = 2;  // after the cover and the list
  for (size_t i = 0; i < filmActor; ++i) {
    ++at;  // columns
    while (at < tables.size() && (tables[at][0][0] == "名称" || tables[at][0][0] == "表名")) ++at;
  }
  ASSERT_LT(at + 2, tables.size());
  EXPECT_EQ(tables[at][0][1], "名称");  // the column table
  EXPECT_EQ(tables[at + 1], Json::parse(R"j([["名称", "唯一", "列"], ["PRIMARY", "是", "actor_id, film_id"],
                                              ["idx_fk_film_id", "", "film_id"]])j"));
  EXPECT_EQ(tables[at + 2], Json::parse(R"j([["名称", "列", "引用", "规则"],
      ["fk_film_actor_actor", "actor_id", "actor.actor_id", "ON DELETE RESTRICT\nON UPDATE CASCADE"],
      ["fk_film_actor_film", "film_id", "film.film_id", "ON DELETE RESTRICT\nON UPDATE CASCADE"]])j"));

  // LibreOffice reads the sections and keeps the internal links as links of its PDF.
  test::TempDir scratch;
  fs::path pdf = fixture::DocxToPdf(docx, scratch.path());
  ASSERT_TRUE(fs::exists(pdf));
  std::string text = fixture::PdfText(pdf);
  for (const char* want : {"索引", "外键", "被引用", "fk_film_actor_actor", "fk_payment_rental"})
    EXPECT_TRUE(Contains(text, want)) << want;
  EXPECT_GE(fixture::PdfInternalLinks(pdf), links.size());
}

// The Sakila tables that have a foreign key in or out, hence a diagram: all
// but the views and the lone film_text.
const std::set<std::string> kLinkedTables{"actor", "address", "category", "city", "country", "customer",
                                          "film", "film_actor", "film_category", "inventory", "language",
                                          "payment", "rental", "staff", "store"};

TEST_F(SakilaDocuments, DiagramsOfTheSchemaAndOfEachLinkedTable) {
  auto names = TableNames();
  std::vector<std::string> linked;  // in document order
  for (const auto& n : names)
    if (kLinkedTables.count(n)) linked.push_back(n);
  ASSERT_EQ(linked.size(), kLinkedTables.size());
  test::TempDir scratch;

  // HTML: the whole schema (every table a box, every foreign key an edge),
  // then film_actor with the two tables it refers to.
  std::string html = ReadFile(Export("html", &HtmlFileName));
  auto svgs = AllMatches(html, "<div class=\"diagram\">(<svg[\\s\\S]*?</svg>)</div>");
  ASSERT_EQ(svgs.size(), 1 + linked.size());
  diagram::Picture whole;
  whole.svg = svgs[0];
  Json probe = diagram::fixture::ProbePicture(whole, scratch.path());
  EXPECT_EQ(probe["svg"]["nodes"].size(), names.size());
  EXPECT_EQ(probe["svg"]["edges"], 22);
  auto filmActorAt = std::find(linked.begin(), linked.end(), "film_actor") - linked.begin();
  diagram::Picture filmActor;
  filmActor.svg = svgs[1 + filmActorAt];
  probe = diagram::fixture::ProbePicture(filmActor, scratch.path());
  auto nodes = diagram::fixture::NodesByName(probe);
  EXPECT_EQ(nodes["film_actor"], Json::array({"film_actor", "actor_id", "PK FK", "film_id", "PK FK"}));
  EXPECT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes.count("actor") + nodes.count("film"), 2u);
  EXPECT_EQ(probe["svg"]["edges"], 2);

  // Markdown: the same diagrams as Mermaid blocks, each read by Mermaid's parser.
  std::string md = ReadFile(Export("md", &MarkdownFileName));
  auto blocks = AllMatches(md, "```mermaid\r\n([^`]*)```");
  ASSERT_EQ(blocks.size(), 1 + linked.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    Json parsed = diagram::fixture::CheckMermaid(blocks[i], scratch.path());
    ASSERT_EQ(parsed["ok"], true) << parsed.dump();
    if (i == 0) {
      EXPECT_EQ(parsed["entities"].size(), names.size());
      EXPECT_EQ(parsed["relationships"].size(), 22u);
    }
  }

  // Word: one picture each, read by python-docx and placed by LibreOffice;
  // the page with film_actor's diagram shows its boxes and lines. The
  // Windows build draws no PNG: its document has no pictures and no media.
  fs::path docx = Export("docx", &DocxFileName);
  Json word = fixture::ProbeDocx(docx);
  if (test::AgainstWindowsBuild()) {
    EXPECT_EQ(word["pictures"].size(), 0u);
    for (const auto& part : word["parts"]) EXPECT_FALSE(part.get<std::string>().starts_with("word/media")) << part;
    return;
  }
  ASSERT_EQ(word["pictures"].size(), 1 + linked.size());
  fs::path pdf = fixture::DocxToPdf(docx, scratch.path());
  ASSERT_TRUE(fs::exists(pdf));
  auto images = fixture::PdfImages(pdf);
  ASSERT_EQ(images.size(), word["pictures"].size());
  const auto& shown = images[1 + filmActorAt];
  EXPECT_EQ(shown.width, word["pictures"][1 + filmActorAt][4]);
  fixture::RunResult extracted = fixture::Run({"pdfimages", "-png", "-f", std::to_string(shown.page), "-l",
                                               std::to_string(shown.page), pdf.string(),
                                               (scratch.path() / "page").string()});
  ASSERT_EQ(extracted.status, 0) << extracted.err;
  // The picture LibreOffice put on the page, decoded: mostly white paper
  // with inked boxes, names and lines.
  int seen = 0;
  for (const auto& file : fixture::ListDir(scratch.path())) {
    if (!file.starts_with("page-") || !file.ends_with(".png")) continue;
    diagram::Picture page;
    page.png = ReadFile(scratch.path() / file);
    Json png = diagram::fixture::ProbePicture(page, scratch.path())["png"];
    if (png["width"] != shown.width) continue;
    ++seen;
    EXPECT_GT(png["inked"].get<double>(), 0.03) << file;
    EXPECT_LT(png["inked"].get<double>(), 0.5) << file;
  }
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace vintrel::docs

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::MariaDbEnvironment());
  return RUN_ALL_TESTS();
}
