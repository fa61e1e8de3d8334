// The real binary as a command on SQLite sources: import, documents, code
// and lint by sqlite: URL and by stored profile, on fixture files the test
// makes; the failures a file can cause.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>
#include <set>

#include "cli_env.h"
#include "sqlite_fixture.h"
#include "store/store.h"

namespace vintrel::test {
namespace {

namespace fs = std::filesystem;

TEST(SqliteCommands, ImportByAbsoluteAndRelativeUrlKeepsOneProfile) {
  // Skips on a Windows build because the program there spells the temporary path in a form the
  // expected texts below do not use.
  if (AgainstWindowsBuild())
    GTEST_SKIP() << "the Windows program names this machine's /tmp/x as Z:\\tmp\\x (Wine's drive), which the "
                    "expected texts do not spell";
  TempDir dir;
  const std::string file = MakeSqliteFixture(dir.path(), "shop.db");
  Outcome first = Vintrel({"import", "--url", "sqlite://" + file, "--json"}, dir.str());
  ASSERT_EQ(first.status, 0) << first.err;
  Json j = first.OutJson();
  EXPECT_EQ(j["tables"], 8);
  EXPECT_EQ(j["imported"], 8);
  EXPECT_EQ(j["profile"]["dbType"], "sqlite");
  EXPECT_EQ(j["profile"]["dbName"], file);
  EXPECT_EQ(j["profile"]["name"], "sqlite://" + file);
  EXPECT_EQ(j["profile"]["host"], "");

  // The relative form names the same file, hence the same profile.
  Outcome again = Vintrel({"import", "--url", "sqlite:shop.db"}, dir.str());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "profile 1 (sqlite://" + file + "): 8 tables and views, 0 imported, 8 brought up to date\n");
  // Opening the store that the runs left in dir shows that only one SysDb row exists, so the
  // relative URL made no second profile.
  auto db = store::Store::Open((dir.path() / ".vintrel").string());
  ASSERT_EQ(db->Select<store::SysDb>().size(), 1u);

  // A column added to the file since is merged by --append.
  RunSqlite(file, "ALTER TABLE tag ADD COLUMN weight INTEGER NOT NULL DEFAULT 0");
  Outcome merged = Vintrel({"import", "--profile", "1", "--tables", "tag", "--append", "--json"}, dir.str());
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.OutJson()["merged"], 1);
  // Profile 1 is the only one, as checked above.
  for (const auto& t : store::SysTables::ListByDbId(1, *db))
    if (t.TbName == "tag") EXPECT_EQ(t.Columns->size(), 3u);

  Outcome listed = Vintrel({"profiles"}, dir.str());
  EXPECT_TRUE(Contains(listed.out, "sqlite")) << listed.out;
  EXPECT_TRUE(Contains(listed.out, file)) << listed.out;
}

// Each case must fail with its exit status, a message on standard error containing the expected
// part, and nothing on standard output: 1 for a file that cannot be opened as a database, 2 for a
// URL refused before any file is touched.
TEST(SqliteCommands, FilesThatAreNoDatabaseFailWithOneLine) {
  if (AgainstWindowsBuild())
    GTEST_SKIP() << "the Windows program names this machine's /tmp/x as Z:\\tmp\\x (Wine's drive), which the "
                    "expected texts do not spell";
  TempDir dir;
  // 1024 bytes of 'x': a file that exists but is no SQLite database.
  WriteFile(dir.path() / "notes.txt", std::string(1024, 'x'));
  const std::string missing = (dir.path() / "missing.db").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string part;
  } cases[] = {
      {{"import", "--url", "sqlite://" + missing}, 1, "cannot be opened as an SQLite database: " + missing},
      {{"lint", "--url", "sqlite:notes.txt"}, 1,
       "cannot be opened as an SQLite database: " + (dir.path() / "notes.txt").string()},
      {{"import", "--url", "sqlite://host/x.db"}, 2, "a SQLite URL names a file, not a host"},
  };
  for (const auto& c : cases) {
    Outcome o = Vintrel(c.args, dir.str());
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_TRUE(Contains(o.err, c.part)) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // The failed import must not leave a new file at the missing path.
  EXPECT_FALSE(fs::exists(missing)) << "a missing file is not made";
}

// Documents from the command line are the export endpoint's, byte for byte
// (the Word package's packing times aside), named after the file.
TEST(SqliteCommands, DocumentsAsTheEndpointWritesThem) {
  // SqliteProgram gives a running app with a profile named fixture; importing every table and then
  // generating html, md and docx through the endpoint leaves the reference documents in the app's
  // app_gen directory.
  SqliteProgram p;
  ASSERT_EQ(p.Post("/api/tools/importAllTables", "dbId=" + p.dbId())["code"], 200);
  for (const char* type : {"html", "md", "docx"})
    ASSERT_EQ(p.Post("/api/tools/genDoc?typeCode=" + std::string(type) + "&id=" + p.dbId())["code"], 200);
  // The command reads the app's own store through --store but writes into a separate work
  // directory, so the two sets of files stay apart.
  const std::string store = (p.app().dir().path() / ".vintrel").string();
  TempDir work;
  Outcome o = Vintrel({"doc", "--profile", "fixture", "--store", store, "--format", "html,md,docx", "--out", "docs",
                       "--json"},
                      work.str());
  ASSERT_EQ(o.status, 0) << o.err;
  Json files = o.OutJson()["files"];
  ASSERT_EQ(files.size(), 3u);
  for (const auto& f : files) {
    fs::path mine = work.path() / f["path"].get<std::string>();
    SCOPED_TRACE(mine.string());
    // A name is either fixture_ plus ten digits or dashes and .docx, or begins with
    // fixture_数据库文档_.
    EXPECT_TRUE(std::regex_search(mine.filename().string(), std::regex("fixture_[0-9-]{10}\\.docx$|^fixture_数据库文档_")));
    fs::path theirs = p.app().dir().path() / "app_gen" / mine.filename();
    ASSERT_TRUE(fs::exists(theirs));
    // A docx is a zip package whose packing times differ from run to run, so same_entries.py
    // compares the entries and exits 0 when they agree; it has 60 seconds.
    if (f["format"] == "docx") {
      Process cmp({"python3", TestFile("same_entries.py"), mine.string(), theirs.string()}, "/");
      auto status = cmp.Wait(std::chrono::seconds(60));
      ASSERT_TRUE(status.has_value());
      EXPECT_EQ(WEXITSTATUS(*status), 0) << cmp.Stdout();
    } else {
      // HTML and Markdown must match byte for byte.
      EXPECT_EQ(ReadFile(mine), ReadFile(theirs));
    }
  }
}

// gen with a URL not yet in the store imports first (all 8 tables, reported under importedFirst)
// and then renders the shipped template tree, copied to resources/template below the run's working
// directory.
TEST(SqliteCommands, GenImportsFirstAndWritesTheTemplateTree) {
  TempDir dir;
  const std::string file = MakeSqliteFixture(dir.path(), "shop.db");
  fs::create_directories(dir.path() / "resources");
  fs::copy(SourcePath("resources/template"), dir.path() / "resources" / "template", fs::copy_options::recursive);
  Outcome o = Vintrel({"gen", "--url", "sqlite:shop.db", "--tables", "order_line,用户", "--out", "out", "--json"},
                      dir.str());
  ASSERT_EQ(o.status, 0) << o.err;
  Json j = o.OutJson();
  EXPECT_EQ(j["importedFirst"]["tables"], 8);
  // --tables takes a comma-separated list; the two names, one of them not ASCII, give two entries,
  // and each file listed for them must exist below dir.
  ASSERT_EQ(j["tables"].size(), 2u);
  for (const auto& t : j["tables"])
    for (const auto& f : t["files"]) EXPECT_TRUE(fs::is_regular_file(dir.path() / f.get<std::string>())) << f;
}

// text_key is flagged because a TEXT primary key without NOT NULL can hold NULL in SQLite;
// strict_key says NOT NULL and rowid_key's INTEGER PRIMARY KEY is the rowid, so neither is
// flagged.
TEST(SqliteCommands, LintFindsKeysThatAllowNull) {
  TempDir dir;
  MakeSqliteFile(dir.path() / "lint.db",
                 "CREATE TABLE no_key (x INTEGER);\n"
                 "CREATE TABLE text_key (code TEXT PRIMARY KEY);\n"        // SQLite lets it hold NULL
                 "CREATE TABLE strict_key (code TEXT NOT NULL PRIMARY KEY);\n"
                 "CREATE TABLE rowid_key (id INTEGER PRIMARY KEY, package TEXT);\n"  // the rowid is never NULL
                 "CREATE TABLE NameStyle (id INTEGER PRIMARY KEY);\n");
  // The comment rules are off so that only the four findings below remain; the two error-level
  // ones give exit status 1.
  WriteFile(dir.path() / "rules.ini", "[rules]\nno-table-comment = off\nno-column-comment = off\n");
  Outcome o = Vintrel({"lint", "--url", "sqlite:lint.db", "--rules", "rules.ini"}, dir.str());
  EXPECT_EQ(o.status, 1) << o.err;
  // LinesOf gives a set, so the order in which the findings print does not matter.
  EXPECT_EQ(LinesOf(o.out), (std::set<std::string>{
                              "no_key: no-primary-key: error: table has no primary key",
                              "text_key.code: nullable-primary-key: error: primary-key column allows NULL",
                              "rowid_key.package: reserved-word: warning: \"package\" is a reserved word in Go, Java, "
                              "TypeScript",
                              "NameStyle: name-style: warning: \"NameStyle\" is not snake_case",
                          }))
      << o.out;
  // Linting by URL leaves no store in the working directory.
  EXPECT_FALSE(fs::exists(dir.path() / ".vintrel")) << "linting a URL needs no store";
}

// Names come from the database: a line feed in one must not forge a line of
// its own (CI runners read "::error ...::" lines as commands), nor may an
// escape sequence reach the terminal. Plain names print as they are.
TEST(SqliteCommands, LintPrintsControlCharactersInNamesAsEscapes) {
  // One name holds a line feed followed by text shaped like a CI command, one holds control
  // characters, and one holds a plain backslash.
  TempDir dir;
  MakeSqliteFile(dir.path() / "hostile.db",
                 "CREATE TABLE \"x\n::error file=x::forged\" (id INTEGER PRIMARY KEY);\n"
                 "CREATE TABLE \"bell\x07\x1b[2J\u0085\" (id INTEGER PRIMARY KEY);\n"
                 "CREATE TABLE \"C:\\dir\" (id INTEGER PRIMARY KEY);\n");
  // Only name-style stays on, as a warning, so each table yields exactly one line and the run
  // exits 0; invalid-identifier is off so the names are not refused for other reasons.
  WriteFile(dir.path() / "rules.ini",
            "[rules]\nno-table-comment = off\nno-column-comment = off\ninvalid-identifier = off\n"
            "name-style = warning\n");
  Outcome o = Vintrel({"lint", "--url", "sqlite:hostile.db", "--rules", "rules.ini"}, dir.str());
  EXPECT_EQ(o.status, 0) << o.err;
  // Control characters print as backslash escapes, so each finding stays on one line, while the
  // backslash in C:\dir prints as it is, not doubled.
  EXPECT_EQ(LinesOf(o.out), (std::set<std::string>{
                              "x\\n::error file=x::forged: name-style: warning: \"x\\n::error file=x::forged\" is "
                              "not snake_case",
                              "bell\\x07\\x1b[2J\\u0085: name-style: warning: \"bell\\x07\\x1b[2J\\u0085\" is not "
                              "snake_case",
                              "C:\\dir: name-style: warning: \"C:\\dir\" is not snake_case",
                          }))
      << o.out;
}

}  // namespace
}  // namespace vintrel::test
