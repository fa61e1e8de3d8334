// Connections, statements, transactions and the pool over the SQLite C API.
#include "store/sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace vintrel::store {

// ---- Statement --------------------------------------------------------------

Statement::Statement(Connection* conn, sqlite3_stmt* stmt, bool cached)
    : conn_(conn), stmt_(stmt), cached_(cached) {}

// The moved-from statement keeps its connection pointer but loses the handle. Its destructor
// therefore returns at once, and only the new owner resets, releases or finalizes.
Statement::Statement(Statement&& o) noexcept
    : conn_(o.conn_), stmt_(std::exchange(o.stmt_, nullptr)), cached_(o.cached_) {}

Statement::~Statement() {
  if (!stmt_) return;
  // A cached handle belongs to the connection's cache. Resetting it and clearing its bindings
  // before Release leaves it ready for the next Cached caller with no leftover parameters. An
  // uncached handle is finalized, since nothing else holds it.
  if (cached_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    conn_->Release(stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

// Each binder returns the statement so calls can chain. A failing bind throws through Fail with
// the connection's message. Parameter indexes start at 1, as in SQLite.
Statement& Statement::BindNull(int index) {
  if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK) conn_->Fail(rc);
  return *this;
}

Statement& Statement::BindInt(int index, int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) conn_->Fail(rc);
  return *this;
}

Statement& Statement::BindDouble(int index, double value) {
  if (int rc = sqlite3_bind_double(stmt_, index, value); rc != SQLITE_OK) conn_->Fail(rc);
  return *this;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so `value` may view a temporary that
// dies before Step.
Statement& Statement::BindText(int index, std::string_view value) {
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
  if (rc != SQLITE_OK) conn_->Fail(rc);
  return *this;
}

// SQLITE_STATIC binds the caller's bytes without copying. The viewed buffer must stay alive and
// unchanged until the statement is finished, reset or rebound.
Statement& Statement::BindTextInPlace(int index, std::string_view value) {
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) conn_->Fail(rc);
  return *this;
}

// Null, integer and double each go to their own binder; every other alternative goes to BindText,
// which copies.
Statement& Statement::Bind(int index, const SqlValue& value) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::nullptr_t>) BindNull(index);
        else if constexpr (std::is_same_v<V, int64_t>) BindInt(index, v);
        else if constexpr (std::is_same_v<V, double>) BindDouble(index, v);
        else BindText(index, v);
      },
      value);
  return *this;
}

Statement& Statement::BindAll(const std::vector<SqlValue>& values) {
  // values[0] goes to parameter 1. Parameters beyond values.size() are not touched.
  for (size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i + 1), values[i]);
  return *this;
}

// Returns true while a row is available and false once the statement is done. Any other result
// code throws, so callers loop on Step and read columns only after a true.
bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset first so the statement can run again; the message stays on the connection.
  sqlite3_reset(stmt_);
  conn_->Fail(rc);
}

// Steps to completion and discards any rows, for statements run only for their effect.
void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() { sqlite3_reset(stmt_); }

int Statement::ColumnCount() const { return sqlite3_column_count(stmt_); }

bool Statement::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

int64_t Statement::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

double Statement::Double(int col) const { return sqlite3_column_double(stmt_, col); }

// The view points into SQLite's buffer for the current row. It stays valid only until the next
// Step or Reset, so copy it to keep it. A NULL column reads as an empty view. The length comes
// from sqlite3_column_bytes, so embedded zero bytes are kept.
std::string_view Statement::Text(int col) const {
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  if (!p) return {};
  return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, col))};
}

// ---- Connection -------------------------------------------------------------

Connection::Connection(const std::string& path) {
  // One thread at a time per connection (the pool hands it out), so SQLite's
  // own per-connection mutex is not needed.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still yield a handle that carries the error message. That handle supplies
    // the text and is then closed; without a handle, the generic text for rc is used.
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw StoreError(rc, msg);
  }
  // Extended codes let StoreError carry the specific code, such as a unique-constraint failure
  // rather than the plain constraint code.
  sqlite3_extended_result_codes(db_, 1);
}

// Cached handles are finalized before the close. Statement objects must not outlive their
// connection.
Connection::~Connection() {
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  sqlite3_close_v2(db_);
}

void Connection::Fail(int rc) const { throw StoreError(rc, sqlite3_errmsg(db_)); }

void Connection::Exec(std::string_view sql) {
  // sqlite3_exec needs a NUL-terminated string, hence the copy. It may run several
  // semicolon-separated statements. The error text it allocates is freed before throwing.
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw StoreError(rc, msg);
  }
}

Statement Connection::Prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in `sql` is compiled; any tail is ignored.
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
  return Statement(this, stmt, false);
}

Statement Connection::Cached(const std::string& sql) {
  // Statements are cached by exact SQL text, one handle per text. New text gets an empty entry
  // here.
  auto& entry = cache_[sql];
  // A statement already running (an outer loop over the same text) cannot be
  // shared; the inner user gets a fresh one.
  if (entry.inUse) return Prepare(sql);
  if (!entry.stmt) {
    int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &entry.stmt, nullptr);
    if (rc != SQLITE_OK) {
      // The entry for text that failed to prepare is removed, so a later call retries preparation
      // instead of finding a null handle.
      cache_.erase(sql);
      Fail(rc);
    }
  }
  entry.inUse = true;
  return Statement(this, entry.stmt, true);
}

// Marks the cache entry owning `stmt` as free again. A handle not in the cache changes nothing.
void Connection::Release(sqlite3_stmt* stmt) {
  for (auto& [sql, entry] : cache_) {
    if (entry.stmt == stmt) {
      entry.inUse = false;
      return;
    }
  }
}

int64_t Connection::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int64_t Connection::Changes() const { return sqlite3_changes64(db_); }

// ---- Transaction ------------------------------------------------------------

Transaction::Transaction(Connection& conn) : conn_(conn) {
  // With a write gate, the in-process lock is taken before BEGIN IMMEDIATE, so writers queue here
  // rather than at SQLite's write lock. The lock is held until Commit or destruction.
  if (conn_.writeGate()) gate_ = std::unique_lock(*conn_.writeGate());
  conn_.Exec("BEGIN IMMEDIATE");
}

// Without Commit, the transaction is rolled back here. ROLLBACK errors are ignored because a
// destructor cannot throw.
Transaction::~Transaction() {
  if (!open_) return;
  // A failed statement may already have ended the transaction; only roll
  // back one that is still open.
  if (!sqlite3_get_autocommit(conn_.raw())) sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  // If COMMIT throws, open_ stays true and the destructor rolls back. The gate is released only
  // after a successful commit.
  conn_.Exec("COMMIT");
  open_ = false;
  if (gate_.owns_lock()) gate_.unlock();
}

// ---- ReadSnapshot -----------------------------------------------------------

ReadSnapshot::ReadSnapshot(Connection& conn) : conn_(conn) { conn_.Exec("BEGIN"); }

ReadSnapshot::~ReadSnapshot() {
  // Autocommit mode means no transaction is open any more, so there is nothing to end.
  if (sqlite3_get_autocommit(conn_.raw())) return;
  // Nothing was written, so either end will do; ROLLBACK only when COMMIT
  // cannot close it.
  if (sqlite3_exec(conn_.raw(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(conn_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- Pool -------------------------------------------------------------------

Pool::Pool(Opener open, int maxOpen, int maxIdle)
    : open_(std::move(open)), maxOpen_(maxOpen), maxIdle_(maxIdle) {}

Pool::~Pool() = default;

Pool::Lease::Lease(Pool* pool, std::unique_ptr<Connection> conn)
    : pool_(pool), conn_(std::move(conn)) {}

Pool::Lease::~Lease() {
  if (conn_) pool_->Return(std::move(conn_));
}

Pool::Lease Pool::Acquire() {
  {
    std::unique_lock lock(mu_);
    // Waits until an idle connection exists or the open count is below maxOpen_. Idle connections
    // are reused last-in first-out.
    freed_.wait(lock, [&] { return !idle_.empty() || open_count_ < maxOpen_; });
    if (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(conn));
    }
    ++open_count_;  // reserve the slot before opening outside the lock
  }
  // If the opener throws, the reserved slot is given back and one waiter is woken, so a failed
  // open does not shrink the pool for good.
  try {
    return Lease(this, open_());
  } catch (...) {
    std::lock_guard lock(mu_);
    --open_count_;
    freed_.notify_one();
    throw;
  }
}

void Pool::Adopt(std::unique_ptr<Connection> conn) {
  std::lock_guard lock(mu_);
  // An adopted connection counts toward the open total without a check against maxOpen_.
  ++open_count_;
  idle_.push_back(std::move(conn));
  freed_.notify_one();
}

void Pool::Return(std::unique_ptr<Connection> conn) {
  // A connection must come back outside any transaction, so the next user
  // starts clean even when an error escaped between BEGIN and the rollback.
  if (!sqlite3_get_autocommit(conn->raw()))
    sqlite3_exec(conn->raw(), "ROLLBACK", nullptr, nullptr, nullptr);
  // `closing` lives outside the locked block, so a surplus connection is closed after mu_ is
  // released.
  std::unique_ptr<Connection> closing;
  {
    std::lock_guard lock(mu_);
    // With maxIdle_ 2 and two connections idle, a third returned connection is closed and the open
    // count drops, letting a waiter open a fresh one.
    if (static_cast<int>(idle_.size()) < maxIdle_) {
      idle_.push_back(std::move(conn));
    } else {
      closing = std::move(conn);
      --open_count_;
    }
    freed_.notify_one();
  }
}

int Pool::OpenCount() const {
  std::lock_guard lock(mu_);
  return open_count_;
}

int Pool::IdleCount() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(idle_.size());
}

// ---- Quoting ----------------------------------------------------------------

std::string QuoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // Embedded quotes are doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string QuoteText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    // Single quotes are doubled: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace vintrel::store
