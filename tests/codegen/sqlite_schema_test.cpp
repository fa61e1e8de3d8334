// The shipped templates on every table and view of the SQLite fixture
// (tests/support/sqlite-fixture.sql: rowid and WITHOUT ROWID keys, composite
// keys, typeless and generated columns, names that need quotes, Chinese
// names), imported from a SQLite profile by the real program: each table
// generates, the Go builds and passes go vet, the Vue pages and TypeScript
// modules compile and type-check, and the Java compiles against the
// framework stubs, whatever types the mapping gives SQLite's columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "code_checks.h"
#include "sqlite_fixture.h"

namespace vintrel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPackage = "sqlite.example";

struct Generated {
  std::string error;
  std::map<std::string, Json> answers;  // genCode answer by table name
  std::unique_ptr<TempDir> out;         // a copy of app_gen/codes
};

Generated Generate() {
  Generated g;
  SqliteProgram p(kPackage);
  fs::create_directories(p.app().dir().path() / "resources");
  fs::copy(fs::path(VINTREL_SOURCE_ROOT) / "resources/template", p.app().dir().path() / "resources/template",
           fs::copy_options::recursive);
  Json imported = p.Post("/api/tools/importAllTables", "dbId=" + p.dbId());
  if (imported["code"] != 200) {
    g.error = "importAllTables: " + imported.dump();
    return g;
  }
  for (const auto& t : p.Tables())
    g.answers[t["tbName"]] = p.Post("/api/tools/genCode?id=" + std::to_string(t["id"].get<int64_t>()));
  g.out = std::make_unique<TempDir>();
  fs::copy(p.app().dir().path() / "app_gen/codes", g.out->path(), fs::copy_options::recursive);
  return g;
}

class SqliteSchemaTemplates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { generated_ = new Generated(Generate()); }
  static void TearDownTestSuite() {
    delete generated_;
    generated_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(generated_->error.empty()) << generated_->error; }
  static fs::path Out() { return generated_->out->path(); }

  static inline Generated* generated_ = nullptr;
};

TEST_F(SqliteSchemaTemplates, EveryTableAndViewGenerates) {
  ASSERT_EQ(generated_->answers.size(), 8u);
  for (const auto& [name, answer] : generated_->answers) {
    EXPECT_EQ(answer["code"], 200) << name << ": " << answer.dump();
    EXPECT_EQ(answer["msg"], "Code generated successfully！") << name;
  }
  EXPECT_EQ(codecheck::FilesBelow(Out() / "go", ".go").size(), 4 * 8u);
  EXPECT_EQ(codecheck::FilesBelow(Out() / "java", ".java").size(), 5 * 8u);
  EXPECT_EQ(codecheck::FilesBelow(Out() / "vue", ".ts").size(), 8u);
}

TEST_F(SqliteSchemaTemplates, GoBuildsAndPassesVet) {
  if (auto why = codecheck::GoMissing(); !why.empty()) GTEST_SKIP() << why;
  for (const auto& step : codecheck::CheckGo(Out() / "go", kPackage))
    EXPECT_EQ(step.status, 0) << step.step << ":\n" << step.out;
}

TEST_F(SqliteSchemaTemplates, VuePagesAndModulesCompileAndTypeCheck) {
  if (auto why = codecheck::VueMissing(); !why.empty()) GTEST_SKIP() << why;
  auto compiled = codecheck::CompileVue(Out() / "vue");
  EXPECT_EQ(compiled.status, 0) << compiled.out;
  auto checked = codecheck::TypeCheckVue(Out() / "vue");
  EXPECT_EQ(checked.status, 0) << checked.out;
}

TEST_F(SqliteSchemaTemplates, JavaCompilesAgainstFrameworkStubs) {
  if (auto why = codecheck::JavacMissing(); !why.empty()) GTEST_SKIP() << why;
  auto r = codecheck::CompileJava(Out() / "java");
  EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace
}  // namespace vintrel::test
