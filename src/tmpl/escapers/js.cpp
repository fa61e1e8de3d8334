// JavaScript escapers: string and regular-expression bodies (backslash
// escapes, with U+2028 and U+2029 escaped as JavaScript requires), values as
// JSON padded so they cannot run into neighbouring tokens, and the js
// function templates may call themselves.
#include <cmath>
#include <cstdio>
#include <string>

#include "tmpl/escapers.h"
#include "tmpl/escapers/languages.h"
#include "tmpl/format.h"
#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

// Control characters in JavaScript strings and regexps.
constexpr AsciiTable MakeJsLowTable(AsciiTable t) {
  constexpr const char* kLow[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\u0008", "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  // Overwrites all 32 control entries of the copy it was given, so both tables below share these
  // escapes whatever the caller set there.
  for (int i = 0; i < 32; ++i) t[i] = kLow[i];
  return t;
}

constexpr AsciiTable MakeJsStrTable() {
  AsciiTable t{};
  t['"'] = "\\u0022";
  t['`'] = "\\u0060";
  t['&'] = "\\u0026";
  t['\''] = "\\u0027";
  t['+'] = "\\u002b";
  t['/'] = "\\/";
  t['<'] = "\\u003c";
  t['>'] = "\\u003e";
  t['\\'] = "\\\\";
  return MakeJsLowTable(t);
}

constexpr AsciiTable MakeJsRegexpTable() {
  AsciiTable t{};
  // Besides the string escapes, every regular-expression metacharacter is backslash-escaped so the
  // value matches only itself; "a.b" becomes a\.b and no longer matches "axb".
  t['"'] = "\\u0022";
  t['$'] = "\\$";
  t['&'] = "\\u0026";
  t['\''] = "\\u0027";
  t['('] = "\\(";
  t[')'] = "\\)";
  t['*'] = "\\*";
  t['+'] = "\\u002b";
  t['-'] = "\\-";
  t['.'] = "\\.";
  t['/'] = "\\/";
  t['<'] = "\\u003c";
  t['>'] = "\\u003e";
  t['?'] = "\\?";
  t['['] = "\\[";
  t['\\'] = "\\\\";
  t[']'] = "\\]";
  t['^'] = "\\^";
  t['{'] = "\\{";
  t['|'] = "\\|";
  t['}'] = "\\}";
  return MakeJsLowTable(t);
}

constexpr AsciiTable kJsStrTable = MakeJsStrTable();
constexpr AsciiTable kJsRegexpTable = MakeJsRegexpTable();

// Replaces ASCII bytes by the table, and U+2028 and U+2029 (line ends to
// JavaScript, not to JSON) by their escapes; everything else is copied.
void ReplaceJs(std::string_view s, const AsciiTable& t, std::string& out) {
  // Start of the input not yet copied; untouched bytes are appended in runs, not one by one.
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 128) {
      if (!t[c].empty()) {
        out.append(s.data() + written, i - written);
        out.append(t[c]);
        written = i + 1;
      }
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9. The check requires all three to be
      // present, so a truncated sequence at the end is copied unchanged; i += 2 plus the loop's
      // ++i steps past all three.
      out.append(s.data() + written, i - written);
      out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      written = i + 3;
      i += 2;
    }
  }
  out.append(s.data() + written, s.size() - written);
}

// JSON text of a string, with <, > and & escaped so it can sit in HTML.
void JsonString(std::string_view s, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // Printable ASCII other than the quote, backslash, '<', '>' and '&' stays in the pending
      // run.
      if (b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&') {
        ++i;
        continue;
      }
      out.append(s.data() + start, i - start);
      switch (b) {
        case '\\': case '"':
          out.push_back('\\');
          out.push_back(static_cast<char>(b));
          break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back(kHex[b >> 4]);
          out.push_back(kHex[b & 0xF]);
      }
      ++i;
      start = i;
      continue;
    }
    auto [r, w] = DecodeRune(s.substr(i));
    if (r == kRuneError && w == 1) {
      out.append(s.data() + start, i - start);
      out += "\\ufffd";
      ++i;
      start = i;
      continue;
    }
    if (r == 0x2028 || r == 0x2029) {
      out.append(s.data() + start, i - start);
      out += r == 0x2028 ? "\\u2028" : "\\u2029";
      i += w;
      start = i;
      continue;
    }
    i += w;
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

// JSON text of a value; false with an error message for values JSON cannot hold.
bool Json(const Value& v, std::string& out, std::string& err, int depth) {
  // Depth starts at 0 for the top value, so up to 33 nested levels of lists, maps and records are
  // written before this refuses.
  if (depth > 32) {
    err = "json: unsupported value: nesting too deep";
    return false;
  }
  switch (v.kind()) {
    case Value::Kind::Nil: out += "null"; return true;
    case Value::Kind::Bool: out += v.AsBool() ? "true" : "false"; return true;
    case Value::Kind::Int: out += std::to_string(v.AsInt()); return true;
    case Value::Kind::Float: {
      double f = v.AsFloat();
      // JSON has no NaN or infinity; the error text shows the value in the 'g' format.
      if (std::isnan(f) || std::isinf(f)) {
        std::string s;
        AppendFloat(s, f, 'g', -1);
        err = "json: unsupported value: " + s;
        return false;
      }
      double a = std::fabs(f);
      // Exponent form only for magnitudes below 1e-6 or from 1e21 up. Zero and everything between
      // are written in plain decimal, so 1e20 prints as digits and 1e21 with an exponent.
      bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
      std::size_t at = out.size();
      AppendFloat(out, f, exp ? 'e' : 'f', -1);
      if (exp) {
        // e-09 becomes e-9.
        std::size_t n = out.size() - at;
        // Only the last four characters are checked, so this drops one leading zero from a
        // negative exponent whose last digit follows it; positive exponents are left as written.
        if (n >= 4 && out[out.size() - 4] == 'e' && out[out.size() - 3] == '-' && out[out.size() - 2] == '0') {
          out[out.size() - 2] = out[out.size() - 1];
          out.pop_back();
        }
      }
      return true;
    }
    case Value::Kind::Text: JsonString(v.AsText(), out); return true;
    case Value::Kind::List: {
      const List& l = v.AsList();
      out.push_back('[');
      // Elements are joined by commas. The first failing element stops the whole value and leaves
      // partial text in out, which JsValEscape then discards.
      for (std::size_t i = 0, n = l.Size(); i < n; ++i) {
        if (i) out.push_back(',');
        if (!Json(l.At(i), out, err, depth + 1)) return false;
      }
      out.push_back(']');
      return true;
    }
    case Value::Kind::Map: {
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : v.AsMap().entries()) {
        if (!first) out.push_back(',');
        first = false;
        JsonString(k, out);
        out.push_back(':');
        if (!Json(e, out, err, depth + 1)) return false;
      }
      out.push_back('}');
      return true;
    }
    case Value::Kind::Record: {
      const Record& r = v.AsRecord();
      out.push_back('{');
      bool first = true;
      for (std::string_view name : r.FieldNames()) {
        if (!first) out.push_back(',');
        first = false;
        JsonString(name, out);
        out.push_back(':');
        // A listed field name that Field does not return is written as null.
        std::optional<Value> e = r.Field(name);
        if (!Json(e ? *e : Value(), out, err, depth + 1)) return false;
      }
      out.push_back('}');
      return true;
    }
  }
  return true;
}

bool IsJsIdentPart(std::uint32_t r) {
  return r == '$' || (r >= '0' && r <= '9') || (r >= 'A' && r <= 'Z') || r == '_' || (r >= 'a' && r <= 'z');
}

}  // namespace

void JsStrEscape(std::string_view s, std::string& out) { ReplaceJs(s, kJsStrTable, out); }

void JsRegexpEscape(std::string_view s, std::string& out) {
  std::size_t before = out.size();
  // ReplaceJs writes at least one byte for every input byte, so the output keeps its length only
  // for empty input.
  ReplaceJs(s, kJsRegexpTable, out);
  // An empty pattern would turn /{{.X}}/ into a line comment.
  if (out.size() == before) out += "(?:)";
}

void BuiltinJs(std::string_view s, std::string& out) {
  // Upper-case hex and backslash escapes for quotes, unlike the string escaper, and '=' is escaped
  // as well.
  static const char kHex[] = "0123456789ABCDEF";
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::string_view repl;
    char buf[16];
    std::size_t w = 1;
    if (c < 0x80) {
      switch (c) {
        case '\\': repl = "\\\\"; break;
        case '\'': repl = "\\'"; break;
        case '"': repl = "\\\""; break;
        case '<': repl = "\\u003C"; break;
        case '>': repl = "\\u003E"; break;
        case '&': repl = "\\u0026"; break;
        case '=': repl = "\\u003D"; break;
        default:
          if (c < ' ') {
            buf[0] = '\\'; buf[1] = 'u'; buf[2] = '0'; buf[3] = '0';
            buf[4] = kHex[c >> 4];
            buf[5] = kHex[c & 0xF];
            repl = std::string_view(buf, 6);
          }
      }
    } else {
      auto [r, rw] = DecodeRune(s.substr(i));
      w = rw;
      if (!IsPrintRune(r) && !(r == kRuneError && rw == 1)) {
        std::snprintf(buf, sizeof buf, "\\u%04X", r);
        repl = buf;
      }
    }
    if (!repl.empty()) {
      out.append(s.data() + written, i - written);
      out.append(repl);
      written = i + w;
    }
    i += w;
  }
  out.append(s.data() + written, s.size() - written);
}

void JsValEscape(const Value& v, std::string& out) {
  std::string b, err;
  if (!Json(v, b, err, 0)) {
    // A space first so that x/{{.}} cannot turn into a line comment.
    std::string msg = err;
    for (std::size_t p = msg.find("*/"); p != std::string::npos; p = msg.find("*/", p)) msg.replace(p, 2, "* /");
    out += " /* " + msg + " */null ";
    return;
  }
  // Empty JSON text is written as null, with spaces around it like the failure case.
  if (b.empty()) {
    out += " null ";
    return;
  }
  // Keep identifiers and numbers from running into keywords around them.
  bool pad = IsJsIdentPart(DecodeRune(b).first) || IsJsIdentPart(DecodeLastRune(b).first);
  if (pad) out.push_back(' ');
  out += b;
  if (pad) out.push_back(' ');
}

}  // namespace vintrel::tmpl::detail
