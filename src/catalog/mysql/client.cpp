// Connections, pool and result reading over MariaDB Connector/C (see client.h).
#include "catalog/mysql/client.h"

#include <mysql.h>
#include <errmsg.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <ctime>

#include "core/log.h"
#include "core/time.h"

namespace vintrel::catalog {

namespace {

// The client library's global state is set up once, before the first
// connection of any thread.
void InitLibrary() {
  // call_once makes concurrent first connections from several threads initialise the library
  // exactly once.
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Rejects empty text, trailing characters, 0 and anything above 65535. For example, "3306" gives
// 3306, while "80x", "0" and "70000" give nullopt.
std::optional<unsigned> ParsePort(std::string_view text) {
  unsigned port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535)
    return std::nullopt;
  return port;
}

bool IsDateType(enum_field_types t) {
  return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_NEWDATE || t == MYSQL_TYPE_DATETIME ||
         t == MYSQL_TYPE_TIMESTAMP;
}

// Reads exactly `n` digits at `pos`.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  // Bounds check first, so a short string fails instead of being read past its end. For example,
  // Digits("2024-03", 0, 4) yields 2024.
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Turns on TCP keep-alive with this layer's timing. A socket that refuses
// keeps the system's defaults; the read and write limits still hold.
void KeepAlive(int fd) {
  int on = 1, idle = kKeepAliveIdleSeconds, interval = kKeepAliveIntervalSeconds, probes = kKeepAliveProbes;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// The failure of a connection attempt. The client library names a plug-in
// it refused from a buffer it has already reused, so that text is replaced.
CatalogError ConnectError(MYSQL* m) {
  unsigned code = mysql_errno(m);
  if (code == CR_PLUGIN_NOT_ALLOWED)
    return CatalogError(code, std::string("Authentication plugin not allowed: the server asked for one outside ") +
                                 kAllowedAuthPlugins + " (a password is never sent as clear text)");
  return CatalogError(code, mysql_error(m));
}

// Errors after which the connection cannot be used again.
bool IsConnectionLost(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED ||
         code == CR_CONNECTION_ERROR || code == CR_COMMANDS_OUT_OF_SYNC;
}

}  // namespace

// For example, a`b becomes `a``b`. Only back-quotes need doubling inside a back-quoted identifier.
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "`";
  for (char ch : name) {
    if (ch == '`') out += '`';
    out += ch;
  }
  out += '`';
  return out;
}

// Checks the fixed positions of "YYYY-MM-DD[ HH:MM:SS[.f…]]" in order. Any mismatch returns the
// input unchanged, so non-date text passes through.
std::string LocalDateTimeToRfc3339(std::string_view text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, month) ||
      text[7] != '-' || !Digits(text, 8, 2, day))
    return std::string(text);
  int32_t nanos = 0;
  if (text.size() > 10) {
    if (text.size() < 19 || (text[10] != ' ' && text[10] != 'T') || !Digits(text, 11, 2, hour) ||
        text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
      return std::string(text);
    if (text.size() > 19) {
      if (text[19] != '.') return std::string(text);
      // The fraction is read as nanoseconds. For ".25", '2' adds 200000000 and '5' adds 50000000,
      // giving 250000000. Digits past the ninth add nothing because scale reaches 0.
      int scale = 100000000;
      for (size_t i = 20; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::string(text);
        nanos += (text[i] - '0') * scale;
        scale /= 10;
      }
    }
  }
  // Only an all-zero date gives the zero time, whatever the time part holds.
  if (year == 0 && month == 0 && day == 0) return Time{}.ToRfc3339();
  // The day is checked only against 1..31, not against the month's length.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::string(text);
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide daylight saving for the local zone, since the text is read as local
  // wall-clock time.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  return Time::FromUnixLocal(static_cast<int64_t>(t), nanos).ToRfc3339();
}

// ---- Client ---------------------------------------------------------------

std::unique_ptr<Client> Client::Connect(const Profile& profile, int ioTimeoutSeconds,
                                        std::atomic<uint64_t>* queryCounter) {
  // The port is validated before any library call, so a bad port throws with code 0 and opens
  // nothing.
  auto port = ParsePort(profile.port);
  if (!port) throw CatalogError("invalid port \"" + profile.port + "\"");
  InitLibrary();
  // A null handle here means the library could not allocate one, reported with the client
  // library's out-of-memory code.
  MYSQL* m = mysql_init(nullptr);
  if (!m) throw CatalogError(CR_OUT_OF_MEMORY, "out of memory");
  unsigned timeout = kConnectTimeoutSeconds;
  unsigned ioTimeout = static_cast<unsigned>(ioTimeoutSeconds);
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  unsigned localInfile = 0;
  my_bool cleartext = 0;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
  mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
  mysql_options(m, MYSQL_ENABLE_CLEARTEXT_PLUGIN, &cleartext);
  // This restricts authentication to the listed plug-ins, and clear-text is switched off, so a
  // server demanding another method fails the connect before the password is sent.
  mysql_options(m, MARIADB_OPT_RESTRICTED_AUTH, kAllowedAuthPlugins);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(m, profile.host.c_str(), profile.user.c_str(), profile.password.c_str(),
                          profile.database.c_str(), *port, nullptr, 0)) {
    // The error is built before mysql_close because closing frees the handle that holds the error
    // text.
    CatalogError err = ConnectError(m);
    mysql_close(m);
    throw err;
  }
  // Keep-alive is set on the socket only after the connection is established.
  KeepAlive(static_cast<int>(mysql_get_socket(m)));
  // Constructed with new because the constructor is private, which keeps make_unique from reaching
  // it.
  return std::unique_ptr<Client>(new Client(m, queryCounter));
}

Client::~Client() { mysql_close(mysql_); }

// Connection-lost codes mark the client unusable, so Pool::Release closes it instead of keeping it
// idle. Other server errors leave it reusable.
void Client::Fail() {
  unsigned code = mysql_errno(mysql_);
  if (IsConnectionLost(code)) usable_ = false;
  throw CatalogError(code, mysql_error(mysql_));
}

std::string Client::QuoteLiteral(std::string_view value) {
  // Escaping at most doubles each byte. The extra three bytes cover the opening quote, the
  // terminator the library writes, and slack before the closing quote is appended.
  std::string out(value.size() * 2 + 3, '\0');
  out[0] = '\'';
  unsigned long n = mysql_real_escape_string(mysql_, out.data() + 1, value.data(), value.size());
  if (n == static_cast<unsigned long>(-1)) throw CatalogError("cannot escape a value for this connection");
  out.resize(n + 1);
  out += '\'';
  return out;
}

// The scan tracks the next argument index, and each "?" outside quotes and comments consumes one.
// For example, "a = '?' AND b = ?" with one value replaces only the second "?".
std::string Client::Interpolate(std::string_view sql, const std::vector<SqlValue>& args) {
  std::string out;
  out.reserve(sql.size() + 32 * args.size());
  size_t next = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    char ch = sql[i];
    // Quoted texts, quoted identifiers and comments are copied as they are:
    // a "?" inside them is not a placeholder.
    if (ch == '\'' || ch == '"' || ch == '`') {
      size_t j = i + 1;
      while (j < sql.size()) {
        // A backslash skips the next character inside '…' and "…" but not inside back-quotes; a
        // doubled closing quote also continues the quoted text.
        if (sql[j] == '\\' && ch != '`') {
          j += 2;
          continue;
        }
        if (sql[j] == ch) {
          if (j + 1 < sql.size() && sql[j + 1] == ch) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unterminated quote copies everything to the end of the statement.
      size_t end = std::min(j + 1, sql.size());
      out.append(sql.substr(i, end - i));
      i = end - 1;
    } else if ((ch == '-' && i + 2 < sql.size() && sql[i + 1] == '-' && (sql[i + 2] == ' ' || sql[i + 2] == '\t')) ||
               ch == '#') {
      size_t end = sql.find('\n', i);
      end = end == std::string_view::npos ? sql.size() : end;
      out.append(sql.substr(i, end - i));
      i = end - 1;
    } else if (ch == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      size_t end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, end - i));
      i = end - 1;
    } else if (ch == '?') {
      if (next >= args.size()) throw CatalogError("more placeholders than values in statement");
      const SqlValue& v = args[next++];
      if (std::holds_alternative<std::nullptr_t>(v)) {
        out += "NULL";
      } else if (auto n = std::get_if<int64_t>(&v)) {
        out += std::to_string(*n);
      } else if (auto d = std::get_if<double>(&v)) {
        char buf[40];
        // %.17g prints enough digits for the double to read back as the same value.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        out += buf;
      } else {
        out += QuoteLiteral(std::get<std::string>(v));
      }
    } else {
      out += ch;
    }
  }
  if (next != args.size()) throw CatalogError("more values than placeholders in statement");
  return out;
}

ResultSet Client::Query(std::string_view sql, const std::vector<SqlValue>& args) {
  std::string text = args.empty() ? std::string(sql) : Interpolate(sql, args);
  // Counted before sending, so failed statements are counted too.
  if (counter_) counter_->fetch_add(1);
  if (mysql_real_query(mysql_, text.data(), text.size()) != 0) Fail();
  ResultSet rs;
  MYSQL_RES* res = mysql_store_result(mysql_);
  // No result with a zero field count is a statement without one, such as an UPDATE, and an empty
  // ResultSet is returned. A nonzero count means reading the result failed.
  if (!res) {
    if (mysql_field_count(mysql_) != 0) Fail();
    return rs;
  }
  unsigned n = mysql_num_fields(res);
  MYSQL_FIELD* fields = mysql_fetch_fields(res);
  rs.columns.reserve(n);
  for (unsigned i = 0; i < n; ++i) rs.columns.emplace_back(fields[i].name, fields[i].name_length);
  rs.rows.reserve(mysql_num_rows(res));
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    unsigned long* lengths = mysql_fetch_lengths(res);
    auto& out = rs.rows.emplace_back();
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
      // A SQL NULL is stored as a default-constructed cell and never goes through the date
      // conversion.
      if (!row[i]) {
        out.emplace_back();
        continue;
      }
      std::string_view cell(row[i], lengths[i]);
      // Only DATE, DATETIME and TIMESTAMP columns are converted; TIME and all other types keep the
      // server's text.
      out.emplace_back(IsDateType(fields[i].type) ? LocalDateTimeToRfc3339(cell) : std::string(cell));
    }
  }
  mysql_free_result(res);
  // Statements are sent one at a time, but a server may still announce
  // further results (procedures); they are read and dropped so that the
  // connection is ready for the next statement.
  while (mysql_more_results(mysql_)) {
    // mysql_next_result returns a positive value on error, -1 when nothing follows, and 0 when
    // another result is ready.
    if (mysql_next_result(mysql_) > 0) Fail();
    if (MYSQL_RES* extra = mysql_store_result(mysql_)) mysql_free_result(extra);
  }
  return rs;
}

// A zero-timeout poll: 0 means nothing is pending. A readable socket (an end-of-file or error
// packet) or a poll error counts as not open.
bool Client::IdleAndOpen() const {
  if (!usable_) return false;
  pollfd p{};
  p.fd = static_cast<int>(mysql_get_socket(mysql_));
  p.events = POLLIN;
  int ready = ::poll(&p, 1, 0);
  return ready == 0;
}

// ---- Pool -----------------------------------------------------------------

Pool::Pool(Profile profile, Limits limits) : profile_(std::move(profile)), limits_(limits) {}

// Only the idle connections are closed and uncounted here; leased ones are not tracked by this
// list.
Pool::~Pool() {
  std::lock_guard lock(mu_);
  open_ -= static_cast<int>(idle_.size());
  idle_.clear();
}

Pool::Lease::~Lease() {
  if (pool_ && client_) pool_->Release(std::move(client_));
}

Pool::Lease Pool::Acquire() {
  std::unique_lock lock(mu_);
  for (;;) {
    while (!idle_.empty()) {
      // Takes the most recently returned connection first.
      std::unique_ptr<Client> c = std::move(idle_.back());
      idle_.pop_back();
      if (c->IdleAndOpen()) return Lease(this, std::move(c), true);
      // Dropped by the server while idle: close it and look further.
      --open_;
      // The lock is dropped while closing, because mysql_close may do network I/O. The waiter is
      // woken because a slot in maxOpen was freed.
      lock.unlock();
      c.reset();
      lock.lock();
      freed_.notify_one();
    }
    if (open_ < limits_.maxOpen) break;
    freed_.wait(lock);
  }
  // The slot is reserved before connecting outside the lock, so concurrent callers cannot exceed
  // maxOpen. A failed connect gives the slot back and wakes one waiter.
  ++open_;
  lock.unlock();
  try {
    return Lease(this, Client::Connect(profile_, limits_.ioTimeoutSeconds, &queries_), false);
  } catch (...) {
    lock.lock();
    --open_;
    freed_.notify_one();
    throw;
  }
}

void Pool::Release(std::unique_ptr<Client> client) {
  std::unique_lock lock(mu_);
  // A connection is kept only while it is usable and fewer than maxIdle are idle; otherwise it is
  // closed and its slot freed. Either way one waiter is woken.
  if (client->usable() && static_cast<int>(idle_.size()) < limits_.maxIdle) {
    idle_.push_back(std::move(client));
  } else {
    --open_;
    lock.unlock();
    client.reset();  // closes outside the lock
    lock.lock();
  }
  freed_.notify_one();
}

ResultSet Pool::Query(std::string_view sql, const std::vector<SqlValue>& args) {
  {
    auto lease = Acquire();
    try {
      return lease->Query(sql, args);
    } catch (const CatalogError& e) {
      // Only a connection that had sat idle is retried, and only when it was
      // gone before the statement could reach the server.
      if (!lease.reused() || lease->usable() || e.code() != CR_SERVER_GONE_ERROR) throw;
    }
  }  // the dropped connection is given back (and closed) before a fresh one is asked for
  auto fresh = Acquire();
  return fresh->Query(sql, args);
}

int Pool::OpenCount() const {
  std::lock_guard lock(mu_);
  return open_;
}

int Pool::IdleCount() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(idle_.size());
}

// ---- opening a checked pool -------------------------------------------------

std::string MaskedConnectionString(const Profile& p) {
  // An empty password shows as nothing between ':' and '@', so the log reveals only whether one is
  // set.
  return p.user + ":" + (p.password.empty() ? "" : "****") + "@tcp(" + p.host + ":" + p.port + ")/" + p.database +
         "?charset=utf8mb4&parseTime=True&loc=Local&timeout=5000ms";
}

std::shared_ptr<Pool> OpenPool(const Profile& profile) {
  try {
    VLOG_INFO(log::Shared(), "===》 正在连接：" + MaskedConnectionString(profile));
    // The limits are maxIdle 10 and maxOpen 50, with the default I/O timeout.
    auto pool = std::make_shared<Pool>(profile, Pool::Limits{10, 50});
    // The first statement forces a real login, so connection errors surface here. The connection
    // then goes back into the pool as idle.
    pool->Query("SELECT VERSION()");
    VLOG_INFO(log::Target(), " connect success !");
    return pool;
  } catch (const CatalogError& e) {
    // The code is kept, and the text gains the kConnectFailed prefix that callers recognise as a
    // connection failure.
    throw CatalogError(e.code(), std::string(kConnectFailed) + e.what());
  }
}

}  // namespace vintrel::catalog
