// One libpq connection (see pg_session.h).
#include "catalog/postgres/pg_session.h"

#include <memory>

#include "catalog/error.h"
#include "catalog/postgres/libpq.h"
#include "core/log.h"

namespace vintrel::catalog {

namespace {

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

}  // namespace

std::string MaskedPgConnection(const Profile& p) {
  return "postgres://" + p.user + ":" + (p.password.empty() ? "" : "****") + "@" + p.host + ":" + p.port + "/" +
         p.database + "?schema=" + p.schema;
}

PgSession::PgSession(Profile profile, int ioTimeoutSeconds)
    : profile_(std::move(profile)), ioTimeoutSeconds_(ioTimeoutSeconds) {
  VLOG_INFO(log::Shared(), "===》 正在连接：" + MaskedPgConnection(profile_));
  std::lock_guard lock(mu_);
  Connect();
  VLOG_INFO(log::Target(), " connect success !");
}

PgSession::~PgSession() {
  if (conn_) Pq().PQfinish(conn_);
}

void PgSession::Connect() {
  const LibPq& pq = Pq();
  if (conn_) {
    pq.PQfinish(conn_);
    conn_ = nullptr;
  }
  const std::string connectTimeout = std::to_string(kConnectTimeoutSeconds);
  const std::string writeTimeoutMs = std::to_string(ioTimeoutSeconds_ * 1000);
  // Sort memory enough for the columns of a large schema in one sorted answer.
  const std::string options = "-c statement_timeout=" + writeTimeoutMs + " -c work_mem=32MB";
  const std::string idle = std::to_string(kKeepAliveIdleSeconds);
  const std::string interval = std::to_string(kKeepAliveIntervalSeconds);
  const std::string probes = std::to_string(kKeepAliveProbes);
  const char* keys[] = {"host",          "port",           "user",    "password",        "dbname",
                        "connect_timeout", "keepalives",   "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "tcp_user_timeout", "options", "client_encoding",
                        "application_name", nullptr};
  const char* values[] = {profile_.host.c_str(), profile_.port.c_str(), profile_.user.c_str(),
                          profile_.password.c_str(), profile_.database.c_str(), connectTimeout.c_str(),
                          "1", idle.c_str(), interval.c_str(), probes.c_str(), writeTimeoutMs.c_str(),
                          options.c_str(), "UTF8", "vintrel", nullptr};
  // expand_dbname 0: the database name is a name, never read as connection settings.
  conn_ = pq.PQconnectdbParams(keys, values, 0);
  if (!conn_) throw CatalogError(std::string(kConnectFailed) + "out of memory");
  if (pq.PQstatus(conn_) != CONNECTION_OK) {
    std::string why = Trimmed(pq.PQerrorMessage(conn_));
    pq.PQfinish(conn_);
    conn_ = nullptr;
    throw CatalogError(std::string(kConnectFailed) + why);
  }
  const char* schema[] = {profile_.schema.c_str()};
  Result r(pq.PQexecParams(conn_, "SELECT pg_catalog.set_config('search_path', pg_catalog.quote_ident($1), false)",
                           1, nullptr, schema, nullptr, nullptr, 0));
  if (pq.PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
    std::string why = Trimmed(pq.PQresultErrorMessage(r.get()));
    pq.PQfinish(conn_);
    conn_ = nullptr;
    throw CatalogError(std::string(kConnectFailed) + why);
  }
}

ResultSet PgSession::Query(std::string_view sql, const std::vector<std::optional<std::string>>& values) {
  const LibPq& pq = Pq();
  std::vector<const char*> bound;
  bound.reserve(values.size());
  for (const auto& v : values) bound.push_back(v ? v->c_str() : nullptr);
  const std::string text(sql);

  std::lock_guard lock(mu_);
  if (!conn_ || pq.PQstatus(conn_) == CONNECTION_BAD) Connect();
  Result r(pq.PQexecParams(conn_, text.c_str(), static_cast<int>(bound.size()), nullptr, bound.data(), nullptr,
                           nullptr, 0));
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
