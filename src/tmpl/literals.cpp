// Decoding of the literals an action may hold: quoted and raw strings,
// character constants and numbers, with the escapes and number forms of the
// usual Go-style syntax (0x, 0o, 0b prefixes, digit separators, hexadecimal
// floats).
#include "tmpl/literals.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

// Returns -1 for a non-hex character; ParseInt also uses it for decimal, octal and binary digits
// by checking the value against the base.
int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes one character or escape from the front of s, appends its bytes to out and advances s; s
// must not be empty. It returns false at an unescaped quote of the given kind or at a malformed
// escape.
bool UnquoteChar(std::string_view& s, char quote, std::string& out) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  // With '`' as quote nothing stops here, since raw strings have no quote inside them.
  if (c == static_cast<unsigned char>(quote) && (quote == '\'' || quote == '"')) return false;
  // A non-ASCII lead byte copies the whole UTF-8 sequence, of the width DecodeRune reports,
  // unchanged.
  if (c >= 0x80) {
    auto [r, w] = DecodeRune(s);
    out.append(s.substr(0, w));
    s.remove_prefix(w);
    return true;
  }
  if (c != '\\') {
    out.push_back(static_cast<char>(c));
    s.remove_prefix(1);
    return true;
  }
  // A backslash at the very end fails.
  if (s.size() <= 1) return false;
  char e = s[1];
  s.remove_prefix(2);
  switch (e) {
    case 'a': out.push_back('\a'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'v': out.push_back('\v'); return true;
    case '\\': out.push_back('\\'); return true;
    case '\'':
    case '"':
      // An escaped quote must match the enclosing kind: \' fails in a double-quoted string, and \"
      // fails in a character constant.
      if (e != quote) return false;
      out.push_back(e);
      return true;
    case 'x':
    case 'u':
    case 'U': {
      std::size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) return false;
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < n; ++i) {
        int h = HexVal(s[i]);
        if (h < 0) return false;
        v = v * 16 + static_cast<std::uint32_t>(h);
      }
      s.remove_prefix(n);
      if (e == 'x') {
        // \x appends one raw byte, e.g. \xff gives byte 0xFF, not the UTF-8 form of U+00FF.
        out.push_back(static_cast<char>(v));
        return true;
      }
      if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
      AppendRune(out, v);
      return true;
    }
    // An octal escape is three digits in all, the one already read plus two more: \101 gives 65,
    // 'A', while \400 is 256 and fails; s is advanced only after the checks pass.
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      if (s.size() < 2) return false;
      std::uint32_t v = static_cast<std::uint32_t>(e - '0');
      for (int i = 0; i < 2; ++i) {
        if (s[i] < '0' || s[i] > '7') return false;
        v = v * 8 + static_cast<std::uint32_t>(s[i] - '0');
      }
      if (v > 255) return false;
      s.remove_prefix(2);
      out.push_back(static_cast<char>(v));
      return true;
    }
    default:
      return false;
  }
}

// The first and last characters must be the same delimiter; out is appended to and never cleared,
// so after a failure it may hold partly decoded text.
bool Unquote(std::string_view lit, std::string& out) {
  if (lit.size() < 2) return false;
  char q = lit.front();
  if (lit.back() != q) return false;
  std::string_view body = lit.substr(1, lit.size() - 2);
  if (q == '`') {
    if (body.find('`') != std::string_view::npos) return false;
    // In raw strings carriage returns are dropped and everything else is kept verbatim, with no
    // escapes.
    for (char c : body)
      if (c != '\r') out.push_back(c);
    return true;
  }
  while (!body.empty()) {
    if (!UnquoteChar(body, q, out)) return false;
  }
  return true;
}

// An underscore must follow a digit or a base prefix and be followed by a digit: "1_000" and
// "0x_1" pass, while "_1", "1__0", "1_.5", "1._5" and "1_" fail.
bool UnderscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0') {
    // OR-ing 0x20 lower-cases an ASCII letter, so 'X', 'O' and 'B' match too.
    char b = static_cast<char>(s[1] | 0x20);
    if (b == 'x' || b == 'o' || b == 'b') {
      hex = b == 'x';
      i = 2;
      saw = '0';
    }
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    bool digit = (c >= '0' && c <= '9') || (hex && HexVal(c) >= 0);
    if (digit) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

bool ParseInt(std::string_view text, std::int64_t& out) {
  std::string s;
  // Underscores are dropped without any placement check.
  for (char c : text)
    if (c != '_') s.push_back(c);
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (s.size() - i >= 2 && s[i] == '0') {
    char b = static_cast<char>(s[i + 1] | 0x20);
    if (b == 'x') base = 16, i += 2;
    else if (b == 'o') base = 8, i += 2;
    else if (b == 'b') base = 2, i += 2;
    else base = 8, i += 1;
  }
  // Fails on a sign or prefix with no digits after it, e.g. "-" or "0x".
  if (i >= s.size()) return false;
  unsigned __int128 v = 0;
  for (; i < s.size(); ++i) {
    int d = HexVal(s[i]);
    if (d < 0 || d >= base) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Stopping once v exceeds 2^64 keeps the 128-bit value from overflowing: at most 2^64 times 16
    // plus 15 still fits.
    if (v > (static_cast<unsigned __int128>(1) << 64)) return false;
  }
  if (neg) {
    // A negative value may have magnitude 2^63, so "-9223372036854775808" yields the int64
    // minimum.
    if (v > (static_cast<unsigned __int128>(1) << 63)) return false;
    out = static_cast<std::int64_t>(-static_cast<__int128>(v));
  } else {
    if (v > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(v);
  }
  return true;
}

bool ParseFloat(std::string_view text, double& out) {
  std::string s;
  for (char c : text)
    if (c != '_') s.push_back(c);
  bool hex = s.find_first_of("xX") != std::string::npos;
  // Without this check strtod would accept a hex float with no 'p' exponent, e.g. "0x1.8".
  if (hex && s.find_first_of("pP") == std::string::npos) return false;
  for (char c : s) {
    // strtod also knows "inf" and "nan"; the lexer never produces them, but keep to digits.
    if (!(HexVal(c) >= 0 || c == '.' || c == '+' || c == '-' || c == 'x' || c == 'X' || c == 'p' || c == 'P' ||
          c == 'e' || c == 'E'))
      return false;
  }
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(s.c_str(), &end);
  // The whole string must be consumed, and an empty string fails.
  if (end != s.c_str() + s.size() || s.empty()) return false;
  // Overflow to infinity, e.g. "1e400", is rejected, while an underflow that reports ERANGE with a
  // finite result is accepted.
  if (errno == ERANGE && std::isinf(d)) return false;
  out = d;
  return true;
}

}  // namespace vintrel::tmpl::detail
