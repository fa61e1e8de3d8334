// Type rules as data: the built-in rules of PostgreSQL and SQLite, the
// pattern matcher, the reader's errors with their lines, and the user's file
// tried before the built-in rules. (The MySQL and Doris rules are pinned in
// mapping_test.cpp.)
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "meta/mapping.h"
#include "meta/type_rules.h"

namespace vintrel::meta {
namespace {

// A declared column type and the Go, Java, TypeScript and form-control types it should map to.
struct TypeCase {
  std::string_view type, go, java, ts, html;
};

// Each mismatch names the kind and the declared type, so a failing row in a case table can be
// found.
void ExpectTypes(const TypeRules& rules, std::string_view kind, const TypeCase& c) {
  ColumnTypes t = rules.Find(kind, c.type);
  EXPECT_EQ(t.goType, c.go) << kind << " " << c.type;
  EXPECT_EQ(t.javaType, c.java) << kind << " " << c.type;
  EXPECT_EQ(t.tsType, c.ts) << kind << " " << c.type;
  EXPECT_EQ(t.htmlType, c.html) << kind << " " << c.type;
}

TEST(TypeRules, PostgresTypesAsTheCatalogueWritesThem) {
  const TypeCase cases[] = {
      {"bigint", "int64", "Long", "number", "input"},
      {"integer", "int", "Integer", "number", "input"},
      {"smallint", "int", "Integer", "number", "input"},
      {"numeric(12,2)", "string", "BigDecimal", "string", "input"},
      {"numeric", "string", "BigDecimal", "string", "input"},
      {"double precision", "float64", "Double", "number", "input"},
      {"real", "float64", "Double", "number", "input"},
      {"boolean", "bool", "Boolean", "boolean", "input"},
      {"timestamp with time zone", "time.Time", "Date", "string", "datetime"},
      {"timestamp(3) without time zone", "time.Time", "Date", "string", "datetime"},
      {"date", "string", "String", "string", "input"},
      {"time without time zone", "string", "String", "string", "input"},
      {"character varying(30)", "string", "String", "string", "input"},
      {"text", "string", "String", "string", "input"},
      {"uuid", "string", "String", "string", "input"},
      {"jsonb", "string", "String", "string", "textarea"},
      {"json", "string", "String", "string", "textarea"},
      {"bytea", "[]byte", "byte[]", "string", "input"},
      // Arrays are their text form, whatever the element type.
      {"integer[]", "string", "String", "string", "input"},
      {"timestamp with time zone[]", "string", "String", "string", "input"},
      // An enum or a domain is named by itself: the default.
      {"order_status", "string", "String", "string", "input"},
      {"positive_int", "string", "String", "string", "input"},
      // Whole-type patterns: a name merely containing a rule's word is no match.
      {"bigint_domain", "string", "String", "string", "input"},
  };
  // Uses kind "postgres" against the built-in rules only, so no user file can affect these
  // results.
  for (const auto& c : cases) ExpectTypes(BuiltInTypeRules(), "postgres", c);
}

// A declared name that no rule matches falls back to SQLite's affinity order, and an empty
// declared type gets the string defaults.
TEST(TypeRules, SqliteByDeclaredNameThenAffinity) {
  const TypeCase cases[] = {
      {"INTEGER", "int64", "Long", "number", "input"},
      {"int", "int64", "Long", "number", "input"},
      {"BIGINT", "int64", "Long", "number", "input"},
      {"UNSIGNED BIG INT", "int64", "Long", "number", "input"},
      {"FLOATING POINT", "int64", "Long", "number", "input"},  // "INT" decides first, as in SQLite
      {"VARCHAR(20)", "string", "String", "string", "input"},
      {"TEXT", "string", "String", "string", "input"},
      {"clob", "string", "String", "string", "input"},
      {"BLOB", "[]byte", "byte[]", "string", "input"},
      {"REAL", "float64", "Double", "number", "input"},
      {"double", "float64", "Double", "number", "input"},
      {"FLOAT", "float64", "Double", "number", "input"},
      {"NUMERIC", "string", "BigDecimal", "string", "input"},
      {"DECIMAL(10,5)", "string", "BigDecimal", "string", "input"},
      {"BOOLEAN", "bool", "Boolean", "boolean", "input"},
      {"DATETIME", "time.Time", "Date", "string", "datetime"},
      {"timestamp", "time.Time", "Date", "string", "datetime"},
      {"DATE", "string", "String", "string", "input"},
      {"", "string", "String", "string", "input"},
  };
  for (const auto& c : cases) ExpectTypes(BuiltInTypeRules(), "sqlite", c);
}

// The pattern must cover the whole text, and "*" matches any run, including an empty one. So "int"
// fails on "int(11)", "a*b*c" fails on "abxbcx" because of the trailing "x", and "int* unsigned*"
// fails on "bigint unsigned" because the text starts with "big". Repeated stars, as in "**x", act
// as one.
TEST(TypeRules, PatternsMatchTheWholeTypeWithStars) {
  struct MatchCase {
    std::string_view pattern, text;
    bool ignoreCase, want;
  };
  const MatchCase cases[] = {
      {"*int*", "int", false, true},          {"*int*", "point", false, true},
      {"*int*", "INT", false, false},         {"*int*", "INT", true, true},
      {"int", "int(11)", false, false},       {"int*", "int(11)", false, true},
      {"*", "", false, true},                 {"a*b*c", "abxbc", false, true},
      {"a*b*c", "abxbcx", false, false},      {"*[]", "integer[]", false, true},
      {"*[]", "integer", false, false},       {"int* unsigned*", "int(10) unsigned zerofill", false, true},
      {"int* unsigned*", "bigint unsigned", false, false},
      {"**x", "x", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesTypePattern(c.pattern, c.text, c.ignoreCase), c.want) << c.pattern << " ~ " << c.text;
}

TEST(TypeRules, BadTextNamesItsLine) {
  struct BadCase {
    std::string_view text;
    int line;
    std::string_view says;
  };
  const BadCase cases[] = {
      {"int = int, Integer, number, input\n", 1, "before the first section header"},
      {"# rules\n\n[mysql\n", 3, "ends with \"]\""},
      {"[mysql, oracel]\n", 1, "unknown kind \"oracel\""},
      {"[]\n", 1, "unknown kind \"\""},
      {"[postgres]\nuuid string, String, string, input\n", 2, "expected PATTERN = GO, JAVA, TYPESCRIPT, CONTROL"},
      {"[postgres]\n\n = string, String, string, input\n", 3, "pattern before \"=\" is empty"},
      {"[postgres]\n(?i) = string, String, string, input\n", 2, "pattern before \"=\" is empty"},
      {"[sqlite]\nX = string, String, input\n", 2, "expected four types"},
      {"[sqlite]\nX = string, , string, input\n", 2, "expected four types"},
      {"[sqlite]\nX = string, String, string, input, more\n", 2, "expected four types"},
      {"[sqlite]\r\nX = string, String, string, datetim\r\n", 2, "unknown control \"datetim\""},
  };
  for (const auto& c : cases) {
    try {
      // The second argument is the source name that begins the error message.
      TypeRules::Parse(c.text, "type_rules.ini");
      // Reached only when Parse accepted text it should have refused.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const TypeRulesError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      std::string what = e.what();
      // Each message must start with "type_rules.ini:LINE: ", so the file and line come before the
      // reason.
      EXPECT_TRUE(what.starts_with("type_rules.ini:" + std::to_string(c.line) + ": ")) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

// The two choices the README offers as lines to copy into the file.
constexpr std::string_view kUserRules = R"(
; flags and wider unsigned types
[mysql]
tinyint(1)*       = bool, Boolean, boolean, input   # a flag
int* unsigned*    = int64, Long, number, input
bigint* unsigned* = uint64, BigDecimal, number, input

[mysql, postgres]
*geometry*        = string, String, string, textarea
)";

TEST(TypeRules, UserRulesComeBeforeTheBuiltInOnes) {
  // `Before` puts the file's rules ahead of the built-in ones. That is why "tinyint(1)" becomes
  // bool here but stays int for doris, which the file does not name.
  TypeRules rules = BuiltInTypeRules().Before(TypeRules::Parse(kUserRules, "type_rules.ini"));
  // "smallint unsigned" misses "int* unsigned*", because the whole text must match from its first
  // letter, so it keeps the built-in result.
  const TypeCase mysql[] = {
      {"tinyint(1)", "bool", "Boolean", "boolean", "input"},
      {"tinyint(1) unsigned", "bool", "Boolean", "boolean", "input"},
      {"tinyint(4)", "int", "Integer", "number", "input"},
      {"int(10) unsigned", "int64", "Long", "number", "input"},
      {"int unsigned", "int64", "Long", "number", "input"},
      {"bigint(20) unsigned", "uint64", "BigDecimal", "number", "input"},
      {"bigint(20)", "int64", "Long", "number", "input"},
      {"smallint unsigned", "int", "Integer", "number", "input"},
      {"datetime", "time.Time", "Date", "string", "datetime"},
      {"geometry", "string", "String", "string", "textarea"},
  };
  for (const auto& c : mysql) ExpectTypes(rules, "mysql", c);
  // "*geometry*" also matches the PostgreSQL form that carries a subtype and SRID.
  ExpectTypes(rules, "postgres", {"geometry(Point,4326)", "string", "String", "string", "textarea"});
  // Kinds the file does not name keep their rules.
  ExpectTypes(rules, "doris", {"tinyint(1)", "int", "Integer", "number", "input"});
  ExpectTypes(rules, "sqlite", {"INTEGER", "int64", "Long", "number", "input"});
  // Three rules come from the "[mysql]" section and one from "[mysql, postgres]", so 3 + 1 = 4
  // rules are added.
  ASSERT_EQ(rules.Of("mysql").size(), BuiltInTypeRules().Of("mysql").size() + 4);
}

// Binary mode, so the text is written byte for byte with no line-ending translation.
void WriteText(const std::string& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(TypeRules, FileInForceOnlyWhenValid) {
  std::string dir = (std::filesystem::temp_directory_path() / "vintrel-rules-XXXXXX").string();
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string path = dir + "/type_rules.ini";
  // Copies the rule set currently in force, which LoadTypeRulesFile and UseTypeRules replace
  // process-wide.
  auto active = [] { return *ActiveTypeRules(); };

  // A missing file is not an error: the built-in rules stay in force.
  LoadTypeRulesFile(path);  // no file: the built-in rules
  EXPECT_EQ(TypesOf("mysql", "tinyint(1)").goType, "int");

  WriteText(path, kUserRules);
  LoadTypeRulesFile(path);
  EXPECT_EQ(TypesOf("mysql", "tinyint(1)").goType, "bool");
  EXPECT_EQ(active().Of("mysql").size(), BuiltInTypeRules().Of("mysql").size() + 4);

  // A bad file leaves the built-in rules alone in force, not those of the
  // file read before.
  WriteText(path, std::string(kUserRules) + "[sqlite]\nREAL = float64, Double\n");
  try {
    LoadTypeRulesFile(path);
    ADD_FAILURE() << "bad file accepted";
  } catch (const TypeRulesError& e) {
    // Takes the path plus four characters, which is exactly ":11:".
    EXPECT_EQ(std::string(e.what()).substr(0, path.size() + 4), path + ":11:") << e.what();
  }
  // After the failed load, the built-in rules alone are in force, not the file loaded earlier.
  EXPECT_EQ(TypesOf("mysql", "tinyint(1)").goType, "int");
  EXPECT_EQ(active().Of("mysql").size(), BuiltInTypeRules().Of("mysql").size());

  // A directory where the file should be cannot be read.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  // A directory at the file's path cannot be read and is reported as a TypeRulesError.
  EXPECT_THROW(LoadTypeRulesFile(path), TypeRulesError);
  // Restores the built-in rules so that later tests in this process do not see the global state
  // left by this one.
  UseTypeRules(BuiltInTypeRules());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vintrel::meta
