// SQLite fixture files (see sqlite_fixture.h).
#include "sqlite_fixture.h"

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vintrel::test {

void MakeSqliteFile(const std::filesystem::path& path, const std::string& sql) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("cannot make " + path.string() + ": " + why);
  }
  char* error = nullptr;
  // One transaction: a statement each would wait for the disk every time.
  int rc = sqlite3_exec(db, ("BEGIN;\n" + sql + "\n;COMMIT;").c_str(), nullptr, nullptr, &error);
  std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("making " + path.string() + " failed: " + why);
}

std::string MakeSqliteFixture(const std::filesystem::path& dir, const std::string& name) {
  std::ifstream in(std::string(VINTREL_TEST_SUPPORT_DIR) + "/sqlite-fixture.sql");
  std::stringstream sql;
  sql << in.rdbuf();
  if (sql.str().empty()) throw std::runtime_error("sqlite-fixture.sql is missing");
  MakeSqliteFile(dir / name, sql.str());
  return (dir / name).string();
}

}  // namespace vintrel::test
