// The code-name rules of the generated languages: camel case, code names of
// table and column names, reserved words and the Go and Java name makers.
#include "naming/naming.h"

#include <gtest/gtest.h>

namespace vintrel::naming {
namespace {

struct Case {
  std::string_view in;
  std::string_view want;
};

// The single-character rules under the module name of an import (the first
// three characters of the function name, lower-cased) and the camel case:
// they count and map characters, never bytes.
TEST(CaseMapping, CharactersNotBytes) {
  struct FirstCase {
    std::string_view in;
    size_t n;
    std::string_view want;
  };
  const FirstCase firstCases[] = {
      {"Ωμέγα", 3, "Ωμέ"},  {"表名称x", 2, "表名"}, {"😀xy", 2, "😀x"}, {"ab", 5, "ab"}, {"", 3, ""},
      {"abc", 0, ""},
      // A byte that starts no valid character counts as one, and a cut
      // sequence does not swallow the characters after it.
      {"\xff\xfe" "ab", 3, "\xff\xfe" "a"}, {"\xe8\xa1" "ab", 2, "\xe8\xa1"},
  };
  for (const auto& c : firstCases) EXPECT_EQ(FirstChars(c.in, c.n), c.want) << c.in << " " << c.n;

  const Case lowerCases[] = {
      {"SYS_User", "sys_user"}, {"ÄÖÜ", "äöü"}, {"ΩΜΕΓΑ", "ωμεγα"}, {"ИМЯ", "имя"},
      {"表A", "表a"},           {"\xff" "A", "\xff" "a"}, {"", ""},
  };
  for (const auto& c : lowerCases) EXPECT_EQ(LowerAll(c.in), c.want) << c.in;

  const Case upperCases[] = {
      {"élan vital", "Élan vital"}, {"aBC", "ABC"}, {"1abc", "1abc"}, {"ωμ", "Ωμ"}, {"", ""},
  };
  for (const auto& c : upperCases) EXPECT_EQ(UpperFirst(c.in), c.want) << c.in;
}

TEST(CamelCase, FirstUpper) {
  const Case cases[] = {
      {"sys_user", "SysUser"},   {"user_ID", "UserID"},     {"_id", "Id"},
      {"order__item", "OrderItem"}, {"id", "Id"},           {"", ""},
      {"___", ""},               {"a_", "A"},               {"1_a", "1A"},
      {"Already", "Already"},    {"x_y_z", "XYZ"},
      // Unicode first characters: Latin-1, Latin Extended, Greek, Cyrillic.
      {"élan_über", "ÉlanÜber"}, {"ÿ_x", "ŸX"},             {"ǆemal", "Ǆemal"},
      {"ćma_łoś", "ĆmaŁoś"},     {"αβ_γδ", "ΑβΓδ"},         {"имя_поля", "ИмяПоля"},
      {"ђак", "Ђак"},
#ifndef _WIN32
      // The micro sign's upper case is the Greek capital mu in C.UTF-8; the
      // Windows C runtime leaves it as it is.
      {"µ_a", "ΜA"},
#endif
      // No upper case of its own: kept.
      {"ßtraße_x", "ßtraßeX"},   {"表_名", "表名"},         {"😀_a", "😀A"},
      // A byte that starts no valid UTF-8 character keeps its value.
      {"\xff_a", "\xff" "A"},    {"\xc3_a", "\xc3" "A"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToCamelFirstUpper(c.in), c.want) << c.in;
}

TEST(CamelCase, FirstLower) {
  const Case cases[] = {
      {"sys_user", "sysUser"}, {"User_name", "UserName"}, {"_id", "Id"},
      {"id", "id"},            {"a__b", "aB"},            {"a_b_", "aB"},
      {"", ""},                {"_", ""},                 {"é_é", "éÉ"},
      {"Имя_поля", "ИмяПоля"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToCamelFirstLower(c.in), c.want) << c.in;
}

// Code names: names of letters, digits and "_" keep the camel-case rule;
// other characters are word boundaries; every result is usable in code.
TEST(CodeNames, TableAndColumnNames) {
  struct NameCase {
    std::string_view in, upper, lower;
  };
  const NameCase cases[] = {
      // Letters, digits and underscores: exactly the camel-case rule.
      {"sys_user", "SysUser", "sysUser"},
      {"User_name", "UserName", "UserName"},
      {"_id", "Id", "Id"},
      {"class", "Class", "class"},  // reserved words are the templates' business here
      {"用户_名", "用户名", "用户名"},
      {"имя_поля", "ИмяПоля", "имяПоля"},
      // A result beginning with a digit, or nothing at all, gets a letter.
      {"1st_place", "X1stPlace", "x1stPlace"},
      {"_2fa", "X2fa", "x2fa"},
      {"___", "X", "x"},
      {"", "X", "x"},
      // Other characters are word boundaries, trimmed at both ends.
      {"zip code", "ZipCode", "zipCode"},
      {"order-items", "OrderItems", "orderItems"},
      {"x$statement_analysis", "XStatementAnalysis", "xStatementAnalysis"},
      {"my ", "My", "my"},
      {" a.b`c ", "ABC", "aBC"},
      {"a--b", "AB", "aB"},
      {"$", "X", "x"},
      {"2nd-name", "X2ndName", "x2ndName"},
      {"😀_a", "A", "a"},
      {"\xff_a", "A", "a"},
      // Rewritten names that come out as reserved words get "_".
      {"class!", "Class", "class_"},
      {"default ", "Default", "default_"},
      {"let-", "Let", "let_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperCodeName(c.in), c.upper) << c.in;
    EXPECT_EQ(LowerCodeName(c.in), c.lower) << c.in;
  }
  EXPECT_FALSE(CodeNamesRewritten("sys_user"));
  EXPECT_FALSE(CodeNamesRewritten("用户_名"));
  EXPECT_TRUE(CodeNamesRewritten("zip code"));
  EXPECT_TRUE(CodeNamesRewritten("1st_place"));
}

TEST(CodeNames, LanguageNames) {
  const Case goCases[] = {
      {"UserName", "UserName"}, {"用户名", "X用户名"}, {"1st", "X1st"}, {"", "X"},
      {"Zip code", "Zip_code"}, {"Имя", "Имя"},      {"_x", "X_x"},
  };
  for (const auto& c : goCases) EXPECT_EQ(GoExportedName(c.in), c.want) << c.in;
  const Case javaCases[] = {
      {"userName", "userName"}, {"class", "class_"}, {"default", "default_"}, {"_", "__"},
      {"1st", "x1st"},         {"", "x"},           {"a b", "a_b"},          {"a$b", "a$b"},
      {"名字", "名字"},         {"var", "var"},
  };
  for (const auto& c : javaCases) EXPECT_EQ(JavaName(c.in), c.want) << c.in;
  EXPECT_EQ(JavaPackageName({"com.example.shop", "sys", "domain"}), "com.example.shop.sys.domain");
  EXPECT_EQ(JavaPackageName({"", "int", "service.impl"}), "int_.service.impl");
  EXPECT_EQ(JavaPackageName({"my-app..x", "1st"}), "my_app.x.x1st");
  EXPECT_TRUE(IsReservedWord(Lang::Go, "func"));
  EXPECT_FALSE(IsReservedWord(Lang::Go, "class"));
  EXPECT_TRUE(IsReservedWord(Lang::TypeScript, "typeof"));
  EXPECT_FALSE(IsReservedWord(Lang::Java, "Class"));
}

}  // namespace
}  // namespace vintrel::naming
