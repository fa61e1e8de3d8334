// The escaping functions. Each writes straight into the output buffer and
// copies runs of harmless bytes in one piece. The replacement tables match
// those of the contextual autoescaping model byte for byte (for example
// "&#34;" and "&#43;" in HTML, "\u0022" in JavaScript strings, "\22" in CSS).
#include "tmpl/escapers.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "tmpl/context.h"
#include "tmpl/format.h"
#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

constexpr std::string_view kFilterFailsafe = "ZgotmplZ";

using Table = std::array<std::string_view, 128>;

constexpr Table MakeHtmlTable(bool amp) {
  Table t{};
  t[0] = "\xEF\xBF\xBD";
  t['"'] = "&#34;";
  if (amp) t['&'] = "&amp;";
  t['\''] = "&#39;";
  t['+'] = "&#43;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  return t;
}

constexpr Table MakeNospaceTable() {
  Table t{};
  t[0] = "&#xfffd;";
  t['\t'] = "&#9;";
  t['\n'] = "&#10;";
  t['\v'] = "&#11;";
  t['\f'] = "&#12;";
  t['\r'] = "&#13;";
  t[' '] = "&#32;";
  t['"'] = "&#34;";
  t['&'] = "&amp;";
  t['\''] = "&#39;";
  t['+'] = "&#43;";
  t['<'] = "&lt;";
  t['='] = "&#61;";
  t['>'] = "&gt;";
  t['`'] = "&#96;";
  return t;
}

constexpr Table MakeBuiltinHtmlTable() {
  Table t{};
  t[0] = "\xEF\xBF\xBD";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  return t;
}

// Control characters in JavaScript strings and regexps.
constexpr Table MakeJsLowTable(Table t) {
  constexpr const char* kLow[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\u0008", "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int i = 0; i < 32; ++i) t[i] = kLow[i];
  return t;
}

constexpr Table MakeJsStrTable() {
  Table t{};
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

constexpr Table MakeJsRegexpTable() {
  Table t{};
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

constexpr Table MakeCssTable() {
  Table t{};
  t[0] = "\\0";
  t['\t'] = "\\9";
  t['\n'] = "\\a";
  t['\f'] = "\\c";
  t['\r'] = "\\d";
  t['"'] = "\\22";
  t['&'] = "\\26";
  t['\''] = "\\27";
  t['('] = "\\28";
  t[')'] = "\\29";
  t['+'] = "\\2b";
  t['/'] = "\\2f";
  t[':'] = "\\3a";
  t[';'] = "\\3b";
  t['<'] = "\\3c";
  t['>'] = "\\3e";
  t['\\'] = "\\\\";
  t['{'] = "\\7b";
  t['}'] = "\\7d";
  return t;
}

constexpr Table kHtmlTable = MakeHtmlTable(true);
constexpr Table kNospaceTable = MakeNospaceTable();
constexpr Table kBuiltinHtmlTable = MakeBuiltinHtmlTable();
constexpr Table kJsStrTable = MakeJsStrTable();
constexpr Table kJsRegexpTable = MakeJsRegexpTable();
constexpr Table kCssTable = MakeCssTable();

// Replaces ASCII bytes by the table; everything else is copied.
void ReplaceAscii(std::string_view s, const Table& t, std::string& out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 128 && !t[c].empty()) {
      out.append(s.data() + written, i - written);
      out.append(t[c]);
      written = i + 1;
    }
  }
  out.append(s.data() + written, s.size() - written);
}

// Like ReplaceAscii, plus U+2028 and U+2029 as JavaScript escapes.
void ReplaceJs(std::string_view s, const Table& t, std::string& out) {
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
      out.append(s.data() + written, i - written);
      out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      written = i + 3;
      i += 2;
    }
  }
  out.append(s.data() + written, s.size() - written);
}

void NospaceEscape(std::string_view s, std::string& out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 128) {
      if (!kNospaceTable[c].empty()) {
        out.append(s.data() + written, i - written);
        out.append(kNospaceTable[c]);
        written = i + 1;
      }
      ++i;
      continue;
    }
    auto [r, w] = DecodeRune(s.substr(i));
    // Noncharacters and the specials block (also what invalid bytes decode to)
    // are written as references: some browsers mishandle them unquoted.
    if ((r >= 0xFDD0 && r <= 0xFDEF) || (r >= 0xFFF0 && r <= 0xFFFF)) {
      out.append(s.data() + written, i - written);
      char buf[16];
      std::snprintf(buf, sizeof buf, "&#x%x;", r);
      out += buf;
      written = i + w;
    }
    i += w;
  }
  out.append(s.data() + written, s.size() - written);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsCssSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

void CssEscape(std::string_view s, std::string& out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 128 || kCssTable[c].empty()) continue;
    out.append(s.data() + written, i - written);
    std::string_view repl = kCssTable[c];
    out.append(repl);
    written = i + 1;
    // A hex escape must not run into a following hex digit or swallow a space.
    if (repl != "\\\\" && (written == s.size() || IsHex(s[written]) || IsCssSpace(s[written]))) out.push_back(' ');
  }
  out.append(s.data() + written, s.size() - written);
}

void CssValueFilter(std::string_view s, std::string& out) {
  std::string b = DecodeCss(s);
  std::string id;
  for (std::size_t i = 0; i < b.size(); ++i) {
    char c = b[i];
    switch (c) {
      case 0: case '"': case '\'': case '(': case ')': case '/': case ';': case '@': case '[': case '\\': case ']':
      // "<" and ">" too: around a "/" of the template ("{{.A}}/{{.B}}"), two
      // values could close the style element.
      case '`': case '{': case '}': case '<': case '>':
        out += kFilterFailsafe;
        return;
      case '-':
        if (i != 0 && b[i - 1] == '-') {
          out += kFilterFailsafe;
          return;
        }
        break;
      default: {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && IsCssNmchar(u)) id.push_back(static_cast<char>(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u));
      }
    }
  }
  if (id.find("expression") != std::string::npos || id.find("mozbinding") != std::string::npos) {
    out += kFilterFailsafe;
    return;
  }
  out += b;
}

void HtmlNameFilter(std::string_view s, std::string& out) {
  if (s.empty()) {
    // An empty name would let a value attach to the previous attribute.
    out += kFilterFailsafe;
    return;
  }
  std::string lower;
  for (char c : s) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (AttrType(lower) != ContentType::Plain) {
    out += kFilterFailsafe;
    return;
  }
  for (char c : lower) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) {
      out += kFilterFailsafe;
      return;
    }
  }
  out += lower;
}

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Relative URLs and the http, https and mailto schemes are safe.
bool IsSafeUrl(std::string_view s) {
  std::size_t colon = s.find(':');
  if (colon == std::string_view::npos) return true;
  std::string_view protocol = s.substr(0, colon);
  if (protocol.find('/') != std::string_view::npos) return true;
  return EqualFoldAscii(protocol, "http") || EqualFoldAscii(protocol, "https") || EqualFoldAscii(protocol, "mailto");
}

void UrlFilter(std::string_view s, std::string& out) {
  if (!IsSafeUrl(s)) {
    out += "#";
    out += kFilterFailsafe;
    return;
  }
  out.append(s);
}

// Percent-encodes what a URL may not hold as it is. With `norm`, reserved
// characters and existing %xx escapes are kept (the value is a whole URL or
// its path); without, everything but unreserved characters is encoded (the
// value is a query or fragment part).
void ProcessUrl(std::string_view s, bool norm, std::string& out) {
  static const char kHex[] = "0123456789abcdef";
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '!': case '#': case '$': case '&': case '*': case '+': case ',': case '/': case ':': case ';': case '=':
      case '?': case '@': case '[': case ']':
        if (norm) continue;
        break;
      case '-': case '.': case '_': case '~':
        continue;
      case '%':
        if (norm && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) continue;
        break;
      default:
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    }
    out.append(s.data() + written, i - written);
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
    written = i + 1;
  }
  out.append(s.data() + written, s.size() - written);
}

bool IsHtmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsHtmlSpaceOrAsciiAlnum(unsigned char c) {
  return IsHtmlSpace(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void FilterSrcsetElement(std::string_view s, std::size_t left, std::size_t right, std::string& out) {
  std::size_t start = left;
  while (start < right && IsHtmlSpace(static_cast<unsigned char>(s[start]))) ++start;
  std::size_t end = right;
  for (std::size_t i = start; i < right; ++i) {
    if (IsHtmlSpace(static_cast<unsigned char>(s[i]))) {
      end = i;
      break;
    }
  }
  std::string_view url = s.substr(start, end - start);
  if (IsSafeUrl(url)) {
    bool metadata_ok = true;
    for (std::size_t i = end; i < right; ++i) {
      if (!IsHtmlSpaceOrAsciiAlnum(static_cast<unsigned char>(s[i]))) {
        metadata_ok = false;
        break;
      }
    }
    if (metadata_ok) {
      out.append(s.substr(left, start - left));
      ProcessUrl(url, true, out);
      out.append(s.substr(end, right - end));
      return;
    }
  }
  out += "#";
  out += kFilterFailsafe;
}

void SrcsetEscape(std::string_view s, std::string& out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ',') {
      FilterSrcsetElement(s, written, i, out);
      out.push_back(',');
      written = i + 1;
    }
  }
  FilterSrcsetElement(s, written, s.size(), out);
}

void JsRegexpEscape(std::string_view s, std::string& out) {
  std::size_t before = out.size();
  ReplaceJs(s, kJsRegexpTable, out);
  // An empty pattern would turn /{{.X}}/ into a line comment.
  if (out.size() == before) out += "(?:)";
}

// The html function: HTML-escapes without touching "+".
void BuiltinHtml(std::string_view s, std::string& out) { ReplaceAscii(s, kBuiltinHtmlTable, out); }

// The js function.
void BuiltinJs(std::string_view s, std::string& out) {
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

// The urlquery function: form encoding of a query component.
void BuiltinUrlquery(std::string_view s, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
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
      if (std::isnan(f) || std::isinf(f)) {
        std::string s;
        AppendFloat(s, f, 'g', -1);
        err = "json: unsupported value: " + s;
        return false;
      }
      double a = std::fabs(f);
      bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
      std::size_t at = out.size();
      AppendFloat(out, f, exp ? 'e' : 'f', -1);
      if (exp) {
        // e-09 becomes e-9.
        std::size_t n = out.size() - at;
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

void JsValEscape(const Value& v, std::string& out) {
  std::string b, err;
  if (!Json(v, b, err, 0)) {
    // A space first so that x/{{.}} cannot turn into a line comment.
    std::string msg = err;
    for (std::size_t p = msg.find("*/"); p != std::string::npos; p = msg.find("*/", p)) msg.replace(p, 2, "* /");
    out += " /* " + msg + " */null ";
    return;
  }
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

void ApplyEscaper(Func f, std::string_view in, std::string& out) {
  switch (f) {
    case Func::HtmlEscaper:
    case Func::RcdataEscaper:
    case Func::AttrEscaper: ReplaceAscii(in, kHtmlTable, out); return;
    case Func::NospaceEscaper: NospaceEscape(in, out); return;
    case Func::CommentEscaper: return;
    case Func::HtmlNameFilter: HtmlNameFilter(in, out); return;
    case Func::UrlFilter: UrlFilter(in, out); return;
    case Func::UrlEscaper: ProcessUrl(in, false, out); return;
    case Func::UrlNormalizer: ProcessUrl(in, true, out); return;
    case Func::SrcsetEscaper: SrcsetEscape(in, out); return;
    case Func::JsStrEscaper: ReplaceJs(in, kJsStrTable, out); return;
    case Func::JsRegexpEscaper: JsRegexpEscape(in, out); return;
    case Func::JsValEscaper: JsValEscape(Value::TextRef(in), out); return;
    case Func::CssEscaper: CssEscape(in, out); return;
    case Func::CssValueFilter: CssValueFilter(in, out); return;
    case Func::Html: BuiltinHtml(in, out); return;
    case Func::Js: BuiltinJs(in, out); return;
    case Func::Urlquery: BuiltinUrlquery(in, out); return;
    default: out.append(in); return;
  }
}

std::string_view EscaperInput(Func first, const Value& v, std::string& buf) {
  if (v.kind() == Value::Kind::Text) return v.AsText();
  if (v.IsNil()) {
    bool evaluates_args = first == Func::Html || first == Func::Js || first == Func::Urlquery;
    return evaluates_args ? std::string_view("<no value>") : std::string_view();
  }
  buf.clear();
  AppendValue(buf, v);
  return buf;
}

}  // namespace vintrel::tmpl::detail
