// Opening the store file, the connection settings, migration and the query
// helpers of the store handle.
#include "store/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_set>

#include "core/text.h"

namespace vintrel::store {
namespace {

// Written by Setup at start-up only, then read without locks. Never
// destroyed: request threads may still be using it while the process exits.
Store* g_store = nullptr;

// Creates the file with owner-only permissions before SQLite opens it: it
// holds the passwords of the connection profiles. SQLite gives its journal
// files the same permissions as the database file.
void CreateOwnerOnly(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw StoreError(SQLITE_CANTOPEN, std::string(kOpenFailed), std::strerror(errno));
  ::close(fd);
}

// Creates the table of R, or adds the columns it lacks; one transaction per table.
template <class R>
void MigrateTable(Connection& conn) {
  Transaction tx(conn);
  std::unordered_set<std::string> existing;
  {
    auto st = conn.Prepare("PRAGMA table_info(" + QuoteIdent(Schema<R>::table) + ")");
    while (st.Step()) existing.insert(AsciiLower(st.Text(1)));
  }
  if (existing.empty()) {
    conn.Exec(CreateTableSql<R>());
  } else {
    detail::ForEachStored<R>([&](const auto& fd) {
      if (existing.count(AsciiLower(fd.column))) return;
      conn.Exec("ALTER TABLE " + QuoteIdent(Schema<R>::table) + " ADD COLUMN " +
                ColumnDeclaration(fd));
    });
  }
  tx.Commit();
}

}  // namespace

Store::Store(std::string path, StoreOptions options)
    : path_(std::move(path)), options_(options) {
  pool_ = std::make_unique<Pool>([this] { return OpenConnection(); }, options_.maxOpen,
                                 options_.maxIdle);
}

Store::~Store() = default;

std::unique_ptr<Connection> Store::OpenConnection() {
  auto conn = std::make_unique<Connection>(path_);
  conn->SetWriteGate(&writeGate_);
  sqlite3_busy_timeout(conn->raw(), options_.busyTimeoutMs);
  conn->Exec(options_.sync == SyncMode::kFull ? "PRAGMA synchronous=FULL"
                                              : "PRAGMA synchronous=NORMAL");
  return conn;
}

std::unique_ptr<Store> Store::Open(const std::string& path, StoreOptions options) {
  if (path.empty()) throw StoreError(SQLITE_MISUSE, std::string(kNoStorePath));
  CreateOwnerOnly(path);
  std::unique_ptr<Store> store(new Store(path, options));
  try {
    auto first = store->OpenConnection();
    // The first query reads the file header: a file that is not a database fails here.
    first->Exec("SELECT count(*) FROM sqlite_master");
    first->Exec(options.journal == JournalMode::kWal ? "PRAGMA journal_mode=WAL"
                                                     : "PRAGMA journal_mode=DELETE");
    store->pool_->Adopt(std::move(first));
    // Fold in what an earlier run left in the log: the process ends without
    // closing the store, so the log may still hold its last changes.
    store->Checkpoint();
  } catch (const StoreError& e) {
    throw StoreError(e.code(), std::string(kOpenFailed), e.what());
  }
  return store;
}

void Store::Checkpoint() {
  if (options_.journal != JournalMode::kWal) return;
  auto conn = Acquire();
  conn->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void Store::Migrate() {
  auto conn = Acquire();
  MigrateTable<BizMember>(*conn);
  MigrateTable<SysTables>(*conn);
  MigrateTable<SysDb>(*conn);
  MigrateTable<Report>(*conn);
  MigrateTable<SysColumns>(*conn);
  MigrateTable<SysIndexes>(*conn);
  MigrateTable<SysIndexColumns>(*conn);
  MigrateTable<SysForeignKeys>(*conn);
  MigrateTable<SysForeignKeyColumns>(*conn);
  MigrateTable<SysGenFile>(*conn);
}

std::vector<std::string> Store::QueryTexts(std::string_view sql, const std::vector<SqlValue>& args) {
  std::vector<std::string> out;
  Query(sql, args, [&](const Row& row) { out.push_back(row.Text(0)); });
  return out;
}

int64_t Store::QueryInt(std::string_view sql, const std::vector<SqlValue>& args) {
  auto conn = Acquire();
  auto st = conn->Prepare(sql);
  st.BindAll(args);
  return st.Step() ? st.Int(0) : 0;
}

int64_t Store::Exec(std::string_view sql, const std::vector<SqlValue>& args) {
  auto conn = Acquire();
  Transaction tx(*conn);
  auto st = conn->Prepare(sql);
  st.BindAll(args);
  st.Run();
  int64_t changed = conn->Changes();
  tx.Commit();
  return changed;
}

void Setup(const std::string& path, StoreOptions options) {
  auto opened = Store::Open(path, options);
  delete g_store;
  g_store = opened.release();
}

Store& Db() {
  if (!g_store) throw StoreError(SQLITE_MISUSE, std::string(kNoStorePath));
  return *g_store;
}

std::optional<bool> ParseFlag(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (auto t : kTrue)
    if (text == t) return true;
  for (auto f : kFalse)
    if (text == f) return false;
  return std::nullopt;
}

}  // namespace vintrel::store
