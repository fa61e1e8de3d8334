// The real binary as a command against the test MariaDB: exit statuses and
// their messages, each command's job and its JSON summary, documents equal
// to the export endpoint's, lint on a fixture schema, the progress bar, and
// the password kept out of the process list, the output and the store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "cli_env.h"
#include "store/store.h"

namespace vintrel::test {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// Two tables, each with a table comment and column comments. Several tests rely on there being
// exactly two, as in the tables and imported counts of 2 and the 2 * templates output lines for
// gen --all.
constexpr const char* kTwoTables =
    "CREATE TABLE orders (id bigint PRIMARY KEY COMMENT 'key', total decimal(10,2) COMMENT 'sum') COMMENT 'orders';\n"
    "CREATE TABLE customer (id bigint PRIMARY KEY COMMENT 'key', name varchar(30) COMMENT 'name') COMMENT 'people';\n";

// Takes args by value, so a shared base command line such as the one in the lint test is left
// unchanged when --json or --rules is added.
Args With(Args args, const Args& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A failed job: status 1, nothing on standard output, and exactly one line
// on standard error, naming the command, that holds `part`.
void ExpectFailure(const Outcome& o, const std::string& command, const std::string& part) {
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(LineCount(o.err), 1u) << o.err;
  EXPECT_TRUE(o.err.starts_with("vintrel " + command + ": ")) << o.err;
  EXPECT_TRUE(Contains(o.err, part)) << o.err;
}

// Opens the store file that a command wrote, so a test can read back what was persisted rather
// than trusting the command's summary.
std::unique_ptr<store::Store> OpenStore(const fs::path& path) { return store::Store::Open(path.string()); }

// Imports by URL with --json into the given working directory, with any extra options such as
// --store appended. It returns the new profile id, or 0 when the output is not a JSON object;
// callers that need a real id check it, as the document test does with ASSERT_NE.
int64_t ImportByUrl(const std::string& schema, const fs::path& dir, const Args& more = {}) {
  Outcome o = Vintrel(With({"import", "--url", UrlOf(schema), "--json"}, more), dir.string(), PasswordEnv());
  EXPECT_EQ(o.status, 0) << o.err;
  Json j = o.OutJson();
  return j.is_object() ? j["profile"]["id"].get<int64_t>() : 0;
}

// ---- exit statuses ------------------------------------------------------------

TEST(ExitStatus, UsageErrorsGiveTwoAndTheUsageLine) {
  // Usage errors must exit with 2, print nothing on stdout, and print exactly two lines on stderr:
  // the message, then the usage line. The URL cases need no database because a malformed URL is
  // rejected before any connection is tried.
  TempDir dir;
  struct Case {
    Args args;
    std::string part;
  };
  const Case cases[] = {
      {{"bogus"}, "vintrel: unknown command \"bogus\""},
      {{"import"}, "vintrel import: give --profile ID|NAME or --url URL"},
      {{"doc", "--profile", "1", "--format", "pdf"}, "unknown format \"pdf\""},
      {{"gen", "--profile", "1"}, "give --tables a,b or --all"},
      {{"lint", "--profile", "1", "--password", "x"}, "has no option --password"},
      {{"import", "--url", "postgresql://u@h/db"}, "bad --url: unsupported kind \"postgresql\""},
      {{"import", "--url", "mysql://u:hunter2@h/db"}, "the password does not go in the URL"},
      {{"lint", "--url", "mysql://h/db"}, "bad --url: no user"},
      {{"doc", "--url", "mysql://u@h:99999/db", "--format", "md"}, "bad --url: bad port"},
  };
  for (const auto& c : cases) {
    Outcome o = Vintrel(c.args, dir.str());
    EXPECT_EQ(o.status, 2) << c.args[0] << ": " << o.err;
    EXPECT_EQ(o.out, "");
    ASSERT_EQ(LineCount(o.err), 2u) << o.err;
    EXPECT_TRUE(Contains(o.err, c.part)) << o.err;
    // The second line is whatever follows the first newline, and it must start with the usage
    // text.
    EXPECT_TRUE(o.err.substr(o.err.find('\n') + 1).starts_with("usage: vintrel")) << o.err;
    // One case puts a password inside the URL; no message may echo it back.
    EXPECT_FALSE(Contains(o.err, "hunter2")) << o.err;
  }
  // A command line that is refused touches nothing.
  EXPECT_FALSE(fs::exists(dir.path() / ".vintrel"));
}

// --version must print exactly three dot-separated numbers and a newline. The top-level help must
// name every command and the password variable. Each command's own help goes to stdout alone and
// starts with that command's usage line.
TEST(ExitStatus, HelpAndVersion) {
  TempDir dir;
  Outcome version = Vintrel({"--version"}, dir.str());
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("vintrel [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;

  Outcome help = Vintrel({"--help"}, dir.str());
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"profiles", "import", "doc", "gen", "lint", "VINTREL_PASSWORD"})
    EXPECT_TRUE(Contains(help.out, command)) << command;

  for (const char* command : {"profiles", "import", "doc", "gen", "lint"}) {
    Outcome o = Vintrel({command, "--help"}, dir.str());
    EXPECT_EQ(o.status, 0) << command;
    EXPECT_TRUE(o.out.starts_with(std::string("usage: vintrel ") + command + " ")) << o.out;
    EXPECT_EQ(o.err, "");
  }
  EXPECT_TRUE(Contains(Vintrel({"lint", "--help"}, dir.str()).out, "nullable-primary-key (error)"));
  // Asking for help or the version must not create a store in the working directory.
  EXPECT_FALSE(fs::exists(dir.path() / ".vintrel"));
}

// An import runs first so that a store exists and holds one profile; the profile lookups and the
// store-backed cases below need it. bad-rules.ini names a rule the lint command does not know.
TEST(ExitStatus, FailedJobsGiveOneAndOneLine) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kTwoTables);
  TempDir dir;
  ImportByUrl(schema, dir.path());
  WriteFile(dir.path() / "bad-rules.ini", "[rules]\nno-such-rule = error\n");

  struct Case {
    Args args;
    Env env;
    std::string part;
  };
  // The cases cover a profile not found, a store or config file that is missing, a wrong password
  // from the environment, a schema that does not exist, a free port, a missing table, a directory
  // without templates, and a rules file that is bad or missing.
  const Case cases[] = {
      {{"import", "--profile", "nope"}, {}, "no profile with id or name \"nope\""},
      {{"profiles", "--store", "elsewhere/.vintrel"}, {}, "store elsewhere/.vintrel: not found"},
      {{"profiles", "--config", "missing.ini"}, {}, "config missing.ini: open missing.ini"},
      {{"import", "--url", UrlOf(schema)}, {{"VINTREL_PASSWORD", "wrong"}}, "Access denied for user 'vintrel'"},
      {{"doc", "--url", UrlOf(schema + "_missing"), "--format", "md"}, PasswordEnv(), "连接数据库失败"},
      {{"lint", "--url", "mysql://vintrel@127.0.0.1:" + std::to_string(FreePort()) + "/x"}, {}, "连接数据库失败"},
      {{"import", "--url", UrlOf(schema), "--tables", "no_such_table"}, PasswordEnv(), "表不存在：no_such_table"},
      {{"gen", "--url", UrlOf(schema), "--all"}, PasswordEnv(), "no templates (*.tpl) below resources/template"},
      {{"lint", "--url", UrlOf(schema), "--rules", "bad-rules.ini"}, PasswordEnv(), "unknown rule \"no-such-rule\""},
      {{"lint", "--url", UrlOf(schema), "--rules", "missing.ini"}, PasswordEnv(), "rules missing.ini"},
  };
  // Each case runs twice, as text and then with --json. The JSON run must write the very same
  // stderr line and report ok false with an error string that the text line ends with.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    Outcome text = Vintrel(c.args, dir.str(), c.env);
    ExpectFailure(text, c.args[0], c.part);
    // With --json the failure is a summary too, saying the same.
    Outcome json = Vintrel(With(c.args, {"--json"}), dir.str(), c.env);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, text.err);
    Json j = json.OutJson();
    ASSERT_TRUE(j.is_object()) << json.out;
    EXPECT_EQ(j["ok"], false);
    EXPECT_TRUE(text.err.ends_with(j["error"].get<std::string>() + "\n")) << j.dump();
  }
}

// ---- import and profiles ----------------------------------------------------------

TEST(Import, ByUrlKeepsAProfileWithoutThePassword) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kTwoTables);
  TempDir dir;
  // First import of the two-table schema: nothing on stderr, and 2 tables found, 2 imported, 0
  // merged. The profile name defaults to the URL itself, and the JSON profile has no pwd key.
  Outcome first = Vintrel({"import", "--url", UrlOf(schema), "--json"}, dir.str(), PasswordEnv());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  Json j = first.OutJson();
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["tables"], 2);
  EXPECT_EQ(j["imported"], 2);
  EXPECT_EQ(j["merged"], 0);
  EXPECT_EQ(j["profile"]["dbName"], schema);
  EXPECT_EQ(j["profile"]["name"], UrlOf(schema));
  EXPECT_FALSE(j["profile"].contains("pwd"));
  const int64_t id = j["profile"]["id"];

  // The store holds one profile row with an empty Pwd: a password given through the environment
  // for a URL import is used for the run but not written to the store.
  auto db = OpenStore(dir.path() / ".vintrel");
  auto profiles = db->Select<store::SysDb>();
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].Pwd, "");
  EXPECT_EQ(store::SysTables::ListByDbId(id, *db).size(), 2u);

  // The listing names the profile, and never a password.
  Outcome list = Vintrel({"profiles", "--json"}, dir.str());
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.OutJson()["profiles"][0]["id"], id);
  // The text listing begins with a header and shows "host:port" and the schema separated by two
  // spaces.
  Outcome table = Vintrel({"profiles"}, dir.str());
  EXPECT_TRUE(table.out.starts_with("ID  NAME")) << table.out;
  EXPECT_TRUE(Contains(table.out, "127.0.0.1:" + TestMariaDb().portText() + "  " + schema)) << table.out;

  // A second run finds the same profile and brings its tables up to date.
  Outcome again = Vintrel({"import", "--url", UrlOf(schema)}, dir.str(), PasswordEnv());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Contains(again.out, "2 tables and views, 0 imported, 2 brought up to date")) << again.out;
  EXPECT_EQ(db->Select<store::SysDb>().size(), 1u);

  // --append merges a new column into the stored table (password from
  // standard input this time); without it the table is imported again, as
  // the import endpoint does.
  SqlIn(schema, "ALTER TABLE orders ADD COLUMN email varchar(60) COMMENT 'mail';");
  // The password arrives on stdin with a trailing newline. With --append, the new email column is
  // merged into the stored orders table, which then has three columns (id, total, email) while the
  // profile still has two tables.
  Outcome merged = Vintrel({"import", "--url", UrlOf(schema), "--tables", "orders", "--append", "--password-stdin",
                            "--json"},
                           dir.str(), {}, std::string(MariaDb::kPassword) + "\n");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.OutJson()["merged"], 1);
  auto tables = store::SysTables::ListByDbId(id, *db);
  ASSERT_EQ(tables.size(), 2u);
  for (const auto& t : tables)
    if (t.TbName == "orders") EXPECT_EQ(t.Columns->size(), 3u);

  // Without --append the same table is imported as a new row: imported is 1 and the profile now
  // lists 3 tables, two of them orders.
  Outcome twice = Vintrel({"import", "--url", UrlOf(schema), "--tables", "orders", "--json"}, dir.str(), PasswordEnv());
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.OutJson()["imported"], 1);
  EXPECT_EQ(store::SysTables::ListByDbId(id, *db).size(), 3u);
}

TEST(Import, TypeRulesFileOfTheWorkingDirectory) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(
      "CREATE TABLE flags (id int unsigned PRIMARY KEY, active tinyint(1), level tinyint(4), "
      "total bigint unsigned, born datetime);\n");
  TempDir dir;
  // Each rule maps a column-type pattern to four types. In the order compared below, the four are
  // the GoType, JavaType, TsType and HtmlType fields.
  WriteFile(dir.path() / "type_rules.ini",
            "[mysql]\n"
            "tinyint(1)*       = bool, Boolean, boolean, input\n"
            "int* unsigned*    = int64, Long, number, input\n"
            "bigint* unsigned* = uint64, BigDecimal, number, input\n");
  const int64_t id = ImportByUrl(schema, dir.path());
  auto db = OpenStore(dir.path() / ".vintrel");
  auto tables = store::SysTables::ListByDbId(id, *db);
  ASSERT_EQ(tables.size(), 1u);
  std::vector<std::string> types;
  for (const auto& c : *tables[0].Columns)
    types.push_back(c.ColumnName + ":" + c.GoType + "/" + c.JavaType + "/" + c.TsType + "/" + c.HtmlType);
  // The worked mapping: id (int unsigned) matches "int* unsigned*" and becomes int64/Long. active
  // (tinyint(1)) matches the first rule and becomes bool. total (bigint unsigned) matches the
  // third rule. level (tinyint(4)) and born (datetime) match no rule, so they keep the built-in
  // types.
  EXPECT_EQ(types, (std::vector<std::string>{"id:int64/Long/number/input", "active:bool/Boolean/boolean/input",
                                             "level:int/Integer/number/input",
                                             "total:uint64/BigDecimal/number/input",
                                             "born:time.Time/Date/string/datetime"}));

  // A bad file fails the job and names its line; nothing is imported.
  WriteFile(dir.path() / "type_rules.ini", "[mysql]\ntinyint(1) = bool, Boolean, boolean\n");
  ExpectFailure(Vintrel({"import", "--url", UrlOf(schema)}, dir.str(), PasswordEnv()), "import",
                "type_rules.ini:2: expected four types");
  EXPECT_EQ(store::SysTables::ListByDbId(id, *db).size(), 1u);
}

// Profiles are written straight into the store, passwords included; Migrate creates the tables
// first. Two rows share the title "twin" so that a lookup by that name is ambiguous.
TEST(Import, ProfileByIdOrNameUsesItsStoredPasswordUnlessOneIsGiven) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kTwoTables);
  TempDir dir;
  auto db = OpenStore(dir.path() / ".vintrel");
  db->Migrate();
  auto add = [&](const std::string& title) {
    store::SysDb p;
    p.DbType = "mysql";
    p.Title = title;
    p.User = MariaDb::kUser;
    p.Pwd = MariaDb::kPassword;
    p.Host = "127.0.0.1";
    p.Port = TestMariaDb().portText();
    p.DbName = schema;
    p.Insert(*db);
    return p.Id;
  };
  int64_t id = add("shop db");
  add("twin");
  add("twin");

  // A lookup by title and a lookup by numeric id both succeed with no password in the environment,
  // so the stored password is the one used.
  Outcome byName = Vintrel({"import", "--profile", "shop db", "--json"}, dir.str());
  ASSERT_EQ(byName.status, 0) << byName.err;
  EXPECT_EQ(byName.OutJson()["profile"]["id"], id);
  EXPECT_EQ(Vintrel({"import", "--profile", std::to_string(id)}, dir.str()).status, 0);
  // A password given for the run wins over the stored one.
  ExpectFailure(Vintrel({"import", "--profile", "shop db"}, dir.str(), {{"VINTREL_PASSWORD", "wrong"}}), "import",
                "Access denied");
  // A name that matches two profiles fails the job and asks for the id instead of picking one.
  ExpectFailure(Vintrel({"import", "--profile", "twin"}, dir.str()), "import", "are both named \"twin\": give the id");

  // Listing profiles never shows their passwords.
  for (const Args& args : {Args{"profiles"}, Args{"profiles", "--json"}}) {
    Outcome o = Vintrel(args, dir.str());
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(Contains(o.out, "shop db")) << o.out;
    // The text checked here is the stored password; neither listing form may contain it.
    EXPECT_FALSE(Contains(o.out, "vintrel-pw")) << o.out;
  }
}

// ---- documents ----------------------------------------------------------------------

// `name` with its date replaced, so names of two days compare equal.
std::string Undated(const std::string& name) {
  // Every YYYY-MM-DD run in a file name becomes DATE, so names written on different days map to
  // the same key.
  return std::regex_replace(name, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}"), "DATE");
}

// The CLI imports into the app's own store, so the endpoint and the CLI export the same profile
// id. The endpoint writes into app_gen under the app directory and the CLI writes into cli-docs
// under work. Matching files are then compared byte for byte.
TEST(Doc, SameBytesAsTheExportEndpoint) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(std::string(kTwoTables) +
                                 "CREATE TABLE `用户表` (id int PRIMARY KEY COMMENT 'a < b & c', note text) "
                                 "COMMENT '用户 & 角色';\n");
  // The endpoint opens the output on the desktop afterwards: a recording
  // opener stands in for the real one.
  TempDir tools;
  fs::create_directories(tools.path() / "bin");
  // The script is put first on the app's PATH so it is found before any system opener, and it must
  // be executable to run.
  WriteFile(tools.path() / "bin" / "xdg-open", "#!/bin/sh\nexit 0\n");
  ::chmod((tools.path() / "bin" / "xdg-open").c_str(), 0755);
  App app("", {{"PATH", (tools.path() / "bin").string() + ":" + std::getenv("PATH")}});
  const std::string store = (app.dir().path() / ".vintrel").string();

  TempDir work;
  int64_t id = ImportByUrl(schema, work.path(), {"--store", store});
  ASSERT_NE(id, 0);
  for (const char* type : {"html", "md", "docx"}) {
    auto r = app.Post("/api/tools/genDoc?typeCode=" + std::string(type) + "&id=" + std::to_string(id));
    ASSERT_EQ(Json::parse(r.body)["code"], 200) << r.body;
  }
  Outcome o = Vintrel({"doc", "--profile", std::to_string(id), "--store", store, "--format", "html,md,docx", "--out",
                       "cli-docs", "--json"},
                      work.str());
  ASSERT_EQ(o.status, 0) << o.err;
  Json j = o.OutJson();
  // importedFirst is null because the profile's tables were already stored by the import above.
  EXPECT_TRUE(j["importedFirst"].is_null());
  ASSERT_EQ(j["files"].size(), 3u);

  // Endpoint files are keyed by their undated names, so a CLI file still finds its match if the
  // two runs fall on different days.
  std::map<std::string, fs::path> fromEndpoint;
  for (const auto& e : fs::directory_iterator(app.dir().path() / "app_gen"))
    fromEndpoint[Undated(e.path().filename().string())] = e.path();
  for (const auto& f : j["files"]) {
    fs::path mine = work.path() / f["path"].get<std::string>();
    SCOPED_TRACE(mine.string());
    ASSERT_TRUE(fs::exists(mine));
    EXPECT_EQ(mine.parent_path(), work.path() / "cli-docs");
    auto theirs = fromEndpoint.find(Undated(mine.filename().string()));
    ASSERT_NE(theirs, fromEndpoint.end()) << "the endpoint wrote no file of that name";
    if (f["format"] == "docx") {
      // The package's entries carry their packing time; everything else is equal.
      Process cmp({"python3", TestFile("same_entries.py"), mine.string(), theirs->second.string()}, "/");
      auto status = cmp.Wait(std::chrono::seconds(60));
      ASSERT_TRUE(status.has_value());
      EXPECT_EQ(WEXITSTATUS(*status), 0) << cmp.Stdout();
    } else {
      EXPECT_EQ(ReadFile(mine), ReadFile(theirs->second));
    }
  }
  // Only the documents: no working files are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(work.path() / "cli-docs"), fs::directory_iterator()), 3);
}

// The store starts empty, so doc imports the schema first and reports two tables under
// importedFirst. Without --out the file goes under app_gen and is named from the schema plus a
// 10-character date. The second run prints only that path in text mode, and the same path because
// nothing new is imported.
TEST(Doc, ImportsFirstWhenNothingIsStoredAndWritesIntoAppGen) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kTwoTables);
  TempDir dir;
  Outcome o = Vintrel({"doc", "--url", UrlOf(schema), "--format", "md", "--json"}, dir.str(), PasswordEnv());
  ASSERT_EQ(o.status, 0) << o.err;
  Json j = o.OutJson();
  EXPECT_EQ(j["importedFirst"]["tables"], 2);
  std::string path = j["files"][0]["path"];
  EXPECT_TRUE(std::regex_match(path, std::regex("app_gen/" + schema + "_数据库文档_[0-9-]{10}\\.md"))) << path;
  std::string md = ReadFile(dir.path() / path);
  EXPECT_TRUE(Contains(md, "orders") && Contains(md, "customer")) << md;

  Outcome again = Vintrel({"doc", "--url", UrlOf(schema), "--format", "md"}, dir.str(), PasswordEnv());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, path + "\n");
}

// A document that cannot be written fails the job naming its format; a
// refusal of the export (a database name that cannot stand in a file name)
// says what it is itself.
TEST(Doc, FailuresOfTheExportSayWhatFailed) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kTwoTables);
  TempDir dir;
  ImportByUrl(schema, dir.path());
  // A regular file named "taken" blocks the output directory. The error names the md document,
  // first in the format list, and a file it tried to open under "taken/.doc-".
  WriteFile(dir.path() / "taken", "a file where the output directory should be");
  Outcome o = Vintrel({"doc", "--url", UrlOf(schema), "--format", "md,html", "--out", "taken"}, dir.str(), PasswordEnv());
  ExpectFailure(o, "doc", ": md document: open taken/.doc-");

  auto db = OpenStore(dir.path() / ".vintrel");
  // The database name is changed to contain a slash directly in the store; profile 1 is the one
  // the import above created.
  db->Exec("UPDATE sys_db SET db_name = 'a/b'");
  Outcome refused = Vintrel({"doc", "--profile", "1", "--format", "md"}, dir.str());
  ExpectFailure(refused, "doc", "): 数据库名含路径分隔符，不能用作文件名！");
}

// ---- code -------------------------------------------------------------------------------

TEST(Gen, WritesTheTemplateTreeOfTheWorkingDirectory) {
  // gen looks for templates under resources/template in the working directory, so the repository's
  // templates are copied there. The number of .tpl files is the number of files expected per
  // table.
  REQUIRE_MARIADB();
  std::string schema = NewSchema(kTwoTables);
  TempDir dir;
  fs::create_directories(dir.path() / "resources");
  fs::copy(SourcePath("resources/template"), dir.path() / "resources" / "template", fs::copy_options::recursive);
  size_t templates = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir.path() / "resources" / "template"))
    templates += e.path().extension() == ".tpl";

  Outcome o = Vintrel({"gen", "--url", UrlOf(schema), "--tables", "orders", "--out", "out/", "--json"}, dir.str(),
                      PasswordEnv());
  ASSERT_EQ(o.status, 0) << o.err;
  Json j = o.OutJson();
  // Only orders is generated, yet importedFirst reports 2 tables because the import brings in the
  // whole schema. With --out "out/" every path starts with "out/" and nothing is written to
  // app_gen.
  EXPECT_EQ(j["importedFirst"]["tables"], 2);
  ASSERT_EQ(j["tables"].size(), 1u);
  EXPECT_EQ(j["tables"][0]["table"], "orders");
  const Json& files = j["tables"][0]["files"];
  EXPECT_EQ(files.size(), templates);
  for (const auto& f : files) {
    std::string path = f;
    EXPECT_TRUE(path.starts_with("out/")) << path;
    EXPECT_TRUE(fs::is_regular_file(dir.path() / path)) << path;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "app_gen"));

  // Text output: the files, one a line; every stored table with --all.
  Outcome all = Vintrel({"gen", "--url", UrlOf(schema), "--all"}, dir.str(), PasswordEnv());
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(LineCount(all.out), 2 * templates);
  EXPECT_TRUE(Contains(all.out, "app_gen/codes/")) << all.out;

  // A table name that is not stored for the profile fails the job.
  ExpectFailure(Vintrel({"gen", "--url", UrlOf(schema), "--tables", "nope"}, dir.str(), PasswordEnv()), "gen",
                "table \"nope\" is not imported");
}

// ---- lint ---------------------------------------------------------------------------------

TEST(Lint, FixtureSchemaWithOneTablePerRule) {
  REQUIRE_MARIADB();
  std::string schema = NewSchema(ReadFile(TestFile("lint-schema.sql")));
  TempDir dir;
  const Args lint{"lint", "--url", UrlOf(schema)};

  // The fixture holds one table per rule and produces one error, so the run exits with 1.
  Outcome o = Vintrel(lint, dir.str(), PasswordEnv());
  EXPECT_EQ(o.status, 1);
  // Findings are compared as sets because their order is not fixed. Each line reads "subject:
  // rule: level: message", where the subject is the table alone or "table.column". The column "zip
  // code" breaks two rules and so appears twice.
  std::set<std::string> want{
      "no_key: no-primary-key: error: table has no primary key",
      "no_table_comment: no-table-comment: warning: table has no comment",
      "no_column_comment.note: no-column-comment: warning: column has no comment",
      "reserved.package: reserved-word: warning: \"package\" is a reserved word in Go, Java, TypeScript",
      "bad_identifier.zip code: invalid-identifier: warning: \"zip code\" is no identifier; code calls it ZipCode / "
      "zipCode",
      "bad_identifier.zip code: name-style: warning: \"zip code\" is not snake_case",
      "NameStyle: name-style: warning: \"NameStyle\" is not snake_case",
      "order_line.order_id: fk-without-index: warning: foreign key fk_line_order has no index that begins with "
      "its columns",
  };
  EXPECT_EQ(LinesOf(o.out), want) << o.out;
  EXPECT_FALSE(Contains(o.err, "not checked")) << o.err;
  // The stderr summary names the URL and the counts, 1 error and 7 warnings, matching the eight
  // lines of want.
  EXPECT_TRUE(Contains(o.err, "vintrel lint: " + UrlOf(schema) + ": 1 error(s), 7 warning(s)\n")) << o.err;
  EXPECT_FALSE(fs::exists(dir.path() / ".vintrel")) << "linting a URL needs no store";

  Outcome json = Vintrel(With(lint, {"--json"}), dir.str(), PasswordEnv());
  EXPECT_EQ(json.status, 1);
  Json j = json.OutJson();
  ASSERT_TRUE(j.is_object()) << json.out;
  EXPECT_EQ(j["ok"], false);
  EXPECT_EQ(j["errors"], 1);
  EXPECT_EQ(j["warnings"], 7);
  // The same line format is rebuilt from the JSON fields, adding ".column" only when the column is
  // non-empty, so the text and JSON outputs are checked against one expected set.
  std::set<std::string> fromJson;
  for (const auto& f : j["findings"]) {
    std::string subject = f["table"].get<std::string>() +
                          (f["column"].get<std::string>().empty() ? "" : "." + f["column"].get<std::string>());
    fromJson.insert(subject + ": " + f["rule"].get<std::string>() + ": " + f["level"].get<std::string>() + ": " +
                    f["message"].get<std::string>());
  }
  EXPECT_EQ(fromJson, want);
  EXPECT_EQ(j["notChecked"], Json::array());

  // A rules file lowers the error and switches rules off: status 0.
  WriteFile(dir.path() / "rules.ini",
            "[rules]\nno-primary-key = warning\nno-column-comment = off\nfk-without-index = off\n");
  Outcome relaxed = Vintrel(With(lint, {"--rules", "rules.ini", "--quiet"}), dir.str(), PasswordEnv());
  EXPECT_EQ(relaxed.status, 0) << relaxed.err;
  EXPECT_TRUE(Contains(relaxed.out, "no_key: no-primary-key: warning:")) << relaxed.out;
  EXPECT_FALSE(Contains(relaxed.out, "no-column-comment")) << relaxed.out;
  EXPECT_FALSE(Contains(relaxed.out, "fk-without-index")) << relaxed.out;
  EXPECT_EQ(relaxed.err, "");

  // ... or makes the foreign-key rule an error: status 1 for it alone.
  WriteFile(dir.path() / "strict.ini", "[rules]\nno-primary-key = off\nfk-without-index = error\n");
  Outcome strict = Vintrel(With(lint, {"--rules", "strict.ini", "--quiet"}), dir.str(), PasswordEnv());
  EXPECT_EQ(strict.status, 1) << strict.err;
  EXPECT_TRUE(Contains(strict.out, "order_line.order_id: fk-without-index: error:")) << strict.out;
  EXPECT_TRUE(Contains(strict.err, ": 1 error(s), ")) << strict.err;

  // A stored profile is linted the same way.
  int64_t id = ImportByUrl(schema, dir.path());
  Outcome byProfile = Vintrel({"lint", "--profile", std::to_string(id)}, dir.str(), PasswordEnv());
  EXPECT_EQ(byProfile.status, 1);
  EXPECT_EQ(LinesOf(byProfile.out), want);
}

TEST(Lint, NullableKeyPartOnDoris) {
  // The fake serves answers from a JSON file, and the URL kind selects Doris. The password comes
  // from the environment only.
  DorisFake doris(TestFile("doris_lint.json"));
  ASSERT_TRUE(doris.ready());
  TempDir dir;
  Outcome o = Vintrel({"lint", "--url", "doris://root@127.0.0.1:" + std::to_string(doris.port()) + "/lintd"},
                      dir.str(), {{"VINTREL_PASSWORD", "doris-pw"}});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.out, "events.at: nullable-primary-key: error: primary-key column allows NULL\n");
}

// ---- progress -----------------------------------------------------------------------------

TEST(Progress, ShownOnATerminalOnly) {
  REQUIRE_MARIADB();
  // Windows builds run under Wine, where the pseudo-terminal does not reach the program as a
  // console.
  if (AgainstWindowsBuild())
    GTEST_SKIP() << "Wine does not hand a Linux pseudo-terminal to the Windows program as a console";
  // A third table makes the bar count 3/3.
  std::string schema = NewSchema(std::string(kTwoTables) + "CREATE TABLE third (id int PRIMARY KEY);\n");
  TempDir dir;
  const Args import{"import", "--url", UrlOf(schema)};

  Outcome terminal = VintrelOnTerminal(import, dir.str(), PasswordEnv());
  ASSERT_EQ(terminal.status, 0) << terminal.err;
  // A finished bar is 20 '#' marks followed by the count.
  EXPECT_TRUE(Contains(terminal.err, "[####################] 3/3 tables")) << terminal.err;
  EXPECT_TRUE(Contains(terminal.out, "3 tables and views, 3 imported")) << terminal.out;

  Outcome documents = VintrelOnTerminal({"doc", "--url", UrlOf(schema), "--format", "html,md,docx"}, dir.str(),
                                        PasswordEnv());
  ASSERT_EQ(documents.status, 0) << documents.err;
  EXPECT_TRUE(Contains(documents.err, "3/3 documents")) << documents.err;

  // With stderr a pipe, no bar is drawn, so stderr stays empty.
  Outcome piped = Vintrel(import, dir.str(), PasswordEnv());
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");

  // --quiet suppresses the bar even on a terminal.
  Outcome quiet = VintrelOnTerminal(With(import, {"--quiet"}), dir.str(), PasswordEnv());
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

// ---- the password ---------------------------------------------------------------------------

bool ProcessEnvironmentHolds(pid_t pid, const std::string& text) {
  // /proc/<pid>/environ is specific to Linux and holds NUL-separated entries; Contains searches
  // the raw bytes.
  std::string environ = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  return Contains(environ, text);
}

TEST(Password, NeverInTheProcessListTheOutputOrTheStore) {
  REQUIRE_MARIADB();
  if (AgainstWindowsBuild())
    GTEST_SKIP() << "the Linux processes of the wrapper and Wine keep the environment they were started with; "
                    "the Windows program wipes the variable from its own environment block only";
  std::string schema = NewSchema(kTwoTables);
  TempDir dir;
  const std::string password = MariaDb::kPassword;
  // A value distinct from the real password lets the test tell the variable's content apart from
  // what arrives on stdin.
  const std::string decoy = "decoy-Pw-7319";

  // The variable is read and wiped at once; the password itself comes from
  // standard input, which the command waits for meanwhile.
  Command c({"import", "--url", UrlOf(schema), "--password-stdin", "--verbose"}, dir.str(),
            {{"VINTREL_PASSWORD", decoy}});
  // Until the program runs (its environment holds the variable) and has
  // read the variable (its value is gone).
  auto started = [&] { return ProcessEnvironmentHolds(c.pid(), "VINTREL_PASSWORD="); };
  // Polls every 20 ms for up to 10 s. If the deadline passes, the checks below show which of the
  // two conditions never held.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!started() || ProcessEnvironmentHolds(c.pid(), decoy)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(started());
  EXPECT_FALSE(ProcessEnvironmentHolds(c.pid(), decoy));
  // With "e", ps prints the environment after the arguments, and -ww keeps the line from being
  // cut. The flag must appear while the decoy value must not.
  Process ps({"ps", "-ww", "e", "-o", "args=", "-p", std::to_string(c.pid())}, "/");
  ASSERT_TRUE(ps.Wait(std::chrono::seconds(10)).has_value());
  EXPECT_TRUE(Contains(ps.Stdout(), "--password-stdin")) << ps.Stdout();
  EXPECT_FALSE(Contains(ps.Stdout(), decoy)) << ps.Stdout();
  // The password is written only now; until this point the command has been waiting on its stdin.
  c.Write(password + "\n");
  Outcome o = c.Wait();
  ASSERT_EQ(o.status, 0) << o.err;

  // A second run with the password in the variable, every diagnostic shown.
  Outcome verbose = Vintrel({"doc", "--url", UrlOf(schema), "--format", "md", "--verbose"}, dir.str(), PasswordEnv());
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  // Neither the stdin run nor the environment run prints the password anywhere, not even with
  // --verbose.
  for (const Outcome* run : {&o, &verbose}) {
    EXPECT_FALSE(Contains(run->out, password));
    EXPECT_FALSE(Contains(run->err, password)) << run->err;
  }
  // Every file in the working directory whose name starts with ".vintrel", the store and any side
  // files next to it, is scanned for the password.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (!e.path().filename().string().starts_with(".vintrel")) continue;
    EXPECT_FALSE(Contains(ReadFile(e.path()), password)) << e.path();
  }
}

}  // namespace
}  // namespace vintrel::test

int main(int argc, char** argv) {
  // The environment is allocated with new because gtest takes ownership of it inside
  // RunCommandTests.
  return vintrel::test::RunCommandTests(argc, argv, new vintrel::test::MariaDbEnvironment);
}
