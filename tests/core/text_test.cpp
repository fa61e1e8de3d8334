// ASCII case helpers, blank trimming and splitting: ASCII letters fold,
// every other byte (UTF-8 included) stays as it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

using namespace vintrel;

TEST(AsciiCase, OnlyAsciiLettersFold) {
  EXPECT_EQ(AsciiLower("Content-TYPE: X1_@[`{"), "content-type: x1_@[`{");
  EXPECT_EQ(AsciiLower("ÄÖÜ Straße ÉTÉ"), "ÄÖÜ straße ÉtÉ");  // UTF-8 bytes untouched
  EXPECT_EQ(AsciiUpper('a'), 'A');
  EXPECT_EQ(AsciiUpper('z'), 'Z');
  EXPECT_EQ(AsciiUpper('{'), '{');
  EXPECT_EQ(AsciiLower('@'), '@');
  EXPECT_EQ(AsciiUpper('\xE4'), '\xE4');

  struct Case {
    std::string_view a, b;
    bool equal, startsWith;
  } cases[] = {
      {"Content-Type", "content-type", true, true},
      {"MULTIPART/form-data; boundary=x", "multipart/form-data", false, true},
      {"<h1>", "<H1", false, true},
      {"Ä", "ä", false, false},  // not ASCII: no folding
      {"[", "{", false, false},  // '[' and '{' differ by the case bit but are no letters
      {"@", "`", false, false},
      {"ab", "abc", false, false},
      {"", "", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFoldAscii(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualFoldAscii(c.b, c.a), c.equal) << c.b << " / " << c.a;
    EXPECT_EQ(StartsWithFoldAscii(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
  }
}

TEST(TrimBlanks, OnlySpacesAndTabsAtTheEnds) {
  EXPECT_EQ(TrimBlanks(" \t a b \t "), "a b");
  EXPECT_EQ(TrimBlanks("\r\nx\n"), "\r\nx\n");
  EXPECT_EQ(TrimBlanks(" \t "), "");
}

TEST(Split, KeepsEmptyPiecesUntrimmed) {
  EXPECT_EQ(Split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Split(" a , b", ','), (std::vector<std::string>{" a ", " b"}));
  EXPECT_EQ(Split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(Split("3,", ','), (std::vector<std::string>{"3", ""}));
  EXPECT_EQ(Split(",", ','), (std::vector<std::string>{"", ""}));
}

// Ids as a client sends them: one spelling of a number names one record,
// anything else names none (0).
TEST(WholeNumberOrZero, IdsAsClientsSendThem) {
  struct Case {
    std::string_view in;
    int64_t want;
  } cases[] = {{"12", 12}, {"012", 12}, {"+12", 12}, {"-3", -3}, {"x", 0},
               {" 1", 0},  {"1 ", 0},   {"", 0},     {"1.0", 0}, {"9223372036854775808", 0}};
  for (const auto& c : cases) EXPECT_EQ(WholeNumberOrZero(c.in), c.want) << c.in;
}
