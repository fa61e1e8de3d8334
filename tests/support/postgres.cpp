// The PostgreSQL test server (see postgres.h).
#include "postgres.h"

#include <sys/wait.h>

#include <atomic>
#include <filesystem>

namespace vintrel::test {

namespace fs = std::filesystem;

namespace {

// A SQL string literal of `s` (standard-conforming: only quotes doubled).
std::string Literal(const std::string& s) {
  // Only single quotes are doubled: O'x becomes 'O''x'. Backslashes pass through unchanged, which
  // is correct because standard-conforming strings read a backslash literally.
  std::string out = "'";
  for (char ch : s) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

}  // namespace

// VINTREL_SOURCE_ROOT comes from the build, so the script is found in the source tree wherever the
// test binary runs.
std::string PostgresScript() { return std::string(VINTREL_SOURCE_ROOT) + "/tests/support/postgres.sh"; }

// Stop does nothing unless the server is running, so this call is harmless after TearDown has
// already stopped it.
Postgres::~Postgres() { Stop(); }

// Needs dir_, so it may only be called after Start. The script runs with the temp directory as its
// working directory.
std::string Postgres::Run(const std::vector<std::string>& args, bool* ok) const {
  std::vector<std::string> argv{"bash", PostgresScript()};
  argv.insert(argv.end(), args.begin(), args.end());
  Process p(argv, dir_->str());
  // The wait is capped at 180 seconds. A timeout gives no status, so ok becomes false.
  auto status = p.Wait(std::chrono::seconds(180));
  *ok = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  // On failure both streams are returned, stderr first, so the caller can put the script's
  // complaint in its error text.
  return *ok ? p.Stdout() : p.Stderr() + p.Stdout();
}

bool Postgres::Start() {
  // Each Start gets a fresh temp directory. The port is chosen only a moment before the server
  // binds it.
  dir_ = std::make_unique<TempDir>();
  port_ = FreePort();
  bool ok = false;
  std::string out = Run({"start", dir_->str() + "/server", std::to_string(port_)}, &ok);
  if (!ok) {
    error_ = "PostgreSQL did not start: " + out;
    return false;
  }
  // Set before the users are created, so Stop still shuts the server down if creating the users
  // fails.
  running_ = true;
  WriteFile(dir_->path() / "users.sql",
            "CREATE ROLE " + std::string(kUser) + " LOGIN CREATEDB PASSWORD " + Literal(kPassword) + ";\n" +
                "CREATE ROLE " + kReader + " LOGIN PASSWORD " + Literal(kReaderPassword) + ";\n" +
                "GRANT pg_read_all_data TO " + kReader + ";\n");
  std::string err;
  if (!SqlFile((dir_->path() / "users.sql").string(), &err)) {
    error_ = "creating the test users failed: " + err;
    return false;
  }
  return true;
}

void Postgres::Stop() {
  // Later calls, and calls after a failed Start, return here without running the script.
  if (!running_) return;
  bool ok = false;
  Run({"stop", dir_->str() + "/server"}, &ok);
  running_ = false;
}

bool Postgres::SqlFile(const std::string& path, std::string* errorText) const {
  bool ok = false;
  std::string out = Run({"sql", dir_->str() + "/server", portText(), path}, &ok);
  // errorText may be null and is written only on failure.
  if (!ok && errorText) *errorText = out;
  return ok;
}

std::string Postgres::Sql(const std::string& sql, const std::string& database) const {
  static std::atomic<int> counter{0};
  // The counter is static and atomic, so concurrent calls on any instance each write a file with a
  // distinct name.
  fs::path file = dir_->path() / ("stmt-" + std::to_string(++counter) + ".sql");
  WriteFile(file, sql);
  bool ok = false;
  std::string out =
      Run({"sql", dir_->str() + "/server", portText(), file.string(), "-d", database, "-t", "-A", "-F", "\t"}, &ok);
  // The statement file is removed whether or not psql succeeded.
  fs::remove(file);
  // ADD_FAILURE does not stop the test, and the output, here the error text, is still returned.
  if (!ok) ADD_FAILURE() << "SQL failed: " << sql.substr(0, 300) << "\n" << out;
  return out;
}

Postgres& TestPostgres() {
  // Built on first use and destroyed at program exit, when its destructor stops a server still
  // running.
  static Postgres server;
  return server;
}

void PostgresEnvironment::SetUp() {
  // A failed start is recorded as a test failure but does not abort the program.
  if (!TestPostgres().Start()) ADD_FAILURE() << TestPostgres().error();
}

void PostgresEnvironment::TearDown() { TestPostgres().Stop(); }

}  // namespace vintrel::test
