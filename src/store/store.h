// The store handle: opening the SQLite file, bringing its tables up to date,
// and the generic record persistence every record operation is built from.
//
// Start-up calls Setup(".vintrel") and then Db().Migrate(); from then on
// every operation uses the process-wide handle Db(). Tests open handles of
// their own on temporary files with Store::Open and pass them to the record
// operations.
//
// Services that need a SELECT of their own (paging, filters, a list of names)
// use the query helpers below with bound values instead of touching SQLite:
//
//   auto names = db.QueryTexts("SELECT table_name from sys_tables where db_id=?", {dbId});
//   auto page = db.Select<SysTables>("WHERE \"db_id\"=? ORDER BY \"sort\" DESC LIMIT ? OFFSET ?",
//                                    {dbId, size, offset});
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "store/schema.h"
#include "store/sqlite.h"

namespace vintrel::store {

enum class JournalMode {
  kRollback,  // one file; a journal file exists only while a write commits
  kWal,       // write-ahead log: readers run during writes; -wal and -shm files beside the store
};

// How hard a commit waits for the disk: kFull syncs on every commit, kNormal
// (meaningful with kWal) syncs the log only at checkpoints, so a power loss
// may undo the last commits but never corrupts the file.
enum class SyncMode { kNormal, kFull };

// The defaults were chosen by measurement (bench/store): storing a
// 1,000-table, 20,000-column import one table per transaction took 5.9 s with
// the rollback journal, 2.1 s with WAL syncing every commit and 0.33 s with
// WAL syncing at checkpoints; and with the rollback journal, readers and
// writers running side by side hit "database is locked" after the 5 s busy
// time-out, because a steady stream of commits keeps the file locked for
// readers. WAL with kNormal never corrupts the file; a power cut (not a
// crash of the program) can undo the last commits before a checkpoint.
struct StoreOptions {
  JournalMode journal = JournalMode::kWal;
  SyncMode sync = SyncMode::kNormal;
  int maxOpen = 10;
  // Connections kept open between uses. A fresh connection costs an open(),
  // a schema parse on its first statement and an empty statement cache, so a
  // few are kept; more than the UI's usual burst of parallel requests would
  // only hold memory.
  int maxIdle = 4;
  int busyTimeoutMs = 5000;
};

// One row of a query result, valid inside the row callback only.
class Row {
 public:
  explicit Row(const Statement& st) : st_(st) {}
  int Count() const { return st_.ColumnCount(); }
  bool IsNull(int col) const { return st_.IsNull(col); }
  int64_t Int(int col) const { return st_.Int(col); }
  double Double(int col) const { return st_.Double(col); }
  std::string Text(int col) const { return std::string(st_.Text(col)); }

 private:
  const Statement& st_;
};

class Store {
 public:
  // Opens the store file `path`, creating it with mode 0600 when missing,
  // and runs a first query on it. Throws StoreError with the message
  // kNoStorePath when `path` is empty and kOpenFailed when the file cannot
  // be opened or is not a database (SQLite's text in detail()).
  static std::unique_ptr<Store> Open(const std::string& path, StoreOptions options = {});
  ~Store();

  const std::string& path() const { return path_; }
  const StoreOptions& options() const { return options_; }

  // Creates each missing table and adds each missing column with its
  // default, in the order biz_member, sys_tables, sys_db, biz_report,
  // sys_columns, sys_indexes, sys_index_columns, sys_foreign_keys,
  // sys_foreign_key_columns, sys_gen_files; rows are kept. Throws the first failure.
  void Migrate();

  // Copies everything in the write-ahead log into the store file and empties
  // the log, so that the file alone holds all data (for example before it is
  // copied). Done at every open; the shell may call it when quitting. A
  // no-op with the rollback journal. Throws StoreError.
  void Checkpoint();

  // A pooled connection for the caller's own statements.
  Pool::Lease Acquire() { return pool_->Acquire(); }
  Pool& pool() { return *pool_; }

  // ---- query helpers (values always bound, never pasted) ----

  // Calls `onRow(const Row&)` for every row of `sql`.
  template <class F>
  void Query(std::string_view sql, const std::vector<SqlValue>& args, F&& onRow) {
    auto conn = Acquire();
    auto st = conn->Prepare(sql);
    st.BindAll(args);
    while (st.Step()) onRow(Row(st));
  }
  // The first column of every row, as text (NULL as empty text).
  std::vector<std::string> QueryTexts(std::string_view sql, const std::vector<SqlValue>& args = {});
  // The first column of the first row as a number; 0 when there is no row.
  int64_t QueryInt(std::string_view sql, const std::vector<SqlValue>& args = {});
  // Runs a statement without results in a write transaction; returns the
  // number of rows changed.
  int64_t Exec(std::string_view sql, const std::vector<SqlValue>& args = {});

  // Records of R from "SELECT <R's columns> FROM <R's table> " + tail.
  template <StoredRecord R>
  std::vector<R> Select(std::string_view tail = {}, const std::vector<SqlValue>& args = {});
  // The record of R with `id`, or empty.
  template <StoredRecord R>
  std::optional<R> FindById(int64_t id);
  // Inserts `r` (see InsertRow) in a write transaction.
  template <StoredRecord R>
  void Insert(R& r);

 private:
  Store(std::string path, StoreOptions options);
  std::unique_ptr<Connection> OpenConnection();

  std::string path_;
  StoreOptions options_;
  std::mutex writeGate_;  // one writer of this process at a time (see Transaction)
  std::unique_ptr<Pool> pool_;
};

// Opens the process-wide store (see Store::Open); Db() returns it afterwards.
// It is never closed: it lives until the process ends (call Checkpoint when
// quitting so the store file alone holds everything).
void Setup(const std::string& path, StoreOptions options = {});
// The process-wide store. Throws StoreError kNoStorePath before Setup.
Store& Db();

// ---- SQL text derived from the field tables ---------------------------------

// CREATE TABLE with every stored column in order, its declared type and
// default, and a table-level PRIMARY KEY on "id".
template <StoredRecord R>
std::string CreateTableSql();
// The column declaration of one field: "\"sort\" integer DEFAULT 100".
template <class F>
std::string ColumnDeclaration(const F& field);
// "\"id\",\"db_id\",..." in declared order.
template <StoredRecord R>
const std::string& ColumnList();

// ---- generic persistence on one connection ----------------------------------
// These run on the caller's connection and inside the caller's transaction,
// if any, so that an operation never holds two pooled connections.

// Fills `r` from the current row of a statement selecting ColumnList<R>().
// NULL gives the zero value; a time text that cannot be read gives the zero time.
template <StoredRecord R>
void ReadRow(const Statement& st, R& r);
// Inserts `r`: zero fields that have a default receive it (in the record
// too); `id` is left out while 0 and the assigned id is written back.
template <StoredRecord R>
void InsertRow(Connection& conn, R& r);
// Writes every stored field of `r` that is not zero (non-empty text, non-zero
// number, true, non-zero time) into the row with r.Id; `id` itself is never
// written. Returns the number of rows changed (0 when nothing was written).
template <StoredRecord R>
int64_t UpdateNonZero(Connection& conn, const R& r);
// Writes every stored field of `r` (zeros included) into the row with r.Id.
template <StoredRecord R>
int64_t UpdateAll(Connection& conn, const R& r);
// The row with `id`, or empty.
template <StoredRecord R>
std::optional<R> LoadRow(Connection& conn, int64_t id);
// Rows of "SELECT <columns> FROM <table> " + tail with `args` bound.
template <StoredRecord R>
std::vector<R> SelectRows(Connection& conn, std::string_view tail,
                          const std::vector<SqlValue>& args);
// The stored column of R named `name` (ASCII case ignored), or empty.
template <StoredRecord R>
std::optional<std::string_view> FindColumn(std::string_view name);

}  // namespace vintrel::store

#include "store/store_impl.h"
