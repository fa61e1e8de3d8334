// The exports in-process over a store of their own: the record, the
// file-name rule, and every way the exports can fail, each of which must
// throw its DocError and leave neither working files nor a half-written
// document behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "diagram_fixture.h"
#include "doc_fixture.h"
#include "docs/docs.h"
#include "docs/error.h"
#include "docs/render.h"
#include "core/json.h"
#include "support.h"

namespace vintrel::docs {
namespace {

namespace fs = std::filesystem;
using fixture::AddProfile;
using fixture::AddTable;
using fixture::ListDir;

// An export of one format (DocGenService), returning the file name.
using Gen = std::string (*)(const store::SysDb&, const std::string&, store::Store&);

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = store::Store::Open((dir_.path() / ".vintrel").string());
    db_->Migrate();
    out_ = dir_.path() / "app_gen";
  }

  store::SysDb Profile(const std::string& dbName, bool withTables = true) {
    store::SysDb p;
    p.Id = AddProfile(*db_, dbName, "项目 remark");
    p.LoadById(*db_);
    if (withTables)
      for (const auto& t : fixture::SampleTables()) AddTable(*db_, p.Id, t);
    return p;
  }

  // The DocError `f` throws; fails the test when it returns.
  static DocError Thrown(const std::function<void()>& f) {
    try {
      f();
    } catch (const DocError& e) {
      return e;
    }
    ADD_FAILURE() << "no DocError";
    return DocError(DocError::Kind::Failed, "");
  }

  // A package file made by Python's zipfile from (name, content) pairs.
  std::string Package(const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::path zip = dir_.path() / "pkg.zip";
    std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                  "import sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                  "for i in range(2, len(sys.argv), 2): z.writestr(sys.argv[i], sys.argv[i + 1])\n"
                                  "z.close()\n",
                                  zip.string()};
    for (const auto& [name, content] : entries) {
      argv.push_back(name);
      argv.push_back(content);
    }
    EXPECT_EQ(fixture::Run(argv).status, 0);
    return vintrel::test::ReadFile(zip);
  }

  vintrel::test::TempDir dir_;
  std::unique_ptr<store::Store> db_;
  fs::path out_;
};

TEST_F(ExportTest, RecordHoldsProfileAndTablesInStoreOrder) {
  store::SysDb p = Profile("shop");
  DBTablesDTO doc = DocGenService::GetDbInfo(p, *db_);
  EXPECT_EQ(doc.Title, "数据库设计文档");
  EXPECT_EQ(doc.DbName, "shop");
  EXPECT_EQ(doc.Remark, "项目 remark");
  EXPECT_EQ(doc.Author + doc.CreatedTime + doc.UpdatedTime + doc.Version, "");
  ASSERT_EQ(doc.ListTable.size(), 2u);
  EXPECT_EQ(doc.ListTable[0].TbName, "orders");
  EXPECT_EQ(doc.ListTable[1].TbName, "用户表");
  ASSERT_TRUE(doc.ListTable[0].Columns);
  ASSERT_EQ(doc.ListTable[0].Columns->size(), 3u);
  EXPECT_EQ((*doc.ListTable[0].Columns)[2].ColumnName, "note");
}

TEST_F(ExportTest, NoImportedTablesOrNoProfileIdStopsBeforeAnyFile) {
  Profile("other");  // tables of another profile are none of these
  store::SysDb noId = Profile("shop", false);
  noId.Id = 0;
  const std::pair<store::SysDb, std::string> cases[] = {{Profile("empty", false), "请先导入表！"},
                                                        {noId, "Id不能为空！"}};
  for (const auto& [p, want] : cases) {
    for (Gen gen : {&DocGenService::GenHtmlDoc, &DocGenService::GenMD, &DocGenService::GenFileDocx}) {
      DocError e = Thrown([&] { gen(p, out_.string(), *db_); });
      EXPECT_EQ(e.kind(), DocError::Kind::Refused) << e.what();
      EXPECT_EQ(e.what(), want);
    }
  }
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(ExportTest, DatabaseNameThatIsNoPlainFileNameStopsBeforeAnyFile) {
  for (const char* name : {"../evil", "a/b", "..\\up", "/abs"}) {
    store::SysDb p = Profile(name);
    for (Gen gen : {&DocGenService::GenHtmlDoc, &DocGenService::GenMD, &DocGenService::GenFileDocx}) {
      DocError e = Thrown([&] { gen(p, out_.string(), *db_); });
      EXPECT_EQ(e.kind(), DocError::Kind::Refused) << name << ": " << e.what();
      EXPECT_EQ(e.what(), kNotAFileName) << name;
    }
  }
  EXPECT_FALSE(fs::exists(out_));
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{".vintrel", ".vintrel-shm", ".vintrel-wal"}));
}

TEST_F(ExportTest, WordFailuresStopAndLeaveNothing) {
  store::SysDb p = Profile("shop");
  DBTablesDTO doc = DocGenService::GetDbInfo(p, *db_);
  std::string body(EmbeddedDocFile(kWordBodyTemplatePath));
  std::string package(EmbeddedDocFile(kWordPackagePath));
  struct Case {
    const char* name;
    std::string package, body;
    DocError::Kind kind;
    std::string wantInMessage;
  };
  using enum DocError::Kind;
  const Case cases[] = {
      {"package that is no archive", "not a zip archive", body, Failed, "open "},
      {"package entry outside the working directory",
       Package({{"[Content_Types].xml", "<Types/>"}, {"../../evil.txt", "x"}}), body, Failed, "invalid file path"},
      {"package without word/, so the body cannot be written", Package({{"[Content_Types].xml", "<Types/>"}}), body,
       Failed, "document.xml"},
      {"body template that does not parse", package, "{{range .ListTable}}", Template, "document.xml"},
      {"body template that fails while rendering", package, "<w:t>{{.NoSuchField}}</w:t>", Failed, "NoSuchField"},
  };
  for (const auto& c : cases) {
    DocError e = Thrown([&] { ExportDocx(doc, out_.string(), "doc.docx", {c.package, c.body}); });
    EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
    EXPECT_NE(std::string(e.what()).find(c.wantInMessage), std::string::npos) << c.name << ": " << e.what();
    EXPECT_EQ(ListDir(out_), std::vector<std::string>{}) << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "evil.txt"));
  EXPECT_FALSE(fs::exists(out_.parent_path().parent_path() / "evil.txt"));
}

TEST_F(ExportTest, WordPackingIntoPlaceFailureIsReportedAndCleanedUp) {
  store::SysDb p = Profile("shop");
  DBTablesDTO doc = DocGenService::GetDbInfo(p, *db_);
  // A non-empty directory holds the document's name, so it cannot be replaced.
  fs::create_directories(out_ / "doc.docx" / "keep");
  const WordSources sources{EmbeddedDocFile(kWordPackagePath), EmbeddedDocFile(kWordBodyTemplatePath)};
  DocError e = Thrown([&] { ExportDocx(doc, out_.string(), "doc.docx", sources); });
  EXPECT_EQ(e.kind(), DocError::Kind::Output);
  EXPECT_NE(std::string(e.what()).find("rename"), std::string::npos) << e.what();
  EXPECT_EQ(ListDir(out_), std::vector<std::string>{"doc.docx"});
  EXPECT_TRUE(fs::is_directory(out_ / "doc.docx" / "keep"));
}

// An output directory that cannot be made: the page cannot be written
// (Output, the document itself), the Word export cannot even prepare its
// parts (Failed, a step). Nothing is left behind either way.
TEST_F(ExportTest, OutputDirectoryInTheWayFailsWithTheKindOfTheFailure) {
  store::SysDb p = Profile("shop");
  vintrel::test::WriteFile(out_, "a file where the directory should be");
  const struct {
    Gen gen;
    DocError::Kind kind;
    std::string wantStart;
  } cases[] = {
      {&DocGenService::GenHtmlDoc, DocError::Kind::Output, "open " + out_.string() + "/.doc-"},
      {&DocGenService::GenMD, DocError::Kind::Output, "open " + out_.string() + "/.doc-"},
      {&DocGenService::GenFileDocx, DocError::Kind::Failed, "mkdir " + out_.string() + "/tmp-"},
  };
  for (const auto& c : cases) {
    DocError e = Thrown([&] { c.gen(p, out_.string(), *db_); });
    EXPECT_EQ(e.kind(), c.kind) << e.what();
    EXPECT_TRUE(std::string(e.what()).starts_with(c.wantStart)) << e.what();
  }
  EXPECT_EQ(vintrel::test::ReadFile(out_), "a file where the directory should be");
}

store::SysIndexes Index(std::string name, bool unique, std::string type,
                        std::vector<std::pair<std::string, int64_t>> parts) {
  store::SysIndexes i;
  i.IndexName = std::move(name);
  i.Unique = unique;
  i.IndexType = std::move(type);
  i.Columns.emplace();
  for (auto& [column, subPart] : parts) {
    store::SysIndexColumns& c = i.Columns->emplace_back();
    c.ColumnName = column;
    c.SubPart = subPart;
  }
  return i;
}

store::SysForeignKeys ForeignKey(std::string name, std::string refSchema, std::string refTable, std::string onUpdate,
                                 std::string onDelete, std::vector<std::pair<std::string, std::string>> pairs) {
  store::SysForeignKeys f;
  f.FkName = std::move(name);
  f.RefSchema = std::move(refSchema);
  f.RefTableName = std::move(refTable);
  f.UpdateRule = std::move(onUpdate);
  f.DeleteRule = std::move(onDelete);
  f.Columns.emplace();
  for (auto& [column, ref] : pairs) {
    store::SysForeignKeyColumns& c = f.Columns->emplace_back();
    c.ColumnName = column;
    c.RefColumnName = ref;
  }
  return f;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The examples' tables with keys: orders refers to 用户表 (a section of the
// document), to a table that was not imported and to a table of another
// schema; 用户表 has a Doris index and is referred to by orders.
class KeySections : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    profile_ = Profile("shop");
    store::SysTableKeys orders;
    orders.Indexes = {Index("PRIMARY", true, "BTREE", {{"id", 0}}),
                      Index("idx_note<&>", false, "BTREE", {{"note", 10}, {"user_id", 0}})};
    orders.ForeignKeys = {ForeignKey("fk_orders_user", "shop", "用户表", "CASCADE", "RESTRICT", {{"user_id", "k1"}}),
                          ForeignKey("fk_orders_archive", "shop", "archive", "NO ACTION", "NO ACTION", {{"note", "note"}}),
                          ForeignKey("fk_orders_rate", "fx", "rates", "RESTRICT", "SET NULL",
                                     {{"user_id", "uid"}, {"note", "code"}})};
    fixture::AddKeys(*db_, profile_.Id, "orders", orders);
    store::SysTableKeys users;
    users.Indexes = {Index("idx_v", false, "INVERTED", {{"v", 0}})};
    fixture::AddKeys(*db_, profile_.Id, "用户表", users);
  }
  store::SysDb profile_;
};

TEST_F(KeySections, HtmlLinksOnlyToSectionsOfThePage) {
  std::string fileName = DocGenService::GenHtmlDoc(profile_, out_.string(), *db_);
  std::string html = vintrel::test::ReadFile(out_ / fileName);
  size_t users = html.find("<a name=\"用户表\"></a>");
  ASSERT_NE(users, std::string::npos);
  std::string orders = html.substr(0, users), usersSection = html.substr(users);
  EXPECT_TRUE(Contains(orders, "<p>索引：</p>\r\n<table cellspacing=\"1\" cellpadding=\"0\">\r\n"
                               "<tr><th>名称</th><th>唯一</th><th>列</th></tr>\r\n"
                               "<tr><td>PRIMARY</td><td class=\"center\">是</td><td>id</td></tr>\r\n"
                               "<tr><td>idx_note&lt;&amp;&gt;</td><td class=\"center\"></td><td>note(10), user_id</td></tr>\r\n"
                               "</table>\r\n<p>外键：</p>"));
  EXPECT_TRUE(Contains(orders, "<tr><td>fk_orders_user</td><td>user_id</td>"
                               "<td><a href=\"#%e7%94%a8%e6%88%b7%e8%a1%a8\">用户表.k1</a></td>"
                               "<td>ON DELETE RESTRICT ON UPDATE CASCADE</td></tr>"));
  // No section to link to: plain text, the other schema named.
  EXPECT_TRUE(Contains(orders, "<tr><td>fk_orders_archive</td><td>note</td><td>archive.note</td>"
                               "<td>ON DELETE NO ACTION ON UPDATE NO ACTION</td></tr>"));
  EXPECT_TRUE(Contains(orders, "<tr><td>fk_orders_rate</td><td>user_id, note</td><td>fx.rates.uid, fx.rates.code</td>"
                               "<td>ON DELETE SET NULL ON UPDATE RESTRICT</td></tr>"));
  EXPECT_FALSE(Contains(orders, "被引用"));
  EXPECT_TRUE(Contains(usersSection, "<tr><td>idx_v</td><td class=\"center\"></td><td>v</td></tr>"));
  EXPECT_FALSE(Contains(usersSection, "外键："));
  EXPECT_TRUE(Contains(usersSection, "<p>被引用：</p>\r\n<table cellspacing=\"1\" cellpadding=\"0\">\r\n"
                                     "<tr><th>表名</th><th>外键</th><th>列</th><th>引用列</th></tr>\r\n"
                                     "<tr><td><a href=\"#orders\">orders</a></td><td>fk_orders_user</td>"
                                     "<td>user_id</td><td>k1</td></tr>\r\n</table>"));
}

TEST_F(KeySections, MarkdownLinksByPercentEncodedName) {
  std::string fileName = DocGenService::GenMD(profile_, out_.string(), *db_);
  std::string md = vintrel::test::ReadFile(out_ / fileName);
  EXPECT_TRUE(md.starts_with("## 数据库设计文档\r\n\r\n[toc]\r\n\r\n| 序号 | 表名 | 说明 |\r\n| :--: | ---- | ---- |\r\n"
                             "| 0 | [orders](#orders) | 订单 &amp; 明细 |\r\n"
                             "| 1 | [用户表](#%e7%94%a8%e6%88%b7%e8%a1%a8) | Doris 用户 |\r\n"
                             "\r\n**关系图**\r\n\r\n```mermaid\r\nerDiagram\r\n"));
  EXPECT_TRUE(Contains(md, "```\r\n\r\n<a name=\"orders\"></a>\r\n\r\n### 0、orders"));
  EXPECT_TRUE(Contains(md, "\r\n<a name=\"用户表\"></a>\r\n\r\n### 1、用户表 Doris 用户\r\n"));
  EXPECT_TRUE(Contains(md, "| 2 | note | varchar(255) |  |  | N/A |  |\r\n\r\n**索引**\r\n\r\n"
                           "| 名称 | 唯一 | 列 |\r\n| ---- | :--: | ---- |\r\n| PRIMARY | 是 | id |\r\n"
                           "| idx_note&lt;&amp;&gt; |  | note(10), user_id |\r\n\r\n**外键**\r\n\r\n"
                           "| 名称 | 列 | 引用 | 规则 |\r\n| ---- | ---- | ---- | ---- |\r\n"
                           "| fk_orders_user | user_id | [用户表.k1](#%e7%94%a8%e6%88%b7%e8%a1%a8) | "
                           "ON DELETE RESTRICT ON UPDATE CASCADE |\r\n"
                           "| fk_orders_archive | note | archive.note | ON DELETE NO ACTION ON UPDATE NO ACTION |\r\n"));
  EXPECT_TRUE(Contains(md, "**被引用**\r\n\r\n| 表名 | 外键 | 列 | 引用列 |\r\n| ---- | ---- | ---- | ---- |\r\n"
                           "| [orders](#orders) | fk_orders_user | user_id | k1 |\r\n\r\n"));
}

TEST_F(KeySections, WordBookmarksAndInternalLinks) {
  std::string fileName = DocGenService::GenFileDocx(profile_, out_.string(), *db_);
  Json probe = fixture::ProbeDocx(out_ / fileName);
  ASSERT_TRUE(probe.contains("tables"));
  EXPECT_EQ(probe["bookmarks"], Json::array({"tbl_0", "tbl_1"}));
  EXPECT_EQ(probe["links"], Json::parse(R"j([["tbl_0", "orders"], ["tbl_1", "用户表"], ["tbl_1", "用户表.k1"],
                                             ["tbl_0", "orders"]])j"));
  const Json& tables = probe["tables"];
  // cover, list; orders: columns, indexes, foreign keys; 用户表: columns, indexes, referred to by.
  ASSERT_EQ(tables.size(), 8u);
  EXPECT_EQ(tables[3], Json::parse(R"j([["名称", "唯一", "列"], ["PRIMARY", "是", "id"],
                                         ["idx_note<&>", "", "note(10), user_id"]])j"));
  EXPECT_EQ(tables[4], Json::parse(R"j([["名称", "列", "引用", "规则"],
      ["fk_orders_user", "user_id", "用户表.k1", "ON DELETE RESTRICT\nON UPDATE CASCADE"],
      ["fk_orders_archive", "note", "archive.note", "ON DELETE NO ACTION\nON UPDATE NO ACTION"],
      ["fk_orders_rate", "user_id, note", "fx.rates.uid, fx.rates.code", "ON DELETE SET NULL\nON UPDATE RESTRICT"]])j"));
  EXPECT_EQ(tables[6], Json::parse(R"j([["名称", "唯一", "列"], ["idx_v", "", "v"]])j"));
  EXPECT_EQ(tables[7], Json::parse(R"j([["表名", "外键", "列", "引用列"], ["orders", "fk_orders_user", "user_id", "k1"]])j"));
  EXPECT_EQ(probe["headings"][2], Json::array({"Heading 2", "orders 订单 & 明细"}));
}

// Every first capture of `pattern` in `text`, with its place.
std::vector<std::pair<size_t, std::string>> Captures(const std::string& text, const std::string& pattern) {
  std::vector<std::pair<size_t, std::string>> out;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.emplace_back(static_cast<size_t>(it->position()), (*it)[1]);
  return out;
}

// The names of the boxes of a probed SVG.
std::set<std::string> BoxNames(const Json& probe) {
  std::set<std::string> names;
  for (const auto& [name, texts] : diagram::fixture::NodesByName(probe)) names.insert(name);
  return names;
}

// The whole schema after the table list, then per table its neighbourhood
// after its key sections: orders with the three tables it refers to (one a
// section here, one not imported, one of another schema), 用户表 with orders.
TEST_F(KeySections, HtmlShowsDiagramsAsInlineSvgLinkingToSections) {
  std::string fileName = DocGenService::GenHtmlDoc(profile_, out_.string(), *db_);
  std::string html = vintrel::test::ReadFile(out_ / fileName);
  auto svgs = Captures(html, "<p>关系图：</p>\r\n<div class=\"diagram\">(<svg[\\s\\S]*?</svg>)</div>");
  ASSERT_EQ(svgs.size(), 3u);
  size_t orders = html.find("<a name=\"orders\"></a>"), users = html.find("<a name=\"用户表\"></a>");
  EXPECT_LT(html.find("<td>Doris 用户</td>"), svgs[0].first);
  EXPECT_LT(svgs[0].first, orders);
  EXPECT_LT(html.rfind("<p>外键：</p>", users), svgs[1].first);
  EXPECT_LT(svgs[1].first, users);
  EXPECT_LT(html.rfind("<p>被引用：</p>"), svgs[2].first);

  const std::set<std::string> all{"orders", "用户表", "archive", "fx.rates"};
  std::vector<std::set<std::string>> boxes{all, all, {"orders", "用户表"}};
  std::vector<int> edges{3, 3, 1};
  for (size_t i = 0; i < svgs.size(); ++i) {
    diagram::Picture picture;
    picture.svg = "<?xml version=\"1.0\"?>\n" + svgs[i].second;
    Json probe = diagram::fixture::ProbePicture(picture, dir_.path());
    EXPECT_EQ(BoxNames(probe), boxes[i]) << i;
    EXPECT_EQ(probe["svg"]["edges"], edges[i]) << i;
    std::set<std::string> links(probe["svg"]["links"].begin(), probe["svg"]["links"].end());
    EXPECT_EQ(links, (std::set<std::string>{"#orders", "#%e7%94%a8%e6%88%b7%e8%a1%a8"})) << i;
    // The boxes show the key and foreign-key columns.
    auto nodes = diagram::fixture::NodesByName(probe);
    EXPECT_EQ(nodes["orders"], Json::array({"orders", "id", "PK", "user_id", "FK", "note", "FK"}));
    EXPECT_EQ(nodes["用户表"], Json::array({"用户表", "k1", "PK"}));
  }
}

TEST_F(KeySections, MarkdownShowsDiagramsAsMermaidBlocksThatParse) {
  std::string fileName = DocGenService::GenMD(profile_, out_.string(), *db_);
  std::string md = vintrel::test::ReadFile(out_ / fileName);
  auto blocks = Captures(md, "\\*\\*关系图\\*\\*\r\n\r\n```mermaid\r\n([^`]*)```\r\n");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_LT(blocks[0].first, md.find("<a name=\"orders\"></a>"));
  EXPECT_LT(md.find("**外键**"), blocks[1].first);
  EXPECT_LT(blocks[1].first, md.find("<a name=\"用户表\"></a>"));
  EXPECT_LT(md.find("**被引用**"), blocks[2].first);
  std::vector<size_t> entities{4, 4, 2}, relationships{3, 3, 1};
  for (size_t i = 0; i < blocks.size(); ++i) {
    Json parsed = diagram::fixture::CheckMermaid(blocks[i].second, dir_.path());
    ASSERT_EQ(parsed["ok"], true) << parsed.dump() << "\n" << blocks[i].second;
    EXPECT_EQ(parsed["entities"].size(), entities[i]) << i;
    EXPECT_EQ(parsed["relationships"].size(), relationships[i]) << i;
  }
}

// Each picture a PNG part with its relationship, read by python-docx at the
// size that prints it with 96 pixels an inch (the whole schema's at its own
// size with 144 pixels an inch, shrunk to the text when wider), never wider
// than the text (8306 twips), and placed by LibreOffice.
TEST_F(KeySections, WordShowsDiagramsAsPicturesLibreOfficeRenders) {
  std::string fileName = DocGenService::GenFileDocx(profile_, out_.string(), *db_);
  Json probe = fixture::ProbeDocx(out_ / fileName);
  ASSERT_TRUE(probe.contains("pictures"));
  const Json& pictures = probe["pictures"];
  ASSERT_EQ(pictures.size(), 3u);
  const double textWidth = 8306 * 635;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Json& p = pictures[i];
    EXPECT_EQ(p[0], "/word/media/diagram" + std::to_string(i + 1) + ".png");
    EXPECT_EQ(p[1], "image/png");
    double pxWidth = p[4], pxHeight = p[5], width = p[2], height = p[3];
    EXPECT_GT(pxWidth, 100);
    EXPECT_GT(pxHeight, 50);
    double perInch = i == 0 ? 144 : 96;
    double want = i == 0 ? std::min(textWidth, pxWidth * 914400 / perInch) : pxWidth * 914400 / perInch;
    EXPECT_NEAR(width, want, 914400 / perInch) << p.dump();  // within a pixel
    EXPECT_NEAR(height / width, pxHeight / pxWidth, 0.02) << p.dump();
    EXPECT_LE(width, textWidth) << p.dump();
  }
  // The pictures stand in paragraphs of their own, outside every table.
  EXPECT_EQ(probe["tables"].size(), 8u);

  test::TempDir scratch;
  fs::path pdf = fixture::DocxToPdf(out_ / fileName, scratch.path());
  ASSERT_TRUE(fs::exists(pdf));
  auto images = fixture::PdfImages(pdf);
  ASSERT_EQ(images.size(), pictures.size());
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].width, pictures[i][4]) << i;
    EXPECT_EQ(images[i].height, pictures[i][5]) << i;
  }
  EXPECT_LE(images.front().page, images.back().page);
}

// Long index and key names wrap at their underscores, as names in the
// column table do: the cells carry a zero-width break after each "_".
TEST_F(ExportTest, WordKeyTablesBreakLongNamesAtUnderscores) {
  store::SysDb p = Profile("shop");
  const std::string index = "idx_orders_by_customer_region_and_created_day", fk = "fk_orders_customer_region_code_ref";
  store::SysTableKeys keys;
  keys.Indexes = {Index(index, false, "BTREE", {{"user_id", 0}})};
  keys.ForeignKeys = {ForeignKey(fk, "shop", "用户表", "CASCADE", "RESTRICT", {{"user_id", "k1"}})};
  fixture::AddKeys(*db_, p.Id, "orders", keys);
  std::string fileName = DocGenService::GenFileDocx(p, out_.string(), *db_);
  Json tables = fixture::ProbeDocx(out_ / fileName)["tables"];
  ASSERT_GE(tables.size(), 5u);
  auto withBreaks = [](std::string name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) out += name[i] == '_' && i + 1 < name.size() ? "_\u200b" : std::string(1, name[i]);
    return out;
  };
  EXPECT_EQ(tables[3][1][0], withBreaks(index));
  EXPECT_EQ(tables[4][1][0], withBreaks(fk));
}

// Tables "t0000".. with `keys` foreign keys among them, spread round-robin
// over the tables, each from a table's col_1 towards the id of another (a
// fixed pseudo-random choice): a schema dot lays out for a long time.
class DenselyLinked : public ExportTest {
 protected:
  store::SysDb Profile(int tables, int keys) {
    store::SysDb p = ExportTest::Profile("dense", false);
    std::vector<fixture::TableSpec> specs = fixture::ManyTables(tables, 3);
    for (const auto& t : specs) AddTable(*db_, p.Id, t);
    std::vector<store::SysTableKeys> byTable(tables);
    unsigned state = 7;
    for (int k = 0; k < keys; ++k) {
      state = state * 1103515245u + 12345u;
      int from = k % tables, to = static_cast<int>((state >> 8) % static_cast<unsigned>(tables - 1));
      if (to >= from) ++to;
      byTable[from].ForeignKeys.push_back(ForeignKey("fk_" + std::to_string(k), "dense", specs[to].name, "CASCADE",
                                                     "RESTRICT", {{"col_1", "id"}}));
    }
    for (int t = 0; t < tables; ++t) fixture::AddKeys(*db_, p.Id, specs[t].name, byTable[t]);
    return p;
  }

  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

// Beyond the size rule the whole schema is not drawn: a note says why in
// its place, in every format, and every table keeps its own diagram.
TEST_F(DenselyLinked, WholeSchemaBeyondTheSizeRuleHasANoteInItsPlace) {
  store::SysDb p = Profile(60, 600);
  const std::string note = "整库关系图从略：共 60 张表、600 个外键，超出一张图能读的规模（至多 " +
                           std::to_string(diagram::kWholeSchemaMaxTables) + " 张表、" +
                           std::to_string(diagram::kWholeSchemaMaxForeignKeys) + " 个外键）；各表的关系图见各表一节。";

  std::string html = vintrel::test::ReadFile(out_ / DocGenService::GenHtmlDoc(p, out_.string(), *db_));
  EXPECT_TRUE(Contains(html, "<p>关系图：</p>\r\n<div class=\"diagram\"><p>" + note + "</p></div>"));
  EXPECT_LT(html.find(note), html.find("<a name=\"t0000\"></a>"));
  EXPECT_EQ(Count(html, "<div class=\"diagram\"><svg"), 60u);

  std::string md = vintrel::test::ReadFile(out_ / DocGenService::GenMD(p, out_.string(), *db_));
  EXPECT_TRUE(Contains(md, "**关系图**\r\n\r\n> " + note + "\r\n"));
  EXPECT_EQ(Count(md, "```mermaid"), 60u);

  Json probe = fixture::ProbeDocx(out_ / DocGenService::GenFileDocx(p, out_.string(), *db_));
  ASSERT_TRUE(probe.contains("paragraphs"));
  std::vector<std::string> paragraphs(probe["paragraphs"].begin(), probe["paragraphs"].end());
  auto at = std::find(paragraphs.begin(), paragraphs.end(), note);
  ASSERT_NE(at, paragraphs.end());
  EXPECT_EQ(*(at - 1), "关系图");
  EXPECT_EQ(probe["pictures"].size(), 60u);
}

// A drawing over its budget is stopped; a note stands in its place and the
// export goes on and succeeds. The budget is far below what any layout
// takes, so every drawing is stopped whatever the machine's speed; each
// table's place then holds its picture or its note. (Markdown draws nothing:
// its Mermaid text is drawn by the reader.)
TEST_F(DenselyLinked, DrawingOverItsBudgetHasANoteInItsPlace) {
  store::SysDb p = Profile(60, 400);
  ASSERT_LE(400u, diagram::kWholeSchemaMaxForeignKeys);
  DBTablesDTO doc = DocGenService::GetDbInfo(p, *db_);
  ExportOptions options;
  options.drawBudget.time = std::chrono::milliseconds(1);
  const std::string note = "整库关系图从略：绘制超过 0.001 秒仍未完成；各表的关系图见各表一节。";
  const std::string tableNote = "本表关系图从略：绘制超过 0.001 秒仍未完成；本表的外键与被引用见上文。";

  ExportHtml(doc, out_.string(), "dense.html", options);
  std::string html = vintrel::test::ReadFile(out_ / "dense.html");
  EXPECT_TRUE(Contains(html, "<div class=\"diagram\"><p>" + note + "</p></div>"));
  EXPECT_EQ(Count(html, "<div class=\"diagram\"><svg") + Count(html, tableNote), 60u);

  ExportDocx(doc, out_.string(), "dense.docx",
             {EmbeddedDocFile(kWordPackagePath), EmbeddedDocFile(kWordBodyTemplatePath)}, options);
  Json probe = fixture::ProbeDocx(out_ / "dense.docx");
  ASSERT_TRUE(probe.contains("paragraphs"));
  std::vector<std::string> paragraphs(probe["paragraphs"].begin(), probe["paragraphs"].end());
  EXPECT_NE(std::find(paragraphs.begin(), paragraphs.end(), note), paragraphs.end());
  EXPECT_EQ(probe["pictures"].size() + static_cast<size_t>(std::count(paragraphs.begin(), paragraphs.end(), tableNote)),
            60u);
}

// A schema without foreign keys has no diagrams: a lone box tells a reader
// nothing. The Word package then holds no media at all.
TEST_F(ExportTest, NoForeignKeysNoDiagrams) {
  store::SysDb p = Profile("shop");
  for (auto gen : {&DocGenService::GenHtmlDoc, &DocGenService::GenMD}) {
    std::string fileName = gen(p, out_.string(), *db_);
    std::string text = vintrel::test::ReadFile(out_ / fileName);
    EXPECT_FALSE(Contains(text, "关系图")) << fileName;
    EXPECT_FALSE(Contains(text, "vintrel-diagram")) << fileName;
  }
  std::string fileName = DocGenService::GenFileDocx(p, out_.string(), *db_);
  Json probe = fixture::ProbeDocx(out_ / fileName);
  EXPECT_EQ(probe["pictures"], Json::array());
  for (const auto& part : probe["parts"]) EXPECT_FALSE(part.get<std::string>().starts_with("word/media")) << part;
}

// A store file from before keys were stored gains the key tables when it is
// opened, and its tables export in every format, without key sections.
TEST_F(ExportTest, StoreFromBeforeKeysExportsEveryFormat) {
  store::SysDb p = Profile("shop");
  for (const char* table : {"sys_foreign_key_columns", "sys_foreign_keys", "sys_index_columns", "sys_indexes"})
    db_->Exec(std::string("DROP TABLE ") + table);
  db_.reset();
  db_ = store::Store::Open((dir_.path() / ".vintrel").string());
  db_->Migrate();
  for (const char* format : {"html", "md", "docx"}) {
    std::string fileName = DocGenService::GenDoc(format, p, out_.string(), *db_);
    ASSERT_TRUE(fs::exists(out_ / fileName)) << format;
  }
  std::string html = vintrel::test::ReadFile(out_ / HtmlFileName("shop", GetCurrentDayStr()));
  EXPECT_TRUE(Contains(html, "<td>主键ID</td>"));
  for (const char* none : {"索引：", "外键：", "关系图"}) EXPECT_FALSE(Contains(html, none)) << none;
}

TEST_F(ExportTest, WordBodyStaysWellFormedWithHostileValues) {
  store::SysDb p = Profile("shop", false);
  AddTable(*db_, p.Id,
           {"t<1>&\"'+", "ctl\x01\x0b" "bad\xff" "end",
            {{"c&<", "int", "PRI", "1", "]]>", "注释 </w:t> <w:p>", ""}}});
  std::string fileName = DocGenService::GenFileDocx(p, out_.string(), *db_);
  Json probe = fixture::ProbeDocx(out_ / fileName);
  ASSERT_TRUE(probe.contains("tables"));
  EXPECT_EQ(probe["xmlDecl"], "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
  const Json& list = probe["tables"][1];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1][1], "t<1>&\"'+");
  EXPECT_EQ(list[1][2], "ctl\uFFFD\uFFFDbad\uFFFDend");
  const Json& detail = probe["tables"][2];
  ASSERT_EQ(detail.size(), 2u);
  EXPECT_EQ(detail[1], Json::array({"0", "c&<", "int", "是", "主键", "]]>", "注释 </w:t> <w:p>"}));
}

// Names and comments come from databases and users: in Markdown they stay
// text in their cell and line, whatever syntax they hold; the percent-encoded
// link target of a section is the document's own and stays live.
TEST_F(ExportTest, MarkdownKeepsNamesAndCommentsInTheirCells) {
  store::SysDb p = Profile("shop", false);
  AddTable(*db_, p.Id,
           {"a|b[x](javascript:alert(1))", "line1\n# heading\r\n```",
            {{"c|d", "int", "PRI", "1", "", "", "x|y\r\nz\\"}}});
  std::string md = vintrel::test::ReadFile(out_ / DocGenService::GenMD(p, out_.string(), *db_));
  EXPECT_TRUE(Contains(md, "| 0 | [a\\|b\\[x\\](javascript:alert(1))](#a%7cb%5bx%5d%28javascript%3aalert%281%29%29) | "
                           "line1 # heading \\`\\`\\` |\r\n"))
      << md;
  EXPECT_TRUE(Contains(md, "### 0、a\\|b\\[x\\](javascript:alert(1)) line1 # heading \\`\\`\\`\r\n")) << md;
  EXPECT_TRUE(Contains(md, "| 0 | c\\|d | int | 主键 | 是 |  | x\\|y z\\\\ |\r\n")) << md;
  for (std::string_view line : {"# heading", "```"})
    EXPECT_FALSE(Contains(md, "\r\n" + std::string(line) + "\r\n")) << line;
}

}  // namespace
}  // namespace vintrel::docs
