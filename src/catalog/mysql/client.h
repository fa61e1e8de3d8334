// MariaDB Connector/C underneath the MySQL kind and the Doris kind built on
// it: one connection (`Client`), a bounded pool of them (`Pool`), and query
// results as text.
//
// Every connection is opened the same way: TCP to host and port (also for
// "localhost", which the client library would otherwise take as its Unix
// socket), user, password and database, character set utf8mb4 so that
// 4-byte characters in comments and create statements arrive intact, a
// limit of kConnectTimeoutSeconds (catalog/profile.h) on connecting
// including the server's greeting, and LOCAL INFILE refused, so that a
// server cannot ask this program for its files.
// A server that stops answering cannot hold a request for good: every read
// and write gives up after kIoTimeoutSeconds, and TCP keep-alive notices a
// peer that vanished while a connection sat idle in a pool. Only
// authentication plug-ins that never put the password on the wire as it is
// are allowed (kAllowedAuthPlugins): a server asking for the clear-text or
// dialog plug-ins is refused before the password is sent.
//
// Values are never pasted into statements as they come: each "?" outside
// quotes and comments is replaced by the value as a literal, texts escaped
// by the client library for the connection's character set and SQL mode.
// Identifiers go through QuoteIdentifier.
//
// Date and date-time values come back as RFC 3339 text in the local time
// zone (the server's text read as local wall-clock time), with fractional
// seconds only when non-zero; zero dates read as the zero time
// "0001-01-01T00:00:00Z". Other values keep the server's text form.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalog/error.h"
#include "catalog/profile.h"
#include "catalog/result_set.h"

struct st_mysql;

namespace vintrel::catalog {

// A value for a "?" placeholder (the same variant as the store's SqlValue).
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// The authentication plug-ins a server may ask for. Left out: the clear-text
// plug-in and "dialog", which send the password as it is (this program
// opens no TLS to targets).
inline constexpr const char* kAllowedAuthPlugins =
    "mysql_native_password,caching_sha2_password,sha256_password,client_ed25519";

// "`name`" with every back-quote inside doubled.
std::string QuoteIdentifier(std::string_view name);

// The server's date / date-time text ("2024-03-05 09:07:01.250000",
// "2024-03-05") as RFC 3339 text in the local zone; zero dates give
// "0001-01-01T00:00:00Z"; text that is not a date comes back unchanged.
std::string LocalDateTimeToRfc3339(std::string_view text);

// One open connection. Not for use by two threads at once.
class Client {
 public:
  // Connects to the profile's host and port and logs in with its user,
  // password and database; every read and write gives up after
  // `ioTimeoutSeconds`. Throws CatalogError with the client library's
  // errno and text (for example 2002 / 2013 with "system error: 110" after
  // the 5-second limit, 1045 for a wrong password, 1049 for an unknown
  // database) or errno 0 for a port that is not a number.
  static std::unique_ptr<Client> Connect(const Profile& profile, int ioTimeoutSeconds = kIoTimeoutSeconds,
                                         std::atomic<uint64_t>* queryCounter = nullptr);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Runs one statement with `args` for its placeholders and reads its whole
  // result (empty for statements without one). Throws CatalogError.
  ResultSet Query(std::string_view sql, const std::vector<SqlValue>& args = {});

  // `value` as a quoted string literal for this connection.
  std::string QuoteLiteral(std::string_view value);
  // `sql` with each placeholder replaced by its value's literal. Throws
  // CatalogError when the number of placeholders and values differ.
  std::string Interpolate(std::string_view sql, const std::vector<SqlValue>& args);

  // False once the connection failed in a way that makes it unusable.
  bool usable() const { return usable_; }
  // True when the idle connection has nothing to read: a server that closed
  // it (time-out, restart) would have left an end-of-file or error packet.
  bool IdleAndOpen() const;

 private:
  explicit Client(st_mysql* handle, std::atomic<uint64_t>* counter) : mysql_(handle), counter_(counter) {}
  [[noreturn]] void Fail();

  st_mysql* mysql_;
  std::atomic<uint64_t>* counter_;
  bool usable_ = true;
};

struct PoolLimits {
  int maxIdle = 10;
  int maxOpen = 50;
  int ioTimeoutSeconds = kIoTimeoutSeconds;  // of each connection (Client::Connect)
};

// A bounded pool of connections to one server, safe for concurrent use.
// At most `maxOpen` connections exist at a time (callers wait for one to be
// returned); at most `maxIdle` are kept open between uses.
class Pool {
 public:
  using Limits = PoolLimits;

  explicit Pool(Profile profile, Limits limits = PoolLimits());
  ~Pool();  // closes the idle connections; leases must have ended
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A connection borrowed from the pool; going out of scope returns it.
  class Lease {
   public:
    Lease(Lease&& o) noexcept : pool_(o.pool_), client_(std::move(o.client_)), reused_(o.reused_) { o.pool_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Client* operator->() { return client_.get(); }
    Client& operator*() { return *client_; }
    // True when the connection had been used before (it came from the idle list).
    bool reused() const { return reused_; }

   private:
    friend class Pool;
    Lease(Pool* pool, std::unique_ptr<Client> client, bool reused)
        : pool_(pool), client_(std::move(client)), reused_(reused) {}
    Pool* pool_;
    std::unique_ptr<Client> client_;
    bool reused_;
  };

  // An idle connection, or a new one while fewer than maxOpen exist,
  // otherwise waits. Throws CatalogError when a new connection fails.
  Lease Acquire();

  // Runs one statement on a pooled connection (see Client::Query). A
  // statement that fails because a reused connection had been dropped by
  // the server is run once more on a fresh connection.
  ResultSet Query(std::string_view sql, const std::vector<SqlValue>& args = {});

  const Profile& profile() const { return profile_; }
  int OpenCount() const;
  int IdleCount() const;
  // Statements sent to the server by this pool's connections so far.
  uint64_t QueriesSent() const { return queries_.load(); }

 private:
  void Release(std::unique_ptr<Client> client);

  Profile profile_;
  Limits limits_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Client>> idle_;
  int open_ = 0;
  std::atomic<uint64_t> queries_{0};
};

// "user:****@tcp(host:port)/db?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms":
// how a connection is described in the log, the password masked.
std::string MaskedConnectionString(const Profile& profile);

// Opens a pool (at most 10 idle and 50 open connections) to the server of
// `profile` and checks it: one connection logs in, asks the server's
// version and stays idle in the pool. Logs the masked connecting line
// (shared logger, info) before and " connect success !" (target logger,
// info) after. Throws CatalogError "连接数据库失败" + the client library's
// text, its code kept.
std::shared_ptr<Pool> OpenPool(const Profile& profile);

}  // namespace vintrel::catalog
