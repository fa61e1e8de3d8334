// HTML escapers: element content, RCDATA and quoted attribute values
// (character references for the few bytes that matter there), unquoted
// attribute values (every byte that could end the value too), attribute
// names (only names that carry no script, style or URL pass), and the html
// function templates may call themselves.
#include <cstdio>

#include "tmpl/context.h"
#include "tmpl/escapers/languages.h"
#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

constexpr AsciiTable MakeHtmlTable(bool amp) {
  AsciiTable t{};
  t[0] = "\xEF\xBF\xBD";
  t['"'] = "&#34;";
  if (amp) t['&'] = "&amp;";
  t['\''] = "&#39;";
  t['+'] = "&#43;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  return t;
}

constexpr AsciiTable MakeNospaceTable() {
  AsciiTable t{};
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

constexpr AsciiTable MakeBuiltinHtmlTable() {
  AsciiTable t{};
  t[0] = "\xEF\xBF\xBD";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  return t;
}

constexpr AsciiTable kHtmlTable = MakeHtmlTable(true);
constexpr AsciiTable kNospaceTable = MakeNospaceTable();
constexpr AsciiTable kBuiltinHtmlTable = MakeBuiltinHtmlTable();

// Replaces ASCII bytes by the table; everything else is copied.
void ReplaceAscii(std::string_view s, const AsciiTable& t, std::string& out) {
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

}  // namespace

void HtmlEscape(std::string_view s, std::string& out) { ReplaceAscii(s, kHtmlTable, out); }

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

void BuiltinHtml(std::string_view s, std::string& out) { ReplaceAscii(s, kBuiltinHtmlTable, out); }

}  // namespace vintrel::tmpl::detail
