// Member login and loading of the running program, with members written into
// its store file beside it; issued tokens are verified independently.
#include <gtest/gtest.h>

#include <ctime>

#include "store/store.h"
#include "stub.h"
#include "support.h"

namespace vintrel::test {
namespace {

constexpr char kJwtSecret[] = "s3cr3tJwT";

class MemberTest : public ::testing::Test {
 protected:
  MemberTest() : app_(std::string("[member]\njwt_secret = ") + kJwtSecret + "\n") {
    // The program created and migrated its store at start; a second
    // connection adds the members (migrating again changes nothing).
    db_ = store::Store::Open((app_.dir().path() / ".vintrel").string());
    db_->Migrate();
    Add("13800000018", "110101199003071234", "王 <五>");  // 18 bytes: the password is Md5("071234")
    Add("13800000012", "110101199003", "十二");            // 12 bytes: Md5 of the empty text
    Add("13800000011", "11010119900", "十一");             // too short to hold a password
  }

  void Add(const std::string& phone, const std::string& idcard, const std::string& realname) {
    store::BizMember m;
    m.Phone = phone;
    m.Idcard = idcard;
    m.Realname = realname;
    db_->Insert(m);
  }

  HttpResponse Login(const std::string& phone, const std::string& password) {
    return app_.Post("/api/member/login", "phone=" + UrlEncode(phone) + "&password=" + UrlEncode(password));
  }

  App app_;
  std::unique_ptr<store::Store> db_;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(MemberTest, RefusedLogins) {
  struct Case {
    std::string name, phone, password, want;
  };
  const std::string right = Md5Hex("071234");
  const Case cases[] = {
      {"nothing", "", "", R"({"code":500,"data":null,"msg":"账号不能为空"})"},
      {"no phone", "", right, R"({"code":500,"data":null,"msg":"账号不能为空"})"},
      {"no password", "13800000018", "", R"({"code":500,"data":null,"msg":"密码不能为空"})"},
      {"unknown phone", "13999999999", right, R"({"code":500,"data":null,"msg":"查无此号！"})"},
      {"phone is matched exactly", "1380000001", right, R"({"code":500,"data":null,"msg":"查无此号！"})"},
      {"upper-case digest", "13800000018", Upper(right), R"({"code":500,"data":null,"msg":"密码错误！"})"},
      {"digest of the whole number", "13800000018", Md5Hex("110101199003071234"),
       R"({"code":500,"data":null,"msg":"密码错误！"})"},
      {"digest with a byte more", "13800000018", right + "0", R"({"code":500,"data":null,"msg":"密码错误！"})"},
      {"clear text", "13800000018", "071234", R"({"code":500,"data":null,"msg":"密码错误！"})"},
  };
  for (const auto& c : cases) {
    auto res = Login(c.phone, c.password);
    EXPECT_EQ(res.status, 200) << c.name;
    EXPECT_EQ(res.body, c.want) << c.name;
  }
}

TEST_F(MemberTest, FieldsComeFromTheBodyOnly) {
  auto res = app_.Post("/api/member/login?phone=13800000018&password=" + Md5Hex("071234"), "");
  EXPECT_EQ(res.body, R"({"code":500,"data":null,"msg":"账号不能为空"})");
  const std::string multipart =
      "--zz\r\nContent-Disposition: form-data; name=\"phone\"\r\n\r\n13800000012\r\n"
      "--zz\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n" + Md5Hex("") + "\r\n--zz--\r\n";
  res = app_.Post("/api/member/login", multipart, "multipart/form-data; boundary=zz");
  EXPECT_EQ(OJson::parse(res.body)["code"], 200) << res.body;
}

TEST_F(MemberTest, ShortIdentityCardIsAnErrorEnvelope) {
  auto res = Login("13800000011", Md5Hex(""));
  EXPECT_EQ(res.status, 200);
  auto answer = OJson::parse(res.body);
  EXPECT_EQ(answer["code"], 1) << res.body;
  EXPECT_FALSE(answer["msg"].get<std::string>().empty());
  EXPECT_EQ(answer["requestId"], "");
  // The process is still there and answers.
  EXPECT_EQ(OJson::parse(Login("13800000012", Md5Hex("")).body)["code"], 200);
}

// Checks a token independently of the program: the exact header, the
// payload's keys in order, the lifetime, and the HMAC recomputed here.
void ExpectToken(const std::string& token, const std::string& phone, const std::string& realname, int64_t from,
                 int64_t to) {
  size_t dot1 = token.find('.'), dot2 = token.rfind('.');
  ASSERT_TRUE(dot1 != std::string::npos && dot2 != dot1) << token;
  EXPECT_EQ(token.find('='), std::string::npos) << "padding in " << token;
  EXPECT_EQ(Base64UrlDecode(token.substr(0, dot1)), R"({"alg":"HS256","typ":"JWT"})");
  auto payload = OJson::parse(Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1)));
  std::vector<std::string> keys;
  for (const auto& item : payload.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"exp", "iat", "id", "phone", "username", "realname"}));
  EXPECT_EQ(payload["id"], 1);
  EXPECT_EQ(payload["phone"], phone);
  EXPECT_EQ(payload["username"], phone);
  EXPECT_EQ(payload["realname"], realname);
  int64_t iat = payload["iat"];
  EXPECT_GE(iat, from);
  EXPECT_LE(iat, to);
  EXPECT_EQ(payload["exp"].get<int64_t>() - iat, 3600);
  EXPECT_EQ(HexOf(Base64UrlDecode(token.substr(dot2 + 1))), HexOf(HmacSha256(kJwtSecret, token.substr(0, dot2))));
}

TEST_F(MemberTest, RightDigestIssuesToken) {
  struct Case {
    std::string phone, password, realname;
  };
  const Case cases[] = {
      {"13800000018", Md5Hex("071234"), "王 <五>"},
      {"13800000012", Md5Hex(""), "十二"},
  };
  for (const auto& c : cases) {
    int64_t before = std::time(nullptr);
    auto res = Login(c.phone, c.password);
    int64_t after = std::time(nullptr);
    EXPECT_EQ(res.status, 200);
    auto answer = OJson::parse(res.body);
    ASSERT_EQ(answer["code"], 200) << res.body;
    EXPECT_EQ(answer["msg"], "成功");
    std::vector<std::string> keys;
    for (const auto& item : answer["data"].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"phone", "token"}));
    EXPECT_EQ(answer["data"]["phone"], c.phone);
    ExpectToken(answer["data"]["token"], c.phone, c.realname, before, after);
  }
}

TEST_F(MemberTest, LoadUserWithoutIdentityCard) {
  auto res = app_.Post("/api/member/loadUser", "phone=13800000018");
  EXPECT_EQ(res.status, 200);
  auto answer = OJson::parse(res.body);
  ASSERT_EQ(answer["code"], 200) << res.body;
  EXPECT_EQ(answer["msg"], "成功");
  const auto& member = answer["data"]["data"];
  std::vector<std::string> keys;
  for (const auto& item : member.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "createTime", "updateTime", "deleted", "phone", "realname"}));
  EXPECT_EQ(member["phone"], "13800000018");
  EXPECT_EQ(member["realname"], "王 <五>");
  EXPECT_EQ(res.body.find("110101"), std::string::npos) << res.body;
  // Texts of the answer carry "<" and ">" as escapes.
  EXPECT_NE(res.body.find(R"(王 \u003c五\u003e)"), std::string::npos) << res.body;

  EXPECT_EQ(app_.Post("/api/member/loadUser", "phone=13999999999").body,
            R"({"code":500,"data":null,"msg":"查无此号！"})");
  EXPECT_EQ(app_.Post("/api/member/loadUser?phone=13800000018", "").body,
            R"({"code":500,"data":null,"msg":"查无此号！"})");
}

}  // namespace
}  // namespace vintrel::test
