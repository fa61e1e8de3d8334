// A PostgreSQL profile through the real program: every profile and target
// endpoint over HTTP (test, save, list and page tables, create statement,
// import, append, re-import, edit, comment change), code generated for the
// fixture's tables that builds (Go, Vue/TypeScript, Java), documents in all
// three formats, and the command line with a postgres:// URL. The steps
// share one program and one store, in the order a user takes them. Apart
// from them, a program whose PostgreSQL client library cannot be loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "code_checks.h"
#include "core/json.h"
#include "pg_env.h"
#include "support.h"

using namespace vintrel;
using vintrel::test::App;
using vintrel::test::Postgres;
using vintrel::test::TempDir;
using vintrel::test::TestPostgres;
using vintrel::test::UrlEncode;
namespace codecheck = vintrel::test::codecheck;
namespace fs = std::filesystem;

namespace {

const fs::path kSourceRoot = VINTREL_SOURCE_ROOT;
constexpr const char* kPackage = "pgshop.example";

// Builds a form body: each key and value goes through UrlEncode and the pairs are joined with "&",
// so {{"dbId","3"},{"pageSize","1000"}} gives "dbId=3&pageSize=1000".
std::string Form(std::initializer_list<std::pair<std::string, std::string>> fields) {
  std::string out;
  // The separator is left off only while `out` is still empty, which is before the first pair;
  // every pair after that adds one "=" at least, so later pairs always get "&".
  for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + UrlEncode(k) + "=" + UrlEncode(v);
  return out;
}

// The default password is the fixture user's and the default schema is "shop"; the connection test
// passes a wrong password to see a refusal. Host and port are read from the running fixture server
// on each call.
std::string ProfileForm(const std::string& pwd = Postgres::kPassword, const std::string& schema = "shop") {
  return Form({{"dbType", "postgres"},
               {"name", "pg shop"},
               {"user", Postgres::kUser},
               {"pwd", pwd},
               {"host", TestPostgres().host()},
               {"port", TestPostgres().portText()},
               {"dbName", test::kPgDatabase},
               {"schemaName", schema},
               {"packageName", kPackage}});
}

// Files below `dir` whose names end in `ext`.
std::vector<fs::path> Below(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  // recursive_directory_iterator throws on a missing directory, so a missing one counts as no
  // files; the export test counts files before anything has been written.
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().string().ends_with(ext)) out.push_back(e.path());
  return out;
}

// One App and one store are shared by all tests of the suite, and the tests rely on gtest running
// them in the order declared: the first saves the profile, then tables are imported, then edited,
// generated and exported.
class PgThroughTheProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a server no program is started, and `app_` stays null; the per-test SetUp calls
    // REQUIRE_POSTGRES before any test body uses it.
    if (!TestPostgres().running()) return;
    bin_ = std::make_unique<TempDir>();
    // Exported documents are "opened" by a stand-in that does nothing.
    test::WriteFile(bin_->path() / "xdg-open", "#!/bin/sh\nexit 0\n");
    ::chmod((bin_->path() / "xdg-open").c_str(), 0755);
    // PATH starts with `bin_`, so the program finds the do-nothing xdg-open before any system one.
    app_ = std::make_unique<App>("", std::map<std::string, std::string>{
                                         {"PATH", bin_->str() + ":" + std::string(std::getenv("PATH"))}});
    // fs::copy with `recursive` creates only the target directory itself, so its parent
    // "resources" must exist first.
    fs::create_directories(app_->dir().path() / "resources");
    fs::copy(kSourceRoot / "resources/template", app_->dir().path() / "resources/template",
             fs::copy_options::recursive);
  }
  static void TearDownTestSuite() {
    // The program is stopped before `bin_` goes, so the directory on its PATH outlives it.
    app_.reset();
    bin_.reset();
  }
  void SetUp() override { REQUIRE_POSTGRES(); }

  static Json Post(const std::string& target, const std::string& form = "") {
    auto r = app_->Post(target, form);
    // Parsing without exceptions turns a non-JSON answer into a recorded failure that shows the
    // status and body. The discarded value is still returned, so the test goes on to its own
    // checks.
    Json j = Json::parse(r.body, nullptr, false);
    if (j.is_discarded()) ADD_FAILURE() << target << " answered " << r.status << ": " << r.body;
    return j;
  }
  // Changes the server's schema directly, bypassing the program, so later calls can show how the
  // program picks the change up.
  static std::string Pg(const std::string& sql) { return TestPostgres().Sql(sql, test::kPgDatabase); }

  // The stored tables of the profile, by name: id.
  static std::map<std::string, int64_t> Stored() {
    std::map<std::string, int64_t> out;
    // A page size of 1000 brings every stored table of the profile in one page. `dbId_` must
    // already be set by the saving test.
    Json list = Post("/api/tools/listSysTable", Form({{"dbId", dbId_}, {"pageSize", "1000"}}))["data"]["list"];
    for (const auto& t : list) out[t["tbName"]] = t["id"].get<int64_t>();
    return out;
  }
  // Column names of one stored table, in the order the program lists them.
  static std::vector<std::string> StoredColumns(int64_t tableId) {
    std::vector<std::string> out;
    Json info = Post("/api/tools/getSysTableInfo?id=" + std::to_string(tableId));
    for (const auto& c : info["data"]["list"]) out.push_back(c["columnName"]);
    return out;
  }

  static inline std::unique_ptr<TempDir> bin_;
  static inline std::unique_ptr<App> app_;
  // Set from the id that saveDB returns and read by every later test, which checks first that it
  // is not empty.
  static inline std::string dbId_;
};

TEST_F(PgThroughTheProgram, TestsAndSavesTheProfileWithItsSchema) {
  Json ok = Post("/api/tools/testConn", ProfileForm());
  EXPECT_EQ(ok["code"], 200) << ok.dump();
  EXPECT_EQ(ok["msg"], "Test Success！");
  Json bad = Post("/api/tools/testConn", ProfileForm("wrong-secret"));
  EXPECT_NE(bad["code"], 200);
  std::string msg = bad["msg"];
  // The failure message starts with the program's prefix and carries the server's reason.
  EXPECT_TRUE(msg.starts_with("连接数据库失败")) << msg;
  EXPECT_NE(msg.find("password authentication failed"), std::string::npos) << msg;
  // The rejected password must not be echoed back in the message.
  EXPECT_EQ(msg.find("wrong-secret"), std::string::npos) << msg;

  Json saved = Post("/api/tools/saveDB", ProfileForm());
  ASSERT_EQ(saved["code"], 200) << saved.dump();
  EXPECT_EQ(saved["data"]["schemaName"], "shop");
  EXPECT_EQ(saved["data"]["dbType"], "postgres");
  dbId_ = std::to_string(saved["data"]["id"].get<int64_t>());
  Json listed = Post("/api/tools/listDB");
  // Exactly one profile: the suite's store starts empty and this is the only save.
  ASSERT_EQ(listed["data"].size(), 1u);
  EXPECT_EQ(listed["data"][0]["schemaName"], "shop");
}

TEST_F(PgThroughTheProgram, ListsPagesAndShowsTables) {
  ASSERT_FALSE(dbId_.empty());
  Json all = Post("/api/tools/listDBTable?dbId=" + dbId_, "pageIndex=1&pageSize=100");
  ASSERT_EQ(all["code"], 200) << all.dump();
  // `count` is the total of the fixture's tables, whatever the page size.
  EXPECT_EQ(all["data"]["count"], 8);
  // pageIndex 2 with pageSize 3 skips the first three tables, so the page starts with the fourth
  // table in the listing order.
  Json page = Post("/api/tools/listDBTable?dbId=" + dbId_, "pageIndex=2&pageSize=3");
  ASSERT_EQ(page["data"]["list"].size(), 3u);
  EXPECT_EQ(page["data"]["list"][0]["tableName"], "customer_orders");
  // "order" matches "Order Archive" too, so the filter is a substring match that ignores case;
  // audit_link does not match.
  Json filtered = Post("/api/tools/listDBTable?dbId=" + dbId_ + "&tableName=order");
  std::set<std::string> names;
  for (const auto& t : filtered["data"]["list"]) names.insert(t["tableName"]);
  EXPECT_EQ(names, (std::set<std::string>{"Order Archive", "customer_orders", "order_line", "order_totals", "orders"}));

  // The endpoint is shared with MySQL profiles; for this profile it gives PostgreSQL DDL, with
  // quotes kept around names that need them.
  Json create = Post("/api/tools/showTableCreate4Mysql?dbId=" + dbId_ + "&tableName=" + UrlEncode("Order Archive"));
  ASSERT_EQ(create["code"], 200) << create.dump();
  std::string sql = create["data"];
  EXPECT_TRUE(sql.starts_with("CREATE TABLE \"Order Archive\" (\n    \"Id\" integer GENERATED BY DEFAULT AS IDENTITY "
                              "NOT NULL,\n    \"select\" text,"))
      << sql;
  // The single quotes in the table comment are doubled inside the string literal.
  EXPECT_NE(sql.find("COMMENT ON TABLE \"Order Archive\" IS 'Archive of ''old'' orders';"), std::string::npos) << sql;
  // A view has no create statement: the answer is a success with an empty string.
  EXPECT_EQ(Post("/api/tools/showTableCreate4Mysql?dbId=" + dbId_ + "&tableName=customer_orders")["data"], "");
  Json missing = Post("/api/tools/showTableCreate4Mysql?dbId=" + dbId_ + "&tableName=nope");
  EXPECT_EQ(missing["code"], 500);
  // An unknown table fails with code 500 and the server's own error text.
  EXPECT_EQ(missing["msg"], "relation \"nope\" does not exist");
}

TEST_F(PgThroughTheProgram, ImportsAppendsAndReimports) {
  ASSERT_FALSE(dbId_.empty());
  Json one = Post("/api/tools/importTable", Form({{"dbId", dbId_}, {"tables", "customer"}}));
  ASSERT_EQ(one["code"], 200) << one.dump();
  // Importing one table stores only that one.
  ASSERT_EQ(Stored().size(), 1u);
  Json all = Post("/api/tools/importAllTables", Form({{"dbId", dbId_}}));
  ASSERT_EQ(all["code"], 200) << all.dump();
  auto stored = Stored();
  // Importing the whole schema adds the other seven without storing customer a second time.
  EXPECT_EQ(stored.size(), 8u);
  EXPECT_EQ(StoredColumns(stored["order_line"]), (std::vector<std::string>{"order_id", "line_no", "sku", "qty"}));

  Json info = Post("/api/tools/getSysTableInfo?id=" + std::to_string(stored["orders"]));
  EXPECT_EQ(info["data"]["info"]["tableComment"], "订单");
  EXPECT_TRUE(info["data"]["info"]["createSql"].get<std::string>().starts_with("CREATE TABLE orders ("))
      << info["data"]["info"].dump();
  ASSERT_FALSE(info["data"]["list"].empty());
  EXPECT_EQ(info["data"]["list"][0]["columnName"], "order_id");
  EXPECT_EQ(info["data"]["list"][0]["columnKey"], "PRI");
  // Flags come back as strings: "PRI" for the primary key and "1" for a required column.
  EXPECT_EQ(info["data"]["list"][0]["isRequired"], "1");

  // Append: a column added on the server joins the stored table.
  Pg("ALTER TABLE shop.customer ADD COLUMN nickname character varying(20);");
  // The program is expected to answer appendCols with its success message for a column added on
  // the server since the import.
  Json appended = Post("/api/tools/appendCols", Form({{"dbId", dbId_}, {"tableName", "customer"}}));
  EXPECT_EQ(appended["msg"], "合并成功！") << appended.dump();
  auto cols = StoredColumns(stored["customer"]);
  // The appended column is stored last, after the columns already there.
  EXPECT_EQ(cols.back(), "nickname");

  // Re-import: the whole schema again brings the stored tables up to date.
  Pg("ALTER TABLE shop.orders ADD COLUMN shipped_at timestamptz;");
  ASSERT_EQ(Post("/api/tools/importAllTables", Form({{"dbId", dbId_}}))["code"], 200);
  // Re-import updates the stored tables instead of adding new ones. The ids taken before it still
  // find the tables, so those ids survive the re-import.
  EXPECT_EQ(Stored().size(), 8u);
  EXPECT_EQ(StoredColumns(stored["orders"]).back(), "shipped_at");
}

TEST_F(PgThroughTheProgram, EditsAStoredTable) {
  auto stored = Stored();
  ASSERT_TRUE(stored.count("customer"));
  std::string id = std::to_string(stored["customer"]);
  // The value holds a single quote, which must reach the stored comment unchanged.
  EXPECT_EQ(Post("/api/tools/updateTbCol?id=" + id + "&name=table_comment&value=" + UrlEncode("客户'表"))["code"], 200);
  Json info = Post("/api/tools/getSysTableInfo?id=" + id);
  EXPECT_EQ(info["data"]["info"]["tableComment"], "客户'表");
  // The id of the table's second stored column, which the next request edits.
  std::string col = std::to_string(info["data"]["list"][1]["id"].get<int64_t>());
  // updateTbColCol edits one stored column by its own id; is_query is read back as isQuery.
  EXPECT_EQ(Post("/api/tools/updateTbColCol?id=" + col + "&name=is_query&value=1")["code"], 200);
  EXPECT_EQ(Post("/api/tools/getSysTableInfo?id=" + id)["data"]["list"][1]["isQuery"], "1");
}

// Every stored table generates; the code of all of them builds.
TEST_F(PgThroughTheProgram, GeneratedCodeBuilds) {
  auto stored = Stored();
  // All eight imported tables, so the file counts below are fixed multiples.
  ASSERT_EQ(stored.size(), 8u);
  for (const auto& [name, id] : stored) {
    Json answer = Post("/api/tools/genCode?id=" + std::to_string(id));
    EXPECT_EQ(answer["code"], 200) << name << ": " << answer.dump();
  }
  fs::path out = app_->dir().path() / "app_gen/codes";
  // Each table gives four Go files and five Java files.
  EXPECT_EQ(Below(out / "go", ".go").size(), 4 * stored.size());
  EXPECT_EQ(Below(out / "java", ".java").size(), 5 * stored.size());
  // A missing toolchain counts as a failure, not a skip, so a build machine without Go, Node or
  // javac cannot pass silently.
  if (auto why = codecheck::GoMissing(); why.empty()) {
    for (const auto& step : codecheck::CheckGo(out / "go", kPackage)) EXPECT_EQ(step.status, 0) << step.step << ":\n" << step.out;
  } else {
    ADD_FAILURE() << "Go: " << why;
  }
  if (auto why = codecheck::VueMissing(); why.empty()) {
    auto compiled = codecheck::CompileVue(out / "vue");
    EXPECT_EQ(compiled.status, 0) << compiled.out;
    auto checked = codecheck::TypeCheckVue(out / "vue");
    EXPECT_EQ(checked.status, 0) << checked.out;
  } else {
    ADD_FAILURE() << "Vue: " << why;
  }
  if (auto why = codecheck::JavacMissing(); why.empty()) {
    auto r = codecheck::CompileJava(out / "java");
    EXPECT_EQ(r.status, 0) << r.out;
  } else {
    ADD_FAILURE() << "Java: " << why;
  }
}

TEST_F(PgThroughTheProgram, ExportsDocumentsInEveryFormat) {
  ASSERT_FALSE(dbId_.empty());
  fs::path out = app_->dir().path() / "app_gen";
  for (const std::string format : {"html", "md", "docx"}) {
    // Files of this format already present, so each export must add exactly one.
    auto before = Below(out, "." + format).size();
    Json answer = Post("/api/tools/genDoc?typeCode=" + format + "&id=" + dbId_);
    EXPECT_EQ(answer["code"], 200) << format << ": " << answer.dump();
    auto files = Below(out, "." + format);
    ASSERT_EQ(files.size(), before + 1) << format;
    std::string text = test::ReadFile(files.back());
    if (format == "docx") {
      // A .docx is a zip package whose text is compressed, so only the zip signature "PK" is
      // checked.
      EXPECT_TRUE(text.starts_with("PK")) << "a zip package";
      continue;
    }
    for (const std::string part : {"Order Archive", "event_log", "character varying(30)", "numeric(12,2)", "订单"})
      EXPECT_NE(text.find(part), std::string::npos) << format << " lacks " << part;
    // A reference inside the profile's schema links to the stored table's
    // section; one into another schema keeps its schema and no link.
    if (format == "md") {
      // A reference inside "shop" links to the anchor of the stored table, while the reference
      // into "audit" keeps its schema prefix.
      for (const std::string part : {"[customer.id](#customer)", "**被引用**", "\n| [orders](#orders) | orders_customer_id_fkey | customer_id | id |", "audit.customer.id"})
        EXPECT_NE(text.find(part), std::string::npos) << format << " lacks " << part;
      EXPECT_EQ(text.find("shop.customer"), std::string::npos) << "a reference in the profile's schema named it";
    } else {
      EXPECT_EQ(text.find("shop.customer"), std::string::npos) << "a reference in the profile's schema named it";
    }
  }
}

TEST_F(PgThroughTheProgram, ChangesATableCommentOnTheServer) {
  ASSERT_FALSE(dbId_.empty());
  // Holds a quote, a statement end, an SQL comment, a backslash, non-ASCII text and a dollar-quote
  // marker.
  const std::string hostile = "x'; DROP TABLE shop.orders; -- \\ 中文 $$";
  Json r = Post("/api/tools/db/alterTableComment?dbId=" + dbId_, Form({{"tableName", "Order Archive"}, {"comment", hostile}}));
  EXPECT_EQ(r["code"], 200) << r.dump();
  // The server's comment must equal the typed text byte for byte; the SQL output ends with a
  // newline.
  EXPECT_EQ(Pg("SELECT obj_description('shop.\"Order Archive\"'::regclass, 'pg_class');"), hostile + "\n");
  // `orders` still exists, so the text inside the comment was never run as SQL.
  EXPECT_EQ(Pg("SELECT count(*) FROM pg_class WHERE relname = 'orders';"), "1\n");
  Json missing = Post("/api/tools/db/alterTableComment?dbId=" + dbId_, Form({{"tableName", "nope"}, {"comment", "x"}}));
  EXPECT_EQ(missing["code"], 500);
  EXPECT_EQ(missing["msg"], "relation \"nope\" does not exist");
}

// The command line reads a postgres:// URL with its schema.
TEST_F(PgThroughTheProgram, CommandLineImportsAndDocumentsAUrl) {
  // The command line runs in its own working directory, away from the shared App.
  TempDir work;
  // The URL selects schema "audit" and carries no password; the password comes from
  // VINTREL_PASSWORD.
  const std::string url =
      "postgres://" + std::string(Postgres::kUser) + "@127.0.0.1:" + TestPostgres().portText() + "/vintrel_pg?schema=audit";
  // Puts the program binary before the arguments and allows 120 seconds. It expects a normal exit
  // with status 0 and returns standard output; on failure args[1], the subcommand, names the step.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), test::BinaryPath());
    test::Process p(args, work.str(), {{"VINTREL_PASSWORD", Postgres::kPassword}});
    auto status = p.Wait(std::chrono::seconds(120));
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << args[1] << ": " << p.Stdout() << p.Stderr();
    return p.Stdout();
  };
  run({"import", "--url", url});
  run({"doc", "--url", url, "--format", "md", "--out", "docs"});
  auto docs = Below(work.path() / "docs", ".md");
  ASSERT_EQ(docs.size(), 1u);
  std::string md = test::ReadFile(docs[0]);
  // changed_by is expected only in audit.customer and email only in shop.customer, so together
  // they show which schema was read.
  EXPECT_NE(md.find("changed_by"), std::string::npos) << "audit.customer, read from schema audit";
  EXPECT_EQ(md.find("email"), std::string::npos) << "not shop.customer";
  // After the import, the profiles listing must name the postgres kind.
  std::string profiles = run({"profiles"});
  EXPECT_NE(profiles.find("postgres"), std::string::npos) << profiles;
}

// The client library is loaded when a PostgreSQL profile is first used:
// when it cannot be, the connection fails with the loader's reason and the
// program goes on, and once the library can be loaded the next attempt
// connects. LD_LIBRARY_PATH puts an unloadable file named as the library
// before the system's copy.
TEST(PgClientLibrary, UnloadableLibraryFailsTheConnectionUntilItLoads) {
  REQUIRE_POSTGRES();
  TempDir libs;
  // The dynamic loader searches LD_LIBRARY_PATH before the system paths, so it finds this file
  // first and fails to load it.
  const fs::path broken = libs.path() / "libpq.so.5";
  test::WriteFile(broken, "not a library\n");
  App app("", {{"LD_LIBRARY_PATH", libs.str()}});
  auto testConn = [&] {
    auto r = app.Post("/api/tools/testConn", ProfileForm());
    Json j = Json::parse(r.body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.status << ": " << r.body;
    return j;
  };
  // Two attempts: the failed load is not fatal, and the program still answers with the same reason
  // and the broken file's path.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Json failed = testConn();
    EXPECT_NE(failed["code"], 200) << failed.dump();
    std::string msg = failed.value("msg", "");
    EXPECT_TRUE(msg.starts_with("连接数据库失败the PostgreSQL client library cannot be loaded: ")) << msg;
    EXPECT_NE(msg.find(broken.string()), std::string::npos) << msg;
  }
  // Once the file is gone, the loader finds the system's library, so the earlier failure is not
  // remembered.
  fs::remove(broken);
  Json ok = testConn();
  EXPECT_EQ(ok["code"], 200) << ok.dump();
}

// A profile connects with what it holds, whatever the program's
// environment offers: an empty password is none, so the login fails,
// although PGPASSWORD, a password file (in the home directory or named by
// PGPASSFILE) or a service file named by PGSERVICE holds the right one.
TEST(PgProfileOnly, AnEmptyPasswordTakesNoneFromTheEnvironment) {
  REQUIRE_POSTGRES();
  TempDir home;
  const std::string password = Postgres::kReaderPassword;
  const fs::path passFile = home.path() / "passwords";
  test::WriteFile(passFile, "*:*:*:" + std::string(Postgres::kReader) + ":" + password + "\n");
  ::chmod(passFile.c_str(), 0600);
  // The same file as .pgpass, found when HOME points at the temporary directory.
  fs::copy_file(passFile, home.path() / ".pgpass");
  const fs::path serviceFile = home.path() / "services.conf";
  test::WriteFile(serviceFile, "[reading]\npassword=" + password + "\n");
  struct Case {
    std::string what;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"PGPASSWORD", {{"PGPASSWORD", password}}},
      {".pgpass in the home directory", {{"HOME", home.str()}}},
      {"PGPASSFILE", {{"PGPASSFILE", passFile.string()}}},
      {"PGSERVICE", {{"PGSERVICEFILE", serviceFile.string()}, {"PGSERVICE", "reading"}}},
  };
  // The reader user with only the connection fields; the name and package are not needed for a
  // connection test.
  auto profile = [](const std::string& pwd) {
    return Form({{"dbType", "postgres"}, {"user", Postgres::kReader}, {"pwd", pwd}, {"host", TestPostgres().host()},
                 {"port", TestPostgres().portText()}, {"dbName", test::kPgDatabase}, {"schemaName", "shop"}});
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new program per case, so each one runs under that case's environment alone.
    App app("", c.env);
    Json refused = Json::parse(app.Post("/api/tools/testConn", profile("")).body, nullptr, false);
    EXPECT_NE(refused.value("code", 200), 200) << refused.dump();
    EXPECT_NE(refused.value("msg", "").find("no password supplied"), std::string::npos) << refused.dump();
    // The same program connects once the profile holds the password, so only where the password
    // comes from differs.
    Json given = Json::parse(app.Post("/api/tools/testConn", profile(password)).body, nullptr, false);
    EXPECT_EQ(given.value("code", 0), 200) << given.dump();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vintrel::test::PgFixtureEnvironment);
  return RUN_ALL_TESTS();
}
