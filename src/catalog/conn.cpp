// The connection cache and the opening of target pools (see conn.h).
#include "catalog/conn.h"

#include <utility>

#include "core/log.h"
#include "catalog/catalog.h"
#include "core/text.h"

namespace vintrel::catalog {

namespace {

// The pool opened for `params`; a failure is reported as "cannot connect".
std::shared_ptr<Pool> OpenOrFail(const ConnectParams& params) {
  try {
    return OpenPool(params);
  } catch (const CatalogError& e) {
    throw CatalogError(e.code(), std::string(kConnectFailed) + e.what());
  }
}

// The cache key of an id text: the whole number it spells. Text that is
// none gets 0, which no stored profile has.
int64_t KeyOf(std::string_view id) { return ParseWholeNumber(id).value_or(0); }

// True when `conn` was opened with exactly the fields of `profile`.
bool OpenedWith(const DbConn& conn, const dbInfo& profile) {
  return conn.User == profile.User && conn.Pwd == profile.Pwd && conn.Host == profile.Host &&
         conn.Port == profile.Port && conn.DbName == profile.DbName && conn.DbType == profile.DbType &&
         conn.Schema == profile.Schema;
}

}  // namespace

std::string MaskedConnectionString(const ConnectParams& p) {
  return p.user + ":" + (p.password.empty() ? "" : "****") + "@tcp(" + p.host + ":" + p.port + ")/" +
         p.database + "?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms";
}

std::shared_ptr<Pool> OpenPool(const ConnectParams& params) {
  VLOG_INFO(log::Shared(), "===》 正在连接：" + MaskedConnectionString(params));
  auto pool = std::make_shared<Pool>(params, Pool::Limits{10, 50});
  pool->Query("SELECT VERSION()");
  VLOG_INFO(log::Target(), " connect success !");
  return pool;
}

Pool& DbConn::Setup() {
  orm = OpenOrFail(Params());
  return *orm;
}

Pool& DbConn::GetOrmDB() {
  if (!orm) Setup();
  return *orm;
}

Catalog& DbConn::GetCatalog() {
  if (!catalog) catalog = KindOf(DbType).make(*this);
  return *catalog;
}

void ConnCache::SetLoader(ProfileLoader loader) {
  std::lock_guard lock(mu_);
  loader_ = std::move(loader);
}

dbInfo ConnCache::LoadProfile(int64_t key) {
  ProfileLoader loader;
  {
    std::lock_guard lock(mu_);
    loader = loader_;
  }
  if (!loader) throw CatalogError("no profile loader set");
  try {
    return loader(std::to_string(key));
  } catch (const CatalogError&) {
    throw;
  } catch (const std::exception& e) {
    throw CatalogError(e.what());
  }
}

std::shared_ptr<ConnCache::Slot> ConnCache::SlotFor(int64_t key) {
  std::shared_ptr<Slot> evicted;  // closed after the lock is released
  std::lock_guard lock(mu_);
  std::shared_ptr<Slot>& slot = slots_[key];
  if (!slot) slot = std::make_shared<Slot>();
  slot->lastUse = ++uses_;
  if (slots_.size() > maxPools_) {
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it)
      if (it->first != key && (oldest == slots_.end() || it->second->lastUse < oldest->second->lastUse)) oldest = it;
    if (oldest != slots_.end()) {
      evicted = std::move(oldest->second);
      slots_.erase(oldest);
    }
  }
  return slots_[key];
}

std::shared_ptr<DbConn> ConnCache::Open(const dbInfo& profile) {
  auto conn = std::make_shared<DbConn>();
  conn->User = profile.User;
  conn->Pwd = profile.Pwd;
  conn->Host = profile.Host;
  conn->Port = profile.Port;
  conn->DbName = profile.DbName;
  conn->DbType = profile.DbType;
  conn->Schema = profile.Schema;
  conn->GetCatalog();
  return conn;
}

void ConnCache::Drop(int64_t key) {
  std::shared_ptr<Slot> dropped;  // closed after the lock is released
  std::lock_guard lock(mu_);
  if (auto it = slots_.find(key); it != slots_.end()) {
    dropped = std::move(it->second);
    slots_.erase(it);
  }
}

std::shared_ptr<DbConn> ConnCache::Get(std::string_view id) {
  const int64_t key = KeyOf(id);
  dbInfo profile;
  try {
    profile = LoadProfile(key);
  } catch (...) {
    Drop(key);  // a deleted profile keeps no pool
    throw;
  }
  std::shared_ptr<Slot> slot = SlotFor(key);
  // Requests for this id queue here behind the one that opens it; the map
  // lock is not held meanwhile, so other ids are served.
  std::lock_guard opening(slot->opening);
  {
    std::lock_guard lock(mu_);
    if (slot->conn && OpenedWith(*slot->conn, profile)) return slot->conn;
  }
  std::shared_ptr<DbConn> fresh;
  std::shared_ptr<DbConn> stale;  // closed after the lock is released
  try {
    fresh = Open(profile);
  } catch (...) {
    std::lock_guard lock(mu_);
    stale = std::move(slot->conn);
    if (auto it = slots_.find(key); it != slots_.end() && it->second == slot) slots_.erase(it);
    throw;
  }
  std::lock_guard lock(mu_);
  stale = std::exchange(slot->conn, fresh);
  return fresh;
}

void ConnCache::Forget(std::string_view id) { Drop(KeyOf(id)); }

bool ConnCache::Contains(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = slots_.find(KeyOf(id));
  return it != slots_.end() && it->second->conn;
}

size_t ConnCache::Size() const {
  std::lock_guard lock(mu_);
  size_t open = 0;
  for (const auto& [key, slot] : slots_) open += slot->conn ? 1 : 0;
  return open;
}

ConnCache& Connections() {
  static ConnCache cache;
  return cache;
}

std::shared_ptr<DbConn> GetConnInstance(std::string_view id) { return Connections().Get(id); }

void TestConnInstance(const std::string& user, const std::string& pwd, const std::string& host,
                      const std::string& port, const std::string& dbName, const std::string& dbType,
                      const std::string& schema) {
  DbConn conn{user, pwd, host, port, dbName, dbType, schema, nullptr, nullptr};
  conn.GetCatalog();  // closed again as the connection goes out of scope
}

}  // namespace vintrel::catalog
