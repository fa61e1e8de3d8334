// Template functions for names and literals of the generated languages (see
// code_funcs.h).
#include "codegen/code_funcs.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "naming/naming.h"

namespace vintrel::codegen {

namespace {

// MySQL and MariaDB reserved words (upper case, byte order): a column or
// table named like one must be quoted in SQL.
constexpr std::string_view kSqlReserved[] = {
    "ACCESSIBLE", "ADD", "ALL", "ALTER", "ANALYZE", "AND", "AS", "ASC", "ASENSITIVE", "BEFORE", "BETWEEN",
    "BIGINT", "BINARY", "BLOB", "BOTH", "BY", "CALL", "CASCADE", "CASE", "CHANGE", "CHAR", "CHARACTER",
    "CHECK", "COLLATE", "COLUMN", "CONDITION", "CONSTRAINT", "CONTINUE", "CONVERT", "CREATE", "CROSS", "CUBE",
    "CUME_DIST", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER",
    "CURSOR", "DATABASE", "DATABASES", "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC",
    "DECIMAL", "DECLARE", "DEFAULT", "DELAYED", "DELETE", "DELETE_DOMAIN_ID", "DENSE_RANK", "DESC",
    "DESCRIBE", "DETERMINISTIC", "DISTINCT", "DISTINCTROW", "DIV", "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL",
    "EACH", "ELSE", "ELSEIF", "EMPTY", "ENCLOSED", "ESCAPED", "EXCEPT", "EXISTS", "EXIT", "EXPLAIN", "FALSE",
    "FETCH", "FIRST_VALUE", "FLOAT", "FLOAT4", "FLOAT8", "FOR", "FORCE", "FOREIGN", "FROM", "FULLTEXT",
    "FUNCTION", "GENERAL", "GENERATED", "GRANT", "GROUP", "GROUPING", "GROUPS", "HAVING", "HIGH_PRIORITY",
    "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IF", "IGNORE", "IGNORE_DOMAIN_IDS",
    "IGNORE_SERVER_IDS", "IN", "INDEX", "INFILE", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INT", "INT1",
    "INT2", "INT3", "INT4", "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ITERATE", "JOIN",
    "JSON_TABLE", "KEY", "KEYS", "KILL", "LAG", "LAST_VALUE", "LATERAL", "LEAD", "LEADING", "LEAVE", "LEFT",
    "LIKE", "LIMIT", "LINEAR", "LINES", "LOAD", "LOCALTIME", "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB",
    "LONGTEXT", "LOOP", "LOW_PRIORITY", "MASTER_HEARTBEAT_PERIOD", "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH",
    "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT", "MEDIUMTEXT", "MIDDLEINT", "MINUTE_MICROSECOND", "MINUTE_SECOND",
    "MOD", "MODIFIES", "NATURAL", "NOT", "NO_WRITE_TO_BINLOG", "NTH_VALUE", "NTILE", "NULL", "NUMERIC", "OF",
    "OFFSET", "ON", "OPTIMIZE", "OPTIMIZER_COSTS", "OPTION", "OPTIONALLY", "OR", "ORDER", "OUT", "OUTER",
    "OUTFILE", "OVER", "PAGE_CHECKSUM", "PARSE_VCOL_EXPR", "PARTITION", "PERCENT_RANK", "POSITION",
    "PRECISION", "PRIMARY", "PROCEDURE", "PURGE", "RANGE", "RANK", "READ", "READS", "READ_WRITE", "REAL",
    "RECURSIVE", "REFERENCES", "REF_SYSTEM_ID", "REGEXP", "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE",
    "RESIGNAL", "RESTRICT", "RETURN", "RETURNING", "REVOKE", "RIGHT", "RLIKE", "ROW", "ROWS", "ROW_NUMBER",
    "SCHEMA", "SCHEMAS", "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SET", "SHOW", "SIGNAL",
    "SLOW", "SMALLINT", "SPATIAL", "SPECIFIC", "SQL", "SQLEXCEPTION", "SQLSTATE", "SQLWARNING",
    "SQL_BIG_RESULT", "SQL_CALC_FOUND_ROWS", "SQL_SMALL_RESULT", "SSL", "STARTING", "STATS_AUTO_RECALC",
    "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STORED", "STRAIGHT_JOIN", "SYSTEM", "TABLE", "TERMINATED",
    "THEN", "TINYBLOB", "TINYINT", "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRUE", "UNDO", "UNION", "UNIQUE",
    "UNLOCK", "UNSIGNED", "UPDATE", "USAGE", "USE", "USING", "UTC_DATE", "UTC_TIME", "UTC_TIMESTAMP",
    "VALUES", "VARBINARY", "VARCHAR", "VARCHARACTER", "VARYING", "VIRTUAL", "WHEN", "WHERE", "WHILE",
    "WINDOW", "WITH", "WRITE", "XOR", "YEAR_MONTH", "ZEROFILL",
};

bool IsSqlReserved(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::binary_search(std::begin(kSqlReserved), std::end(kSqlReserved), upper);
}

bool IsAsciiIdentifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The characters HTML escaping changes in text and attributes.
bool HtmlSpecial(char c) { return c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '+'; }

// Length of the valid UTF-8 sequence at s[i], or 0 when none starts there.
size_t Utf8Length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  unsigned c = b(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    if ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90)) return 0;
    return 4;
  }
  return 0;
}

std::string Hex2(unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02x", c);
  return buf;
}

std::string Octal3(unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\%03o", c);
  return buf;
}

// The inside of a "..." literal of a C-like language holding `s`:
// backslash, line feed and tab as \\, \n and \t; other control characters,
// the characters HTML escaping would change and those in `alsoEscaped` by
// escape(c); a byte that starts no valid UTF-8 sequence by stray(c); the
// rest as it is.
template <class Escape, class Stray>
std::string StringBody(std::string_view s, std::string_view alsoEscaped, Escape escape, Stray stray) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = Utf8Length(s, i);
    if (n == 0) {
      out += stray(c);
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(s.substr(i, n));
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || HtmlSpecial(static_cast<char>(c)) ||
               alsoEscaped.find(static_cast<char>(c)) != std::string_view::npos) {
      out += escape(c);
    } else {
      out += static_cast<char>(c);
    }
    i += n;
  }
  return out;
}

// Argument `i` as text; a missing value (nil) is the empty text.
std::string_view TextArg(std::span<const tmpl::Value> args, size_t i) {
  const tmpl::Value& v = args[i];
  if (v.IsNil()) return {};
  if (v.kind() != tmpl::Value::Kind::Text) throw std::runtime_error("argument " + std::to_string(i + 1) + " is no text");
  return v.AsText();
}

std::string_view OneText(std::span<const tmpl::Value> args) {
  if (args.size() != 1) throw std::runtime_error("want 1 argument, got " + std::to_string(args.size()));
  return TextArg(args, 0);
}

// A function of one text argument returning text.
template <class Fn>
tmpl::Function TextFunction(Fn fn) {
  return [fn](std::span<const tmpl::Value> args) { return tmpl::Value::Text(fn(OneText(args))); };
}

// A name function: `prefix` and `rename` of its argument; a name that
// rename changed is reported.
template <class Rename>
tmpl::Function NameFunction(Warnings& warnings, std::string language, Rename rename, std::string prefix = "") {
  return [&warnings, language, rename, prefix](std::span<const tmpl::Value> args) {
    std::string_view in = OneText(args);
    std::string out = rename(in);
    if (out != in)
      warnings.Add("\"" + std::string(in) + "\" is no valid " + language + ": the code uses " + prefix + out);
    return tmpl::Value::Text(prefix + out);
  };
}

// The accessor name part for `s`: a Java name that does not make
// getClass(), which java.lang.Object declares final.
std::string AccessorPart(std::string_view s) {
  std::string out = naming::JavaName(s);
  if (out == "Class") out += '_';
  return out;
}

std::string PrintArgs(std::span<const tmpl::Value> args) {
  std::string out;
  for (const tmpl::Value& v : args) {
    switch (v.kind()) {
      case tmpl::Value::Kind::Text: out += v.AsText(); break;
      case tmpl::Value::Kind::Int: out += std::to_string(v.AsInt()); break;
      case tmpl::Value::Kind::Bool: out += v.AsBool() ? "true" : "false"; break;
      case tmpl::Value::Kind::Nil: break;
      default: throw std::runtime_error("warn takes texts, numbers and truth values");
    }
  }
  return out;
}

}  // namespace

void Warnings::Add(std::string text) {
  if (seen_.insert(text).second) list_.push_back(std::move(text));
}

std::string GoStringBody(std::string_view s, bool inTag) {
  // A byte outside UTF-8 stays that byte.
  return StringBody(s, inTag ? "`" : "", Hex2, Hex2);
}

std::string JavaStringBody(std::string_view s) {
  // Java text is Unicode: a stray byte becomes the replacement character.
  return StringBody(s, "", Octal3, [](unsigned char) { return std::string("\\uFFFD"); });
}

std::string SqlQuote(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

std::string SqlName(std::string_view name) {
  return IsAsciiIdentifier(name) && !IsSqlReserved(name) ? std::string(name) : SqlQuote(name);
}

tmpl::Functions CodeFunctions(Warnings& warnings) {
  tmpl::Functions f;
  f["goStr"] = TextFunction([](std::string_view s) { return GoStringBody(s, false); });
  f["goTag"] = TextFunction([](std::string_view s) { return GoStringBody(s, true); });
  f["javaStr"] = TextFunction(JavaStringBody);
  f["sqlQuote"] = TextFunction(SqlQuote);
  f["sqlName"] = TextFunction(SqlName);
  f["gormTable"] = TextFunction([](std::string_view s) {
    // gorm quotes a plain table name itself, splits one with a dot into
    // schema and table, and takes one with a blank as written.
    bool plain = s.find_first_of(" .`\"") == std::string_view::npos;
    return plain ? std::string(s) : SqlQuote(s) + " ";
  });
  f["goName"] = NameFunction(warnings, "Go name", naming::GoExportedName);
  f["javaName"] = NameFunction(warnings, "Java name", naming::JavaName);
  f["javaGetter"] = NameFunction(warnings, "Java accessor name", AccessorPart, "get");
  f["javaSetter"] = NameFunction(warnings, "Java accessor name", AccessorPart, "set");
  f["javaPackage"] = [&warnings](std::span<const tmpl::Value> args) {
    std::vector<std::string_view> parts;
    std::string plain;
    for (size_t i = 0; i < args.size(); ++i) {
      std::string_view p = TextArg(args, i);
      parts.push_back(p);
      if (p.empty()) continue;
      if (!plain.empty()) plain += '.';
      plain += p;
    }
    std::string out = naming::JavaPackageName(parts);
    if (out != plain) warnings.Add("\"" + plain + "\" is no valid Java package: the code uses " + out);
    return tmpl::Value::Text(std::move(out));
  };
  f["warn"] = [&warnings](std::span<const tmpl::Value> args) {
    warnings.Add(PrintArgs(args));
    return tmpl::Value::Text("");
  };
  return f;
}

}  // namespace vintrel::codegen
