// Value formatting with Go-style verbs and flags. Floats use the shortest
// representation that reads back exactly (std::to_chars) and are laid out
// with the same rules for switching to exponent form.
#include "tmpl/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

constexpr int kMaxPrintDepth = 32;  // records may refer to themselves

struct Flags {
  bool minus = false, plus = false, sharp = false, space = false, zero = false;
  bool plus_v = false, sharp_v = false;  // %+v (field names) and %#v (Go syntax)
  bool wid_present = false, prec_present = false;
  int wid = 0, prec = 0;
};

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  while (!s.empty()) {
    auto [r, w] = DecodeRune(s);
    s.remove_prefix(w);
    ++n;
  }
  return n;
}

void WritePadding(std::string& out, int n, bool zero) {
  if (n > 0) out.append(static_cast<std::size_t>(n), zero ? '0' : ' ');
}

// Appends b padded to the width in the flags.
void Pad(std::string& out, std::string_view b, const Flags& f) {
  if (!f.wid_present || f.wid == 0) {
    out.append(b);
    return;
  }
  int width = f.wid - static_cast<int>(RuneCount(b));
  if (!f.minus) {
    WritePadding(out, width, f.zero);
    out.append(b);
  } else {
    out.append(b);
    WritePadding(out, width, false);
  }
}

// Decimal digits of a finite, non-negative double: d holds the significant
// digits without trailing zeros, dp the position of the decimal point.
struct Digits {
  std::string d;
  int dp = 0;
};

Digits ToDigits(double v, int sig /* <0: shortest */) {
  Digits out;
  if (v == 0) return out;
  char buf[64];
  std::to_chars_result r;
  if (sig < 0) r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  else r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, sig - 1);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  for (char c : mant)
    if (c != '.') out.d.push_back(c);
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  out.dp = exp + 1;
  if (out.d.empty()) out.dp = 0;
  return out;
}

void FmtE(std::string& dst, const Digits& d, int prec, char fmt) {
  dst.push_back(d.d.empty() ? '0' : d.d[0]);
  if (prec > 0) {
    dst.push_back('.');
    int nd = static_cast<int>(d.d.size());
    int i = 1;
    int m = std::min(nd, prec + 1);
    if (i < m) {
      dst.append(d.d, 1, static_cast<std::size_t>(m - 1));
      i = m;
    }
    for (; i <= prec; ++i) dst.push_back('0');
  }
  dst.push_back(fmt);
  int exp = d.d.empty() ? 0 : d.dp - 1;
  char sign = '+';
  if (exp < 0) {
    sign = '-';
    exp = -exp;
  }
  dst.push_back(sign);
  if (exp < 10) {
    dst.push_back('0');
    dst.push_back(static_cast<char>('0' + exp));
  } else if (exp < 100) {
    dst.push_back(static_cast<char>('0' + exp / 10));
    dst.push_back(static_cast<char>('0' + exp % 10));
  } else {
    dst.push_back(static_cast<char>('0' + exp / 100));
    dst.push_back(static_cast<char>('0' + exp / 10 % 10));
    dst.push_back(static_cast<char>('0' + exp % 10));
  }
}

void FmtF(std::string& dst, const Digits& d, int prec) {
  int nd = static_cast<int>(d.d.size());
  if (d.dp > 0) {
    int m = std::min(nd, d.dp);
    dst.append(d.d, 0, static_cast<std::size_t>(m));
    for (; m < d.dp; ++m) dst.push_back('0');
  } else {
    dst.push_back('0');
  }
  if (prec > 0) {
    dst.push_back('.');
    for (int i = 1; i <= prec; ++i) {
      int j = d.dp + i - 1;
      dst.push_back(j >= 0 && j < nd ? d.d[static_cast<std::size_t>(j)] : '0');
    }
  }
}

// strconv-style formatting of |v| (no sign) in format e, f or g.
void FormatAbs(std::string& dst, double v, char fmt, int prec) {
  char lower = static_cast<char>(fmt | 0x20);
  bool shortest = prec < 0;
  if (lower == 'f' && !shortest) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
    if (r.ec == std::errc()) {
      dst.append(buf, r.ptr);
      return;
    }
  }
  Digits d;
  if (shortest) {
    d = ToDigits(v, -1);
    int nd = static_cast<int>(d.d.size());
    if (lower == 'e') prec = std::max(nd - 1, 0);
    else if (lower == 'f') prec = std::max(nd - d.dp, 0);
    else prec = nd;
  } else if (lower == 'e') {
    d = ToDigits(v, prec + 1);
  } else {  // g
    if (prec == 0) prec = 1;
    d = ToDigits(v, prec);
  }
  int nd = static_cast<int>(d.d.size());
  if (lower == 'e') return FmtE(dst, d, prec, fmt);
  if (lower == 'f') return FmtF(dst, d, prec);
  int eprec = prec;
  if (eprec > nd && nd >= d.dp) eprec = nd;
  if (shortest) eprec = 6;
  int exp = d.dp - 1;
  if (v == 0) exp = 0;
  if (exp < -4 || exp >= eprec) {
    if (prec > nd) prec = nd;
    return FmtE(dst, d, prec - 1, fmt == 'G' ? 'E' : 'e');
  }
  if (prec > d.dp) prec = nd;
  FmtF(dst, d, std::max(prec - d.dp, 0));
}

void AppendInteger(std::string& out, std::int64_t value, int base, char verb, const Flags& f) {
  static const char kLower[] = "0123456789abcdefx";
  static const char kUpper[] = "0123456789ABCDEFX";
  const char* digits = verb == 'X' ? kUpper : kLower;
  bool negative = value < 0;
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  int prec = 0;
  if (f.prec_present) {
    prec = f.prec;
    if (prec == 0 && u == 0) {
      WritePadding(out, f.wid, false);
      return;
    }
  } else if (f.zero && f.wid_present) {
    prec = f.wid;
    if (negative || f.plus || f.space) --prec;
  }
  std::string buf;
  do {
    buf.push_back(digits[u % static_cast<unsigned>(base)]);
    u /= static_cast<unsigned>(base);
  } while (u != 0);
  while (static_cast<int>(buf.size()) < prec) buf.push_back('0');
  if (f.sharp) {
    if (base == 2) buf += "b0";
    else if (base == 8 && buf.back() != '0') buf.push_back('0');
    else if (base == 16) buf += std::string(1, digits[16]) + "0";
  }
  if (verb == 'O') buf += "o0";
  if (negative) buf.push_back('-');
  else if (f.plus) buf.push_back('+');
  else if (f.space) buf.push_back(' ');
  std::string s(buf.rbegin(), buf.rend());
  Flags g = f;
  g.zero = false;
  Pad(out, s, g);
}

// Binary exponent form (%b): decimal mantissa, "p", signed exponent.
void FormatBinary(std::string& dst, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mant = bits & ((std::uint64_t{1} << 52) - 1);
  if (exp == 0) ++exp;
  else mant |= std::uint64_t{1} << 52;
  exp += -1023 - 52;
  dst += std::to_string(mant);
  dst.push_back('p');
  if (exp >= 0) dst.push_back('+');
  dst += std::to_string(exp);
}

// Hexadecimal form (%x, %X): 0x1.hhhp±dd, rounded to prec hex digits when prec >= 0.
void FormatHexFloat(std::string& dst, double v, char fmt, int prec) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mant = bits & ((std::uint64_t{1} << 52) - 1);
  if (exp == 0) ++exp;
  else mant |= std::uint64_t{1} << 52;
  exp += -1023;
  if (mant == 0) exp = 0;
  mant <<= 60 - 52;
  while (mant != 0 && (mant & (std::uint64_t{1} << 60)) == 0) {
    mant <<= 1;
    --exp;
  }
  if (prec >= 0 && prec < 15) {
    unsigned shift = static_cast<unsigned>(prec * 4);
    std::uint64_t extra = (mant << shift) & ((std::uint64_t{1} << 60) - 1);
    mant >>= 60 - shift;
    if ((extra | (mant & 1)) > (std::uint64_t{1} << 59)) ++mant;
    mant <<= 60 - shift;
    if (mant & (std::uint64_t{1} << 61)) {
      mant >>= 1;
      ++exp;
    }
  }
  const char* hex = fmt == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  dst.push_back('0');
  dst.push_back(fmt);
  dst.push_back(static_cast<char>('0' + ((mant >> 60) & 1)));
  mant <<= 4;
  if (prec < 0 && mant != 0) {
    dst.push_back('.');
    while (mant != 0) {
      dst.push_back(hex[(mant >> 60) & 15]);
      mant <<= 4;
    }
  } else if (prec > 0) {
    dst.push_back('.');
    for (int i = 0; i < prec; ++i) {
      dst.push_back(hex[(mant >> 60) & 15]);
      mant <<= 4;
    }
  }
  dst.push_back(fmt == 'X' ? 'P' : 'p');
  dst.push_back(exp < 0 ? '-' : '+');
  if (exp < 0) exp = -exp;
  std::string e = std::to_string(exp);
  if (e.size() < 2) e.insert(e.begin(), '0');
  dst += e;
}

// Formats a float for verb (one of b e E f g G x X), prec -1 for the
// shortest form, with the sign, '#', space, '+' and zero-padding rules.
void FmtFloat(std::string& out, double v, char verb, int prec, const Flags& f) {
  if (f.prec_present) prec = f.prec;
  std::string num;  // always starts with a sign character
  if (std::isnan(v)) {
    num = "+NaN";
  } else if (std::isinf(v)) {
    num = v < 0 ? "-Inf" : "+Inf";
  } else {
    num.push_back(std::signbit(v) ? '-' : '+');
    double a = std::fabs(v);
    if (verb == 'b') FormatBinary(num, a);
    else if (verb == 'x' || verb == 'X') FormatHexFloat(num, a, verb, prec);
    else FormatAbs(num, a, verb, prec);
  }
  if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
  if (num[1] == 'I' || num[1] == 'N') {
    Flags g = f;
    g.zero = false;
    if (num[1] == 'N' && !f.space && !f.plus) num.erase(0, 1);
    Pad(out, num, g);
    return;
  }
  if (f.sharp && verb != 'b') {
    // '#' keeps the decimal point and, for %g, the trailing zeros.
    int digits = 0;
    if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') digits = prec == -1 ? 6 : prec;
    std::string tail;
    bool has_point = false, saw_nonzero = false;
    for (std::size_t i = 1; i < num.size(); ++i) {
      char c = num[i];
      if (c == '.') {
        has_point = true;
      } else if (c == 'p' || c == 'P') {
        tail = num.substr(i);
        num.resize(i);
        break;
      } else if ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X') {
        tail = num.substr(i);
        num.resize(i);
        break;
      } else {
        if (c != '0') saw_nonzero = true;
        if (saw_nonzero) --digits;
      }
    }
    if (!has_point) {
      if (num.size() == 2 && num[1] == '0') --digits;
      num.push_back('.');
    }
    while (digits > 0) {
      num.push_back('0');
      --digits;
    }
    num += tail;
  }
  if (f.plus || num[0] != '+') {
    if (f.zero && f.wid_present && f.wid > static_cast<int>(num.size())) {
      out.push_back(num[0]);
      WritePadding(out, f.wid - static_cast<int>(num.size()), true);
      out.append(num, 1);
      return;
    }
    Pad(out, num, f);
    return;
  }
  Pad(out, std::string_view(num).substr(1), f);
}

void AppendQuotedRune(std::string& out, std::uint32_t r, char quote, bool ascii_only) {
  if (r == static_cast<unsigned char>(quote) || r == '\\') {
    out.push_back('\\');
    out.push_back(static_cast<char>(r));
    return;
  }
  if (ascii_only ? (r < 0x80 && IsPrintRune(r)) : IsPrintRune(r)) {
    AppendRune(out, r);
    return;
  }
  char buf[16];
  switch (r) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
  }
  if (r < ' ' || r == 0x7f) std::snprintf(buf, sizeof buf, "\\x%02x", r);
  else if (r < 0x10000) std::snprintf(buf, sizeof buf, "\\u%04x", r);
  else std::snprintf(buf, sizeof buf, "\\U%08x", r);
  out += buf;
}

std::string_view TruncateRunes(std::string_view s, const Flags& f) {
  if (!f.prec_present) return s;
  std::size_t i = 0;
  for (int n = 0; n < f.prec && i < s.size(); ++n) i += DecodeRune(s.substr(i)).second;
  return s.substr(0, i);
}

void AppendHexString(std::string& out, std::string_view s, char verb, const Flags& f) {
  const char* digits = verb == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  std::size_t length = s.size();
  if (f.prec_present && static_cast<std::size_t>(f.prec) < length) length = static_cast<std::size_t>(f.prec);
  std::string buf;
  for (std::size_t i = 0; i < length; ++i) {
    if (f.space && i > 0) buf.push_back(' ');
    if (f.sharp && (f.space || i == 0)) {
      buf.push_back('0');
      buf.push_back(verb == 'X' ? 'X' : 'x');
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    buf.push_back(digits[c >> 4]);
    buf.push_back(digits[c & 0xF]);
  }
  Pad(out, buf, f);
}

void PrintValue(std::string& out, const Value& v, char verb, const Flags& f, int depth);

// An element inside a list, map or record: nil shows as "<nil>" whatever the verb.
void PrintElement(std::string& out, const Value& e, char verb, const Flags& f, int depth) {
  if (e.IsNil()) out += f.sharp_v ? "interface {}(nil)" : "<nil>";
  else PrintValue(out, e, verb, f, depth);
}

// Whether s can be written between backquotes unchanged.
bool CanBackquote(std::string_view s) {
  while (!s.empty()) {
    auto [r, w] = DecodeRune(s);
    s.remove_prefix(w);
    if (w > 1) {
      if (r == 0xFEFF) return false;
      continue;
    }
    if (r == kRuneError) return false;
    if ((r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
  }
  return true;
}

// A verb the value's kind has no meaning for: "%!d(string=abc)".
void BadVerb(std::string& out, const Value& v, char verb, const Flags& f, int depth) {
  out += "%!";
  out.push_back(verb);
  out.push_back('(');
  if (v.IsNil()) {
    out += "<nil>";
  } else {
    out += TypeName(v);
    out.push_back('=');
    PrintValue(out, v, 'v', f, depth);
  }
  out.push_back(')');
}

// The verb handlers: each prints one kind of value for the verbs its row in
// kVerbRows gives it.
using VerbHandler = void (*)(std::string& out, const Value& v, char verb, const Flags& f, int depth);

void PrintNil(std::string& out, const Value&, char, const Flags& f, int) { Pad(out, "<nil>", f); }

void PrintBool(std::string& out, const Value& v, char, const Flags& f, int) {
  Pad(out, v.AsBool() ? "true" : "false", f);
}

template <int kBase>
void PrintInteger(std::string& out, const Value& v, char verb, const Flags& f, int) {
  AppendInteger(out, v.AsInt(), kBase, verb, f);
}

// The character an integer stands for; U+FFFD when it is no code point.
std::uint32_t RuneOf(std::int64_t i) { return i < 0 || i > 0x10FFFF ? kRuneError : static_cast<std::uint32_t>(i); }

// %c: the character itself.
void PrintChar(std::string& out, const Value& v, char, const Flags& f, int) {
  std::string s;
  AppendRune(s, RuneOf(v.AsInt()));
  Pad(out, s, f);
}

// %q on an integer: a single-quoted character literal.
void PrintQuotedChar(std::string& out, const Value& v, char, const Flags& f, int) {
  std::string s = "'";
  AppendQuotedRune(s, RuneOf(v.AsInt()), '\'', f.plus);
  s += "'";
  Pad(out, s, f);
}

// %U: "U+0041", with %#U the character after it when it is printable.
void PrintCodePoint(std::string& out, const Value& v, char, const Flags& f, int) {
  std::int64_t i = v.AsInt();
  int prec = f.prec_present && f.prec > 4 ? std::min(f.prec, 64) : 4;
  char buf[96];
  std::snprintf(buf, sizeof buf, "U+%0*llX", prec, static_cast<unsigned long long>(i));
  std::string u = buf;
  if (f.sharp && i >= 0 && i <= 0x10FFFF && IsPrintRune(static_cast<std::uint32_t>(i))) {
    u += " '";
    AppendRune(u, static_cast<std::uint32_t>(i));
    u += "'";
  }
  Flags g = f;
  g.zero = false;
  Pad(out, u, g);
}

// PrintFloat's format argument for "the verb itself".
constexpr char kSameAsVerb = 0;

// A float in the given format (or the verb's own) at the given precision
// (-1 for the shortest form that reads back exactly).
template <char kFormat, int kPrecision>
void PrintFloat(std::string& out, const Value& v, char verb, const Flags& f, int) {
  FmtFloat(out, v.AsFloat(), kFormat == kSameAsVerb ? verb : kFormat, kPrecision, f);
}

// %s (and %v): the text, cut to the precision in characters.
void PrintText(std::string& out, const Value& v, char, const Flags& f, int) {
  Pad(out, TruncateRunes(v.AsText(), f), f);
}

// %q (and %#v): a double-quoted literal, with %#q a raw `...` one when the
// text allows it.
void PrintQuotedText(std::string& out, const Value& v, char, const Flags& f, int) {
  std::string_view s = TruncateRunes(v.AsText(), f);
  std::string q;
  if (f.sharp && CanBackquote(s)) {
    q = "`" + std::string(s) + "`";
  } else {
    AppendQuoted(q, s, f.plus);
  }
  Pad(out, q, f);
}

void PrintTextAsV(std::string& out, const Value& v, char verb, const Flags& f, int depth) {
  if (f.sharp_v) PrintQuotedText(out, v, verb, f, depth);
  else PrintText(out, v, verb, f, depth);
}

// %x and %X: the bytes in hexadecimal.
void PrintTextHex(std::string& out, const Value& v, char verb, const Flags& f, int) {
  AppendHexString(out, v.AsText(), verb, f);
}

// Lists, maps and records print their elements with the verb they were given.
void PrintList(std::string& out, const Value& v, char verb, const Flags& f, int depth) {
  const List& l = v.AsList();
  out += f.sharp_v ? "[]interface {}{" : "[";
  for (std::size_t i = 0, n = l.Size(); i < n; ++i) {
    if (i > 0) out += f.sharp_v ? ", " : " ";
    PrintElement(out, l.At(i), verb, f, depth + 1);
  }
  out.push_back(f.sharp_v ? '}' : ']');
}

void PrintMap(std::string& out, const Value& v, char verb, const Flags& f, int depth) {
  out += f.sharp_v ? "map[string]interface {}{" : "map[";
  bool first = true;
  for (const auto& [k, e] : v.AsMap().entries()) {
    if (!first) out += f.sharp_v ? ", " : " ";
    first = false;
    PrintValue(out, Value::TextRef(k), verb, f, depth + 1);
    out.push_back(':');
    PrintElement(out, e, verb, f, depth + 1);
  }
  out.push_back(f.sharp_v ? '}' : ']');
}

// %+v names the fields, %#v also the record's type.
void PrintRecord(std::string& out, const Value& v, char verb, const Flags& f, int depth) {
  const Record& r = v.AsRecord();
  if (f.sharp_v) out.append(r.TypeName());
  out.push_back('{');
  bool first = true;
  for (std::string_view name : r.FieldNames()) {
    if (!first) out += f.sharp_v ? ", " : " ";
    first = false;
    if (f.plus_v || f.sharp_v) {
      out.append(name);
      out.push_back(':');
    }
    std::optional<Value> e = r.Field(name);
    PrintElement(out, e ? *e : Value(), verb, f, depth + 1);
  }
  out.push_back('}');
}

struct VerbRow {
  Value::Kind kind;
  std::string_view verbs;  // the verbs the handler serves; empty for every verb
  VerbHandler print;
};

// What each verb prints for each kind of value. A verb without a row for the
// value's kind prints as BadVerb shows it.
constexpr VerbRow kVerbRows[] = {
    {Value::Kind::Nil, "v", PrintNil},
    {Value::Kind::Bool, "tv", PrintBool},
    {Value::Kind::Int, "vd", PrintInteger<10>},
    {Value::Kind::Int, "b", PrintInteger<2>},
    {Value::Kind::Int, "oO", PrintInteger<8>},
    {Value::Kind::Int, "xX", PrintInteger<16>},
    {Value::Kind::Int, "c", PrintChar},
    {Value::Kind::Int, "q", PrintQuotedChar},
    {Value::Kind::Int, "U", PrintCodePoint},
    {Value::Kind::Float, "v", PrintFloat<'g', -1>},
    {Value::Kind::Float, "bgGxX", PrintFloat<kSameAsVerb, -1>},
    {Value::Kind::Float, "feE", PrintFloat<kSameAsVerb, 6>},
    {Value::Kind::Float, "F", PrintFloat<'f', 6>},
    {Value::Kind::Text, "v", PrintTextAsV},
    {Value::Kind::Text, "s", PrintText},
    {Value::Kind::Text, "q", PrintQuotedText},
    {Value::Kind::Text, "xX", PrintTextHex},
    {Value::Kind::List, "", PrintList},
    {Value::Kind::Map, "", PrintMap},
    {Value::Kind::Record, "", PrintRecord},
};

// kVerbRows by kind and ASCII verb, so that printing a value is one lookup.
struct VerbTable {
  static constexpr std::size_t kKinds = static_cast<std::size_t>(Value::Kind::Record) + 1;
  VerbHandler handler[kKinds][128] = {};
};

constexpr VerbTable MakeVerbTable() {
  VerbTable t;
  for (const VerbRow& row : kVerbRows) {
    auto& by_verb = t.handler[static_cast<std::size_t>(row.kind)];
    if (row.verbs.empty()) {
      for (VerbHandler& h : by_verb) h = row.print;
    } else {
      for (char verb : row.verbs) by_verb[static_cast<unsigned char>(verb)] = row.print;
    }
  }
  return t;
}

constexpr VerbTable kVerbTable = MakeVerbTable();

void PrintValue(std::string& out, const Value& v, char verb, const Flags& f, int depth) {
  if (depth > kMaxPrintDepth) {
    out += "...";
    return;
  }
  // Verbs are ASCII: printf reports a non-ASCII one itself.
  auto ascii = static_cast<unsigned char>(verb);
  VerbHandler print = ascii < 128 ? kVerbTable.handler[static_cast<std::size_t>(v.kind())][ascii] : nullptr;
  if (print) print(out, v, verb, f, depth);
  else BadVerb(out, v, verb, f, depth);
}

bool IsTextArg(const Value& v) { return v.kind() == Value::Kind::Text; }

// printf's walk over its format: text is copied, each directive
// (%[flags][width][.precision]verb) formats the next operand, and operands
// the format leaves over are listed at the end. Mistakes are written into
// the output ("%!d(MISSING)", "%!(EXTRA int=1)") rather than thrown.
class Printf {
 public:
  Printf(std::string& out, std::string_view format, const Value* args, std::size_t n)
      : out_(out), format_(format), args_(args), n_(n) {}

  void Run() {
    while (CopyText()) {
      if (!Directive()) break;
    }
    ListExtraOperands();
  }

 private:
  static constexpr int kMaxWidth = 1000000;  // also the largest precision

  bool At(char c) const { return pos_ < format_.size() && format_[pos_] == c; }

  // Copies the text up to the next '%' and steps over that; false at the end
  // of the format.
  bool CopyText() {
    std::size_t start = pos_;
    while (pos_ < format_.size() && format_[pos_] != '%') ++pos_;
    if (pos_ > start) out_.append(format_.substr(start, pos_ - start));
    if (pos_ >= format_.size()) return false;
    ++pos_;
    return true;
  }

  // One directive after its '%'; false when the format ends inside it.
  bool Directive() {
    Flags f = ScanFlags();
    ScanWidth(f);
    ScanPrecision(f);
    if (pos_ >= format_.size()) {
      out_ += "%!(NOVERB)";
      return false;
    }
    auto [verb, w] = DecodeRune(format_.substr(pos_));
    pos_ += w;
    if (verb == '%') out_.push_back('%');
    else FormatOperand(verb, f);
    return true;
  }

  Flags ScanFlags() {
    Flags f;
    for (; pos_ < format_.size(); ++pos_) {
      char c = format_[pos_];
      if (c == '#') f.sharp = true;
      else if (c == '0') f.zero = !f.minus;
      else if (c == '+') f.plus = true;
      else if (c == '-') {
        f.minus = true;
        f.zero = false;
      } else if (c == ' ') f.space = true;
      else break;
    }
    return f;
  }

  // Decimal digits into v (growth stops past kMaxWidth); false when there are none.
  bool ScanNumber(int& v) {
    bool any = false;
    v = 0;
    while (pos_ < format_.size() && format_[pos_] >= '0' && format_[pos_] <= '9') {
      if (v < kMaxWidth) v = v * 10 + (format_[pos_] - '0');
      ++pos_;
      any = true;
    }
    return any;
  }

  // The operand a '*' stands for, null when none is left; it is used up either way.
  const Value* TakeStarOperand() {
    const Value* v = arg_ < n_ ? &args_[arg_] : nullptr;
    ++arg_;
    return v;
  }

  // Digits, or '*' taking an integer operand; a negative one also means '-'.
  void ScanWidth(Flags& f) {
    if (!At('*')) {
      f.wid_present = ScanNumber(f.wid);
      return;
    }
    ++pos_;
    const Value* v = TakeStarOperand();
    // A range test rather than the absolute value, which the most negative
    // integer does not have.
    if (!v || v->kind() != Value::Kind::Int || v->AsInt() < -kMaxWidth || v->AsInt() > kMaxWidth) {
      out_ += "%!(BADWIDTH)";
      return;
    }
    std::int64_t w = v->AsInt();
    f.wid_present = true;
    f.wid = static_cast<int>(w < 0 ? -w : w);
    if (w < 0) {
      f.minus = true;
      f.zero = false;
    }
  }

  // '.' then digits (none meaning 0), or '.*' taking a non-negative integer operand.
  void ScanPrecision(Flags& f) {
    if (!At('.')) return;
    ++pos_;
    if (!At('*')) {
      ScanNumber(f.prec);
      f.prec_present = true;
      return;
    }
    ++pos_;
    const Value* v = TakeStarOperand();
    if (!v || v->kind() != Value::Kind::Int || v->AsInt() < 0 || v->AsInt() > kMaxWidth) {
      out_ += "%!(BADPREC)";
      return;
    }
    f.prec = static_cast<int>(v->AsInt());
    f.prec_present = true;
  }

  void FormatOperand(std::uint32_t verb_rune, Flags f) {
    if (arg_ >= n_) {
      out_ += "%!";
      AppendRune(out_, verb_rune);
      out_ += "(MISSING)";
      return;
    }
    const Value& v = args_[arg_++];
    if (verb_rune >= 0x80) {
      out_ += "%!";
      AppendRune(out_, verb_rune);
      out_.push_back('(');
      out_ += TypeName(v);
      out_.push_back('=');
      PrintValue(out_, v, 'v', f, 0);
      out_.push_back(')');
      return;
    }
    char verb = static_cast<char>(verb_rune);
    if (verb == 'v') {
      // %#v is Go syntax, %+v names record fields; neither flag acts as usual.
      f.sharp_v = f.sharp;
      f.sharp = false;
      f.plus_v = f.plus;
      f.plus = false;
    }
    if (verb == 'T' && !v.IsNil()) {
      Pad(out_, TruncateRunes(TypeName(v), f), f);
    } else if (v.IsNil() && (verb == 'v' || verb == 'T')) {
      Pad(out_, "<nil>", f);
    } else {
      PrintValue(out_, v, verb, f, 0);
    }
  }

  void ListExtraOperands() {
    if (arg_ >= n_) return;
    out_ += "%!(EXTRA ";
    for (std::size_t k = arg_; k < n_; ++k) {
      if (k > arg_) out_ += ", ";
      if (args_[k].IsNil()) {
        out_ += "<nil>";
      } else {
        out_ += TypeName(args_[k]);
        out_.push_back('=');
        PrintValue(out_, args_[k], 'v', Flags{}, 0);
      }
    }
    out_.push_back(')');
  }

  std::string& out_;
  std::string_view format_;
  const Value* args_;
  std::size_t n_;
  std::size_t pos_ = 0;  // next byte of the format
  std::size_t arg_ = 0;  // next operand; may pass n_ when '*' found none
};

}  // namespace

std::string TypeName(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil: return "<nil>";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int: return "int";
    case Value::Kind::Float: return "float64";
    case Value::Kind::Text: return "string";
    case Value::Kind::List: return "[]interface {}";
    case Value::Kind::Map: return "map[string]interface {}";
    case Value::Kind::Record: return std::string(v.AsRecord().TypeName());
  }
  return "?";
}

void AppendQuoted(std::string& out, std::string_view s, bool ascii_only) {
  out.push_back('"');
  while (!s.empty()) {
    auto [r, w] = DecodeRune(s);
    if (w == 1 && r == kRuneError) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[0]));
      out += buf;
    } else {
      AppendQuotedRune(out, r, '"', ascii_only);
    }
    s.remove_prefix(w);
  }
  out.push_back('"');
}

void AppendFloat(std::string& out, double v, char fmt, int prec) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-Inf" : "+Inf";
    return;
  }
  if (std::signbit(v)) out.push_back('-');
  FormatAbs(out, std::fabs(v), fmt, prec);
}

void AppendValue(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Text: out.append(v.AsText()); return;
    case Value::Kind::Int: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.AsInt());
      out.append(buf, r.ptr);
      return;
    }
    case Value::Kind::Bool: out += v.AsBool() ? "true" : "false"; return;
    default: PrintValue(out, v, 'v', Flags{}, 0);
  }
}

void Sprint(std::string& out, const Value* args, std::size_t n) {
  bool prev_text = false;
  for (std::size_t i = 0; i < n; ++i) {
    bool is_text = IsTextArg(args[i]);
    if (i > 0 && !is_text && !prev_text) out.push_back(' ');
    AppendValue(out, args[i]);
    prev_text = is_text;
  }
}

void Sprintln(std::string& out, const Value* args, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out.push_back(' ');
    AppendValue(out, args[i]);
  }
  out.push_back('\n');
}

void Sprintf(std::string& out, std::string_view format, const Value* args, std::size_t n) {
  Printf(out, format, args, n).Run();
}

}  // namespace vintrel::tmpl::detail
