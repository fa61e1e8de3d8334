// Checking a schema against rules: keys, comments and names.
//
// The rules work on the catalogue rows the import reads (catalog/catalog.h)
// and use the import's own name rules (naming/naming.h), so a name reported
// as no identifier is exactly one the import rewrites for code.
//
//   no-primary-key        a table without a primary key
//   nullable-primary-key  a primary-key column that allows NULL
//   no-table-comment      a table without a comment
//   no-column-comment     a column without a comment
//   reserved-word         a table or column name that is a reserved word of
//                         Go, Java or TypeScript (the shipped templates' languages)
//   invalid-identifier    a name that does not give an identifier in those
//                         languages as it is (the import rewrites it for code)
//   name-style            a name not in the chosen style (snake_case by default)
//   fk-without-index      foreign-key columns that no index begins with
//
// Views are checked by the name rules only: they have no keys of their own,
// and their comments are not theirs to set.
//
// Each rule has a level, off, warning or error; a rules file (INI form)
// changes them:
//
//   [rules]
//   no-column-comment = off
//   name-style = error
//   [name-style]
//   style = camelCase      # snake_case, camelCase, PascalCase or UPPER_SNAKE_CASE
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::catalog {
struct CatalogTable;
struct DBTableKeys;
}

namespace vintrel::cli {

enum class Level { kOff, kWarning, kError };
std::string_view LevelName(Level level);

struct RuleInfo {
  std::string_view id;
  Level defaultLevel;
  std::string_view summary;
};
// Every rule, in the order findings of one table are reported.
const std::vector<RuleInfo>& LintRuleList();

enum class NameStyle { kSnake, kCamel, kPascal, kUpperSnake };

// A rules file that cannot be used: what() names the file and the entry.
class RulesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LintRules {
  std::map<std::string, Level, std::less<>> levels;  // every rule
  NameStyle style = NameStyle::kSnake;

  // Every rule at its default level, snake_case names.
  static LintRules Defaults();
  // The defaults changed by the rules file text `text`; `where` names the
  // file in errors. Throws RulesError for an unknown section, rule, level or
  // style.
  static LintRules Parse(std::string_view text, const std::string& where);
  // As Parse, reading the file. Throws RulesError also when it cannot be read.
  static LintRules Load(const std::string& path);

  Level LevelOf(std::string_view rule) const;
};

// Foreign keys and indexes of a schema, for fk-without-index.
struct ForeignKey {
  std::string name;
  std::string table;
  std::vector<std::string> columns;  // in key order
};
struct Index {
  std::string table;
  std::vector<std::string> columns;  // in index order
};
struct KeyFacts {
  std::vector<ForeignKey> foreignKeys;
  std::vector<Index> indexes;
};

// The facts of the catalogue's keys by table name. An index counts with the
// key parts a lookup by equality can use: none of a FULLTEXT or SPATIAL
// index, and those before the first prefix part (an index on the first
// characters of a column serves no foreign key).
KeyFacts KeyFactsFrom(const std::map<std::string, catalog::DBTableKeys, std::less<>>& keys);

struct Finding {
  std::string table;
  std::string column;  // empty for a finding about the table
  std::string rule;
  Level level = Level::kWarning;
  std::string message;

  // "table" or "table.column".
  std::string Subject() const;
};

struct LintReport {
  std::vector<Finding> findings;
  // Rules that are on but could not be checked, with the reason.
  std::vector<std::pair<std::string, std::string>> notChecked;
  std::size_t errors = 0;
  std::size_t warnings = 0;
};

// Checks `tables` (each with its columns) against `rules`. `keys` absent
// means the schema's foreign keys and indexes are not known: fk-without-index
// is then listed as not checked.
LintReport Lint(const std::vector<catalog::CatalogTable>& tables, const LintRules& rules,
                const std::optional<KeyFacts>& keys);

}  // namespace vintrel::cli
