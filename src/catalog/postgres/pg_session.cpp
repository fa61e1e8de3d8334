// One libpq connection (see pg_session.h).
#include "catalog/postgres/pg_session.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "catalog/error.h"
#include "catalog/postgres/libpq.h"
#include "core/log.h"

#ifdef _WIN32
#define VINTREL_ENVIRONMENT _environ
#else
extern char** environ;
#define VINTREL_ENVIRONMENT environ
#endif

namespace vintrel::catalog {

namespace {

// libpq takes whatever a connection's settings leave out from the PG*
// environment variables (PGPASSWORD, PGPASSFILE, PGSERVICE, PGHOSTADDR,
// ...), and it reads an empty setting, an empty password included, as one
// left out: a profile without a password would log in with PGPASSWORD, and
// PGSERVICE would fill in the rest from a service file. A profile connects
// with its own fields only, so every PG* variable is removed from the
// program's environment once, before main starts: no other thread can be
// reading the environment while it changes.
void ForgetPgEnvironment() {
  std::vector<std::string> names;
  for (char** entry = VINTREL_ENVIRONMENT; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("PG")) names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const auto& name : names) unsetenv(name.c_str());
}
[[maybe_unused]] const bool kPgEnvironmentForgotten = (ForgetPgEnvironment(), true);

// A path that exists on no system, as it goes on below a file that is no
// directory. libpq is given it for every file it would otherwise read from
// the user's home directory (the password file, the client certificate and
// its key, the trusted roots) and goes on without each.
#ifdef _WIN32
constexpr const char* kNoFile = "NUL\\none";
#else
constexpr const char* kNoFile = "/dev/null/none";
#endif

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A host name or an IP address (an IPv6 one with its zone after "%"). Left
// out is all libpq reads otherwise: a path as a socket directory ("/" first,
// or a drive on Windows), "@" first as an abstract socket, commas as a list
// of hosts.
bool IsHostNameOrAddress(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!IsAsciiAlnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '%') return false;
  return true;
}

// Throws CatalogError when the profile's fields cannot name a connection
// made with them alone.
void CheckProfile(const Profile& p) {
  if (!IsHostNameOrAddress(p.host))
    throw CatalogError(std::string(kConnectFailed) + "a PostgreSQL host is a host name or an IP address, not \"" +
                       p.host + "\"");
  // libpq would log in as the program's operating-system user.
  if (p.user.empty()) throw CatalogError(std::string(kConnectFailed) + "a PostgreSQL profile needs a user name");
}

// libpq's texts end in a line break; messages here do not.
std::string Trimmed(const char* text) {
  std::string s = text ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

struct ResultCloser {
  void operator()(PGresult* r) const { Pq().PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

using Clock = std::chrono::steady_clock;

// Waits until `socket` is ready for `events`; false once `deadline` passed.
// A failed wait counts as ready: libpq then meets the error on the socket.
bool WaitUntil(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{};
    p.fd = static_cast<decltype(p.fd)>(socket);
    p.events = events;
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) return true;
  }
}

// Sends `sql` on the non-blocking connection and reads every result until
// libpq has no more, within `deadline` (see PgSession::Run). Empty when
// the deadline passed.
std::optional<Result> Execute(const LibPq& pq, PGconn* conn, const char* sql, const std::vector<const char*>& values,
                              Clock::time_point deadline) {
  if (!pq.PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
    return Result();
  const int socket = pq.PQsocket(conn);
  // What did not fit into the socket is sent as the server takes it.
  for (int unsent; (unsent = pq.PQflush(conn)) != 0;) {
    if (unsent < 0) return Result();
    if (!WaitUntil(socket, POLLIN | POLLOUT, deadline)) return std::nullopt;
    if (!pq.PQconsumeInput(conn)) return Result();
  }
  Result kept;
  for (;;) {
    while (pq.PQisBusy(conn)) {
      if (!WaitUntil(socket, POLLIN, deadline)) return std::nullopt;
      if (!pq.PQconsumeInput(conn)) return Result();
    }
    Result next(pq.PQgetResult(conn));
    if (!next) return kept;
    // As PQexec answers: the last result, or the first error.
    if (!kept || pq.PQresultStatus(kept.get()) != PGRES_FATAL_ERROR) kept = std::move(next);
  }
}

}  // namespace

std::string MaskedPgConnection(const Profile& p) {
  return "postgres://" + p.user + ":" + (p.password.empty() ? "" : "****") + "@" + p.host + ":" + p.port + "/" +
         p.database + "?schema=" + p.schema;
}

PgSession::PgSession(Profile profile, int ioTimeoutSeconds)
    : profile_(std::move(profile)), ioTimeoutSeconds_(ioTimeoutSeconds) {
  VLOG_INFO(log::Shared(), "===》 正在连接：" + MaskedPgConnection(profile_));
  CheckProfile(profile_);
  std::lock_guard lock(mu_);
  Connect();
  VLOG_INFO(log::Target(), " connect success !");
}

PgSession::~PgSession() { Close(); }

void PgSession::Close() {
  // Non-blocking: the goodbye message is sent if the socket takes it, and
  // closing never waits for a server that stopped reading.
  if (conn_) Pq().PQfinish(conn_);
  conn_ = nullptr;
}

pg_result* PgSession::Run(const char* sql, const std::vector<const char*>& values) {
  const int seconds = ioTimeoutSeconds_ + kAnswerMarginSeconds;
  std::optional<Result> r = Execute(Pq(), conn_, sql, values, Clock::now() + std::chrono::seconds(seconds));
  if (!r) {
    // The answer may still come; no later statement may read it as its own.
    Close();
    gaveUpAt_ = Clock::now();
    gaveUpWhy_ = "the PostgreSQL server did not answer within " + std::to_string(seconds) + " seconds";
    throw CatalogError(gaveUpWhy_);
  }
  return r->release();
}

void PgSession::Connect() {
  const LibPq& pq = Pq();
  Close();
  const std::string connectTimeout = std::to_string(kConnectTimeoutSeconds);
  const std::string writeTimeoutMs = std::to_string(ioTimeoutSeconds_ * 1000);
  // Sort memory enough for the columns of a large schema in one sorted answer.
  const std::string options = "-c statement_timeout=" + writeTimeoutMs + " -c work_mem=32MB";
  const std::string idle = std::to_string(kKeepAliveIdleSeconds);
  const std::string interval = std::to_string(kKeepAliveIntervalSeconds);
  const std::string probes = std::to_string(kKeepAliveProbes);
  // An empty database name is the user's, as libpq has it.
  const std::string& database = profile_.database.empty() ? profile_.user : profile_.database;
  // Besides the profile's fields: no password file, no client certificate
  // or trusted roots from the user's home, and no GSSAPI encryption, which
  // would log in with the user's Kerberos tickets.
  const char* keys[] = {"host",          "port",           "user",    "password",        "dbname",
                        "connect_timeout", "keepalives",   "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout", "options", "client_encoding",
                        "application_name", "passfile", "sslmode", "sslcert", "sslkey", "sslrootcert",
                        "gssencmode", nullptr};
  const char* values[] = {profile_.host.c_str(), profile_.port.c_str(), profile_.user.c_str(),
                          profile_.password.c_str(), database.c_str(), connectTimeout.c_str(),
                          "1", idle.c_str(), interval.c_str(), probes.c_str(), writeTimeoutMs.c_str(),
                          options.c_str(), "UTF8", "vintrel", kNoFile, "prefer", kNoFile, kNoFile, kNoFile,
                          "disable", nullptr};
  // expand_dbname 0: the database name is a name, never read as connection settings.
  conn_ = pq.PQconnectdbParams(keys, values, 0);
  if (!conn_) throw CatalogError(std::string(kConnectFailed) + "out of memory");
  if (pq.PQstatus(conn_) != CONNECTION_OK || pq.PQsetnonblocking(conn_, 1) != 0) {
    std::string why = Trimmed(pq.PQerrorMessage(conn_));
    Close();
    throw CatalogError(std::string(kConnectFailed) + why);
  }
  Result r;
  try {
    r.reset(Run("SELECT pg_catalog.set_config('search_path', pg_catalog.quote_ident($1), false)",
                {profile_.schema.c_str()}));
  } catch (const CatalogError& e) {
    throw CatalogError(std::string(kConnectFailed) + e.what());
  }
  if (pq.PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
    std::string why = r ? Trimmed(pq.PQresultErrorMessage(r.get())) : Trimmed(pq.PQerrorMessage(conn_));
    Close();
    throw CatalogError(std::string(kConnectFailed) + why);
  }
}

ResultSet PgSession::Query(std::string_view sql, const std::vector<std::optional<std::string>>& values) {
  const LibPq& pq = Pq();
  std::vector<const char*> bound;
  bound.reserve(values.size());
  for (const auto& v : values) bound.push_back(v ? v->c_str() : nullptr);
  const std::string text(sql);

  const auto asked = Clock::now();
  std::lock_guard lock(mu_);
  if (gaveUpAt_ > asked) throw CatalogError(gaveUpWhy_);
  if (!conn_ || pq.PQstatus(conn_) == CONNECTION_BAD) Connect();
  Result r(Run(text.c_str(), bound));
  ExecStatusType status = pq.PQresultStatus(r.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    std::string why = r ? Trimmed(pq.PQresultErrorMessage(r.get())) : Trimmed(pq.PQerrorMessage(conn_));
    throw CatalogError(why.empty() ? "the server answered nothing" : why);
  }
  ResultSet out;
  const int fields = pq.PQnfields(r.get());
  const int rows = pq.PQntuples(r.get());
  out.columns.reserve(fields);
  for (int f = 0; f < fields; ++f) out.columns.emplace_back(pq.PQfname(r.get(), f));
  out.rows.resize(rows);
  for (int row = 0; row < rows; ++row) {
    auto& cells = out.rows[row];
    cells.reserve(fields);
    for (int f = 0; f < fields; ++f) {
      if (pq.PQgetisnull(r.get(), row, f)) cells.emplace_back();
      else cells.emplace_back(std::string(pq.PQgetvalue(r.get(), row, f), pq.PQgetlength(r.get(), row, f)));
    }
  }
  return out;
}

std::string PgSession::Escaped(std::string_view text, bool identifier) {
  const LibPq& pq = Pq();
  std::lock_guard lock(mu_);
  if (!conn_ || pq.PQstatus(conn_) == CONNECTION_BAD) Connect();
  char* quoted = identifier ? pq.PQescapeIdentifier(conn_, text.data(), text.size())
                            : pq.PQescapeLiteral(conn_, text.data(), text.size());
  if (!quoted) throw CatalogError(Trimmed(pq.PQerrorMessage(conn_)));
  std::string out(quoted);
  pq.PQfreemem(quoted);
  return out;
}

std::string PgSession::EscapeIdentifier(std::string_view name) { return Escaped(name, true); }
std::string PgSession::EscapeLiteral(std::string_view text) { return Escaped(text, false); }

}  // namespace vintrel::catalog
