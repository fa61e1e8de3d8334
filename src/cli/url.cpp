// Connection URLs (see url.h).
#include "cli/url.h"

#include <array>
#include <filesystem>

#include "core/platform.h"

namespace vintrel::cli {

namespace {

struct Kind {
  std::string_view scheme;
  std::string_view defaultPort;
};

constexpr std::array kKinds{Kind{"mysql", "3306"}, Kind{"doris", "9030"}, Kind{"postgres", "5432"}};

// The one query a URL may carry: "schema=NAME", for the kinds with schemas.
constexpr std::string_view kSchemaKind = "postgres";
constexpr std::string_view kSchemaQuery = "schema=";
constexpr std::string_view kDefaultSchema = "public";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s, std::string_view part) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    bool complete = i + 2 < s.size();
    int hi = complete ? HexValue(s[i + 1]) : -1;
    int lo = complete ? HexValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) throw BadUrl("bad percent escape in the " + std::string(part));
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Characters written as they are in user and database names; others are
// percent-encoded so the URL reads back the same.
bool Plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c >= 0x80;
}

std::string PercentEncode(std::string_view s, bool keepSlashes = false) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (Plain(c) || (keepSlashes && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

constexpr std::string_view kSqliteScheme = "sqlite:";

// A SQLite URL (see url.h); `rest` follows "sqlite:".
ConnectionUrl ParseSqliteUrl(std::string_view rest) {
  if (rest.find_first_of("?#") != std::string_view::npos) throw BadUrl("no query or fragment is read");
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    if (!rest.starts_with('/'))
      throw BadUrl("a SQLite URL names a file, not a host: sqlite:///ABSOLUTE/PATH or sqlite:RELATIVE/PATH");
  }
  std::string path = PercentDecode(rest, "path");
  if (path.empty() || path.ends_with('/')) throw BadUrl("no SQLite file path (sqlite:///ABSOLUTE/PATH)");
  ConnectionUrl url;
  url.kind = "sqlite";
  url.database = platform::TextOfPath(std::filesystem::absolute(platform::PathOfText(path)).lexically_normal());
  return url;
}

}  // namespace

std::string DisplayUrl(std::string_view kind, std::string_view user, std::string_view host, std::string_view port,
                       std::string_view database, std::string_view schema) {
  if (kind == "sqlite")
    return std::string(kSqliteScheme) + (database.starts_with('/') ? "//" : "") + PercentEncode(database, true);
  std::string h(host);
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  std::string query;
  if (!schema.empty() && schema != kDefaultSchema) query = "?" + std::string(kSchemaQuery) + PercentEncode(schema);
  return std::string(kind) + "://" + PercentEncode(user) + "@" + h + (port.empty() ? "" : ":" + std::string(port)) +
         "/" + PercentEncode(database) + query;
}

std::string ConnectionUrl::Display() const { return DisplayUrl(kind, user, host, port, database, schema); }

ConnectionUrl ParseConnectionUrl(std::string_view text) {
  if (text.starts_with(kSqliteScheme)) return ParseSqliteUrl(text.substr(kSqliteScheme.size()));
  ConnectionUrl url;
  auto sep = text.find("://");
  if (sep == std::string_view::npos) throw BadUrl("no scheme (mysql://..., doris://..., postgres://... or sqlite:...)");
  std::string_view scheme = text.substr(0, sep);
  const Kind* kind = nullptr;
  for (const auto& k : kKinds)
    if (k.scheme == scheme) kind = &k;
  if (!kind) throw BadUrl("unsupported kind \"" + std::string(scheme) + "\" (mysql://, doris://, postgres:// or sqlite:)");
  url.kind = std::string(kind->scheme);
  std::string_view rest = text.substr(sep + 3);
  if (url.kind == kSchemaKind) {
    url.schema = std::string(kDefaultSchema);
    if (auto q = rest.find('?'); q != std::string_view::npos && rest.find('#') == std::string_view::npos &&
                                 rest.substr(q + 1).starts_with(kSchemaQuery)) {
      url.schema = PercentDecode(rest.substr(q + 1 + kSchemaQuery.size()), "schema");
      if (url.schema.empty() || url.schema.find_first_of("&=") != std::string::npos)
        throw BadUrl("the query must be one schema=NAME");
      rest = rest.substr(0, q);
    }
  }
  if (rest.find_first_of("?#") != std::string_view::npos)
    throw BadUrl(url.kind == kSchemaKind ? "the query must be one schema=NAME" : "no query or fragment is read");

  auto at = rest.rfind('@');
  if (at == std::string_view::npos) throw BadUrl("no user (USER@HOST)");
  std::string_view userInfo = rest.substr(0, at);
  if (userInfo.find(':') != std::string_view::npos)
    throw BadUrl("the password does not go in the URL: set VINTREL_PASSWORD or use --password-stdin");
  url.user = PercentDecode(userInfo, "user");
  if (url.user.empty()) throw BadUrl("no user (USER@HOST)");
  rest.remove_prefix(at + 1);

  auto slash = rest.find('/');
  if (slash == std::string_view::npos) throw BadUrl("no database (HOST/DATABASE)");
  std::string_view hostPort = rest.substr(0, slash);
  std::string_view database = rest.substr(slash + 1);
  if (database.empty() || database.find('/') != std::string_view::npos)
    throw BadUrl("the database must be one name after the host");
  url.database = PercentDecode(database, "database");

  std::string_view port;
  if (hostPort.starts_with('[')) {
    auto close = hostPort.find(']');
    if (close == std::string_view::npos) throw BadUrl("unclosed \"[\" in the host");
    url.host = std::string(hostPort.substr(1, close - 1));
    std::string_view after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') throw BadUrl("unexpected text after the host");
      port = after.substr(1);
      if (port.empty()) throw BadUrl("empty port");
    }
  } else {
    auto colon = hostPort.find(':');
    url.host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = hostPort.substr(colon + 1);
      if (port.empty()) throw BadUrl("empty port");
    }
  }
  if (url.host.empty()) throw BadUrl("no host");
  if (!port.empty() && (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) > 65535 ||
                        std::stoi(std::string(port)) == 0))
    throw BadUrl("bad port \"" + std::string(port) + "\"");
  url.port = port.empty() ? std::string(kind->defaultPort) : std::string(port);
  return url;
}

}  // namespace vintrel::cli
