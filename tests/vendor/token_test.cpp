// Digests and member tokens, checked against published vectors and against a
// token computed by another implementation.
#include <gtest/gtest.h>

#include <ctime>

#include "core/settings.h"
#include "stub.h"
#include "vendor/token.h"

namespace vintrel::vendor {
namespace {

TEST(Md5, PublishedVectors) {
  struct Case {
    std::string_view in, want;
  };
  // RFC 1321, appendix A.5.
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5(c.in), c.want) << c.in;
  // Bytes, not C strings: an embedded NUL is part of the text.
  EXPECT_EQ(Md5(std::string_view("a\0b", 3)), test::Md5Hex(std::string("a\0b", 3)));
}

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
  auto payload = test::OJson::parse(test::Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1)));
  EXPECT_GE(payload["iat"].get<int64_t>(), before);
  EXPECT_LE(payload["iat"].get<int64_t>(), after);
  EXPECT_EQ(payload["exp"].get<int64_t>() - payload["iat"].get<int64_t>(), 3600);
  EXPECT_EQ(payload["username"], "user");
  EXPECT_EQ(payload["phone"], "13900000000");
  EXPECT_EQ(test::Base64UrlDecode(token.substr(dot2 + 1)),
            test::HmacSha256("Zx9-secret", token.substr(0, dot2)));
}

}  // namespace
}  // namespace vintrel::vendor
