// Name, type and record mapping of the import (see mapping.h).
#include "meta/mapping.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <limits>

#include "core/log.h"
#include "meta/sys_column_service.h"
#include "catalog/catalog.h"

namespace vintrel::meta {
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
// 1 and -1 for a byte that does not start one.
size_t DecodeFirst(std::string_view s, char32_t& cp) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  cp = static_cast<char32_t>(-1);
  if (s.empty()) return 0;
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    cp = ((c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    char32_t v = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return 1;
    cp = v;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t v = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (v < 0x10000 || v > 0x10FFFF) return 1;
    cp = v;
    return 4;
  }
  return 1;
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

ColumnTypes TypesOf(std::string_view dbType, std::string_view columnType) {
  return ActiveTypeRules()->Find(dbType, columnType);
}

std::string RequiredFlag(std::string_view isNullable) {
  return isNullable == "NO" || isNullable == "No" ? "1" : "";
}

store::SysColumns MapColumn(const catalog::CatalogColumn& source, int64_t sort, std::string_view dbType) {
  store::SysColumns c;
  SysColumnService::CopyColumn(c, source, dbType);
  c.Sort = sort;
  return c;
}

store::SysTables MapTable(const store::SysDb& profile, const catalog::CatalogTable& table,
                          const std::vector<catalog::CatalogColumn>& columns, const Time& now) {
  store::SysTables t;
  t.DbName = profile.DbName;
  t.TbName = table.TableName;
  t.TableComment = table.TableComment;
  t.ClassName = UpperCodeName(table.TableName);
  t.TplCategory = "crud";
  t.PackageName = profile.PackageName;
  t.FuncName = LowerCodeName(table.TableName);
  t.ModuleName = LowerAll(FirstChars(t.FuncName, 3));
  t.FuncAuthor = "vintrel";
  t.Tree = false;
  t.Crud = true;
  t.IsDataScope = 1;
  t.IsActions = 1;
  t.IsAuth = 1;
  t.IsLogicalDelete = "1";
  t.LogicalDelete = true;
  t.LogicalDeleteColumn = "del_flag";
  t.CreateSql = table.CreateSql;
  t.CreateTime = now;
  t.UpdateTime = now;
  t.Columns.emplace();
  t.Columns->reserve(columns.size());
  int64_t position = 0;
  for (const auto& source : columns) {
    t.Columns->push_back(MapColumn(source, ++position, profile.DbType));
    // The last key column names the record's key field (a composite key
    // gives its last part).
    if (source.ColumnKey == "PRI") {
      t.PkGoField = t.Columns->back().GoField;
      t.PkJsonField = t.Columns->back().JsonField;
    }
  }
  return t;
}

store::SysTableKeys MapKeys(const catalog::DBTableKeys& keys) {
  store::SysTableKeys out;
  out.Indexes.reserve(keys.Indexes.size());
  for (const auto& source : keys.Indexes) {
    store::SysIndexes& index = out.Indexes.emplace_back();
    index.IndexName = source.IndexName;
    index.Unique = source.Unique;
    index.IndexType = source.IndexType;
    index.Columns.emplace();
    for (const auto& part : source.Columns) {
      store::SysIndexColumns& c = index.Columns->emplace_back();
      c.ColumnName = part.ColumnName;
      c.SubPart = part.SubPart;
    }
  }
  out.ForeignKeys.reserve(keys.ForeignKeys.size());
  for (const auto& source : keys.ForeignKeys) {
    store::SysForeignKeys& fk = out.ForeignKeys.emplace_back();
    fk.FkName = source.FkName;
    fk.RefSchema = source.RefSchema;
    fk.RefTableName = source.RefTableName;
    fk.UpdateRule = source.UpdateRule;
    fk.DeleteRule = source.DeleteRule;
    fk.Columns.emplace();
    for (const auto& pair : source.Columns) {
      store::SysForeignKeyColumns& c = fk.Columns->emplace_back();
      c.ColumnName = pair.ColumnName;
      c.RefColumnName = pair.RefColumnName;
    }
  }
  return out;
}

namespace {

// Equal lists of key parts (a list not loaded counts as empty).
template <class Part, class Same>
bool SameParts(const std::optional<std::vector<Part>>& a, const std::optional<std::vector<Part>>& b, Same same) {
  static const std::vector<Part> kNone;
  const auto& x = a ? *a : kNone;
  const auto& y = b ? *b : kNone;
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), same);
}

bool SameIndex(const store::SysIndexes& a, const store::SysIndexes& b) {
  return a.IndexName == b.IndexName && a.Unique == b.Unique && a.IndexType == b.IndexType &&
         SameParts(a.Columns, b.Columns, [](const store::SysIndexColumns& x, const store::SysIndexColumns& y) {
           return x.ColumnName == y.ColumnName && x.SubPart == y.SubPart;
         });
}

bool SameForeignKey(const store::SysForeignKeys& a, const store::SysForeignKeys& b) {
  return a.FkName == b.FkName && a.RefSchema == b.RefSchema && a.RefTableName == b.RefTableName &&
         a.UpdateRule == b.UpdateRule && a.DeleteRule == b.DeleteRule &&
         SameParts(a.Columns, b.Columns, [](const store::SysForeignKeyColumns& x, const store::SysForeignKeyColumns& y) {
           return x.ColumnName == y.ColumnName && x.RefColumnName == y.RefColumnName;
         });
}

}  // namespace

bool SameKeys(const store::SysTableKeys& a, const store::SysTableKeys& b) {
  return std::equal(a.Indexes.begin(), a.Indexes.end(), b.Indexes.begin(), b.Indexes.end(), SameIndex) &&
         std::equal(a.ForeignKeys.begin(), a.ForeignKeys.end(), b.ForeignKeys.begin(), b.ForeignKeys.end(),
                    SameForeignKey);
}

}  // namespace vintrel::meta
