// Connection URLs (see url.h).
#include "cli/url.h"

#include <filesystem>

#include "catalog/kinds.h"
#include "core/platform.h"

namespace vintrel::cli {

namespace {

// The one query a URL may carry: "schema=NAME", for the kinds with schemas.
constexpr std::string_view kSchemaQuery = "schema=";

// Gives the digit's value, 0 to 15, or -1 for any other character; PercentDecode treats -1 as a
// bad escape.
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
    // An escape needs two characters after the '%', so "%4" at the end of the text is refused
    // rather than read past its end.
    bool complete = i + 2 < s.size();
    int hi = complete ? HexValue(s[i + 1]) : -1;
    int lo = complete ? HexValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) throw BadUrl("bad percent escape in the " + std::string(part));
    // Two hex digits make one byte, e.g. "%2F" gives 2 * 16 + 15 = 47, '/'. Any byte can come out
    // this way, NUL included.
    out += static_cast<char>(hi * 16 + lo);
    // Together with the loop's ++i, this steps over both hex digits.
    i += 2;
  }
  return out;
}

// Characters written as they are in user and database names; others are
// percent-encoded so the URL reads back the same.
bool Plain(unsigned char c) {
  // Bytes from 0x80 up are kept as they are, so UTF-8 names stay readable in messages and profile
  // names.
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
      // The high and low halves of the byte, e.g. a space (0x20) becomes "%20".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool AllDigits(std::string_view s) {
  // An empty text is not a number, so an empty port never passes as digits.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "a, b, c or d" of the kinds, each written by `form`.
template <class Form>
std::string EveryKind(Form form) {
  std::string out;
  auto kinds = catalog::Kinds();
  for (size_t i = 0; i < kinds.size(); ++i)
    out += std::string(i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + form(kinds[i]);
  return out;
}

// How a kind's URLs begin: "mysql://", "sqlite:".
std::string Prefix(const catalog::Kind& kind) { return std::string(kind.scheme) + (kind.file ? ":" : "://"); }

// A file kind's URL (see url.h); `rest` follows "SCHEME:".
catalog::Profile ParseFileUrl(const catalog::Kind& kind, std::string_view rest) {
  const std::string scheme(kind.scheme);
  // This is checked on the raw text, so a path holding '?' or '#' must write them as %3F or %23.
  if (rest.find_first_of("?#") != std::string_view::npos) throw BadUrl("no query or fragment is read");
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    if (!rest.starts_with('/'))
      throw BadUrl("a SQLite URL names a file, not a host: " + scheme + ":///ABSOLUTE/PATH or " + scheme +
                   ":RELATIVE/PATH");
  }
  std::string path = PercentDecode(rest, "path");
  // An empty path, or one ending in '/', names no file.
  if (path.empty() || path.ends_with('/')) throw BadUrl("no SQLite file path (" + scheme + ":///ABSOLUTE/PATH)");
  catalog::Profile url;
  url.kind = std::string(kind.dbType);
  // A relative path is resolved against the working directory and then normalised without touching
  // the disk: in /home/u, "sqlite:data/../app.db" gives "/home/u/app.db".
  url.database = platform::TextOfPath(std::filesystem::absolute(platform::PathOfText(path)).lexically_normal());
  return url;
}

// The kind of the URL `text`, whose part before "://" is `scheme`, or null:
// a file kind by the prefix "SCHEME:", another by its scheme.
const catalog::Kind* KindOfUrl(std::string_view text, std::string_view scheme) {
  for (const catalog::Kind& kind : catalog::Kinds())
    if (kind.file ? text.starts_with(Prefix(kind)) : kind.scheme == scheme) return &kind;
  return nullptr;
}

// The server and database of a URL of a kind with a server; `rest` follows
// "SCHEME://" and has lost its query.
void ParseServerPart(std::string_view rest, catalog::Profile& url) {
  // The last '@' splits user from host, so "a@b@host/db" has the user "a@b".
  auto at = rest.rfind('@');
  if (at == std::string_view::npos) throw BadUrl("no user (USER@HOST)");
  std::string_view userInfo = rest.substr(0, at);
  // Checked before decoding, so a user may still hold a colon written as %3A.
  if (userInfo.find(':') != std::string_view::npos)
    throw BadUrl("the password does not go in the URL: set VINTREL_PASSWORD or use --password-stdin");
  url.user = PercentDecode(userInfo, "user");
  if (url.user.empty()) throw BadUrl("no user (USER@HOST)");
  rest.remove_prefix(at + 1);

  auto slash = rest.find('/');
  if (slash == std::string_view::npos) throw BadUrl("no database (HOST/DATABASE)");
  std::string_view hostPort = rest.substr(0, slash);
  std::string_view database = rest.substr(slash + 1);
  // Also checked before decoding, so a database name may hold a '/' written as %2F.
  if (database.empty() || database.find('/') != std::string_view::npos)
    throw BadUrl("the database must be one name after the host");
  url.database = PercentDecode(database, "database");

  std::string_view port;
  if (hostPort.starts_with('[')) {
    auto close = hostPort.find(']');
    if (close == std::string_view::npos) throw BadUrl("unclosed \"[\" in the host");
    // "[::1]:5432" gives the host "::1" without its brackets; DisplayUrl puts them back for any
    // host containing ':'.
    url.host = std::string(hostPort.substr(1, close - 1));
    std::string_view after = hostPort.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') throw BadUrl("unexpected text after the host");
      port = after.substr(1);
      if (port.empty()) throw BadUrl("empty port");
    }
  } else {
    // Without brackets the first colon splits host from port: "db:5432" gives host "db" and port
    // "5432".
    auto colon = hostPort.find(':');
    url.host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = hostPort.substr(colon + 1);
      if (port.empty()) throw BadUrl("empty port");
    }
  }
  if (url.host.empty()) throw BadUrl("no host");
  // At most five digits keeps stoi from overflowing. The value must also lie from 1 to 65535, so
  // "0", "65536" and "123456" are refused.
  if (!port.empty() && (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) > 65535 ||
                        std::stoi(std::string(port)) == 0))
    throw BadUrl("bad port \"" + std::string(port) + "\"");
  // An empty port stays empty here; ParseConnectionUrl then puts in the kind's default.
  url.port = std::string(port);
}

}  // namespace

std::string DisplayUrl(const catalog::Profile& p) {
  const catalog::Kind& kind = catalog::KindOf(p.kind);
  // A dbType no kind claims keeps its own text; an empty one is the kind's.
  const std::string scheme = p.kind.empty() || catalog::FindKind(p.kind) ? std::string(kind.scheme) : p.kind;
  if (kind.file) return scheme + ":" + (p.database.starts_with('/') ? "//" : "") + PercentEncode(p.database, true);
  std::string h = p.host;
  if (h.find(':') != std::string::npos) h = "[" + h + "]";
  std::string query;
  // The default schema is left out; ParseConnectionUrl puts it back, so the URL reads back as the
  // same profile.
  if (kind.HasSchemas() && !p.schema.empty() && p.schema != kind.defaultSchema)
    query = "?" + std::string(kSchemaQuery) + PercentEncode(p.schema);
  return scheme + "://" + PercentEncode(p.user) + "@" + h + (p.port.empty() ? "" : ":" + p.port) + "/" +
         PercentEncode(p.database) + query;
}

std::string UrlForms() {
  return EveryKind([](const catalog::Kind& k) {
    if (k.file) return Prefix(k) + "PATH";
    return Prefix(k) + "USER@HOST[:PORT]/DB" + (k.HasSchemas() ? "[?schema=S]" : "");
  });
}

catalog::Profile ParseConnectionUrl(std::string_view text) {
  auto sep = text.find("://");
  std::string_view scheme = sep == std::string_view::npos ? std::string_view() : text.substr(0, sep);
  // The kind is looked up before "://" is required, because file kinds are written "SCHEME:".
  const catalog::Kind* kind = KindOfUrl(text, scheme);
  // Skips "SCHEME:" (the scheme plus its colon).
  if (kind && kind->file) return ParseFileUrl(*kind, text.substr(kind->scheme.size() + 1));
  if (sep == std::string_view::npos)
    throw BadUrl("no scheme (" + EveryKind([](const catalog::Kind& k) { return Prefix(k) + "..."; }) + ")");
  if (!kind)
    throw BadUrl("unsupported kind \"" + std::string(scheme) + "\" (" +
                 EveryKind([](const catalog::Kind& k) { return Prefix(k); }) + ")");

  catalog::Profile url;
  url.kind = std::string(kind->dbType);
  std::string_view rest = text.substr(sep + 3);
  if (kind->HasSchemas()) {
    url.schema = std::string(kind->defaultSchema);
    // The query is taken only when it begins with "schema=" and the text has no '#'. Any other
    // query falls through to the check below and is refused.
    if (auto q = rest.find('?'); q != std::string_view::npos && rest.find('#') == std::string_view::npos &&
                                 rest.substr(q + 1).starts_with(kSchemaQuery)) {
      url.schema = PercentDecode(rest.substr(q + 1 + kSchemaQuery.size()), "schema");
      // Checked after decoding, so "&" or "=" written as %26 or %3D is refused as well.
      if (url.schema.empty() || url.schema.find_first_of("&=") != std::string::npos)
        throw BadUrl("the query must be one schema=NAME");
      // The query is cut off so that the database name ends where it begins.
      rest = rest.substr(0, q);
    }
  }
  if (rest.find_first_of("?#") != std::string_view::npos)
    throw BadUrl(kind->HasSchemas() ? "the query must be one schema=NAME" : "no query or fragment is read");
  ParseServerPart(rest, url);
  // The kind's default port fills a URL that gives none.
  if (url.port.empty()) url.port = std::string(kind->defaultPort);
  return url;
}

}  // namespace vintrel::cli
