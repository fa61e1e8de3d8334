// The exports in-process over a store of their own: the record, the
// file-name rule, and every way the Word export can fail, each of which must
// throw or report the failure and leave neither working files nor a
// half-written document behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "doc_fixture.h"
#include "docs/docs.h"
#include "docs/error.h"
#include "docs/render.h"
#include "support.h"

namespace vintrel::docs {
namespace {

namespace fs = std::filesystem;
using fixture::AddProfile;
using fixture::AddTable;
using fixture::ListDir;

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
  using Gen = DocResult (*)(const store::SysDb&, const std::string&, store::Store&);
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
  using Gen = DocResult (*)(const store::SysDb&, const std::string&, store::Store&);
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
  DocResult r = ExportDocx(doc, out_.string(), "doc.docx",
                           {EmbeddedDocFile(kWordPackagePath), EmbeddedDocFile(kWordBodyTemplatePath)});
  ASSERT_TRUE(r.error);
  EXPECT_NE(r.error->find("rename"), std::string::npos) << *r.error;
  EXPECT_EQ(ListDir(out_), std::vector<std::string>{"doc.docx"});
  EXPECT_TRUE(fs::is_directory(out_ / "doc.docx" / "keep"));
}

TEST_F(ExportTest, WordBodyStaysWellFormedWithHostileValues) {
  store::SysDb p = Profile("shop", false);
  AddTable(*db_, p.Id,
           {"t<1>&\"'+", "ctl\x01\x0b" "bad\xff" "end",
            {{"c&<", "int", "PRI", "1", "]]>", "注释 </w:t> <w:p>", ""}}});
  DocResult r = DocGenService::GenFileDocx(p, out_.string(), *db_);
  ASSERT_FALSE(r.error) << *r.error;
  Json probe = fixture::ProbeDocx(out_ / r.fileName);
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

}  // namespace
}  // namespace vintrel::docs
