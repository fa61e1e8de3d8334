// A thin RAII layer over the SQLite C API: connections, statements,
// transactions and a bounded connection pool.
//
// Every failing SQLite call throws StoreError with SQLite's extended result
// code and its message. Handles are released in destructors: a statement is
// finalized (or reset and returned to its connection's cache), a transaction
// that was not committed is rolled back, a leased connection goes back to its
// pool.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "store/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vintrel::store {

// A value bound to a statement parameter.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

class Connection;

// A prepared statement. Move-only; parameters are numbered from 1 and result
// columns from 0, as in SQLite.
class Statement {
 public:
  Statement(Connection* conn, sqlite3_stmt* stmt, bool cached);
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& BindNull(int index);
  Statement& BindInt(int index, int64_t value);
  Statement& BindDouble(int index, double value);
  Statement& BindText(int index, std::string_view value);
  // As BindText without copying the text: it must stay unchanged until the
  // statement has run and is reset (or bound anew).
  Statement& BindTextInPlace(int index, std::string_view value);
  Statement& Bind(int index, const SqlValue& value);
  // Binds `values` to parameters 1..n.
  Statement& BindAll(const std::vector<SqlValue>& values);

  // Advances to the next row: true when a row is ready, false when done.
  bool Step();
  // Runs a statement that yields no rows to completion.
  void Run();
  // Makes the statement ready to run again; bindings stay.
  void Reset();

  int ColumnCount() const;
  bool IsNull(int col) const;
  int64_t Int(int col) const;
  double Double(int col) const;
  // The column as text (numbers in SQLite's text form); valid until the next step.
  std::string_view Text(int col) const;

 private:
  Connection* conn_;
  sqlite3_stmt* stmt_;
  bool cached_;
};

// One open database connection. Used by one thread at a time.
class Connection {
 public:
  // Opens `path` read-write, creating it when missing. Throws StoreError.
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one or more statements without results.
  void Exec(std::string_view sql);
  // A new statement, finalized when it goes out of scope.
  Statement Prepare(std::string_view sql);
  // A statement kept prepared on this connection for reuse; reset when it
  // goes out of scope. Use for fixed texts that run often.
  Statement Cached(const std::string& sql);

  // The process-wide writer gate this connection's transactions take (see
  // Transaction); none by default.
  void SetWriteGate(std::mutex* gate) { gate_ = gate; }
  std::mutex* writeGate() const { return gate_; }

  int64_t LastInsertId() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t Changes() const;
  sqlite3* raw() const { return db_; }

  // Throws StoreError for result code `rc` with the connection's message.
  [[noreturn]] void Fail(int rc) const;

 private:
  friend class Statement;
  void Release(sqlite3_stmt* stmt);  // returns a cached statement

  struct CacheEntry {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  sqlite3* db_ = nullptr;
  std::mutex* gate_ = nullptr;
  std::unordered_map<std::string, CacheEntry> cache_;
};

// A write transaction. Every write of the store runs in one.
//
// It first takes the connection's writer gate, so the writers of this
// process queue on a mutex and are woken in turn, instead of polling
// SQLite's lock through the busy handler, which is unfair: under a steady
// stream of commits a polling writer can miss every free moment until its
// time-out and fail with "database is locked". It then runs BEGIN
// IMMEDIATE, so that SQLite's write lock is taken (waiting up to the busy
// time-out for other processes) before anything is read; a deferred
// transaction that reads first and writes later fails at once with
// SQLITE_BUSY when another writer got in between. Rolled back when
// destroyed without Commit; the gate is held until then.
class Transaction {
 public:
  explicit Transaction(Connection& conn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& conn_;
  std::unique_lock<std::mutex> gate_;
  bool open_ = true;
};

// A read transaction: the statements run while it lives all see one state of
// the store, even while other connections commit (a listing and its count,
// tables and their columns). Takes no writer gate and no write lock; ended
// when destroyed.
class ReadSnapshot {
 public:
  explicit ReadSnapshot(Connection& conn);
  ~ReadSnapshot();
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;

 private:
  Connection& conn_;
};

// At most `maxOpen` connections at once; a caller that needs one more waits
// until one is returned. Up to `maxIdle` returned connections are kept open
// for the next caller, the others are closed.
class Pool {
 public:
  using Opener = std::function<std::unique_ptr<Connection>()>;

  Pool(Opener open, int maxOpen, int maxIdle);
  ~Pool();

  // A connection on loan; goes back to the pool when destroyed.
  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Connection> conn);
    Lease(Lease&&) noexcept = default;
    ~Lease();
    Connection& operator*() const { return *conn_; }
    Connection* operator->() const { return conn_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> conn_;
  };

  // Waits for a free connection (opening one when below the limit). Throws
  // StoreError when a new connection cannot be opened.
  Lease Acquire();
  // Puts an already open connection among the idle ones (counted as open).
  void Adopt(std::unique_ptr<Connection> conn);

  int OpenCount() const;
  int IdleCount() const;

 private:
  void Return(std::unique_ptr<Connection> conn);

  Opener open_;
  const int maxOpen_;
  const int maxIdle_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  int open_count_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// `name` as a double-quoted SQL identifier.
std::string QuoteIdent(std::string_view name);
// `text` as a single-quoted SQL text literal.
std::string QuoteText(std::string_view text);

}  // namespace vintrel::store
