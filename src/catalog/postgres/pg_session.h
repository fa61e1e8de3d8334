// One libpq connection to a PostgreSQL server, shared by the requests of one
// profile.
//
// It is opened with PQconnectdbParams from the profile's fields as separate
// keywords (no connection string is ever put together from them, and the
// database name is never read as one) and with nothing else the user did
// not give the profile: no PG* environment variable (the program drops
// them all before it starts), no password file, service file, client
// certificate or trusted roots from the home directory, no Kerberos
// tickets for GSSAPI encryption; an empty password is none, an empty
// database name the user's. The host is a host name or an IP address,
// never a socket directory, and the user name is required. Also: libpq's
// default TLS mode ("prefer"), the connect limit of the MySQL kinds, TCP
// keep-alive, a statement time-out of kIoTimeoutSeconds and a TCP time-out
// on unanswered writes of the same length. The search path is the
// profile's schema alone (pg_catalog is always searched first), so type
// names of that schema read unqualified, as a user of the schema writes
// them.
//
// Every statement also has a deadline on this side, kAnswerMarginSeconds
// past the statement time-out: a server that took the statement and then
// never answers (it still acknowledges TCP, so keep-alive and the TCP
// time-out see nothing wrong, and its own time-out never fires) fails the
// statement at the deadline, and the connection is closed, to be opened
// again by the next statement. No cancel request is sent: libpq's cancel
// request waits, without a limit, until the server closes the cancel
// connection, and a server that still answers ends the statement by its
// own time-out first. Statements that were waiting for the session while
// it gave up fail as that one did, so no request waits longer than about
// one deadline. Opening a connection is bounded by the connect limit.
//
// A libpq connection serves one statement at a time: every query holds the
// session's lock, and a connection the server dropped is opened again by
// the next query. Values are bound as parameters, never pasted into
// statements. The password is never logged.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/profile.h"
#include "catalog/result_set.h"

struct pg_conn;
struct pg_result;

namespace vintrel::catalog {

// How much longer than the server's statement time-out a statement may
// take before this side gives up on it.
inline constexpr int kAnswerMarginSeconds = 5;

// "postgres://user:****@host:port/db?schema=...": how a connection is
// described in the log, the password masked.
std::string MaskedPgConnection(const Profile& profile);

class PgSession {
 public:
  // Opens and checks the connection to `profile` (its host, port and
  // schema given), statements limited to `ioTimeoutSeconds`. Throws
  // CatalogError "连接数据库失败" + libpq's text, or + what is wrong with a
  // host that is no host name or IP address or an empty user name.
  explicit PgSession(Profile profile, int ioTimeoutSeconds = kIoTimeoutSeconds);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Runs `sql` with `$1`..`$n` bound to `values` (as text; an empty optional
  // is NULL). Rows as text, NULL as empty optionals. Throws CatalogError with
  // the server's text, or "the PostgreSQL server did not answer within N
  // seconds" at the deadline (see the top).
  ResultSet Query(std::string_view sql, const std::vector<std::optional<std::string>>& values = {});

  // `name` quoted as an identifier and `text` as a literal by libpq, for
  // the statements that cannot bind them (COMMENT ON).
  std::string EscapeIdentifier(std::string_view name);
  std::string EscapeLiteral(std::string_view text);

  const std::string& schema() const { return profile_.schema; }
  // What the session was opened with, to open another like it.
  const Profile& profile() const { return profile_; }
  int ioTimeoutSeconds() const { return ioTimeoutSeconds_; }

 private:
  void Connect();  // with mu_ held
  void Close();    // with mu_ held
  // Sends `sql` with `values` bound and reads its answer within the
  // deadline: libpq's last result (its first error, when one came), for
  // the caller to clear; null when the connection failed (its text in
  // PQerrorMessage). Closes the connection and throws CatalogError at the
  // deadline. With mu_ held.
  pg_result* Run(const char* sql, const std::vector<const char*>& values);
  std::string Escaped(std::string_view text, bool identifier);

  Profile profile_;
  int ioTimeoutSeconds_;
  std::mutex mu_;
  pg_conn* conn_ = nullptr;
  // When and with what text a statement last gave up at its deadline.
  std::chrono::steady_clock::time_point gaveUpAt_{};
  std::string gaveUpWhy_;
};

}  // namespace vintrel::catalog
