// A SQLite file opened read-only (see sqlite_file.h).
#include "catalog/sqlite/sqlite_file.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/log.h"
#include "core/platform.h"
#include "catalog/error.h"

namespace vintrel::catalog {

namespace fs = std::filesystem;

namespace {

// The program's own files in its working directory: the store, its
// journals and the token secret. They are never read as a target.
constexpr std::array<std::string_view, 5> kOwnFiles = {".vintrel", ".vintrel-wal", ".vintrel-shm",
                                                       ".vintrel-journal", ".vintrel-secret"};

// Every database file starts with these 16 bytes.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};
constexpr size_t kHeaderBytes = 100;
// Header byte 19, the read version, is 2 for a database in WAL mode.
constexpr size_t kReadVersionAt = 19;

// The name handed to sqlite3_open_v2. A relative path that starts with
// "file:" would be read as a URI where the library accepts URIs; "./" in
// front keeps it a plain file name.
std::string PlainFileName(const std::string& path) { return path.starts_with("file:") ? "./" + path : path; }

// "file:///abs/path?immutable=1" for `path` (on Windows "file:///C:/..."),
// every byte but the unreserved ones, "/" and ":" percent-encoded.
std::string ImmutableUri(const std::string& path) {
  std::string absolute = platform::GenericTextOfPath(fs::absolute(platform::PathOfText(path)));
  if (!absolute.starts_with('/')) absolute.insert(0, "/");
  std::string uri = "file://";
  for (unsigned char c : absolute) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || (c != '\0' && std::strchr("-._~/:", c))) {
      uri += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri + "?immutable=1";
}

// The first bytes of the regular file at `path` (up to kHeaderBytes; none
// for an empty file), read without ever blocking: a FIFO or a device is
// refused before anything is read from it. Empty with `why` set when it is
// no regular file or cannot be read.
std::optional<std::string> HeaderOfRegularFile(const std::string& path, std::string& why) {
  std::string header(kHeaderBytes, '\0');
#ifdef _WIN32
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(platform::PathOfText(path), ec))) {
    why = "no regular file";
    return std::nullopt;
  }
  std::ifstream in(platform::PathOfText(path), std::ios::binary);
  if (!in) {
    why = "cannot be read";
    return std::nullopt;
  }
  in.read(header.data(), static_cast<std::streamsize>(header.size()));
  header.resize(static_cast<size_t>(in.gcount()));
#else
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ssize_t n = -1;
  if (regular)
    while ((n = ::pread(fd, header.data(), header.size(), 0)) < 0 && errno == EINTR) {
    }
  ::close(fd);
  if (!regular || n < 0) {
    why = regular ? "cannot be read" : "no regular file";
    return std::nullopt;
  }
  header.resize(static_cast<size_t>(n));
#endif
  return header;
}

// True when `path` is one of the program's own files: named as one, or the
// same file as one of them in the working directory (through a link or
// another spelling of the path).
bool IsOwnFile(const std::string& path) {
  const fs::path p = platform::PathOfText(path);
  const std::string name = platform::TextOfPath(p.filename());
  for (std::string_view own : kOwnFiles) {
    std::error_code ec;
    if (name == own || fs::equivalent(p, platform::PathOfText(own), ec)) return true;
  }
  return false;
}

FileStamp StampOf(const std::string& path) {
  std::error_code ec;
  const fs::path p = platform::PathOfText(path);
  FileStamp stamp;
  stamp.size = fs::file_size(p, ec);
  stamp.written = fs::last_write_time(p, ec);
  stamp.wal = fs::exists(platform::PathOfText(path + "-wal"), ec);
  return stamp;
}

bool IsBusy(unsigned code) { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }

}  // namespace

SqliteFile::SqliteFile(const std::string& path) : path_(path) { Open(); }

SqliteFile::~SqliteFile() { sqlite3_close(db_); }

void SqliteFile::FailToOpen(const std::string& why) {
  sqlite3_close(db_);
  db_ = nullptr;
  VLOG_INFO(log::Target(), "cannot open", path_, "as an SQLite database:", why);
  throw CatalogError(std::string(kConnectFailed) + std::string(kCannotOpenSqlite) + ": " + path_);
}

void SqliteFile::Open() {
  std::string why;
  std::optional<std::string> header = HeaderOfRegularFile(path_, why);
  if (!header) FailToOpen(why);
  // An empty file is an empty database, as SQLite reads it.
  if (!header->empty() && !header->starts_with(kSqliteMagic)) FailToOpen("no SQLite header");
  if (IsOwnFile(path_)) FailToOpen("the program's own file");

  // SQLite reads a WAL database through its -wal and -shm files and makes
  // both, even read-only. Without a -wal file nothing was written beyond
  // the database file, so it is read as it stands ("immutable", which also
  // takes no locks); with one, another program has the database open, and
  // reading the latest state needs both files (SQLite makes -shm when
  // only it is missing).
  stamp_ = StampOf(path_);
  immutable_ = header->size() > kReadVersionAt && (*header)[kReadVersionAt] == 2 && !stamp_.wal;
  // No SQLITE_OPEN_CREATE: the library never makes a file here.
  int rc = immutable_ ? sqlite3_open_v2(ImmutableUri(path_).c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                      : sqlite3_open_v2(PlainFileName(path_).c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) FailToOpen(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  try {
    // The first read of the schema is what finds a file that is no database.
    Run("SELECT count(*) FROM sqlite_schema", {});
  } catch (const CatalogError& e) {
    // A writer holding the file longer than the busy time-out: the file is
    // a database, and saying so tells nothing more than reading it would.
    if (IsBusy(e.code())) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw CatalogError(std::string(kConnectFailed) + e.what() + ": " + path_);
    }
    FailToOpen(e.what());
  }
}

SqliteRows SqliteFile::Query(std::string_view sql, const std::vector<std::string>& params) {
  // Opened again once the file changed, or a -wal file came or went: a
  // file read as it stands would go on showing the older schema, and the
  // way to read it without writing beside it may be another now.
  if (!db_ || StampOf(path_) != stamp_) {
    sqlite3_close(db_);
    db_ = nullptr;
    Open();
  }
  return Run(sql, params);
}

SqliteRows SqliteFile::Run(std::string_view sql, const std::vector<std::string>& params) {
  auto fail = [&](int rc) -> CatalogError { return CatalogError(static_cast<unsigned>(rc), sqlite3_errmsg(db_)); };
  ++statements_;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  if (rc != SQLITE_OK) throw fail(rc);
  for (size_t i = 0; i < params.size(); ++i) {
    rc = sqlite3_bind_text(raw, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                           SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throw fail(rc);
  }
  SqliteRows rows;
  const int columns = sqlite3_column_count(raw);
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
      if (text)
        row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(raw, c))));
      else
        row.emplace_back(std::nullopt);
    }
  }
  if (rc != SQLITE_DONE) throw fail(rc);
  return rows;
}

}  // namespace vintrel::catalog
