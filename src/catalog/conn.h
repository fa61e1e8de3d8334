// Target connections by profile id: the process-wide connection cache.
//
// Every operation on a target database names it by the id of a connection
// profile (a `sys_db` row) and asks this cache for its `DbConn`. The id is
// read as a whole number ("4", "04" and "+4" name one profile and share one
// entry); text that is no whole number names no profile. The first request
// for an id reads the profile, opens a connection pool for it (at most 10
// idle and 50 open connections) and keeps it; later requests share that
// pool.
//
// Every request reads the profile again (one row of the local store): a
// profile whose connection fields changed gets a new pool, one that was
// deleted loses its pool, so no pool outlives the fields it was opened
// with. The program also drops an entry as soon as its profile is saved or
// deleted (Forget). At most kMaxPools entries are kept; opening one more
// drops the least recently used. A dropped pool closes when the last
// request still holding its DbConn is done with it.
//
// A pool is opened outside the cache's map lock: requests for one id wait
// for the one request opening it, requests for other ids do not wait at all.
//
// Profiles are read through a ProfileLoader, so this layer knows nothing of
// where they are kept; the program installs the store's loader at start-up.
//
// Failures throw CatalogError: with the loader's text ("record not found" for
// an unknown id) or "连接数据库失败" followed by the client library's error
// text. Nothing is cached after a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "catalog/client.h"

namespace vintrel::catalog {

class Catalog;

// Prefix of every "cannot connect" message.
inline constexpr std::string_view kConnectFailed = "连接数据库失败";

// One open target connection and the profile fields it was opened with.
// A DbConn handed out by the cache is shared and never changed afterwards.
struct DbConn {
  std::string User;
  std::string Pwd;
  std::string Host;
  std::string Port;
  std::string DbName;
  std::string DbType;  // chooses the catalogue kind (catalog.h): "doris", "postgres", anything else MySQL
  std::string Schema;  // the schema read inside DbName by kinds that have schemas (PostgreSQL)
  std::shared_ptr<Pool> orm;  // the open pool of the MySQL kinds; empty until Setup succeeds
  std::shared_ptr<Catalog> catalog;  // the kind's catalogue; empty until GetCatalog succeeds

  // Opens the pool with the five connection fields (see OpenPool), keeps it
  // in `orm` and returns it. Throws CatalogError "连接数据库失败" + the error
  // text (the client library's code kept) on failure.
  Pool& Setup();
  // The pool, opened first by Setup when absent. A DbConn handed out by the
  // cache always has it, so concurrent callers never open it twice; on a
  // DbConn of one's own, the first call must not race with another.
  Pool& GetOrmDB();
  // The catalogue of this connection's kind (chosen by DbType, see
  // catalog.h), opened first when absent; opening it opens the kind's
  // connection. The same rule as for GetOrmDB holds for concurrent callers.
  // Throws CatalogError.
  Catalog& GetCatalog();
  ConnectParams Params() const { return {User, Pwd, Host, Port, DbName}; }
};

// The profile fields the cache reads.
struct dbInfo {
  std::string DbType;
  std::string Title;
  std::string User;
  std::string Pwd;
  std::string Host;
  std::string Port;
  std::string DbName;
  std::string Schema;
};

// Reads the profile with the id written as `id` (decimal, as the cache
// passes it); throws (any std::exception, whose text becomes the
// CatalogError's) when it cannot.
using ProfileLoader = std::function<dbInfo(std::string_view id)>;

// "user:****@tcp(host:port)/db?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms":
// how a connection is described in the log, the password masked.
std::string MaskedConnectionString(const ConnectParams& params);

// Opens a pool to the server described by `params` and checks it: one
// connection logs in, asks the server's version and stays idle in the pool.
// Logs the masked connecting line (shared logger, info) before and
// " connect success !" (target logger, info) after. Throws CatalogError.
std::shared_ptr<Pool> OpenPool(const ConnectParams& params);

class ConnCache {
 public:
  // Pools kept at most. A desktop user works with a handful of profiles;
  // each pool may keep 10 idle server connections, so this also bounds the
  // idle connections of the process (160).
  static constexpr size_t kMaxPools = 16;

  explicit ConnCache(ProfileLoader loader = {}, size_t maxPools = kMaxPools)
      : loader_(std::move(loader)), maxPools_(maxPools) {}

  // Replaces the loader; entries already opened stay.
  void SetLoader(ProfileLoader loader);

  // The open DbConn of profile `id` (see the top of this file). The caller
  // keeps it, and its pool, alive for as long as it holds the pointer.
  std::shared_ptr<DbConn> Get(std::string_view id);
  // Drops the entry of profile `id` (its profile was changed or deleted).
  void Forget(std::string_view id);
  // True when an open pool is kept for `id`.
  bool Contains(std::string_view id) const;
  // The number of open pools kept.
  size_t Size() const;

 private:
  // One profile's place in the cache. `opening` is held by the one request
  // that opens or replaces the pool; `conn` and `lastUse` are guarded by the
  // map lock.
  struct Slot {
    std::mutex opening;
    std::shared_ptr<DbConn> conn;
    uint64_t lastUse = 0;
  };

  dbInfo LoadProfile(int64_t key);
  std::shared_ptr<Slot> SlotFor(int64_t key);
  std::shared_ptr<DbConn> Open(const dbInfo& profile);
  void Drop(int64_t key);

  ProfileLoader loader_;
  const size_t maxPools_;
  mutable std::mutex mu_;
  std::map<int64_t, std::shared_ptr<Slot>> slots_;
  uint64_t uses_ = 0;
};

// The process-wide cache. It has no loader until the program sets one
// (Connections().SetLoader) at start-up; until then every Get throws.
ConnCache& Connections();

// Connections().Get(id).
std::shared_ptr<DbConn> GetConnInstance(std::string_view id);

// Opens a connection of kind `dbType` with these fields exactly as the
// cache does, then closes it; nothing is cached. Throws the kind's
// CatalogError when the connection cannot be opened.
void TestConnInstance(const std::string& user, const std::string& pwd, const std::string& host,
                      const std::string& port, const std::string& dbName, const std::string& dbType = "",
                      const std::string& schema = "");

}  // namespace vintrel::catalog
