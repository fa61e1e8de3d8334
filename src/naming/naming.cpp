// The code-name rules of the generated languages (see naming.h).
#include "naming/naming.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <limits>

#include "core/log.h"
#include "core/utf8.h"

namespace vintrel::naming {
namespace {

// The C.UTF-8 locale for character case mapping, loaded once. When the C
// library lacks it, case mapping falls back to ASCII letters only.
locale_t CaseLocale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) {
      VLOG_ERROR(log::Shared(), "C.UTF-8 locale missing: names are case-mapped for ASCII letters only");
      l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }
    return l;
  }();
  return loc;
}

// Length of the valid UTF-8 sequence at the start of `s` and its code point;
// 1 and -1 for a byte that does not start one, 0 for empty `s`.
size_t DecodeFirst(std::string_view s, char32_t& cp) {
  cp = static_cast<char32_t>(-1);
  if (s.empty()) return 0;
  Utf8Char c = DecodeUtf8At(s, 0);
  if (c.length == 0) return 1;
  cp = static_cast<char32_t>(c.code);
  return c.length;
}

void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// wint_t is 16 bits wide on Windows: a character beyond the basic plane
// would be cut down to an unrelated one before the C library saw it, so such
// characters are kept as they are there and count as no letter.
constexpr bool FitsWideChar(char32_t c) { return c <= std::numeric_limits<wint_t>::max(); }

// Appends the first character of `s` mapped by `map` (towupper_l or
// towlower_l) and returns its length in bytes.
template <class Map>
size_t AppendMappedFirst(std::string_view s, std::string& out, Map map) {
  char32_t cp;
  size_t n = DecodeFirst(s, cp);
  if (n == 0) return 0;
  if (cp == static_cast<char32_t>(-1)) {
    out += s[0];
    return 1;
  }
  if (!FitsWideChar(cp)) {
    out.append(s.substr(0, n));
    return n;
  }
  wint_t mapped = map(static_cast<wint_t>(cp), CaseLocale());
  // A mapping outside the valid range would not encode; keep the original.
  if (mapped > 0x10FFFF || (mapped >= 0xD800 && mapped <= 0xDFFF)) mapped = cp;
  Encode(static_cast<char32_t>(mapped), out);
  return n;
}

std::string UpperFirstAppend(std::string_view part, std::string& out) {
  size_t n = AppendMappedFirst(part, out, towupper_l);
  out.append(part.substr(n));
  return out;
}

bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsLetter(char32_t c) {
  return c != static_cast<char32_t>(-1) && !IsAsciiDigit(c) && FitsWideChar(c) &&
         iswalpha_l(static_cast<wint_t>(c), CaseLocale());
}
bool IsLetterOrDigit(char32_t c) { return IsAsciiDigit(c) || IsLetter(c); }
bool IsUpperLetter(char32_t c) {
  return IsLetter(c) && iswupper_l(static_cast<wint_t>(c), CaseLocale());
}

// Calls fn(code point, its bytes) for each character of `s`; a byte that
// starts no valid UTF-8 sequence comes as -1 with that one byte.
template <class Fn>
void ForEachChar(std::string_view s, Fn fn) {
  while (!s.empty()) {
    char32_t cp;
    size_t n = DecodeFirst(s, cp);
    fn(cp, s.substr(0, n));
    s.remove_prefix(n);
  }
}

char32_t FirstChar(std::string_view s) {
  char32_t cp = static_cast<char32_t>(-1);
  DecodeFirst(s, cp);
  return cp;
}

// `s` with every character for which keep() is false replaced by "_".
template <class Keep>
std::string ReplaceOthers(std::string_view s, Keep keep) {
  std::string out;
  out.reserve(s.size());
  ForEachChar(s, [&](char32_t cp, std::string_view bytes) {
    if (keep(cp)) out.append(bytes);
    else out += '_';
  });
  return out;
}

bool IsPlainName(std::string_view name) {
  bool plain = true;
  ForEachChar(name, [&](char32_t cp, std::string_view) { plain = plain && (cp == '_' || IsLetterOrDigit(cp)); });
  return plain;
}

// A non-plain name with its runs of other characters turned into single
// word boundaries and the boundaries at both ends dropped.
std::string WordsOf(std::string_view name) {
  std::string out = ReplaceOthers(name, [](char32_t cp) { return cp == '_' || IsLetterOrDigit(cp); });
  size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return "";
  size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

std::string CodeName(std::string_view name, bool upper) {
  bool plain = IsPlainName(name);
  std::string words = plain ? std::string(name) : WordsOf(name);
  std::string out = upper ? ToCamelFirstUpper(words) : ToCamelFirstLower(words);
  if (out.empty() || !IsLetter(FirstChar(out))) out.insert(0, upper ? "X" : "x");
  if (!plain && (IsReservedWord(Lang::Go, out) || IsReservedWord(Lang::Java, out) ||
                 IsReservedWord(Lang::TypeScript, out)))
    out += '_';
  return out;
}

// Reserved words, each list in ascending order for binary search.
constexpr std::string_view kGoWords[] = {
    "break",  "case",   "chan",   "const", "continue", "default", "defer",  "else",   "fallthrough",
    "for",    "func",   "go",     "goto",  "if",       "import",  "interface", "map", "package",
    "range",  "return", "select", "struct", "switch",  "type",    "var",
};
constexpr std::string_view kJavaWords[] = {
    "_",        "abstract", "assert",     "boolean",   "break",     "byte",      "case",      "catch",
    "char",     "class",    "const",      "continue",  "default",   "do",        "double",    "else",
    "enum",     "extends",  "false",      "final",     "finally",   "float",     "for",       "goto",
    "if",       "implements", "import",   "instanceof", "int",      "interface", "long",      "native",
    "new",      "null",     "package",    "private",   "protected", "public",    "return",    "short",
    "static",   "strictfp", "super",      "switch",    "synchronized", "this",   "throw",     "throws",
    "transient", "true",    "try",        "void",      "volatile",  "while",
};
constexpr std::string_view kTypeScriptWords[] = {
    "await",   "break",     "case",       "catch",   "class",   "const",   "continue", "debugger",
    "default", "delete",    "do",         "else",    "enum",    "export",  "extends",  "false",
    "finally", "for",       "function",   "if",      "implements", "import", "in",     "instanceof",
    "interface", "let",     "new",        "null",    "package", "private", "protected", "public",
    "return",  "static",    "super",      "switch",  "this",    "throw",   "true",     "try",
    "typeof",  "var",       "void",       "while",   "with",    "yield",
};

template <size_t N>
bool Contains(const std::string_view (&words)[N], std::string_view w) {
  return std::binary_search(std::begin(words), std::end(words), w);
}

}  // namespace

bool IsReservedWord(Lang lang, std::string_view word) {
  switch (lang) {
    case Lang::Go: return Contains(kGoWords, word);
    case Lang::Java: return Contains(kJavaWords, word);
    case Lang::TypeScript: return Contains(kTypeScriptWords, word);
  }
  return false;
}

std::string UpperCodeName(std::string_view name) { return CodeName(name, true); }
std::string LowerCodeName(std::string_view name) { return CodeName(name, false); }

bool CodeNamesRewritten(std::string_view name) {
  return UpperCodeName(name) != ToCamelFirstUpper(name) || LowerCodeName(name) != ToCamelFirstLower(name);
}

std::string GoExportedName(std::string_view s) {
  std::string out = ReplaceOthers(s, [](char32_t cp) { return cp == '_' || IsLetterOrDigit(cp); });
  if (!IsUpperLetter(FirstChar(out))) out.insert(0, "X");
  return out;
}

std::string JavaName(std::string_view s) {
  std::string out = ReplaceOthers(s, [](char32_t cp) { return cp == '_' || cp == '$' || IsLetterOrDigit(cp); });
  if (out.empty() || IsAsciiDigit(FirstChar(out))) out.insert(0, "x");
  if (IsReservedWord(Lang::Java, out)) out += '_';
  return out;
}

std::string JavaPackageName(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::string_view part : parts) {
    size_t start = 0;
    while (start <= part.size()) {
      size_t end = std::min(part.find('.', start), part.size());
      if (end > start) {
        if (!out.empty()) out += '.';
        out += JavaName(part.substr(start, end - start));
      }
      start = end + 1;
    }
  }
  return out;
}

std::string UpperFirst(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  return UpperFirstAppend(s, out);
}

std::string LowerAll(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) s.remove_prefix(AppendMappedFirst(s, out, towlower_l));
  return out;
}

std::string_view FirstChars(std::string_view s, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n && pos < s.size(); ++i) {
    char32_t cp;
    pos += DecodeFirst(s.substr(pos), cp);
  }
  return s.substr(0, pos);
}

std::string ToCamelFirstUpper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('_', start);
    if (end == std::string_view::npos) end = s.size();
    if (end > start) UpperFirstAppend(s.substr(start, end - start), out);
    start = end + 1;
  }
  return out;
}

std::string ToCamelFirstLower(std::string_view s) {
  size_t first = s.find('_');
  if (first == std::string_view::npos) return std::string(s);
  return std::string(s.substr(0, first)) + ToCamelFirstUpper(s.substr(first + 1));
}

}  // namespace vintrel::naming
