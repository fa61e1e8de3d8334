// A SQLite database file opened for reading only, and the few calls the
// SQLite catalogue makes on it: run a query with bound text parameters and
// read every row as text.
//
// The file is never created or written: it is opened without the create
// flag (a missing file is an error naming the path, not a new empty
// database), in read-only mode, with a busy time-out so that a writer
// holding a lock delays a read instead of failing it. One handle serves one
// thread at a time; the catalogue guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vintrel::catalog {

// Rows of a query, every cell as text; NULL is an empty optional.
using SqliteRows = std::vector<std::vector<std::optional<std::string>>>;

class SqliteFile {
 public:
  // How long a read waits for a writer's lock before it fails.
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens `path` read-only and reads its schema once, so a file that is no
  // SQLite database fails here. Throws CatalogError (kConnectFailed + why,
  // naming the path).
  explicit SqliteFile(const std::string& path);
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Runs `sql` with `params` bound to ?1..?n as text and returns its rows.
  // Throws CatalogError with SQLite's result code and message.
  SqliteRows Query(std::string_view sql, const std::vector<std::string>& params = {});

  const std::string& path() const { return path_; }
  // Statements run so far, for checking that a read costs a fixed number of
  // them however many tables the file holds.
  int64_t statements() const { return statements_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  int64_t statements_ = 0;
};

}  // namespace vintrel::catalog
