// Target connections by profile id: the process-wide connection cache.
//
// Every operation on a target database names it by the id of a connection
// profile (a `sys_db` row) and asks this cache for its `DbConn`. The first
// request for an id text reads the profile, opens a connection pool for it
// (at most 10 idle and 50 open connections) and keeps it for the rest of the
// process; later requests for the same text share that pool. Entries are
// never refreshed or removed: a profile edited or deleted after its pool was
// opened keeps being served from the old fields until the process ends. The
// id is taken as text exactly as the caller passes it, so "5" and "05" are
// two entries (two pools to the same profile).
//
// One lock covers lookup and opening, so each id text is opened once even
// when requests race; a request for another profile waits meanwhile (at most
// the 5-second connect limit).
//
// Profiles are read through a ProfileLoader, so this layer knows nothing of
// where they are kept; the program installs the store's loader at start-up.
//
// Failures throw TargetError: with the loader's text ("record not found" for
// an unknown id) or "连接数据库失败" followed by the client library's error
// text. Nothing is cached after a failure.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "target/client.h"

namespace vintrel::target {

// Prefix of every "cannot connect" message.
inline constexpr std::string_view kConnectFailed = "连接数据库失败";

// One open target connection and the profile fields it was opened with.
struct DbConn {
  std::string User;
  std::string Pwd;
  std::string Host;
  std::string Port;
  std::string DbName;
  std::string DbType;  // "mysql", "doris", or empty for a test connection
  std::shared_ptr<Pool> orm;  // the open pool; empty until Setup succeeds

  // Opens the pool with the five connection fields (see OpenPool), keeps it
  // in `orm` and returns it. Throws TargetError "连接数据库失败" + the error
  // text (the client library's code kept) on failure.
  Pool& Setup();
  // The pool, opened first by Setup when absent. A DbConn handed out by the
  // cache always has it, so concurrent callers never open it twice; on a
  // DbConn of one's own, the first call must not race with another.
  Pool& GetOrmDB();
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
};

// Reads the profile named by an id text; throws (any std::exception, whose
// text becomes the TargetError's) when it cannot.
using ProfileLoader = std::function<dbInfo(std::string_view id)>;

// "user:****@tcp(host:port)/db?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms":
// how a connection is described in the log, the password masked.
std::string MaskedConnectionString(const ConnectParams& params);

// Opens a pool to the server described by `params` and checks it: one
// connection logs in, asks the server's version and stays idle in the pool.
// Logs the masked connecting line (shared logger, info) before and
// " connect success !" (target logger, info) after. Throws TargetError.
std::shared_ptr<Pool> OpenPool(const ConnectParams& params);

class ConnCache {
 public:
  explicit ConnCache(ProfileLoader loader = {}) : loader_(std::move(loader)) {}

  // Replaces the loader; entries already opened stay.
  void SetLoader(ProfileLoader loader);

  // The cached DbConn of `id`, opened first when there is none (see the top
  // of this file). The reference stays valid for the cache's lifetime.
  DbConn& Get(std::string_view id);
  bool Contains(std::string_view id) const;
  size_t Size() const;

 private:
  ProfileLoader loader_;
  mutable std::mutex mu_;
  std::map<std::string, std::unique_ptr<DbConn>, std::less<>> conns_;
};

// The process-wide cache. It has no loader until the program sets one
// (Connections().SetLoader) at start-up; until then every Get throws.
ConnCache& Connections();

// Connections().Get(id).
DbConn& GetConnInstance(std::string_view id);

// Opens a connection with these fields exactly as Setup does, then closes
// it; nothing is cached. Throws Setup's TargetError when the connection
// cannot be opened.
void TestConnInstance(const std::string& user, const std::string& pwd, const std::string& host,
                      const std::string& port, const std::string& dbName);

}  // namespace vintrel::target
