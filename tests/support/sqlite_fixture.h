// SQLite database files made by the tests: the fixture schema of
// sqlite-fixture.sql, or any SQL, written into a new file; and the real
// program with a profile of such a file.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "core/json.h"
#include "support.h"

namespace vintrel::test {

// Runs `sql` on the SQLite file at `path` in one transaction (making the
// file when missing). Throws std::runtime_error with SQLite's message when
// a statement fails.
void RunSqlite(const std::filesystem::path& path, const std::string& sql);
// The same on a new file (replacing any file there).
void MakeSqliteFile(const std::filesystem::path& path, const std::string& sql);

// The fixture schema (tests/support/sqlite-fixture.sql) as the file
// `dir`/`name`; returns its path.
std::string MakeSqliteFixture(const std::filesystem::path& dir, const std::string& name = "fixture.db");

// The real program (with a stand-in desktop opener on its PATH, so that
// exports open nothing) and a profile of the fixture file, made in the
// program's directory.
class SqliteProgram {
 public:
  explicit SqliteProgram(const std::string& packageName = "fixture.example");

  // POST with a form body of already encoded fields; the answer's JSON
  // (a failed test and null when the answer is no JSON).
  Json Post(const std::string& target, const std::string& form = "");
  App& app() { return *app_; }
  const std::string& dbId() const { return dbId_; }
  // The fixture file the profile names.
  const std::string& file() const { return file_; }
  // The stored tables of the profile, id to name, one page of up to 1,000.
  Json Tables();

 private:
  TempDir tools_;
  std::unique_ptr<App> app_;
  std::string file_;
  std::string dbId_;
};

}  // namespace vintrel::test
