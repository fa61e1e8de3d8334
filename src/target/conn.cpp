// The connection cache and the opening of target pools (see conn.h).
#include "target/conn.h"

#include "core/log.h"

namespace vintrel::target {

namespace {

// The pool opened for `params`; a failure is reported as "cannot connect".
std::shared_ptr<Pool> OpenOrFail(const ConnectParams& params) {
  try {
    return OpenPool(params);
  } catch (const TargetError& e) {
    // Keeps the error's code and puts kConnectFailed before its message, so every failed open
    // reports the same prefix.
    throw TargetError(e.code(), std::string(kConnectFailed) + e.what());
  }
}

}  // namespace

std::string MaskedConnectionString(const ConnectParams& p) {
  // The password shows as "****" only when set; an empty one leaves nothing between ":" and "@",
  // as in "app:@tcp(h:3306)/d?...".
  return p.user + ":" + (p.password.empty() ? "" : "****") + "@tcp(" + p.host + ":" + p.port + ")/" +
         p.database + "?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms";
}

std::shared_ptr<Pool> OpenPool(const ConnectParams& params) {
  VLOG_INFO(log::Shared(), "===》 正在连接：" + MaskedConnectionString(params));
  auto pool = std::make_shared<Pool>(params, Pool::Limits{10, 50});
  // One round trip on the new pool makes an unreachable or refused server throw here, before the
  // pool is returned or cached.
  pool->Query("SELECT VERSION()");
  VLOG_INFO(log::Target(), " connect success !");
  return pool;
}

Pool& DbConn::Setup() {
  orm = OpenOrFail(Params());
  return *orm;
}

Pool& DbConn::GetOrmDB() {
  // Opens the pool on first use only; later calls reuse it until Setup is called again.
  if (!orm) Setup();
  return *orm;
}

void ConnCache::SetLoader(ProfileLoader loader) {
  std::lock_guard lock(mu_);
  loader_ = std::move(loader);
}

DbConn& ConnCache::Get(std::string_view id) {
  std::lock_guard lock(mu_);
  // A cached id is returned without calling the loader, so profile changes do not reach an open
  // connection.
  if (auto it = conns_.find(id); it != conns_.end()) return *it->second;
  if (!loader_) throw TargetError("no profile loader set");
  dbInfo profile;
  try {
    profile = loader_(id);
  } catch (const TargetError&) {
    throw;
  } catch (const std::exception& e) {
    throw TargetError(e.what());
  }
  auto conn = std::make_unique<DbConn>();
  conn->User = profile.User;
  conn->Pwd = profile.Pwd;
  conn->Host = profile.Host;
  conn->Port = profile.Port;
  conn->DbName = profile.DbName;
  conn->DbType = profile.DbType;
  conn->Setup();  // throws on failure, before anything is cached
  return *conns_.emplace(std::string(id), std::move(conn)).first->second;
}

bool ConnCache::Contains(std::string_view id) const {
  std::lock_guard lock(mu_);
  return conns_.find(id) != conns_.end();
}

size_t ConnCache::Size() const {
  std::lock_guard lock(mu_);
  return conns_.size();
}

ConnCache& Connections() {
  // A function-local static, built once on first call, even when several threads call at once.
  static ConnCache cache;
  return cache;
}

DbConn& GetConnInstance(std::string_view id) { return Connections().Get(id); }

void TestConnInstance(const std::string& user, const std::string& pwd, const std::string& host,
                      const std::string& port, const std::string& dbName) {
  OpenOrFail({user, pwd, host, port, dbName});  // closed again as the pool goes out of scope
}

}  // namespace vintrel::target
