// CSS escapers: strings and url() bodies (hex escapes, kept from running
// into the next character), and the filter for values standing as property
// values or keywords (decoded first, then refused when they could leave the
// value or hold an expression or binding).
#include "tmpl/context.h"
#include "tmpl/escapers/languages.h"

namespace vintrel::tmpl::detail {
namespace {

constexpr AsciiTable MakeCssTable() {
  AsciiTable t{};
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

constexpr AsciiTable kCssTable = MakeCssTable();

bool IsCssSpace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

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

}  // namespace vintrel::tmpl::detail
