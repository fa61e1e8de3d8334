// A SQLite database file opened for reading only, and the few calls the
// SQLite catalogue makes on it: run a query with bound text parameters and
// read every row as text.
//
// Only a regular file that starts as a database does (or is empty) is
// opened, and the check never blocks: a FIFO or a device is refused without
// waiting for a writer. The program's own files (the store ".vintrel", its
// journals and the secret ".vintrel-secret" of the working directory, by
// name or through any other path to them) are refused too. Every refusal
// and every failure to open answers one message, kCannotOpenSqlite, which
// tells nothing of whether the path exists or what it is; the log has the
// reason.
//
// Nothing is created or written beside the file: it is opened without the
// create flag, in read-only mode, with a busy time-out so that a writer
// holding a lock delays a read instead of failing it. A file in WAL mode
// without a -wal file beside it is read as it stands (SQLite's "immutable"
// reading, which takes no locks and makes no -wal and -shm files, as a
// read-only reader otherwise does); with a -wal file another program has the
// database open, and it is read through that program's -wal and -shm files,
// SQLite making the -shm file when only that one is missing: the one case
// where a file appears beside it. The file is opened again at the next
// query once it changed or a -wal file came or went. One handle serves one
// thread at a time; the catalogue guards it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace vintrel::catalog {

// Rows of a query, every cell as text; NULL is an empty optional.
using SqliteRows = std::vector<std::vector<std::optional<std::string>>>;

// The answer, after kConnectFailed and before ": " and the path, to every
// path that cannot be opened as an SQLite database.
inline constexpr std::string_view kCannotOpenSqlite = "cannot be opened as an SQLite database";

// What tells that a database file changed since it was opened.
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written{};
  bool wal = false;  // a -wal file beside it

  bool operator==(const FileStamp&) const = default;
};

class SqliteFile {
 public:
  // How long a read waits for a writer's lock before it fails.
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens `path` read-only and reads its schema once, so a file that is no
  // SQLite database fails here. Throws CatalogError kConnectFailed +
  // kCannotOpenSqlite + ": " + the path; or kConnectFailed + SQLite's
  // "database is locked" + ": " + the path when a writer held the file
  // past the busy time-out.
  explicit SqliteFile(const std::string& path);
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  // Runs `sql` with `params` bound to ?1..?n as text and returns its rows,
  // opening the file again first when it changed (see the top). Throws
  // CatalogError with SQLite's result code and message, or as the
  // constructor does.
  SqliteRows Query(std::string_view sql, const std::vector<std::string>& params = {});

  const std::string& path() const { return path_; }
  // Statements run so far, for checking that a read costs a fixed number of
  // them however many tables the file holds.
  int64_t statements() const { return statements_; }

 private:
  void Open();
  [[noreturn]] void FailToOpen(const std::string& why);
  SqliteRows Run(std::string_view sql, const std::vector<std::string>& params);

  std::string path_;
  sqlite3* db_ = nullptr;
  bool immutable_ = false;  // read as it stands (see the top)
  FileStamp stamp_;         // of the file when it was opened
  int64_t statements_ = 0;
};

}  // namespace vintrel::catalog
