// The template tree shipped in resources/template, rendered by the real
// program for two realistic tables, yields real code: the Go module compiles
// against Debian's gin and gorm and serves its CRUD routes over SQLite, the
// Vue pages and the TypeScript module compile and type-check with the UI's
// toolchain (Arco Design, axios), and the Java sources compile against stubs
// of their frameworks (code_checks.h). Each check is skipped when its
// toolchain is absent.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "code_checks.h"
#include "core/json.h"
#include "store/records.h"
#include "store/store.h"
#include "support.h"

using namespace vintrel;
namespace codecheck = vintrel::test::codecheck;
using vintrel::test::App;
using vintrel::test::TempDir;
using vintrel::test::WriteFile;
namespace fs = std::filesystem;

namespace {

const fs::path kSourceRoot = VINTREL_SOURCE_ROOT;

// One column as text, in the order Column copies it; an empty string leaves a field unset, and
// required, list and query are "1" or empty.
struct Col {
  const char* name;
  const char* comment;
  const char* key;
  const char* goType;
  const char* goField;
  const char* json;
  const char* javaType;
  const char* required;
  const char* list;
  const char* query;
  const char* queryType;
  const char* html;
  const char* dict;
  const char* dflt;
};

// IsInsert is "1" for every column, so each one is in the insert form.
store::SysColumns Column(const Col& c) {
  store::SysColumns col;
  col.ColumnName = c.name;
  col.ColumnComment = c.comment;
  col.ColumnKey = c.key;
  col.GoType = c.goType;
  col.GoField = c.goField;
  col.JsonField = c.json;
  col.JavaType = c.javaType;
  col.IsRequired = c.required;
  col.IsInsert = "1";
  col.IsList = c.list;
  col.IsQuery = c.query;
  col.QueryType = c.queryType;
  col.HtmlType = c.html;
  col.DictType = c.dict;
  col.ColumnDefault = c.dflt;
  return col;
}

// sys_user: integer key, every query operator, dictionaries, a date, a
// logical-delete column, and comments with characters that HTML escaping
// rewrites (quotes, "<", "&", "+") and a line break.
store::SysTables SysUser() {
  store::SysTables t;
  t.TbName = "sys_user";
  t.TableComment = "用户信息 \"x\" & <y>";
  t.ClassName = "SysUser";
  t.ModuleName = "sys";
  t.FuncName = "sysUser";
  t.PackageName = "com.acme";
  t.FuncAuthor = "vintrel";
  t.PkGoField = "Id";
  t.PkJsonField = "id";
  // del_flag is the logical-delete column; its default "0" is set in its row below.
  t.LogicalDelete = true;
  t.LogicalDeleteColumn = "del_flag";
  t.Crud = true;
  // Columns is optional: emplace makes it present and empty before the rows are pushed.
  t.Columns.emplace();
  // Each row reads name, comment, key, Go type, Go field, JSON name, Java type, required, list,
  // query, query type, HTML type, dictionary, default; score, for one, is required and queried but
  // not listed.
  for (const Col& c : std::initializer_list<Col>{
           {"id", "用户ID", "PRI", "int64", "Id", "id", "Long", "1", "1", "", "EQ", "input", "", ""},
           {"user_name", "用户账号", "", "string", "UserName", "userName", "String", "1", "1", "1", "LIKE", "input", "", ""},
           {"sex", "性别 (0男 1女)", "", "string", "Sex", "sex", "String", "", "1", "1", "EQ", "select", "sys_user_sex", ""},
           {"status", "状态", "", "string", "Status", "status", "String", "", "1", "1", "NE", "radio", "sys_normal_disable", ""},
           {"age", "年龄", "", "int", "Age", "age", "Integer", "", "1", "1", "LT", "input", "", ""},
           {"score", "积分", "", "int", "Score", "score", "Integer", "1", "", "1", "GTE", "input", "", ""},
           {"remark", "备注 line1\nline2 'q' a+b \"dq\" <tag> &amp;", "", "string", "Remark", "remark", "String", "", "", "", "EQ", "textarea", "", ""},
           {"create_time", "创建时间", "", "time.Time", "CreateTime", "createTime", "Date", "", "1", "1", "GT", "datetime", "", ""},
           {"del_flag", "删除标志", "", "string", "DelFlag", "delFlag", "String", "", "", "", "EQ", "input", "", "0"},
           {"login_ip", "", "", "string", "LoginIp", "loginIp", "String", "", "1", "1", "LTE", "input", "", ""},
       })
    t.Columns->push_back(Column(c));
  return t;
}

// order_item: a text key the client gives, no dates, no logical delete.
store::SysTables OrderItem() {
  store::SysTables t;
  t.TbName = "order_item";
  t.ClassName = "OrderItem";
  t.ModuleName = "sys";
  t.FuncName = "orderItem";
  t.PackageName = "com.acme";
  t.PkGoField = "Code";
  t.PkJsonField = "code";
  // The column is named but LogicalDelete stays false, so this table has no logical delete.
  t.LogicalDeleteColumn = "del_flag";
  t.Columns.emplace();
  for (const Col& c : std::initializer_list<Col>{
           {"code", "编码", "PRI", "string", "Code", "code", "String", "1", "1", "", "EQ", "input", "", ""},
           {"item_name", "名称", "", "string", "ItemName", "itemName", "String", "1", "1", "1", "EQ", "input", "", ""},
           {"qty", "数量", "", "int", "Qty", "qty", "Integer", "", "1", "", "EQ", "input", "", ""},
       })
    t.Columns->push_back(Column(c));
  return t;
}

// The whole suite shares one app and one generation run, made once in SetUpTestSuite, and each
// test checks a part of that output.
class DefaultTemplatesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bin_ = std::make_unique<TempDir>();
    // An xdg-open that exits 0 comes first on PATH, so any xdg-open the app runs does nothing.
    WriteFile(bin_->path() / "xdg-open", "#!/bin/sh\nexit 0\n");
    ::chmod((bin_->path() / "xdg-open").c_str(), 0755);
    app_ = std::make_unique<App>("", std::map<std::string, std::string>{
                                         {"PATH", bin_->str() + ":" + std::string(std::getenv("PATH"))}});
    fs::create_directories(app_->dir().path() / "resources");
    fs::copy(kSourceRoot / "resources/template", app_->dir().path() / "resources/template",
             fs::copy_options::recursive);
    // The two tables are written straight into the app's store; Create assigns the ids used for
    // genCode.
    auto db = store::Store::Open((app_->dir().path() / ".vintrel").string());
    store::SysTables user = SysUser(), item = OrderItem();
    user.Create(*db);
    item.Create(*db);
    userId_ = user.Id;
    for (int64_t id : {user.Id, item.Id}) {
      // Answers are only kept here; the first test checks each for code 200, so a failed
      // generation shows as a test failure rather than a setup error.
      auto r = app_->Post("/api/tools/genCode?id=" + std::to_string(id));
      genAnswers_.push_back(r.body);
    }
  }
  // The app goes before the directory that holds its PATH stub.
  static void TearDownTestSuite() {
    app_.reset();
    bin_.reset();
  }
  static fs::path Out() { return app_->dir().path() / "app_gen/codes"; }

  static std::unique_ptr<TempDir> bin_;
  static std::unique_ptr<App> app_;
  static int64_t userId_;
  static std::vector<std::string> genAnswers_;
};

std::unique_ptr<TempDir> DefaultTemplatesTest::bin_;
std::unique_ptr<App> DefaultTemplatesTest::app_;
int64_t DefaultTemplatesTest::userId_ = 0;
std::vector<std::string> DefaultTemplatesTest::genAnswers_;

TEST_F(DefaultTemplatesTest, GenerationSucceedsAndPreviewShowsEveryFile) {
  for (const auto& body : genAnswers_) EXPECT_EQ(Json::parse(body)["code"], 200) << body;
  Json preview = Json::parse(app_->Post("/api/tools/previewCode?id=" + std::to_string(userId_)).body);
  ASSERT_EQ(preview["code"], 200) << preview.dump();
  std::map<std::string, std::vector<std::string>> names;
  // Groups file names by extension; if two templates wrote the same destination name, the preview
  // would keep one and the list would be short.
  for (auto& [ext, files] : preview["data"].items())
    for (auto& [name, text] : files.items()) names[ext].push_back(name);
  // Distinct destination names, so the preview loses no file.
  std::map<std::string, std::vector<std::string>> want = {
      {".go", {"sysUser.go", "sysUser_api.go", "sysUser_router.go", "sysUser_service.go"}},
      {".java",
       {"ISysUserService.java", "SysUser.java", "SysUserController.java", "SysUserMapper.java",
        "SysUserServiceImpl.java"}},
      {".ts", {"sysUser.ts"}},
      {".vue", {"SysUserForm.vue", "index.vue"}},
  };
  EXPECT_EQ(names, want) << preview["data"]["warnings"].dump(1);
  // order_item's files must also exist, at their language, module and kind paths.
  EXPECT_TRUE(fs::exists(Out() / "go/sys/model/orderItem.go"));
  EXPECT_TRUE(fs::exists(Out() / "java/sys/controller/OrderItemController.java"));
  EXPECT_TRUE(fs::exists(Out() / "vue/views/sys/orderItem/index.vue"));
}

// com.acme is both tables' PackageName, and crud_sys.go holds the route cases; every step must
// exit 0.
TEST_F(DefaultTemplatesTest, GoModuleCompilesAndServesCrudRoutes) {
  if (auto why = codecheck::GoMissing(); !why.empty()) GTEST_SKIP() << why;
  for (const auto& step : codecheck::CheckGo(Out() / "go", "com.acme", "crud_sys.go"))
    EXPECT_EQ(step.status, 0) << step.step << ":\n" << step.out;
}

TEST_F(DefaultTemplatesTest, VuePagesAndApiModuleCompile) {
  if (auto why = codecheck::VueMissing(); !why.empty()) GTEST_SKIP() << why;
  // Two tables, each with two pages and one TypeScript module, give 6.
  ASSERT_EQ(codecheck::FilesBelow(Out() / "vue", ".vue").size() + codecheck::FilesBelow(Out() / "vue", ".ts").size(),
            6u);  // two pages and one module per table
  auto r = codecheck::CompileVue(Out() / "vue");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(DefaultTemplatesTest, VuePagesTypeCheckAgainstArcoAndAxios) {
  if (auto why = codecheck::VueMissing(); !why.empty()) GTEST_SKIP() << why;
  auto r = codecheck::TypeCheckVue(Out() / "vue");
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(DefaultTemplatesTest, JavaSourcesCompileAgainstFrameworkStubs) {
  if (auto why = codecheck::JavacMissing(); !why.empty()) GTEST_SKIP() << why;
  // Two tables with five Java files each give 10.
  ASSERT_EQ(codecheck::FilesBelow(Out() / "java", ".java").size(), 10u);
  auto r = codecheck::CompileJava(Out() / "java");
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
