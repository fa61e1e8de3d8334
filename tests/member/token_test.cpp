// Member tokens and their Base64 alphabet, checked against published
// vectors and against a token computed by another implementation.
#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "core/settings.h"
#include "digests.h"
#include "member/token.h"

namespace vintrel::member {
namespace {

TEST(Base64Url, UrlAlphabetWithoutPadding) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg"},
      {"fo", "Zm8"},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg"},
      {"fooba", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "-_-_"},
      {std::string("\0\0", 2), "AAA"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Url(c.in), c.want) << test::HexOf(c.in);
}

TEST(MemberToken, MatchesTokenOfAnotherImplementation) {
  // Made with Python's hmac and base64 modules over the same header and
  // payload text ("<", ">" and "&" written as \u escapes, as in every answer).
  const std::string want =
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
      "eyJleHAiOjE3MDAwMDM2MDAsImlhdCI6MTcwMDAwMDAwMCwiaWQiOjEsInBob25lIjoiMTM4MDAxMzgwMDAiLCJ1c2VybmFtZSI6IjEzODAwMTM4"
      "MDAwIiwicmVhbG5hbWUiOiLlvKDkuIkgXHUwMDNjYlx1MDAzZVx1MDAyNiJ9."
      "Q1CHvRffVwM5W4uxMf3_QuqfeVv-X58g8qszjSu7OmA";
  EXPECT_EQ(SignMemberToken("13800138000", "13800138000", "张三 <b>&", 1700000000, "k3y-for-test"), want);
}

TEST(MemberToken, IssuedNowUnderTheConfiguredSecret) {
  AppConfig().LoadText("[member]\njwt_secret = Zx9-secret\n");
  int64_t before = std::time(nullptr);
  std::string token = GetJWTToken("user", "13900000000", "李四");
  int64_t after = std::time(nullptr);
  AppConfig().LoadText("");

  size_t dot1 = token.find('.'), dot2 = token.rfind('.');
  ASSERT_NE(dot1, dot2) << token;
  auto payload = nlohmann::ordered_json::parse(test::Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1)));
  EXPECT_GE(payload["iat"].get<int64_t>(), before);
  EXPECT_LE(payload["iat"].get<int64_t>(), after);
  EXPECT_EQ(payload["exp"].get<int64_t>() - payload["iat"].get<int64_t>(), 3600);
  EXPECT_EQ(payload["username"], "user");
  EXPECT_EQ(payload["phone"], "13900000000");
  EXPECT_EQ(test::Base64UrlDecode(token.substr(dot2 + 1)),
            test::HmacSha256("Zx9-secret", token.substr(0, dot2)));
}

}  // namespace
}  // namespace vintrel::member
