// A SQLite file opened read-only (see sqlite_file.h).
#include "catalog/sqlite/sqlite_file.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "core/platform.h"
#include "catalog/error.h"

namespace vintrel::catalog {

namespace {

// The name handed to sqlite3_open_v2. A relative path that starts with
// "file:" would be read as a URI where the library accepts URIs; "./" in
// front keeps it a plain file name.
std::string PlainFileName(const std::string& path) { return path.starts_with("file:") ? "./" + path : path; }

[[noreturn]] void FailToOpen(const std::string& path, const std::string& why) {
  throw CatalogError(std::string(kConnectFailed) + why + ": " + path);
}

}  // namespace

SqliteFile::SqliteFile(const std::string& path) : path_(path) {
  std::error_code ec;
  auto status = std::filesystem::status(platform::PathOfText(path), ec);
  if (!std::filesystem::exists(status)) FailToOpen(path, "no such SQLite database file");
  if (std::filesystem::is_directory(status)) FailToOpen(path, "a directory is no SQLite database file");
  // No SQLITE_OPEN_CREATE: the library never makes a file here.
  int rc = sqlite3_open_v2(PlainFileName(path).c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    FailToOpen(path, why);
  }
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  try {
    // The first read of the schema is what finds a file that is no database.
    Query("SELECT count(*) FROM sqlite_schema");
  } catch (const CatalogError& e) {
    sqlite3_close(db_);
    db_ = nullptr;
    FailToOpen(path, e.what());
  }
}

SqliteFile::~SqliteFile() { sqlite3_close(db_); }

SqliteRows SqliteFile::Query(std::string_view sql, const std::vector<std::string>& params) {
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
