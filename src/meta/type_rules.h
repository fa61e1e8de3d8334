// Column type rules: which Go, Java and TypeScript types and which form
// control a column gets from its type text, one ordered list of rules per
// kind of source database (the kinds of catalog/kinds.h, by dbType).
//
// The rules are data in one text format, used both for the rules built into
// the program and for the user's file "type_rules.ini" in the working
// directory:
//
//   # comment (also ";")
//   [postgres]                 # the kinds the following rules are for,
//   [mysql, doris]             # one or several separated by ","
//   PATTERN = GO, JAVA, TS, CONTROL
//
// PATTERN is matched against the whole column type; "*" stands for any run
// of characters (none included), every other character for itself. Letters
// are compared exactly unless PATTERN starts with "(?i)", which compares
// ASCII letters ignoring case. CONTROL is one of the form controls the
// templates know (input, select, radio, checkbox, textarea, datetime).
// The first rule of the kind that matches decides.
//
// The user's rules of a kind are tried before the built-in rules of that
// kind, so a user rule overrides a built-in one for the types it matches
// and adds types the built-in rules do not name. A profile kind without
// rules of its own (an empty or unknown dbType) uses the rules of the kind
// that serves every unclaimed dbType (catalog::FallbackKind, MySQL).
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::meta {

// Field types and form control of a column type.
struct ColumnTypes {
  std::string goType;
  std::string javaType;
  std::string tsType;
  std::string htmlType;
};

// A rule text that cannot be read; what() is "NAME:LINE: what is wrong".
class TypeRulesError : public std::runtime_error {
 public:
  TypeRulesError(std::string_view source, int line, std::string_view problem);
  int line() const { return line_; }

 private:
  int line_;
};

struct TypeRule {
  std::string pattern;
  bool ignoreCase = false;
  ColumnTypes types;
};

class TypeRules {
 public:
  // The rules written in `text` (format above); `source` names the text in
  // errors. Throws TypeRulesError at the first line that is not a comment,
  // a blank line, a section header of known kinds or a complete rule.
  static TypeRules Parse(std::string_view text, std::string_view source);

  // These rules with `first`'s rules of each kind tried before them.
  TypeRules Before(const TypeRules& first) const;

  // The types of `columnType` in a source of kind `dbType`.
  ColumnTypes Find(std::string_view dbType, std::string_view columnType) const;

  // The rules of one kind in the order they are tried.
  const std::vector<TypeRule>& Of(std::string_view dbType) const;

 private:
  std::map<std::string, std::vector<TypeRule>, std::less<>> byKind_;
};

// The kinds of source the rules may be written for: every dbType of the
// kind list.
bool IsTypeRuleKind(std::string_view kind);

// True when `pattern` (without the "(?i)" prefix) matches all of `text`.
bool MatchesTypePattern(std::string_view pattern, std::string_view text, bool ignoreCase);

// The rules shipped with the program, and their text.
const TypeRules& BuiltInTypeRules();
std::string_view BuiltInTypeRulesText();

// The rules import uses now: the built-in ones until LoadTypeRulesFile or
// UseTypeRules puts others in force. Safe to call from any thread.
std::shared_ptr<const TypeRules> ActiveTypeRules();
void UseTypeRules(TypeRules rules);

// The name of the user's rule file in the working directory.
inline constexpr std::string_view kTypeRulesFile = "type_rules.ini";

// Puts in force the user's rules of the file at `path` before the built-in
// ones. A missing file is no error: the built-in rules alone are in force.
// Throws TypeRulesError when the file cannot be read or is not valid; the
// built-in rules alone are in force then.
void LoadTypeRulesFile(const std::string& path);

}  // namespace vintrel::meta
