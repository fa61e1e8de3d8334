// The lint rules (see lint.h).
#include "cli/lint.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "catalog/catalog.h"
#include "core/config.h"
#include "naming/naming.h"

namespace vintrel::cli {

namespace {

// Rule ids as they appear in findings, in the rules file's [rules] section and in LintRuleList; a
// file naming any other id is rejected by Parse.
constexpr std::string_view kNoPrimaryKey = "no-primary-key";
constexpr std::string_view kNullablePrimaryKey = "nullable-primary-key";
constexpr std::string_view kNoTableComment = "no-table-comment";
constexpr std::string_view kNoColumnComment = "no-column-comment";
constexpr std::string_view kReservedWord = "reserved-word";
constexpr std::string_view kInvalidIdentifier = "invalid-identifier";
constexpr std::string_view kNameStyle = "name-style";
constexpr std::string_view kFkWithoutIndex = "fk-without-index";

// Section names of the rules file; the name-style section takes the single key "style", which is
// matched against kStyles by its exact spelling.
constexpr std::string_view kRulesSection = "rules";
constexpr std::string_view kStyleSection = "name-style";

struct StyleName {
  NameStyle style;
  std::string_view name;
};
constexpr StyleName kStyles[] = {
    {NameStyle::kSnake, "snake_case"},
    {NameStyle::kCamel, "camelCase"},
    {NameStyle::kPascal, "PascalCase"},
    {NameStyle::kUpperSnake, "UPPER_SNAKE_CASE"},
};

// Gives the spelling used in the name-style message; a style missing from kStyles would come out
// as an empty name.
std::string_view StyleNameOf(NameStyle style) {
  for (const auto& s : kStyles)
    if (s.style == style) return s.name;
  return "";
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Words of letters and digits joined by single underscores, the first
// beginning with a letter, every letter of case `letter`.
bool IsSnake(std::string_view name, bool (*letter)(char)) {
  // The front-letter check also means name[i - 1] below is never read at i == 0, because a leading
  // underscore is already refused. For example, "order_item2" passes for snake case, while
  // "order__item", "order_" and "2nd" fail.
  if (name.empty() || !letter(name.front()) || name.back() == '_') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '_') {
      if (name[i - 1] == '_') return false;
    } else if (!letter(c) && !IsDigit(c)) {
      return false;
    }
  }
  return true;
}

// Letters and digits only, beginning with a letter of case `first`.
bool IsCamel(std::string_view name, bool (*first)(char)) {
  // No underscore is allowed and only the first character's case is checked, so "userId" counts as
  // camelCase and "UserID" as PascalCase; a name of a single letter fits both its snake and camel
  // style.
  if (name.empty() || !first(name.front())) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return IsLower(c) || IsUpper(c) || IsDigit(c); });
}

bool FollowsStyle(std::string_view name, NameStyle style) {
  switch (style) {
    case NameStyle::kSnake: return IsSnake(name, IsLower);
    case NameStyle::kUpperSnake: return IsSnake(name, IsUpper);
    case NameStyle::kCamel: return IsCamel(name, IsLower);
    case NameStyle::kPascal: return IsCamel(name, IsUpper);
  }
  // Reached only for a value outside the four styles, which passes unchecked.
  return true;
}

// The languages in which `name`, or the lower camel-case name code gives it,
// is a reserved word: "Java, TypeScript"; empty when none.
std::string ReservedIn(std::string_view name) {
  // Both the raw name and its lower code name are tested, so a column whose code name collides
  // with a keyword is reported even when its own spelling does not. The languages are listed in
  // the fixed order Go, Java, TypeScript.
  const std::string codeName = naming::LowerCodeName(name);
  std::string langs;
  for (auto [lang, label] : {std::pair{naming::Lang::Go, "Go"}, std::pair{naming::Lang::Java, "Java"},
                             std::pair{naming::Lang::TypeScript, "TypeScript"}}) {
    if (!naming::IsReservedWord(lang, name) && !naming::IsReservedWord(lang, codeName)) continue;
    if (!langs.empty()) langs += ", ";
    langs += label;
  }
  return langs;
}

bool IsPrimaryKeyPart(const catalog::CatalogColumn& c) {
  // Doris reports its key columns as "true" rather than "PRI".
  return c.ColumnKey == "PRI" || c.ColumnKey == "true";
}

// Base tables have an engine; views have none (NULL, which the Doris reader
// reads as the text "NULL"), except PostgreSQL's materialized views, whose
// kind stands where an engine would ("materialized view"): they hold rows
// but no keys of their own either.
bool IsView(const catalog::CatalogTable& t) {
  // A view still has its names checked in CheckTable, but the key and comment rules are skipped
  // for it.
  return t.Engine.empty() || t.Engine == "NULL" || t.Engine == "materialized view";
}

// Runs every rule over one Lint call's input and records each finding into the shared report at
// the level the rules give it.
class Checker {
 public:
  Checker(const LintRules& rules, LintReport& report) : rules_(rules), report_(report) {}

  void Add(const std::string& table, const std::string& column, std::string_view rule, std::string message) {
    // A rule missing from the levels map is treated as off, so it is dropped here without being
    // counted.
    Level level = rules_.LevelOf(rule);
    if (level == Level::kOff) return;
    (level == Level::kError ? report_.errors : report_.warnings)++;
    report_.findings.push_back({table, column, std::string(rule), level, std::move(message)});
  }

  // The rules every name is checked by.
  void CheckName(const std::string& table, const std::string& column, const std::string& name) {
    // The three name rules are independent, so one name can give up to three findings.
    std::string langs = ReservedIn(name);
    if (!langs.empty()) Add(table, column, kReservedWord, "\"" + name + "\" is a reserved word in " + langs);
    if (naming::CodeNamesRewritten(name))
      Add(table, column, kInvalidIdentifier,
          "\"" + name + "\" is no identifier; code calls it " + naming::UpperCodeName(name) + " / " +
              naming::LowerCodeName(name));
    if (!FollowsStyle(name, rules_.style))
      Add(table, column, kNameStyle, "\"" + name + "\" is not " + std::string(StyleNameOf(rules_.style)));
  }

  void CheckTable(const catalog::CatalogTable& t) {
    static const std::vector<catalog::CatalogColumn> kNone;
    // A table whose Columns pointer is null is linted as if it had no columns: a base table then
    // gets no-primary-key, and only its own name is checked.
    const auto& columns = t.Columns ? *t.Columns : kNone;
    const bool view = IsView(t);
    if (!view) {
      bool hasKey = std::any_of(columns.begin(), columns.end(), IsPrimaryKeyPart);
      if (!hasKey) Add(t.TableName, "", kNoPrimaryKey, "table has no primary key");
      if (t.TableComment.empty()) Add(t.TableName, "", kNoTableComment, "table has no comment");
    }
    // An empty column marks a table-level finding, so Subject prints just the table name.
    CheckName(t.TableName, "", t.TableName);
    for (const auto& c : columns) {
      if (!view) {
        // The key test is per column, so each nullable part of a composite key gets its own
        // finding.
        if (IsPrimaryKeyPart(c) && c.IsNullable == "YES")
          Add(t.TableName, c.ColumnName, kNullablePrimaryKey, "primary-key column allows NULL");
        if (c.ColumnComment.empty()) Add(t.TableName, c.ColumnName, kNoColumnComment, "column has no comment");
      }
      CheckName(t.TableName, c.ColumnName, c.ColumnName);
    }
  }

  void CheckForeignKeys(const KeyFacts& keys) {
    for (const auto& fk : keys.foreignKeys) {
      // An index counts as covering only on the same table and only when its leading columns equal
      // the foreign key's columns in the same order. For example, a key on (a, b) is covered by an
      // index on (a, b, c), but not by one on (b, a) or on (a) alone.
      bool covered = std::any_of(keys.indexes.begin(), keys.indexes.end(), [&](const Index& ix) {
        return ix.table == fk.table && ix.columns.size() >= fk.columns.size() &&
               std::equal(fk.columns.begin(), fk.columns.end(), ix.columns.begin());
      });
      if (covered) continue;
      std::string columns;
      // The columns are joined by commas into the finding's column field, so Subject shows a key
      // on (a, b) of table t as "t.a,b".
      for (const auto& c : fk.columns) columns += (columns.empty() ? "" : ",") + c;
      Add(fk.table, columns, kFkWithoutIndex,
          "foreign key " + fk.name + " has no index that begins with its columns");
    }
  }

 private:
  const LintRules& rules_;
  LintReport& report_;
};

}  // namespace

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kOff: return "off";
    case Level::kWarning: return "warning";
    case Level::kError: return "error";
  }
  // Reached only for a value outside the enum; the name is then empty.
  return "";
}

const std::vector<RuleInfo>& LintRuleList() {
  // Built once and shared, since callers get a reference. Defaults takes each rule's default level
  // from this list, so a rule added here is known to Parse and enabled without further changes.
  static const std::vector<RuleInfo> rules{
      {kNoPrimaryKey, Level::kError, "a table without a primary key"},
      {kNullablePrimaryKey, Level::kError, "a primary-key column that allows NULL"},
      {kNoTableComment, Level::kWarning, "a table without a comment"},
      {kNoColumnComment, Level::kWarning, "a column without a comment"},
      {kReservedWord, Level::kWarning, "a name that is a reserved word of Go, Java or TypeScript"},
      {kInvalidIdentifier, Level::kWarning, "a name that is no identifier as it is (code gets a rewritten one)"},
      {kNameStyle, Level::kWarning, "a name not in the chosen style (snake_case by default)"},
      {kFkWithoutIndex, Level::kWarning, "foreign-key columns that no index begins with"},
  };
  return rules;
}

LintRules LintRules::Defaults() {
  LintRules r;
  // emplace keeps the first entry of an id, so the list must not repeat one.
  for (const auto& rule : LintRuleList()) r.levels.emplace(std::string(rule.id), rule.defaultLevel);
  return r;
}

LintRules LintRules::Parse(std::string_view text, const std::string& where) {
  Config file;
  file.LoadText(text);
  // Starting from the defaults means a file only needs to list the rules it changes.
  LintRules r = Defaults();
  // Composing two empty parts leaves only the separator Config puts between a section and a key,
  // which is what each composite key is then split on.
  const std::string join = Config::CompositeKey("", "");
  for (const auto& [composite, value] : file.Mymap) {
    auto cut = composite.find(join);
    std::string section = composite.substr(0, cut);
    std::string key = composite.substr(cut + join.size());
    if (section == kRulesSection) {
      auto it = r.levels.find(key);
      // Unknown rule ids are refused rather than ignored, so a misspelt rule cannot silently keep
      // its default level.
      if (it == r.levels.end()) throw RulesError(where + ": unknown rule \"" + key + "\"");
      // Levels are matched exactly, so "Error" or "warn" are refused.
      if (value == "off") it->second = Level::kOff;
      else if (value == "warning") it->second = Level::kWarning;
      else if (value == "error") it->second = Level::kError;
      else throw RulesError(where + ": rule " + key + ": level must be off, warning or error, not \"" + value + "\"");
    } else if (section == kStyleSection && key == "style") {
      auto s = std::find_if(std::begin(kStyles), std::end(kStyles), [&](const StyleName& n) { return n.name == value; });
      if (s == std::end(kStyles))
        throw RulesError(where + ": unknown name style \"" + value +
                         "\" (snake_case, camelCase, PascalCase or UPPER_SNAKE_CASE)");
      r.style = s->style;
    } else {
      // Any entry outside [rules] and the style key is refused, with the section it was found in
      // named in the message.
      throw RulesError(where + ": unknown entry \"" + key + "\" in section [" + section + "]");
    }
  }
  return r;
}

LintRules LintRules::Load(const std::string& path) {
  // Binary mode reads the bytes as they are; if opening fails, errno gives the reason shown in the
  // message.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RulesError(path + ": " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only bad() is tested, because reading up to the end of the file sets eof and fail, which are
  // expected here.
  if (in.bad()) throw RulesError(path + ": cannot be read");
  return Parse(text, path);
}

Level LintRules::LevelOf(std::string_view rule) const {
  auto it = levels.find(rule);
  // Any id not in the map reads as off, the same answer Add relies on to drop a finding.
  return it == levels.end() ? Level::kOff : it->second;
}

KeyFacts KeyFactsFrom(const catalog::KeysByTable& keys) {
  KeyFacts facts;
  for (const auto& [table, k] : keys) {
    for (const auto& ix : k.Indexes) {
      // Full-text and spatial indexes are left out, so they never cover a foreign key.
      if (ix.IndexType == "FULLTEXT" || ix.IndexType == "SPATIAL") continue;
      Index index{table, {}};
      for (const auto& part : ix.Columns) {
        // A prefix part ends the usable columns: an index on (a, b(10), c) counts as one on (a)
        // alone, and one starting with a prefix part is dropped below.
        if (part.SubPart != 0) break;
        index.columns.push_back(part.ColumnName);
      }
      if (!index.columns.empty()) facts.indexes.push_back(std::move(index));
    }
    for (const auto& fk : k.ForeignKeys) {
      ForeignKey key{fk.FkName, table, {}};
      // The foreign key's columns keep their catalogue order, which CheckForeignKeys compares
      // against each index's leading columns.
      for (const auto& c : fk.Columns) key.columns.push_back(c.ColumnName);
      facts.foreignKeys.push_back(std::move(key));
    }
  }
  return facts;
}

// Gives "table" for a table-level finding and "table.column" for a column finding.
std::string Finding::Subject() const { return column.empty() ? table : table + "." + column; }

LintReport Lint(const std::vector<catalog::CatalogTable>& tables, const LintRules& rules,
                const std::optional<KeyFacts>& keys) {
  LintReport report;
  Checker check(rules, report);
  for (const auto& t : tables) check.CheckTable(t);
  // With no key facts, the foreign-key rule is reported as not checked rather than as passing,
  // unless the rules turn it off.
  if (keys) {
    check.CheckForeignKeys(*keys);
  } else if (rules.LevelOf(kFkWithoutIndex) != Level::kOff) {
    report.notChecked.emplace_back(std::string(kFkWithoutIndex),
                                   "the catalogue reader gives no foreign keys or indexes of this database");
  }
  return report;
}

}  // namespace vintrel::cli
