// MariaDB Connector/C underneath the target connections: one connection
// (`Client`), a bounded pool of them (`Pool`), and query results as text.
//
// Every connection is opened the same way: TCP to host and port (also for
// "localhost", which the client library would otherwise take as its Unix
// socket), user, password and database, character set utf8mb4 so that
// 4-byte characters in comments and create statements arrive intact, a
// 5-second limit on connecting including the server's greeting, and LOCAL
// INFILE refused, so that a server cannot ask this program for its files.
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

struct st_mysql;

namespace vintrel::catalog {

// A value for a "?" placeholder (the same variant as the store's SqlValue).
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// Limit on opening a connection, the server's greeting and login included.
inline constexpr int kConnectTimeoutSeconds = 5;
// Limit on each read and each write of an open connection. Catalogue reads of
// large schemas and comment changes waiting for a table lock stay well
// within it; a server that stopped answering is given up after it.
inline constexpr int kIoTimeoutSeconds = 60;
// TCP keep-alive of every connection: first probe after this many idle
// seconds, then a probe every kKeepAliveIntervalSeconds, the connection
// given up after kKeepAliveProbes unanswered ones.
inline constexpr int kKeepAliveIdleSeconds = 60;
inline constexpr int kKeepAliveIntervalSeconds = 10;
inline constexpr int kKeepAliveProbes = 3;
// The authentication plug-ins a server may ask for. Left out: the clear-text
// plug-in and "dialog", which send the password as it is (this program
// opens no TLS to targets).
inline constexpr const char* kAllowedAuthPlugins =
    "mysql_native_password,caching_sha2_password,sha256_password,client_ed25519";

struct ConnectParams {
  std::string user;
  std::string password;
  std::string host;
  std::string port;  // decimal text, as kept in a profile
  std::string database;
  int ioTimeoutSeconds = kIoTimeoutSeconds;  // tests shorten it
};

// A whole result read into memory. NULL cells are empty optionals.
struct ResultSet {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;

  // Index of the first column named `name` (exact), or -1.
  int Index(std::string_view name) const;
};

// "`name`" with every back-quote inside doubled.
std::string QuoteIdentifier(std::string_view name);

// The server's date / date-time text ("2024-03-05 09:07:01.250000",
// "2024-03-05") as RFC 3339 text in the local zone; zero dates give
// "0001-01-01T00:00:00Z"; text that is not a date comes back unchanged.
std::string LocalDateTimeToRfc3339(std::string_view text);

// One open connection. Not for use by two threads at once.
class Client {
 public:
  // Connects and logs in. Throws CatalogError with the client library's
  // errno and text (for example 2002 / 2013 with "system error: 110" after
  // the 5-second limit, 1045 for a wrong password, 1049 for an unknown
  // database) or errno 0 for a port that is not a number.
  static std::unique_ptr<Client> Connect(const ConnectParams& params,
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
};

// A bounded pool of connections to one server, safe for concurrent use.
// At most `maxOpen` connections exist at a time (callers wait for one to be
// returned); at most `maxIdle` are kept open between uses.
class Pool {
 public:
  using Limits = PoolLimits;

  explicit Pool(ConnectParams params, Limits limits = PoolLimits());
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

  const ConnectParams& params() const { return params_; }
  int OpenCount() const;
  int IdleCount() const;
  // Statements sent to the server by this pool's connections so far.
  uint64_t QueriesSent() const { return queries_.load(); }

 private:
  void Release(std::unique_ptr<Client> client);

  ConnectParams params_;
  Limits limits_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Client>> idle_;
  int open_ = 0;
  std::atomic<uint64_t> queries_{0};
};

}  // namespace vintrel::catalog
