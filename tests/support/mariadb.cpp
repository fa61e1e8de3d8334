// The MariaDB test server (see mariadb.h).
#include "mariadb.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace vintrel::test {

namespace fs = std::filesystem;

namespace {

// SQL-quoted text for the user set-up statements.
std::string Quoted(const std::string& s) {
  // Puts a backslash before each quote and each backslash, so it's becomes 'it\'s'. This is needed
  // for passwords that contain quote marks.
  std::string out = "'";
  for (char ch : s) {
    if (ch == '\'' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "'";
}

}  // namespace

std::string MariaDbScript() { return std::string(VINTREL_SOURCE_ROOT) + "/tests/support/mariadb.sh"; }

bool LoadSakila() {
  // Returns false without touching the server when the fixture is absent.
  std::string file = SharedFixture("sakila-schema.sql");
  if (file.empty()) return false;
  std::string err;
  // Dropping the schema first makes each load start from an empty sakila schema. A failed load is
  // reported through EXPECT_TRUE and still returns true.
  TestMariaDb().Sql("DROP DATABASE IF EXISTS sakila;");
  EXPECT_TRUE(TestMariaDb().SqlFile(file, &err)) << err;
  return true;
}

std::multiset<std::string> CatalogueKeyLines(const std::string& schema) {
  const std::string quoted = "'" + schema + "'";  // test schema names need no escaping
  // Two SELECTs go in one client call. In batch output each row becomes one line, and the index
  // lines come before the foreign-key lines.
  std::string out = TestMariaDb().Sql(
      "SELECT CONCAT_WS(' ', TABLE_NAME, INDEX_NAME, IF(NON_UNIQUE = 0, 'U', '-'), INDEX_TYPE, COLUMN_NAME, "
      "IFNULL(SUB_PART, 0)) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " + quoted + ";"
      "SELECT CONCAT_WS(' ', k.TABLE_NAME, k.CONSTRAINT_NAME, k.COLUMN_NAME, "
      "CONCAT(k.REFERENCED_TABLE_SCHEMA, '.', k.REFERENCED_TABLE_NAME, '.', k.REFERENCED_COLUMN_NAME), "
      "r.UPDATE_RULE, r.DELETE_RULE) FROM information_schema.KEY_COLUMN_USAGE k "
      "JOIN information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = k.TABLE_SCHEMA "
      "AND r.CONSTRAINT_NAME = k.CONSTRAINT_NAME AND r.TABLE_NAME = k.TABLE_NAME "
      "WHERE k.TABLE_SCHEMA = " + quoted + ";");
  // A multiset, because the order of rows is not fixed and the same line can occur more than once.
  std::multiset<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    // Empty pieces, including the one after the final newline, are skipped.
    if (end > at) lines.insert(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string SharedFixture(const std::string& name) {
  fs::path p = fs::path(VINTREL_SOURCE_ROOT) / ".." / "shared" / "fixtures" / name;
  // weakly_canonical removes the ".." part from the path. A missing file gives an empty string,
  // which callers treat as absent.
  return fs::exists(p) ? fs::weakly_canonical(p).string() : std::string();
}

MariaDb::~MariaDb() { Stop(); }

std::string MariaDb::RunScript(const std::vector<std::string>& args, bool* ok) const {
  std::vector<std::string> argv{"bash", MariaDbScript()};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p(argv, dir_->str());
  // Waits up to 180 s. ok is true only for a normal exit with status 0; a timeout leaves status
  // empty.
  auto status = p.Wait(std::chrono::seconds(180));
  *ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  // On failure, stderr comes first so the error message leads the returned text.
  return *ok ? p.Stdout() : p.Stderr() + p.Stdout();
}

bool MariaDb::Start() {
  // Each Start uses a new temp directory and a new free port. The server's data lives in
  // <dir>/server.
  dir_ = std::make_unique<TempDir>();
  port_ = FreePort();
  bool ok = false;
  std::string out = RunScript({"start", dir_->str() + "/server", std::to_string(port_)}, &ok);
  if (!ok) {
    error_ = "MariaDB did not start: " + out;
    return false;
  }
  // Set before the users are created, so Stop and the destructor still shut the server down if
  // user creation fails.
  running_ = true;
  std::string setup = "CREATE USER '" + std::string(kUser) + "'@'127.0.0.1' IDENTIFIED BY " + Quoted(kPassword) +
                      ";\nGRANT ALL PRIVILEGES ON *.* TO '" + kUser + "'@'127.0.0.1';\n" + "CREATE USER '" +
                      kReader + "'@'127.0.0.1' IDENTIFIED BY " + Quoted(kReaderPassword) +
                      ";\nGRANT SELECT ON *.* TO '" + kReader + "'@'127.0.0.1';\n";
  WriteFile(dir_->path() / "users.sql", setup);
  std::string err;
  if (!SqlFile((dir_->path() / "users.sql").string(), &err)) {
    error_ = "creating the test users failed: " + err;
    return false;
  }
  return true;
}

void MariaDb::Stop() {
  // Does nothing when the server is not running, so the destructor and TearDown may both call it.
  // The script's result is not checked.
  if (!running_) return;
  bool ok = false;
  RunScript({"stop", dir_->str() + "/server"}, &ok);
  running_ = false;
}

bool MariaDb::SqlFile(const std::string& path, std::string* errorText) const {
  bool ok = false;
  std::string out = RunScript({"sql", dir_->str() + "/server", path}, &ok);
  if (!ok && errorText) *errorText = out;
  return ok;
}

std::string MariaDb::Sql(const std::string& sql) const {
  // The atomic counter gives each statement a file name of its own, even when called from several
  // threads. The file is removed after the client ends.
  static std::atomic<int> counter{0};
  fs::path file = dir_->path() / ("stmt-" + std::to_string(++counter) + ".sql");
  WriteFile(file, sql);
  std::vector<std::string> argv{"bash", MariaDbScript(), "sql", dir_->str() + "/server", file.string(),
                                "--batch", "--skip-column-names"};
  Process p(argv, dir_->str());
  auto status = p.Wait(std::chrono::seconds(120));
  fs::remove(file);
  bool ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  // The failure is non-fatal and shows the first 300 characters of the SQL. stdout is returned
  // either way.
  if (!ok) ADD_FAILURE() << "SQL failed: " << sql.substr(0, 300) << "\n" << p.Stderr();
  return p.Stdout();
}

MariaDb& TestMariaDb() {
  // A function-local static gives one server per program, built on first use. Its destructor stops
  // the server at exit if TearDown has not.
  static MariaDb server;
  return server;
}

std::string NewSchema(const std::string& ddl) {
  static std::atomic<int> counter{0};
  // The name joins the process id and a counter. For example, the second call in process 4242
  // gives t_4242_2, quoted below with backticks.
  std::string name = "t_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  TestMariaDb().Sql("CREATE DATABASE `" + name + "`;\nUSE `" + name + "`;\n" + ddl);
  return name;
}

std::string SqlIn(const std::string& schema, const std::string& sql) {
  return TestMariaDb().Sql("USE `" + schema + "`;\n" + sql);
}

void MariaDbEnvironment::SetUp() {
  // A failed start is a non-fatal failure carrying error(); the test program still runs.
  if (!TestMariaDb().Start()) ADD_FAILURE() << TestMariaDb().error();
}

void MariaDbEnvironment::TearDown() { TestMariaDb().Stop(); }

}  // namespace vintrel::test
