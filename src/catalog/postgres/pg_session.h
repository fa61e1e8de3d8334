// One libpq connection to a PostgreSQL server, shared by the requests of one
// profile.
//
// It is opened with PQconnectdbParams from the profile's fields as separate
// keywords (no connection string is ever put together from them, and the
// database name is never read as one), with libpq's default TLS mode
// ("prefer"), the connect limit of the MySQL kinds, TCP keep-alive, a
// statement time-out of kIoTimeoutSeconds and a TCP time-out on unanswered
// writes of the same length. The search path is the profile's schema
// alone (pg_catalog is always searched first), so type names of that schema
// read unqualified, as a user of the schema writes them.
//
// A libpq connection serves one statement at a time: every query holds the
// session's lock, and a connection the server dropped is opened again by
// the next query. Values are bound as parameters, never pasted into
// statements. The password is never logged.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/profile.h"
#include "catalog/result_set.h"

struct pg_conn;

namespace vintrel::catalog {

// "postgres://user:****@host:port/db?schema=...": how a connection is
// described in the log, the password masked.
std::string MaskedPgConnection(const Profile& profile);

class PgSession {
 public:
  // Opens and checks the connection to `profile` (its port and schema
  // given), statements limited to `ioTimeoutSeconds`. Throws CatalogError
  // "连接数据库失败" + libpq's text.
  explicit PgSession(Profile profile, int ioTimeoutSeconds = kIoTimeoutSeconds);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  // Runs `sql` with `$1`..`$n` bound to `values` (as text; an empty optional
  // is NULL). Rows as text, NULL as empty optionals. Throws CatalogError with
  // the server's text.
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
  std::string Escaped(std::string_view text, bool identifier);

  Profile profile_;
  int ioTimeoutSeconds_;
  std::mutex mu_;
  pg_conn* conn_ = nullptr;
};

}  // namespace vintrel::catalog
