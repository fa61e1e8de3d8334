// The code-name rules of the generated languages: how a table or column name
// becomes a class, function or field name, and how any text becomes a valid
// name of Go or Java.
//
// UpperCodeName / LowerCodeName derive class, function and field names from
// table and column names (the camel-case rule of ToCamelFirstUpper /
// ToCamelFirstLower, made safe for names that are no identifiers);
// GoExportedName, JavaName and JavaPackageName make any text a valid name of
// the generated languages; IsReservedWord knows the reserved words of the
// shipped templates' languages.
//
// Case mapping of single characters is Unicode simple case mapping, taken
// from the C library's C.UTF-8 locale (towupper_l / towlower_l), so it
// covers Latin, Greek, Cyrillic and every other cased script the C library
// knows. Text is UTF-8; a byte that does not start a valid UTF-8 sequence is
// a character of its own and keeps its case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::naming {

// `s` with its first character upper-cased and the rest unchanged.
std::string UpperFirst(std::string_view s);
// `s` with every character lower-cased.
std::string LowerAll(std::string_view s);
// The first `n` characters of `s` (all of it when shorter).
std::string_view FirstChars(std::string_view s, size_t n);

// Splits at every "_", drops empty parts, upper-cases each part's first
// character and joins: sys_user → SysUser, user_ID → UserID, _id → Id.
std::string ToCamelFirstUpper(std::string_view s);
// As ToCamelFirstUpper, except that the text before the first "_" is taken
// unchanged: sys_user → sysUser, User_name → UserName, _id → Id, id → id.
std::string ToCamelFirstLower(std::string_view s);

// Code names of a table or column name. A name made of letters, digits and
// underscores derives by the camel-case rule above (sys_user → SysUser /
// sysUser). In any other name each run of other characters (blank, "-", ".",
// "`", "$" ...) is a word boundary like "_", and boundaries at either end
// are dropped: "zip code" → ZipCode / zipCode, "x$stmt-stats" →
// XStmtStats / xStmtStats; such a rewritten result that is a reserved word
// of Go, Java or TypeScript gets "_" appended ("class!" → class_; a plain
// "class" stays class, and templates handle it). A result that is empty
// or begins with a digit gets "X" / "x" in front, whatever the name
// ("1st_place" → X1stPlace / x1stPlace, "___" → X / x), as no language
// accepts it otherwise. Letters and digits are those of Unicode (the C
// library's classes), so "用户_名" → 用户名.
std::string UpperCodeName(std::string_view name);
std::string LowerCodeName(std::string_view name);
// True when the code names of `name` differ from its plain camel-case
// (ToCamelFirstUpper / ToCamelFirstLower), that is, when the name was
// rewritten to make it usable in code.
bool CodeNamesRewritten(std::string_view name);

// Languages of the shipped templates.
enum class Lang { Go, Java, TypeScript };
// True for a reserved word of `lang` (case-sensitive; Java's literals
// true/false/null and "_" included).
bool IsReservedWord(Lang lang, std::string_view word);

// `s` as an exported Go identifier: characters other than letters, digits
// and "_" become "_", and "X" goes in front unless `s` begins with an
// upper-case letter. `s` itself when it already is one.
std::string GoExportedName(std::string_view s);
// `s` as a Java identifier: characters other than letters, digits, "_" and
// "$" become "_", "x" goes in front of a leading digit (or of nothing), and a
// reserved word gets "_" appended. `s` itself when it already is one.
std::string JavaName(std::string_view s);
// The Java package made of the dot-separated segments of `parts` (empty
// segments dropped), each segment a JavaName: ("com.acme", "int") →
// com.acme.int_.
std::string JavaPackageName(const std::vector<std::string_view>& parts);

}  // namespace vintrel::naming
