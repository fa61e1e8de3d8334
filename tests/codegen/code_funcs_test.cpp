// The literal and SQL-name rules of the code functions, case by case; the
// functions as templates call them are tested through the endpoints
// (gen_api_test.cpp) and by compiling generated code.
#include <gtest/gtest.h>

#include <string_view>

#include "codegen/code_funcs.h"

namespace vintrel::codegen {
namespace {

struct Case {
  std::string_view in, want;
};

TEST(CodeLiterals, GoAndJavaStringBodies) {
  const struct {
    std::string_view in, go, goTag, java;
  } cases[] = {
      {"plain name", "plain name", "plain name", "plain name"},
      {"a'b\"c", "a\\x27b\\x22c", "a\\x27b\\x22c", "a\\047b\\042c"},
      {"<&+>", "\\x3c\\x26\\x2b\\x3e", "\\x3c\\x26\\x2b\\x3e", "\\074\\046\\053\\076"},
      {"back`tick", "back`tick", "back\\x60tick", "back`tick"},
      {"c:\\u0022", "c:\\\\u0022", "c:\\\\u0022", "c:\\\\u0022"},  // no unicode escape reaches javac
      {"l1\nl2\tx\x01", "l1\\nl2\\tx\\x01", "l1\\nl2\\tx\\x01", "l1\\nl2\\tx\\001"},
      {"用户 名", "用户 名", "用户 名", "用户 名"},
      {"bad\xff", "bad\\xff", "bad\\xff", "bad\\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GoStringBody(c.in, false), c.go) << c.in;
    EXPECT_EQ(GoStringBody(c.in, true), c.goTag) << c.in;
    EXPECT_EQ(JavaStringBody(c.in), c.java) << c.in;
  }
}

TEST(CodeLiterals, SqlNamesQuotedWhenNeeded) {
  const Case cases[] = {
      {"user_name", "user_name"}, {"UserName", "UserName"}, {"order", "`order`"},   {"Desc", "`Desc`"},
      {"zip code", "`zip code`"}, {"1st", "`1st`"},         {"a`b", "`a``b`"},      {"用户", "`用户`"},
      {"", "``"},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlName(c.in), c.want) << c.in;
  EXPECT_EQ(SqlQuote("user_name"), "`user_name`");
}

}  // namespace
}  // namespace vintrel::codegen
