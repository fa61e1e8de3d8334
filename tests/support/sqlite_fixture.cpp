// SQLite fixture files (see sqlite_fixture.h).
#include "sqlite_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vintrel::test {

void RunSqlite(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // sqlite3_open can hand back a handle even on failure. The message is read from it first, then
  // the handle is closed.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.string() + ": " + why);
  }
  char* error = nullptr;
  // One transaction: a statement each would wait for the disk every time.
  int rc = sqlite3_exec(db, ("BEGIN;\n" + sql + "\n;COMMIT;").c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases SQLite's message.
  std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  // On failure the connection closed with the transaction still open, so SQLite rolled back every
  // statement.
  if (rc != SQLITE_OK) throw std::runtime_error("running SQL on " + path.string() + " failed: " + why);
}

void MakeSqliteFile(const std::filesystem::path& path, const std::string& sql) {
  // Removing a file that does not exist is not an error, so a fresh path works too.
  std::filesystem::remove(path);
  RunSqlite(path, sql);
}

std::string MakeSqliteFixture(const std::filesystem::path& dir, const std::string& name) {
  std::ifstream in(std::string(VINTREL_TEST_SUPPORT_DIR) + "/sqlite-fixture.sql");
  std::stringstream sql;
  sql << in.rdbuf();
  // An unreadable file and an empty file both end up here.
  if (sql.str().empty()) throw std::runtime_error("sqlite-fixture.sql is missing");
  MakeSqliteFile(dir / name, sql.str());
  return (dir / name).string();
}

SqliteProgram::SqliteProgram(const std::string& packageName) {
  // The script only exits 0, so anything the program opens through xdg-open does nothing.
  WriteFile(tools_.path() / "xdg-open", "#!/bin/sh\nexit 0\n");
  ::chmod((tools_.path() / "xdg-open").c_str(), 0755);
  // tools_ goes first in PATH, so its xdg-open is found before the system's.
  app_ = std::make_unique<App>("", std::map<std::string, std::string>{
                                       {"PATH", tools_.str() + ":" + std::string(std::getenv("PATH"))}});
  file_ = MakeSqliteFixture(app_->dir().path(), "fixture.db");
  // Both values are URL-encoded because file paths and package names may contain reserved
  // characters.
  Json saved = Post("/api/tools/saveDB", "dbType=sqlite&name=fixture&dbName=" + UrlEncode(file_) +
                                             "&packageName=" + UrlEncode(packageName));
  // The id is kept as text because it is only ever sent again as a form field.
  if (saved["code"] == 200) dbId_ = std::to_string(saved["data"]["id"].get<int64_t>());
  else ADD_FAILURE() << "saveDB: " << saved.dump();
}

Json SqliteProgram::Post(const std::string& target, const std::string& form) {
  auto r = app_->Post(target, form);
  // With exceptions off, invalid JSON yields a discarded value instead of throwing.
  Json j = Json::parse(r.body, nullptr, false);
  if (j.is_discarded()) {
    ADD_FAILURE() << target << " answered " << r.status << ": " << r.body;
    return nullptr;
  }
  return j;
}

Json SqliteProgram::Tables() {
  // Only the first page of up to 1,000 tables is fetched.
  return Post("/api/tools/listSysTable", "dbId=" + dbId_ + "&pageSize=1000")["data"]["list"];
}

}  // namespace vintrel::test
