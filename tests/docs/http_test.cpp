// The export endpoint against the real program over HTTP: the three formats
// with the examples' data, the error answers, concurrent Word exports, the
// desktop opening afterwards, and failures that must not leave files behind.
//
// Profiles and tables go into the program's store file with the store
// library while the program runs (the store is shared through SQLite's
// write-ahead log). The desktop opener is replaced by a script on PATH that
// records what it was asked to open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "core/desktop.h"
#include "core/json.h"
#include "doc_fixture.h"
#include "docs/docs.h"
#include "docs/local_ip.h"
#include "docs/render.h"
#include "support.h"

namespace vintrel::docs {
namespace {

namespace fs = std::filesystem;
using fixture::AddProfile;
using fixture::AddTable;
using fixture::DatedDocument;
using fixture::ListDir;
using vintrel::test::App;
using vintrel::test::ReadFile;
using vintrel::test::TempDir;

// Fixture that runs the program with a fake desktop opener and a handle on its store; each test
// calls Start first, because every other member uses app_ or db_.
class GenDocHttp : public ::testing::Test {
 protected:
  // The opener script has to be on disk before the App starts so the program's PATH finds it. The
  // store is opened last because its file lives in the App's own directory. Calling Start again,
  // as the address test does, replaces both the App and the store handle.
  void Start(const std::string& extraConfig = "") {
    fs::create_directories(tools_.path() / "bin");
    fs::path opener = tools_.path() / "bin" / "xdg-open";
    vintrel::test::WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + OpenLog().string() + "'\n");
    ::chmod(opener.c_str(), 0755);
    std::string path = (tools_.path() / "bin").string() + ":" + std::getenv("PATH");
    app_ = std::make_unique<App>(extraConfig, std::map<std::string, std::string>{{"PATH", path}});
    // The program's store file is .vintrel in the App directory; tables added through this handle
    // reach the running program through the shared write-ahead log.
    db_ = store::Store::Open((app_->dir().path() / ".vintrel").string());
  }

  // The log sits in tools_, not in the App directory, so a listing of tools_ that shows only "bin"
  // proves nothing was opened.
  fs::path OpenLog() const { return tools_.path() / "opened.log"; }
  // Every export is written here, and "app_gen" is also the folder name the opener is asked to
  // open.
  fs::path Out() const { return app_->dir().path() / "app_gen"; }

  // Creates a profile whose database name is dbName and imports every sample table into it. The
  // returned id is what the export requests send.
  int64_t SampleProfile(const std::string& dbName) {
    int64_t id = AddProfile(*db_, dbName);
    for (const auto& t : fixture::SampleTables()) AddTable(*db_, id, t);
    return id;
  }

  // The endpoint answers HTTP 200 even for refused exports; success or failure is carried in the
  // JSON "code" field (200 or 1), so callers inspect the parsed body.
  Json Export(const std::string& query, const std::string& body = "") {
    auto r = app_->Post("/api/tools/genDoc" + query, body);
    EXPECT_EQ(r.status, 200) << r.body;
    return Json::parse(r.body);
  }

  // A successful export answers code 200, an empty data string and this exact message with a
  // full-width exclamation mark.
  static void ExpectSuccess(const Json& answer) {
    EXPECT_EQ(answer["code"], 200) << answer.dump();
    EXPECT_EQ(answer["data"], "") << answer.dump();
    EXPECT_EQ(answer["msg"], "success！") << answer.dump();
  }

  // Lines the fake opener recorded, once it has recorded `count` or after
  // `wait` at the latest.
  std::vector<std::string> Opened(std::size_t count, std::chrono::seconds wait = std::chrono::seconds(10)) {
    // The file is re-read from scratch on every pass, so lines holds the whole log each time and
    // never accumulates duplicates.
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<std::string> lines;
    for (;;) {
      lines.clear();
      if (fs::exists(OpenLog())) {
        std::string text = ReadFile(OpenLog()), line;
        // Only newline-terminated lines are kept; a trailing fragment from a write still in
        // progress is dropped until its newline arrives.
        for (char ch : text) {
          if (ch == '\n') {
            lines.push_back(line);
            line.clear();
          } else {
            line += ch;
          }
        }
      }
      // Returns as soon as count lines exist, possibly more. At the deadline it returns whatever
      // is there, which lets a test asking for one more line than allowed prove that no extra line
      // appeared.
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  TempDir tools_;
  std::unique_ptr<App> app_;
  std::unique_ptr<store::Store> db_;
};

// Plain substring test used by every content check below.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(GenDocHttp, HtmlDocumentOfTheExamples) {
  Start();
  int64_t id = SampleProfile("shop");
  // The document names depend on this day string, so it is taken once and reused to build every
  // expected name.
  std::string day = GetCurrentDayStr();
  ExpectSuccess(Export("?typeCode=html&id=" + std::to_string(id)));
  fs::path file = DatedDocument(Out(), &HtmlFileName, "shop", day);
  ASSERT_TRUE(fs::exists(file)) << file;
  // Exactly one file in the output folder: the document and no leftovers.
  EXPECT_EQ(ListDir(Out()), std::vector<std::string>{file.filename().string()});
  std::string html = ReadFile(file);

  // The page begins with a UTF-8 byte order mark and uses CRLF line ends.
  EXPECT_TRUE(html.starts_with("\xEF\xBB\xBF<!DOCTYPE html>\r\n"));
  // Every line feed must follow a carriage return; i - 1 stays in range because the first line
  // feed comes after the BOM and doctype.
  for (std::size_t i = html.find('\n'); i != std::string::npos; i = html.find('\n', i + 1))
    ASSERT_EQ(html[i - 1], '\r') << "bare line feed at " << i;
  EXPECT_TRUE(Contains(html, "<title>数据库设计文档</title>"));
  EXPECT_TRUE(Contains(html, "<b>数据库名：shop</b>"));
  EXPECT_TRUE(Contains(html, "<a name=\"index\"></a>"));
  // The list numbers from 0 and links each table to its section; a name
  // outside the URL-safe set is percent-encoded (lower-case hex) in the link
  // target only.
  EXPECT_TRUE(Contains(html, "<td class=\"center\">0<a name=\"0\"></a></td><td><a href=\"#orders\">orders</a></td>"
                             "<td>订单 &amp; 明细</td>"));
  EXPECT_TRUE(Contains(html, "<td class=\"center\">1<a name=\"1\"></a></td>"
                             "<td><a href=\"#%e7%94%a8%e6%88%b7%e8%a1%a8\">用户表</a></td><td>Doris 用户</td>"));
  EXPECT_TRUE(Contains(html, "<a name=\"orders\"></a>"));
  EXPECT_TRUE(Contains(html, "<a name=\"用户表\"></a>"));
  EXPECT_TRUE(Contains(html, "<b>0.表名：orders</b><a class=\"back\" href=\"#0\">返回目录</a>"));
  EXPECT_TRUE(Contains(html, "<b>1.表名：用户表</b><a class=\"back\" href=\"#1\">返回目录</a>"));
  EXPECT_TRUE(Contains(html, "<p>说明：订单 &amp; 明细</p>"));
  // Columns from 0; "主键" for a MySQL key, "是" for a Doris key and a
  // required column, blank otherwise; the comment, not the remark.
  EXPECT_TRUE(Contains(html, "<tr><td class=\"center\">0</td><td>id</td><td>bigint(20) unsigned</td>"
                             "<td class=\"center\">是</td><td class=\"center\">主键</td><td class=\"center\"></td>"
                             "<td>主键ID</td></tr>"));
  EXPECT_TRUE(Contains(html, "<tr><td class=\"center\">1</td><td>user_id</td><td>int(11)</td>"
                             "<td class=\"center\">是</td><td class=\"center\"></td><td class=\"center\">0</td>"
                             "<td>用户&lt;ID&gt;</td></tr>"));
  EXPECT_TRUE(Contains(html, "<tr><td class=\"center\">2</td><td>note</td><td>varchar(255)</td>"
                             "<td class=\"center\"></td><td class=\"center\"></td><td class=\"center\">N/A</td>"
                             "<td>备注 &#43; 说明</td></tr>"));
  EXPECT_TRUE(Contains(html, "<tr><td class=\"center\">0</td><td>k1</td><td>int</td>"
                             "<td class=\"center\">是</td><td class=\"center\">是</td>"));
  // The column remark never appears in the HTML page; the page shows the comment instead.
  EXPECT_FALSE(Contains(html, "编号备注"));
}

// Checks how typeCode picks the format and where id may come from.
TEST_F(GenDocHttp, FormatChoice) {
  Start();
  int64_t id = SampleProfile("shop");
  std::string day = GetCurrentDayStr();
  // Anything but "md" and "docx" gives the HTML page.
  for (const char* type : {"pdf", "HTML", "doc"}) {
    ExpectSuccess(Export(std::string("?typeCode=") + type + "&id=" + std::to_string(id)));
    EXPECT_EQ(ListDir(Out()), std::vector<std::string>{DatedDocument(Out(), &HtmlFileName, "shop", day).filename()})
        << type;
  }
  // typeCode stays in the URL while id is sent in the form body, and the export still succeeds.
  ExpectSuccess(Export("?typeCode=md", "id=" + std::to_string(id)));  // id in the form body
  EXPECT_TRUE(fs::exists(DatedDocument(Out(), &MarkdownFileName, "shop", day)));
  // Extra dbName and name parameters do not change the file name; it still comes from the
  // profile's database name "shop".
  ExpectSuccess(Export("?typeCode=docx&id=" + std::to_string(id) + "&dbName=ignored&name=x"));
  EXPECT_TRUE(fs::exists(DatedDocument(Out(), &DocxFileName, "shop", day)));
  // One file per format: HTML, Markdown and Word.
  EXPECT_EQ(ListDir(Out()).size(), 3u);
}

TEST_F(GenDocHttp, MarkdownDocumentOfTheExamples) {
  Start();
  int64_t id = SampleProfile("shop");
  std::string day = GetCurrentDayStr();
  ExpectSuccess(Export("?typeCode=md&id=" + std::to_string(id)));
  fs::path file = DatedDocument(Out(), &MarkdownFileName, "shop", day);
  ASSERT_TRUE(fs::exists(file)) << file;
  std::string md = ReadFile(file);
  // Markdown starts with a level-two title and a [toc] marker, each followed by a blank line.
  EXPECT_TRUE(md.starts_with("## 数据库设计文档\r\n\r\n[toc]\r\n\r\n")) << md.substr(0, 80);
  // Table headings are numbered from 0 with "、", followed by the name and comment; the comment
  // keeps its &amp; escape in Markdown.
  EXPECT_TRUE(Contains(md, "\r\n\r\n### 0、orders 订单 &amp; 明细\r\n"
                           "| 序号 | 字段名 | 数据类型 | KEY | 非空 | 默认值 | 描述 |\r\n"));
  // The description column shows the remark, not the comment.
  EXPECT_TRUE(Contains(md, "| 0 | id | bigint(20) unsigned | 主键 | 是 |  | 编号备注 |\r\n"
                           "| 1 | user_id | int(11) |  | 是 | 0 |  |\r\n"
                           "| 2 | note | varchar(255) |  |  | N/A |  |\r\n\r\n"));
  EXPECT_TRUE(Contains(md, "### 1、用户表 Doris 用户\r\n"));
  EXPECT_TRUE(Contains(md, "| 0 | k1 | int | 是 | 是 |  |  |\r\n"));
  // The Markdown document shows remarks, so the column comment is absent.
  EXPECT_FALSE(Contains(md, "主键ID"));
}

TEST_F(GenDocHttp, WordDocumentOpensEverywhere) {
  Start();
  int64_t id = SampleProfile("shop");
  std::string day = GetCurrentDayStr();
  ExpectSuccess(Export("?typeCode=docx&id=" + std::to_string(id)));
  fs::path file = DatedDocument(Out(), &DocxFileName, "shop", day);
  ASSERT_TRUE(fs::exists(file)) << file;
  // No working directory and no package copy remain.
  EXPECT_EQ(ListDir(Out()), std::vector<std::string>{file.filename().string()});

  // ProbeDocx reports the package entries, styles, list levels, page settings, tables as rows of
  // cell text, and headings. If there is no "tables" key, the probe failed and the test stops.
  Json probe = fixture::ProbeDocx(file);
  ASSERT_TRUE(probe.contains("tables"));
  // The package holds exactly these entries, directory entries included, in this order.
  EXPECT_EQ(probe["parts"], Json::parse(R"j(["[Content_Types].xml", "_rels/", "_rels/.rels", "docProps/",
      "docProps/app.xml", "docProps/core.xml", "docProps/custom.xml", "word/", "word/_rels/",
      "word/_rels/document.xml.rels", "word/document.xml", "word/fontTable.xml", "word/numbering.xml",
      "word/settings.xml", "word/styles.xml", "word/theme/", "word/theme/theme1.xml"])j"));
  EXPECT_EQ(probe["styles"]["heading 1"], "2");
  EXPECT_EQ(probe["styles"]["heading 2"], "3");
  EXPECT_EQ(probe["styles"]["Normal Table"], "9");
  EXPECT_TRUE(probe["styles"].contains("Table_Sm_Heading_Right"));
  EXPECT_TRUE(probe["styles"].contains("Table_Medium"));
  EXPECT_EQ(probe["levels"]["0"], "%1.");
  EXPECT_EQ(probe["levels"]["1"], "%1.%2");
  EXPECT_EQ(probe["page"], Json::array({11906, 16838, 1440, 1800}));

  const Json& tables = probe["tables"];
  ASSERT_EQ(tables.size(), 4u);  // cover, list, one per imported table
  // The cover fills only the database name; the date, version and description cells stay empty.
  EXPECT_EQ(tables[0], Json::parse(R"j([["数据库名:", "shop"], ["创建日期:", ""], ["更新日期:", ""],
                                       ["文档版本:", ""], ["项目说明:", ""]])j"));
  // Word cells hold plain text: "&" and "<ID>" are not escaped here as they are in HTML.
  EXPECT_EQ(tables[1], Json::parse(R"j([["序号", "表名", "备注说明"], ["0", "orders", "订单 & 明细"],
                                       ["1", "用户表", "Doris 用户"]])j"));
  EXPECT_EQ(tables[2], Json::parse(R"j([["序号", "名称", "数据类型", "必填", "KEY", "默认", "备注说明"],
      ["0", "id", "bigint(20) unsigned", "是", "主键", "", "主键ID"],
      ["1", "user_id", "int(11)", "是", "", "0", "用户<ID>"],
      ["2", "note", "varchar(255)", "", "", "N/A", "备注 + 说明"]])j"));
  // The Doris table's grid is a header plus two column rows.
  EXPECT_EQ(tables[3].size(), 3u);
  EXPECT_EQ(tables[3][1], Json::parse(R"j(["0", "k1", "int", "是", "是", "", "键列"])j"));
  // Two level-one headings frame the list and the details; each imported table gets a level-two
  // heading with its name and comment.
  EXPECT_EQ(probe["headings"], Json::parse(R"j([["Heading 1", "表清单"], ["Heading 1", "表明细"],
      ["Heading 2", "orders 订单 & 明细"], ["Heading 2", "用户表 Doris 用户"]])j"));

  // LibreOffice opens it; its PDF shows every table and Word's own heading
  // numbers (2.1 for the first table).
  std::string text = fixture::DocxPdfText(file, tools_.path() / "pdf");
  for (const char* want : {"数据库设计文档", "orders", "用户表", "表清单", "表明细", "2.1 orders", "2.2 用户表", "主键", "键列"})
    EXPECT_TRUE(Contains(text, want)) << want << "\n" << text;
}

// Besides a normal profile, this uses one with no tables and one whose database name would climb
// out of the output folder.
TEST_F(GenDocHttp, ErrorAnswers) {
  Start();
  int64_t shop = SampleProfile("shop");
  int64_t empty = AddProfile(*db_, "empty");
  int64_t evil = SampleProfile("../evil");
  struct Case {
    std::string query, body, msg;
  };
  // typeCode is read only from the URL; a missing id, id=0 and a non-numeric id all get the same
  // message, while an unknown numeric id gives the store's "record not found".
  const Case cases[] = {
      {"?id=" + std::to_string(shop), "", "typeCode导出类型不能为空"},
      {"?typeCode=&id=" + std::to_string(shop), "", "typeCode导出类型不能为空"},
      {"", "typeCode=html&id=" + std::to_string(shop), "typeCode导出类型不能为空"},  // only the URL counts
      {"?typeCode=html", "", "id不能为空！！"},
      {"?typeCode=html&id=0", "", "id不能为空！！"},
      {"?typeCode=docx&id=abc", "", "id不能为空！！"},
      {"?typeCode=html&id=987654", "", "record not found"},
      {"?typeCode=docx&id=" + std::to_string(empty), "", "请先导入表！"},
      {"?typeCode=md&id=" + std::to_string(empty), "", "请先导入表！"},
      {"?typeCode=html&id=" + std::to_string(evil), "", std::string(kNotAFileName)},
      {"?typeCode=docx&id=" + std::to_string(evil), "", std::string(kNotAFileName)},
  };
  // Every refusal answers HTTP 200 with code 1 and the listed message.
  for (const auto& c : cases) {
    Json answer = Export(c.query, c.body);
    EXPECT_EQ(answer["code"], 1) << c.query << " " << answer.dump();
    EXPECT_EQ(answer["msg"], c.msg) << c.query << " " << answer.dump();
  }
  // No refused export leaves anything in the output folder.
  EXPECT_EQ(ListDir(Out()), std::vector<std::string>{});
  // Nothing named after the "../evil" profile was written into the App directory either.
  for (const auto& name : ListDir(app_->dir().path())) EXPECT_EQ(name.find("evil"), std::string::npos) << name;
  EXPECT_EQ(ListDir(tools_.path()), std::vector<std::string>{"bin"});  // nothing was opened
}

// Runs the same Word exports concurrently so that two requests write the same file at the same
// time.
TEST_F(GenDocHttp, ConcurrentWordExportsAllCompleteAndStayValid) {
  Start();
  int64_t shop = SampleProfile("shop");
  int64_t mall = AddProfile(*db_, "mall");
  // Thirty tables of twelve columns each, as the counts checked below show.
  for (const auto& t : fixture::ManyTables(30, 12)) AddTable(*db_, mall, t);
  std::string day = GetCurrentDayStr();
  // Three rounds of four parallel requests, two per profile.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<Json>> answers;
    for (int64_t id : {shop, mall, shop, mall})
      answers.push_back(std::async(std::launch::async, [&, id] {
        return Export("?typeCode=docx&id=" + std::to_string(id));
      }));
    for (auto& a : answers) ExpectSuccess(a.get());
  }
  fs::path shopDoc = DatedDocument(Out(), &DocxFileName, "shop", day);
  fs::path mallDoc = DatedDocument(Out(), &DocxFileName, "mall", day);
  // Sorted because it is compared with the folder listing, which must hold only the two final
  // documents.
  std::vector<std::string> want{mallDoc.filename(), shopDoc.filename()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ListDir(Out()), want);

  Json shopProbe = fixture::ProbeDocx(shopDoc);
  ASSERT_TRUE(shopProbe.contains("tables"));
  EXPECT_EQ(shopProbe["tables"].size(), 4u);
  EXPECT_EQ(shopProbe["tables"][1].size(), 3u);
  Json mallProbe = fixture::ProbeDocx(mallDoc);
  ASSERT_TRUE(mallProbe.contains("tables"));
  // Cover, list and thirty table grids.
  ASSERT_EQ(mallProbe["tables"].size(), 32u);
  EXPECT_EQ(mallProbe["tables"][1].size(), 31u);  // header and one row per table
  for (std::size_t i = 2; i < 32; ++i) EXPECT_EQ(mallProbe["tables"][i].size(), 13u) << i;
  // The last table's final row is numbered 11, since columns are numbered from 0.
  EXPECT_EQ(mallProbe["tables"][31][12][0], "11");
}

// The link names an address the server listens on: 127.0.0.1 while it
// listens on this machine only, the machine's network address when the
// settings open it to every interface.
TEST_F(GenDocHttp, OpensTheDocumentAddressWhenConfiguredThenTheFolder) {
  // The first case keeps the default listen setting; the second opens the server to every
  // interface.
  struct Case {
    std::string listen;
    std::string host;
  } cases[] = {{"", "127.0.0.1"}, {"listen = 0.0.0.0\n", GetLocalIp()}};
  for (const auto& c : cases) {
    // The log from the previous case is removed so that case's lines do not count here.
    fs::remove(OpenLog());
    // open_file = 1 turns on opening after export; the same call starts a fresh App and store for
    // this case.
    Start(c.listen + "[biz]\nopen_file = 1\n");
    int64_t id = SampleProfile("shop");
    std::string day = GetCurrentDayStr();
    ExpectSuccess(Export("?typeCode=html&id=" + std::to_string(id)));
    // Checked straight after the answer arrives: opening happens only after the reply is sent.
    EXPECT_FALSE(fs::exists(OpenLog())) << "opened before the answer";
    std::string name = DatedDocument(Out(), &HtmlFileName, "shop", day).filename();
    if (!vintrel::test::AgainstWindowsBuild()) {  // it opens through ShellExecuteW, past the stand-in
      // Expects two lines: the document's URL first, then the output folder.
      std::vector<std::string> opened = Opened(2);
      EXPECT_EQ(opened, (std::vector<std::string>{
                            "http://" + c.host + ":" + std::to_string(app_->port()) + "/app_gen/" + name, "app_gen"}))
          << c.listen;
    }
    // The address serves the document.
    auto served = vintrel::test::HttpRequestAt(c.host, app_->port(), "GET", "/app_gen/" + vintrel::test::UrlEncode(name));
    EXPECT_EQ(served.status, 200) << c.listen;
    EXPECT_EQ(served.body, ReadFile(Out() / name)) << c.listen;
  }
}

// With open_file = yes, a Markdown export opens only the output folder and no document URL.
TEST_F(GenDocHttp, OnlyTheFolderOpensOtherwise) {
  if (vintrel::test::AgainstWindowsBuild())
    GTEST_SKIP() << "the Windows program opens through ShellExecuteW, which the xdg-open stand-in cannot record";
  Start("[biz]\nopen_file = yes\n");
  int64_t id = SampleProfile("shop");
  ExpectSuccess(Export("?typeCode=md&id=" + std::to_string(id)));
  // Waits well past the one-second delay for a second line that must not come.
  EXPECT_EQ(Opened(2, std::chrono::seconds(3)), std::vector<std::string>{"app_gen"});
}

// A directory with a non-empty child holds each document's final name, so moving the finished file
// into place fails.
TEST_F(GenDocHttp, FailureToPutDocumentInPlaceIsAnErrorAndLeavesNoWorkingFiles) {
  Start();
  int64_t id = SampleProfile("shop");
  std::string day = GetCurrentDayStr();
  // Directories holding the documents' names: nothing can replace them.
  std::vector<std::string> names{DocxFileName("shop", day), HtmlFileName("shop", day), MarkdownFileName("shop", day)};
  for (const auto& n : names) fs::create_directories(Out() / n / "keep");
  for (const char* type : {"docx", "html", "md"}) {
    Json answer = Export(std::string("?typeCode=") + type + "&id=" + std::to_string(id));
    // Each format reports the failure as code 1 with "rename" in the message.
    EXPECT_EQ(answer["code"], 1) << type << " " << answer.dump();
    EXPECT_TRUE(Contains(answer["msg"].get<std::string>(), "rename")) << answer.dump();
  }
  std::sort(names.begin(), names.end());
  // Only the three blocking directories remain, so no working files or package copies were left
  // behind.
  EXPECT_EQ(ListDir(Out()), names);
  EXPECT_EQ(ListDir(tools_.path()), std::vector<std::string>{"bin"});  // nothing was opened
}

// An export asked from this machine's own network address rather than the
// loopback one, as a client elsewhere on the network would reach it.
// Answers the raw HTTP reply, or empty when the connection failed.
std::string ExportFromNetworkAddress(const std::string& ip, int port, const std::string& query) {
  // Raw socket so that the request's source is the machine's network address rather than loopback,
  // which HttpRequestAt would not control.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // Connection: close makes the server close after replying, which ends the read loop below;
    // Content-Length 0 sends an empty body, so id must be in the query.
    std::string req = "POST /api/tools/genDoc" + query + " HTTP/1.1\r\nHost: " + ip + ":" + std::to_string(port) +
                      "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

// No open_file setting here, so only the folder is expected to open.
TEST_F(GenDocHttp, DesktopOpensOnlyForThisMachineAndNotTwiceInAFewSeconds) {
  if (vintrel::test::AgainstWindowsBuild())
    GTEST_SKIP() << "the Windows program opens through ShellExecuteW, which the xdg-open stand-in cannot record";
  // Other machines reach the server only when it listens on every interface.
  Start("listen = 0.0.0.0\n");
  // Without an address besides loopback, the remote request cannot be told apart from a local one,
  // so the test is skipped.
  std::string ip = GetLocalIp();
  if (ip == "127.0.0.1") GTEST_SKIP() << "this machine has no network address besides loopback";
  std::string query = "?typeCode=md&id=" + std::to_string(SampleProfile("shop"));

  // This export must succeed without opening anything, since the request did not come from
  // loopback.
  std::string remote = ExportFromNetworkAddress(ip, app_->port(), query);
  ASSERT_NE(remote.find("success！"), std::string::npos) << remote;
  // Waits three seconds for a line that must never come.
  EXPECT_EQ(Opened(1, std::chrono::seconds(3)), std::vector<std::string>{}) << "a client elsewhere opened a window";

  // The same export from loopback opens the folder once.
  ExpectSuccess(Export(query));
  EXPECT_EQ(Opened(1), std::vector<std::string>{"app_gen"});
  // These two follow within the interval, so neither may open the folder again.
  ExpectSuccess(Export(query));
  ExpectSuccess(Export(query));
  EXPECT_EQ(Opened(2, std::chrono::seconds(3)), std::vector<std::string>{"app_gen"}) << "opened again at once";
  // Pins the interval at five seconds, which the three-second waits above stay inside.
  EXPECT_EQ(kDesktopOpenIntervalSeconds, 5);
}

}  // namespace
}  // namespace vintrel::docs
