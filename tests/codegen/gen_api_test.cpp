// Code generation through HTTP against the real program: a template tree
// written into the program's working directory, a table stored in its store
// file, and the preview, comparison, generation and archive endpoints.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "store/records.h"
#include "store/store.h"
#include "support.h"

using namespace vintrel;
using vintrel::test::AgainstWindowsBuild;
using vintrel::test::App;
using vintrel::test::ReadFile;
using vintrel::test::TempDir;
using vintrel::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Default names for StoreTable; a case overrides single fields through aggregate order module,
// cls, func.
struct Names {
  std::string module = "system";
  std::string cls = "SysUser";
  std::string func = "user";
};

// One program process and one store handle serve the whole suite. SetUp clears only the template
// tree and the output, so stored tables pile up across tests. Tests with several cases call SetUp
// again before each case.
class GenApiTest : public ::testing::Test {
 protected:
  // Puts an xdg-open script first on the program's PATH. Each call appends "working
  // directory|arguments" to bin_/opened, so the test can see what generation asked the desktop to
  // open.
  static void SetUpTestSuite() {
    bin_ = std::make_unique<TempDir>();
    // The desktop opener is the one peer that cannot run here: a stand-in
    // records what the program asked it to open, and from where.
    WriteFile(bin_->path() / "xdg-open", "#!/bin/sh\necho \"$PWD|$*\" >> '" + (bin_->path() / "opened").string() + "'\n");
    ::chmod((bin_->path() / "xdg-open").c_str(), 0755);
    app_ = std::make_unique<App>("", std::map<std::string, std::string>{
                                         {"PATH", bin_->str() + ":" + std::string(::getenv("PATH"))}});
    // Opens the program's own store file in its working directory, so rows created through db_ are
    // the ones the HTTP routes read.
    db_ = store::Store::Open((app_->dir().path() / ".vintrel").string());
  }
  // Releases in reverse order of creation: the store handle before the program, and the script
  // directory last.
  static void TearDownTestSuite() {
    db_.reset();
    app_.reset();
    bin_.reset();
  }
  // Removes templates and output of the previous test or case; the stored tables are left in
  // place.
  void SetUp() override {
    fs::remove_all(Dir() / "resources");
    fs::remove_all(Dir() / "app_gen");
  }

  static fs::path Dir() { return app_->dir().path(); }
  // Templates are read below Root() and generation writes below Out(), both inside the program's
  // working directory.
  static fs::path Root() { return Dir() / "resources/template"; }
  static fs::path Out() { return Dir() / "app_gen/codes"; }

  static void Template(const std::string& rel, const std::string& text) { WriteFile(Root() / rel, text); }

  // Stores sys_user with two columns and returns its id.
  static int64_t StoreTable(const Names& n = {}) {
    store::SysTables t;
    t.TbName = "sys_user";
    t.TableComment = "用户";
    t.PackageName = "com.acme";
    t.ModuleName = n.module;
    t.ClassName = n.cls;
    t.FuncName = n.func;
    // Columns is optional; emplace makes it present and empty before the two columns are appended.
    t.Columns.emplace();
    // The comment "a<b+c" later shows up HTML-escaped as "a&lt;b&#43;c" in the rendered text.
    for (auto [name, comment] : {std::pair{"id", "key"}, std::pair{"user_name", "a<b+c"}}) {
      store::SysColumns c;
      c.ColumnName = name;
      c.ColumnComment = comment;
      t.Columns->push_back(c);
    }
    t.Create(*db_);
    return t.Id;
  }

  // `route` may carry query parameters of its own ("genCode?keep=changed").
  static Json Call(const std::string& route, const std::string& id) {
    // A route that already carries a query gets "&id=" appended, any other gets "?id=".
    const char* sep = route.find('?') == std::string::npos ? "?" : "&";
    // The id is URL-encoded, so values such as "" or "abc" reach the program exactly as given.
    auto r = app_->Post("/api/tools/" + route + sep + "id=" + test::UrlEncode(id));
    // Every answer is HTTP 200; success or failure is read from the "code" field of the JSON
    // envelope.
    EXPECT_EQ(r.status, 200);
    return Json::parse(r.body);
  }
  static Json Call(const std::string& route, int64_t id) { return Call(route, std::to_string(id)); }

  static std::vector<std::string> Keys(const Json& obj) {
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
    return keys;
  }

  static std::unique_ptr<TempDir> bin_;
  static std::unique_ptr<App> app_;
  static std::unique_ptr<store::Store> db_;
};

std::unique_ptr<TempDir> GenApiTest::bin_;
std::unique_ptr<App> GenApiTest::app_;
std::unique_ptr<store::Store> GenApiTest::db_;

// Preview groups rendered texts by extension and then by file name without writing anything, while
// generation mirrors the template tree below Out() with ".tpl" removed.
TEST_F(GenApiTest, PreviewAndGenerationMirrorTheTree) {
  int64_t id = StoreTable();
  Template("java/{{.ModuleName}}/{{.ClassName}}Controller.java.tpl",
           "package {{.PackageName}}.{{.ModuleName}};\n"
           "{{range $i, $c := .Columns}}{{$i}}:{{$c.ColumnName}} {{$c.ColumnComment}}\n{{end}}");
  Template("README.tpl", "# {{.TbName}}");
  Template("a/{{.ClassName}}.vue.tpl", "first");
  Template("b/{{.ClassName}}.vue.tpl", "second");
  Template("web/{{.FuncName}}.ts.tpl", "u");
  Template("web/Api.ts.tpl", "A");
  // ".TS" is a key of its own, separate from ".ts".
  Template("web/shout.TS.tpl", "S");
  // Only a lower-case ".tpl" ending marks a template; "ignored.TPL", "notes.txt" and the directory
  // "folder.tpl" produce nothing.
  Template("ignored.TPL", "no");
  Template("notes.txt", "no");
  fs::create_directories(Root() / "folder.tpl");

  Json preview = Call("previewCode", id);
  ASSERT_EQ(preview["code"], 200) << preview.dump();
  EXPECT_EQ(preview["msg"], "Success!");
  const Json& data = preview["data"];
  // Both levels in ascending byte order: upper case before lower case.
  EXPECT_EQ(Keys(data), (std::vector<std::string>{"", ".TS", ".java", ".ts", ".vue"}));
  EXPECT_EQ(Keys(data[".ts"]), (std::vector<std::string>{"Api.ts", "user.ts"}));
  EXPECT_EQ(data[""]["README"], "# sys_user");
  EXPECT_EQ(data[".java"]["SysUserController.java"],
            "package com.acme.system;\n0:id key\n1:user_name a&lt;b&#43;c\n");
  // Preview keys by file name alone, so b/SysUser.vue, rendered later, replaces a/SysUser.vue;
  // generation keeps both because their directories differ.
  EXPECT_EQ(data[".vue"]["SysUser.vue"], "second");  // the later of two equal names
  EXPECT_FALSE(fs::exists(Out() / "README"));         // preview writes no file

  Json gen = Call("genCode", id);
  // With no warnings, "data" is an empty string; the message ends in a full-width exclamation
  // mark.
  EXPECT_EQ(gen, Json::parse(R"({"code":200,"data":"","msg":"Code generated successfully！","requestId":""})"));
  EXPECT_EQ(ReadFile(Out() / "java/system/SysUserController.java"),
            "package com.acme.system;\n0:id key\n1:user_name a&lt;b&#43;c\n");
  EXPECT_EQ(ReadFile(Out() / "README"), "# sys_user");
  EXPECT_EQ(ReadFile(Out() / "a/SysUser.vue"), "first");
  EXPECT_EQ(ReadFile(Out() / "b/SysUser.vue"), "second");
  EXPECT_EQ(ReadFile(Out() / "web/user.ts"), "u");
  EXPECT_FALSE(fs::exists(Out() / "ignored"));
  EXPECT_FALSE(fs::exists(Out() / "notes"));

  // A second generation overwrites with the current text.
  Template("README.tpl", "v2");
  ASSERT_EQ(Call("genCode", id)["code"], 200);
  EXPECT_EQ(ReadFile(Out() / "README"), "v2");

  // One second later the output folder is handed to the desktop, from the
  // program's working directory (the Windows program hands it to
  // ShellExecuteW, past the xdg-open stand-in).
  if (AgainstWindowsBuild()) return;
  std::string opened;
  // Polls for up to 50 × 100 ms = 5 s for the script's record, since the opener is called about a
  // second after generation.
  for (int i = 0; i < 50 && opened.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (fs::exists(bin_->path() / "opened")) opened = ReadFile(bin_->path() / "opened");
  }
  // Only the first record is compared: the opener ran in the program's working directory and was
  // given the relative path "app_gen".
  EXPECT_EQ(opened.substr(0, opened.find('\n')), Dir().string() + "|app_gen");
}

// The code functions write names and literals the compilers read exactly,
// and what limits the code reaches the answer's data as "warnings": names
// rewritten by import, names the functions rewrite, and the templates' own
// warn calls, each once, in the order first raised.
TEST_F(GenApiTest, CodeFunctionsAndWarnings) {
  // Every name here needs rewriting: a table name with a space, the Java keyword "int" as module,
  // a column "class", and a column full of quote and escape characters.
  store::SysTables t;
  t.TbName = "my table";
  t.ClassName = "MyTable";
  t.ModuleName = "int";
  t.FuncName = "myTable";
  t.PackageName = "com.acme";
  t.Columns.emplace();
  // Each tuple is column name, GoField and JsonField. "zip code" and "zip_code" share both code
  // names, so that collision is warned about twice, once for each form.
  for (auto [name, go, json] : {std::tuple{"zip code", "ZipCode", "zipCode"}, std::tuple{"class", "Class", "class"},
                                std::tuple{"a'b\"c`d+e&<f>\\", "ABCDEF", "aBCDEF"},
                                std::tuple{"zip_code", "ZipCode", "zipCode"}}) {
    store::SysColumns c;
    c.ColumnName = name;
    c.GoField = go;
    c.JsonField = json;
    t.Columns->push_back(c);
  }
  t.Create(*db_);
  Template("code.go.tpl",
           "{{range .Columns}}\"{{goStr .ColumnName}}\" `json:\"{{goTag .ColumnName}}\"` {{goName .JsonField}}\n{{end}}"
           "{{gormTable .TbName}}|{{gormTable \"plain\"}}\n");
  Template("Code.java.tpl",
           "package {{javaPackage .PackageName .ModuleName \"domain\"}};\n"
           "{{range .Columns}}@TableField(\"{{javaStr (sqlName .ColumnName)}}\") {{javaName .JsonField}} "
           "{{javaGetter .GoField}}\n{{end}}{{sqlName \"user_name\"}} {{sqlName \"order\"}}"
           "{{warn \"limited: \" .TbName}}{{warn \"limited: \" .TbName}}\n");

  Json preview = Call("previewCode", t.Id);
  ASSERT_EQ(preview["code"], 200) << preview.dump();
  // goStr leaves the backtick alone inside a quoted string, but goTag hex-escapes it as \x60
  // because the tag sits in a raw string. gormTable backticks "my table" and leaves "plain" bare.
  // Every lower-case JsonField gets an X prefix.
  EXPECT_EQ(preview["data"][".go"]["code.go"].get<std::string>(),
            "\"zip code\" `json:\"zip code\"` XzipCode\n"
            "\"class\" `json:\"class\"` Xclass\n"
            R"("a\x27b\x22c`d\x2be\x26\x3cf\x3e\\" `json:"a\x27b\x22c\x60d\x2be\x26\x3cf\x3e\\"` XaBCDEF)" "\n"
            "\"zip_code\" `json:\"zip_code\"` XzipCode\n"
            "`my table` |plain\n");
  // javaPackage joins with dots and turns "int" into "int_". sqlName backticks names with spaces
  // or reserved words such as "order" and doubles an inner backtick. javaStr writes octal escapes,
  // and "class" becomes class_ with getter getClass_.
  EXPECT_EQ(preview["data"][".java"]["Code.java"].get<std::string>(),
            "package com.acme.int_.domain;\n"
            "@TableField(\"`zip code`\") zipCode getZipCode\n"
            "@TableField(\"class\") class_ getClass_\n"
            R"(@TableField("`a\047b\042c``d\053e\046\074f\076\\`") aBCDEF getABCDEF)" "\n"
            "@TableField(\"zip_code\") zipCode getZipCode\n"
            "user_name `order`\n");
  // Import warnings on names come first, then the templates' warnings in byte order of their
  // paths. The two identical warn calls yield a single entry.
  const std::vector<std::string> want = {
      "table \"my table\" is named MyTable / myTable in code",
      "column \"zip code\" is named ZipCode / zipCode in code",
      "column \"a'b\"c`d+e&<f>\\\" is named ABCDEF / aBCDEF in code",
      "columns \"zip code\" and \"zip_code\" are both named ZipCode in code: rename one in the table editor",
      "columns \"zip code\" and \"zip_code\" are both named zipCode in code: rename one in the table editor",
      // Code.java.tpl comes before code.go.tpl in byte order.
      "\"com.acme.int.domain\" is no valid Java package: the code uses com.acme.int_.domain",
      "\"class\" is no valid Java name: the code uses class_",
      "\"Class\" is no valid Java accessor name: the code uses getClass_",
      "limited: my table",
      "\"zipCode\" is no valid Go name: the code uses XzipCode",
      "\"class\" is no valid Go name: the code uses Xclass",
      "\"aBCDEF\" is no valid Go name: the code uses XaBCDEF",
  };
  EXPECT_EQ(preview["data"]["warnings"], Json(want));

  Json gen = Call("genCode", t.Id);
  EXPECT_EQ(gen["code"], 200) << gen.dump();
  EXPECT_EQ(gen["msg"], "Code generated successfully！");
  // Generation returns the same warnings, alone in "data".
  EXPECT_EQ(gen["data"], Json({{"warnings", want}}));
}

// An empty ClassName leaves the file name ".html", whose own extension is ".html".
TEST_F(GenApiTest, EmptyClassNameLeavesTheExtension) {
  Names n;
  n.cls = "";
  int64_t id = StoreTable(n);
  Template("{{.ClassName}}.html.tpl", "<p>{{.TbName}}</p>");
  Json preview = Call("previewCode", id);
  EXPECT_EQ(preview["data"][".html"][".html"], "<p>sys_user</p>") << preview.dump();
  ASSERT_EQ(Call("genCode", id)["code"], 200);
  EXPECT_EQ(ReadFile(Out() / ".html"), "<p>sys_user</p>");
}

TEST_F(GenApiTest, DestinationsOutsideTheOutputRootAreRefused) {
  TempDir outside;  // a sibling tree a climbing name could reach
  // Three ".." steps climb from the output root out of the working directory into its parent,
  // where this sibling temp tree can lie when both share a parent.
  std::string escape = "../../../" + outside.path().filename().string() + "/x";
  struct Case {
    std::string tpl;
    Names names;
    std::vector<fs::path> mustNotExist;
  } cases[] = {
      {"m/{{.ModuleName}}/f.txt.tpl", {"../../x", "C", "f"}, {Dir() / "app_gen/x"}},
      {"{{.ModuleName}}/f.txt.tpl", {escape, "C", "f"}, {outside.path() / "x"}},
      {"{{.ClassName}}.txt.tpl", {"m", escape, "f"}, {outside.path() / "x.txt"}},
      {"{{.FuncName}}.tpl", {"m", "C", "."}, {}},
      {"d/{{.FuncName}}/{{.ClassName}}.tpl", {"m", "../../../y", "../../.."}, {Dir() / "y"}},
  };
  for (const auto& c : cases) {
    SetUp();
    int64_t id = StoreTable(c.names);
    Template(c.tpl, "x");
    // All three routes must refuse before creating anything, the comparison included.
    for (const char* route : {"previewCode", "diffCode", "genCode"}) {
      Json r = Call(route, id);
      EXPECT_EQ(r["code"], 1) << route << " " << c.tpl << " " << r.dump();
      EXPECT_NE(r["msg"].get<std::string>().find("invalid file path"), std::string::npos) << r.dump();
      for (const auto& p : c.mustNotExist) EXPECT_FALSE(fs::exists(p)) << route << " created " << p;
      // Nothing at all was created for the refused template.
      EXPECT_FALSE(fs::exists(Dir() / "app_gen")) << route << " " << c.tpl;
    }
    EXPECT_TRUE(fs::is_empty(outside.path()));
  }
}

// A link below the output root is refused whether it points at a folder, a file or a path not yet
// there. The tree it points into is left exactly as it was.
TEST_F(GenApiTest, SymbolicLinksBelowTheOutputRootAreNotFollowed) {
  if (AgainstWindowsBuild())
    GTEST_SKIP() << "Wine shows a Unix symbolic link to a Windows program as the file or folder it points to; "
                    "links and junctions below app_gen are a check by hand on Windows";
  TempDir outside;
  WriteFile(outside.path() / "victim.txt", "untouched");
  struct Case {
    std::string name, tpl;
    std::function<void()> plant;  // the link, planted below the output root
  } cases[] = {
      {"folder link", "m/{{.ClassName}}.txt.tpl", [&] { fs::create_directory_symlink(outside.path(), Out() / "m"); }},
      {"folder link deeper down", "a/b/c/{{.ClassName}}.txt.tpl",
       [&] {
         fs::create_directories(Out() / "a");
         fs::create_directory_symlink(outside.path(), Out() / "a/b");
       }},
      {"file link", "victim.txt.tpl", [&] { fs::create_symlink(outside.path() / "victim.txt", Out() / "victim.txt"); }},
      {"link to a file not there yet", "fresh.txt.tpl",
       [&] { fs::create_symlink(outside.path() / "fresh.txt", Out() / "fresh.txt"); }},
  };
  for (const auto& c : cases) {
    SetUp();
    int64_t id = StoreTable();
    Template(c.tpl, "generated");
    // Out() must exist before a link can be planted inside it.
    fs::create_directories(Out());
    c.plant();
    for (const char* route : {"previewCode", "diffCode", "genCode"}) {
      Json r = Call(route, id);
      EXPECT_EQ(r["code"], 1) << c.name << " " << route << " " << r.dump();
      EXPECT_NE(r["msg"].get<std::string>().find("invalid file path"), std::string::npos) << c.name << " " << r.dump();
    }
    std::vector<std::string> there;
    for (const auto& e : fs::directory_iterator(outside.path())) there.push_back(e.path().filename().string());
    // The dangling link's target fresh.txt must not have been created through it.
    EXPECT_EQ(there, std::vector<std::string>{"victim.txt"}) << c.name;
    EXPECT_EQ(ReadFile(outside.path() / "victim.txt"), "untouched") << c.name;
  }
}

// Templates run in order a, b, c, d. An execution error in b and a write failure in c are both
// reported, while a and d are still written.
TEST_F(GenApiTest, ExecutionAndWriteFailuresAreReportedAndTheRestIsWritten) {
  int64_t id = StoreTable();
  Template("a_ok.txt.tpl", "A {{.ClassName}}");
  Template("b_bad.txt.tpl", "half {{index .Columns 5}}");
  Template("c_dir/out.txt.tpl", "C");
  Template("d_ok.txt.tpl", "D");
  // A directory standing at the output file's path makes that one write fail.
  fs::create_directories(Out() / "c_dir/out.txt");  // a directory where the file should go
  WriteFile(Out() / "b_bad.txt", "earlier good output");

  Json gen = Call("genCode", id);
  EXPECT_EQ(gen["code"], 1) << gen.dump();
  std::string msg = gen["msg"];
  EXPECT_NE(msg.find("resources/template/b_bad.txt.tpl"), std::string::npos) << msg;
  EXPECT_NE(msg.find("index out of range"), std::string::npos) << msg;
  EXPECT_NE(msg.find("resources/template/c_dir/out.txt.tpl"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("a_ok"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("d_ok"), std::string::npos) << msg;
  EXPECT_EQ(ReadFile(Out() / "a_ok.txt"), "A SysUser");
  EXPECT_EQ(ReadFile(Out() / "d_ok.txt"), "D");
  // A half-rendered text does not replace what was there.
  EXPECT_EQ(ReadFile(Out() / "b_bad.txt"), "earlier good output");

  Json preview = Call("previewCode", id);
  EXPECT_EQ(preview["code"], 1) << preview.dump();
  EXPECT_NE(preview["msg"].get<std::string>().find("b_bad.txt.tpl"), std::string::npos);
  // Preview writes nothing, so the directory in c's way causes no error there and only b_bad is
  // named.
  EXPECT_EQ(preview["msg"].get<std::string>().find("c_dir"), std::string::npos);
}

TEST_F(GenApiTest, RunawayTemplatesEndWithTheirBudget) {
  int64_t id = StoreTable();
  // Twelve doublings of a 4 KiB text: 16 MiB, over the preview's output budget
  // but within generation's; and a recursion that fans out twice per level,
  // which only the step budget ends.
  std::string doubling = "{{define \"d\"}}{{if .}}{{template \"d\" (slice . 1)}}{{template \"d\" (slice . 1)}}"
                         "{{else}}" + std::string(4096, 'x') + "{{end}}{{end}}{{template \"d\" \"aaaaaaaaaaaa\"}}";
  Template("big.txt.tpl", doubling);
  Json preview = Call("previewCode", id);
  EXPECT_EQ(preview["code"], 1) << preview.dump().substr(0, 300);
  EXPECT_NE(preview["msg"].get<std::string>().find("output limit"), std::string::npos) << preview["msg"];
  Json gen = Call("genCode", id);
  EXPECT_EQ(gen["code"], 200) << gen.dump().substr(0, 300);
  // Twelve characters give 2^12 leaves of 4096 bytes each: 4096 << 12 = 16,777,216 bytes, 16 MiB
  // written in full.
  EXPECT_EQ(fs::file_size(Out() / "big.txt"), std::size_t{4096} << 12);

  fs::remove(Out() / "big.txt");
  fs::remove(Root() / "big.txt.tpl");
  // Forty characters would mean about 2^40 calls that print nothing, so no output budget applies
  // and only the step budget ends it.
  Template("spin.txt.tpl", "{{define \"r\"}}{{if .}}{{template \"r\" (slice . 1)}}{{template \"r\" (slice . 1)}}{{end}}"
                          "{{end}}{{template \"r\" \"" + std::string(40, 'a') + "\"}}");
  for (const char* route : {"previewCode", "genCode"}) {
    Json r = Call(route, id);
    EXPECT_EQ(r["code"], 1) << r.dump();
    std::string msg = r["msg"];
    EXPECT_NE(msg.find("spin.txt.tpl"), std::string::npos) << msg;
    EXPECT_NE(msg.find("step limit"), std::string::npos) << msg;
  }
}

TEST_F(GenApiTest, ParseFailureStopsWithTheEnginesMessage) {
  int64_t id = StoreTable();
  Template("a.txt.tpl", "A");
  Template("b.txt.tpl", "line\n{{if}}");
  Template("c.txt.tpl", "C");
  for (const char* route : {"previewCode", "genCode"}) {
    Json r = Call(route, id);
    EXPECT_EQ(r["code"], 1) << r.dump();
    EXPECT_EQ(r["msg"].get<std::string>().rfind("CustomError#-1#template: b.txt.tpl:2:", 0), 0u) << r.dump();
  }
  // Generation keeps what was written for templates before the broken one.
  EXPECT_EQ(ReadFile(Out() / "a.txt"), "A");
  // c.txt.tpl comes after the broken template and is never reached.
  EXPECT_FALSE(fs::exists(Out() / "c.txt"));
}

TEST_F(GenApiTest, NoTemplatesFound) {
  int64_t id = StoreTable();
  // Covers both a missing template root and a root holding only files that are not templates.
  for (bool rootExists : {false, true}) {
    SetUp();
    if (rootExists) Template("only.txt", "not a template");
    Json preview = Call("previewCode", id);
    // This answer has code 500, data null and no requestId field, unlike the code 1 envelopes.
    EXPECT_EQ(preview, Json::parse(R"({"code":500,"data":null,"msg":"template not found!"})"));
    EXPECT_FALSE(fs::exists(Dir() / "app_gen"));
    // Generation with nothing to render still answers 200.
    EXPECT_EQ(Call("genCode", id)["code"], 200);
  }
}

TEST_F(GenApiTest, UnknownOrMissingIds) {
  Template("a.txt.tpl", "{{.TbName}}");
  for (const char* route : {"previewCode", "diffCode", "genCode"}) {
    EXPECT_EQ(Call(route, 987654), Json::parse(R"({"code":1,"data":null,"msg":"CustomError#-1#抱歉未找到相关信息","requestId":""})"))
        << route;
    // An empty id, a non-number and zero all give the same empty-id message.
    for (const char* bad : {"", "abc", "0"}) {
      Json r = Call(route, bad);
      EXPECT_EQ(r["code"], 1) << route << " " << bad;
      EXPECT_EQ(r["msg"], "ID 不能为空！") << route << " " << bad;
    }
  }
  EXPECT_FALSE(fs::exists(Out() / "a.txt"));
}

// The id can come from a form body instead of the query string.
TEST_F(GenApiTest, IdFromTheFormBody) {
  int64_t id = StoreTable();
  Template("a.txt.tpl", "{{.TbName}}");
  auto r = app_->Post("/api/tools/genCode", "id=" + std::to_string(id));
  EXPECT_EQ(Json::parse(r.body)["code"], 200) << r.body;
  EXPECT_EQ(ReadFile(Out() / "a.txt"), "sys_user");
}

// The files of a diffCode answer by path: status, and diff and edited for changed ones.
std::map<std::string, Json> FilesByPath(const Json& answer) {
  std::map<std::string, Json> byPath;
  // Keyed by "path"; a repeated path would keep the last entry.
  for (const Json& f : answer["data"]["files"]) byPath[f["path"].get<std::string>()] = f;
  return byPath;
}

// diffCode sets each generated file beside the one on disk; genCode with
// keep=changed leaves the file edited by hand alone and names it, writes the
// one only the templates changed, and records what it wrote, so that the
// next comparison knows the difference.
TEST_F(GenApiTest, DiffAndKeepFilesEditedByHand) {
  int64_t id = StoreTable();
  Template("go/{{.ClassName}}.go.tpl", "package {{.ModuleName}}\n\ntype {{.ClassName}} struct{}\n");
  Template("go/router.go.tpl", "router v1\n");
  Template("README.tpl", "# {{.TbName}}");

  Json first = Call("diffCode", id);
  ASSERT_EQ(first["code"], 200) << first.dump();
  // Paths are relative to Out() and sorted by bytes, so "README" precedes "go/...".
  EXPECT_EQ(first["data"], Json::parse(R"({"files":[{"path":"README","status":"new"},
      {"path":"go/SysUser.go","status":"new"},{"path":"go/router.go","status":"new"}]})"));
  EXPECT_FALSE(fs::exists(Out())) << "the comparison creates nothing";

  ASSERT_EQ(Call("genCode", id)["code"], 200);
  for (const auto& [path, f] : FilesByPath(Call("diffCode", id))) EXPECT_EQ(f["status"], "same") << path;

  // A hand edit of one file, a template change of another, and a file the
  // program never wrote standing where a new template puts its output.
  WriteFile(Out() / "go/SysUser.go", "package system\n\ntype SysUser struct{ Name string }\n");
  Template("go/router.go.tpl", "router v2\n");
  Template("notes.md.tpl", "generated notes\n");
  WriteFile(Out() / "notes.md", "my own notes\n");
  auto files = FilesByPath(Call("diffCode", id));
  EXPECT_EQ(files["README"]["status"], "same");
  // The diff runs from the text on disk to the generated text. "edited" is true because the disk
  // no longer holds what generation recorded writing.
  EXPECT_EQ(files["go/SysUser.go"], Json::parse(R"({"path":"go/SysUser.go","status":"changed",
      "diff":"--- a/go/SysUser.go\n+++ b/go/SysUser.go\n@@ -1,3 +1,3 @@\n package system\n \n-type SysUser struct{ Name string }\n+type SysUser struct{}\n",
      "edited":true})"));
  EXPECT_EQ(files["go/router.go"]["status"], "changed");
  // The disk still holds generation's own output, so the file is changed but not edited.
  EXPECT_EQ(files["go/router.go"]["edited"], false) << "the templates changed, not the file";
  EXPECT_EQ(files["notes.md"]["edited"], true) << "no generation wrote it";

  // keep=changed skips both edited files and reports each one, but writes router.go because it was
  // not edited.
  Json kept = Call("genCode?keep=changed", id);
  ASSERT_EQ(kept["code"], 200) << kept.dump();
  EXPECT_EQ(kept["data"], Json::parse(R"({"warnings":[
      "kept app_gen/codes/go/SysUser.go: edited since it was generated",
      "kept app_gen/codes/notes.md: it differs from the generated text and no generation here wrote it"]})"));
  EXPECT_EQ(ReadFile(Out() / "go/SysUser.go"), "package system\n\ntype SysUser struct{ Name string }\n");
  EXPECT_EQ(ReadFile(Out() / "notes.md"), "my own notes\n");
  EXPECT_EQ(ReadFile(Out() / "go/router.go"), "router v2\n");

  // Unless asked, generation overwrites as it always did, and from then on
  // the files hold what it wrote.
  Json plain = Call("genCode", id);
  EXPECT_EQ(plain["data"], "") << plain.dump();
  EXPECT_EQ(ReadFile(Out() / "go/SysUser.go"), "package system\n\ntype SysUser struct{}\n");
  EXPECT_EQ(ReadFile(Out() / "notes.md"), "generated notes\n");
  Template("notes.md.tpl", "notes v2\n");
  // notes.md now holds what generation wrote, so keep=changed replaces it.
  ASSERT_EQ(Call("genCode?keep=changed", id)["data"], "");
  EXPECT_EQ(ReadFile(Out() / "notes.md"), "notes v2\n");

  // Files written before a template refused to parse are recorded too, so
  // they count as generated, not as edited by hand.
  Template("go/router.go.tpl", "router v3\n");
  // "{{" fails to parse. router.go comes first in byte order and is written and recorded before
  // generation stops.
  Template("z.tpl", "{{");
  EXPECT_EQ(Call("genCode", id)["code"], 1);
  EXPECT_EQ(ReadFile(Out() / "go/router.go"), "router v3\n");
  fs::remove(Root() / "z.tpl");
  Template("go/router.go.tpl", "router v4\n");
  // The recorded v3 matches the disk, so router.go counts as unedited and is replaced.
  ASSERT_EQ(Call("genCode?keep=changed", id)["data"], "");
  EXPECT_EQ(ReadFile(Out() / "go/router.go"), "router v4\n");

  Json bad = Call("genCode?keep=all", id);
  EXPECT_EQ(bad["code"], 1);
  EXPECT_EQ(bad["msg"], "keep: only \"changed\" is known, not \"all\"");
}

// "1,2,...,n": n distinct ids.
std::string ManyIds(int n) {
  // Builds "1,2,...,n" with a comma before every number but the first.
  std::string list;
  for (int i = 1; i <= n; ++i) list += (i > 1 ? "," : "") + std::to_string(i);
  return list;
}

// The archive of several tables holds the preview's bytes under the paths
// generation would write, opens with the system's unzip, touches no output
// folder, and is named after the profile and the day in both header forms.
TEST_F(GenApiTest, ZipOfSeveralTables) {
  store::SysDb profile;
  // The title mixes non-ASCII characters, double quotes and a slash, to test both forms of the
  // archive's file name.
  profile.Title = "销售 \"east\"/west";
  profile.DbName = "sales";
  profile.Save(*db_);
  std::vector<int64_t> ids;
  for (auto [tb, cls] : {std::pair{"orders", "Order"}, std::pair{"customer", "Customer"}}) {
    store::SysTables t;
    t.DbId = profile.Id;
    t.TbName = tb;
    t.ClassName = cls;
    t.ModuleName = "shop";
    t.Columns.emplace();
    t.Create(*db_);
    ids.push_back(t.Id);
  }
  Template("java/{{.ModuleName}}/{{.ClassName}}.java.tpl", "class {{.ClassName}} {} // {{.TbName}} <b>\n");
  Template("shared.txt.tpl", "last table: {{.TbName}}");
  // The list holds a space and a repeat of the first id. shared.txt later equals the second
  // table's preview, so the repeat does not render that table again.
  std::string list = std::to_string(ids[0]) + ", " + std::to_string(ids[1]) + "," + std::to_string(ids[0]);

  auto r = app_->Get("/api/tools/genCodeZip?ids=" + test::UrlEncode(list));
  ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
  EXPECT_EQ(r.Header("Content-Type"), "application/zip");
  char day[16];
  std::time_t now = std::time(nullptr);
  std::strftime(day, sizeof day, "%Y-%m-%d", std::localtime(&now));
  // In the plain form each non-ASCII byte, quote and slash becomes an underscore. In filename* the
  // title is percent-encoded UTF-8, with only the slash replaced by an underscore.
  EXPECT_EQ(r.Header("Content-Disposition"),
            std::string("attachment; filename=\"______ _east__west_code_") + day +
                ".zip\"; filename*=UTF-8''%E9%94%80%E5%94%AE%20%22east%22_west_code_" + day + ".zip");
  // Building the archive leaves no output folder behind.
  EXPECT_FALSE(fs::exists(Dir() / "app_gen"));

  TempDir unpacked;
  WriteFile(unpacked.path() / "code.zip", r.body);
  std::string cmd = "cd '" + unpacked.str() + "' && unzip -q code.zip -d tree";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<std::string> got;
  for (const auto& e : fs::recursive_directory_iterator(unpacked.path() / "tree"))
    if (e.is_regular_file()) got.push_back(fs::relative(e.path(), unpacked.path() / "tree").string());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"java/shop/Customer.java", "java/shop/Order.java", "shared.txt"}));
  for (auto [id, name, path] : {std::tuple{ids[0], ".java", "java/shop/Order.java"},
                                std::tuple{ids[1], ".java", "java/shop/Customer.java"},
                                std::tuple{ids[1], ".txt", "shared.txt"}}) {
    std::string file = fs::path(path).filename().string();
    // Each archived file holds exactly the bytes preview gives for its table, under the path
    // generation would use.
    EXPECT_EQ(ReadFile(unpacked.path() / "tree" / path), Call("previewCode", id)["data"][name][file]) << path;
  }

  // Failures answer the envelope, not an archive.
  const int64_t stored = store::SysTables::CountAll(*db_);
  struct Bad {
    std::string ids;
    std::string msg;
  } bad[] = {{"", "ID 不能为空！"}, {" , ", "ID 不能为空！"}, {"1,x", "ids: not a table id: \"x\""},
             {"-3", "ids: not a table id: \"-3\""}, {"987654", "CustomError#-1#抱歉未找到相关信息"},
             // More distinct ids than there are tables in the store (other cases of
             // the suite may have stored some) cannot all name one.
             {ManyIds(static_cast<int>(std::max<int64_t>(stored, 64)) + 1),
              "ids: more tables named than are stored (" + std::to_string(stored) + ")"}};
  for (const auto& b : bad) {
    auto e = app_->Get("/api/tools/genCodeZip?ids=" + test::UrlEncode(b.ids));
    EXPECT_EQ(Json::parse(e.body)["msg"], b.msg) << b.ids;
  }
  fs::remove_all(Root());
  // With the template root removed, the archive route answers the not-found envelope instead of an
  // archive.
  EXPECT_EQ(Json::parse(app_->Get("/api/tools/genCodeZip?ids=" + std::to_string(ids[0])).body)["msg"],
            "template not found!");
}

}  // namespace
