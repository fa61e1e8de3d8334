// Member login and loading a member by phone number.
//
// A member's password is the MD5 digest of its identity-card number from the
// 13th byte on, sent by the client as 32 lowercase hexadecimal digits, and
// has only about 31,000 likely values: failed attempts are limited per phone
// number and per client address (see attempts.h). Every answer has HTTP
// status 200; failures use the map form with code 500.
#include <openssl/crypto.h>

#include <ctime>
#include <optional>

#include "core/digest.h"
#include "core/json.h"
#include "http/answer.h"
#include "http/context.h"
#include "member/attempts.h"
#include "member/member.h"
#include "member/settings.h"
#include "member/token.h"
#include "store/records.h"
#include "store/schema.h"

namespace vintrel::member {

namespace {

// Identity-card bytes that do not enter the password digest.
constexpr size_t kIdcardSkippedBytes = 12;

constexpr char kTooManyAttempts[] = "尝试次数过多，请稍后再试";
constexpr char kLoginFirst[] = "请先登录";
// Failures in a row before a lock. A client address may try a few phone
// numbers (several members can share one machine); each number gets fewer.
constexpr int kFailuresPerPhone = 5;
constexpr int kFailuresPerAddress = 20;

AttemptLimiter& PhoneAttempts() {
  static AttemptLimiter limiter({.limit = kFailuresPerPhone, .firstLock = LoginLockTime()});
  return limiter;
}

AttemptLimiter& AddressAttempts() {
  static AttemptLimiter limiter({.limit = kFailuresPerAddress, .firstLock = LoginLockTime()});
  return limiter;
}

// The member with `phone`; empty when there is none or the store fails,
// which the caller answers alike.
std::optional<store::BizMember> MemberByPhone(const std::string& phone) {
  try {
    return store::BizMember::GetByPhone(phone);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Same length and same bytes, compared in time independent of where they differ.
bool SameDigest(const std::string& given, const std::string& expected) {
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The token a request carries: "Authorization: Bearer TOKEN", else the
// body's "token" field; empty when it carries none.
std::string TokenOf(http::Context& c) {
  constexpr std::string_view kBearer = "Bearer ";
  std::string_view header = c.req().headers.Get("Authorization").value_or("");
  if (header.starts_with(kBearer)) return std::string(header.substr(kBearer.size()));
  return c.PostForm("token");
}

}  // namespace

void MemberApi::Login_dologin(http::Context& c) {
  std::string phone = c.PostForm("phone");
  std::string password = c.PostForm("password");
  if (phone.empty()) return http::Fail(c, "账号不能为空");
  if (password.empty()) return http::Fail(c, "密码不能为空");

  // Every attempt counts against the client address. Attempts at an
  // existing member count against that phone number from that address, so
  // that a stranger's guesses lock the stranger out, not the member's own
  // machine; made-up numbers cannot crowd real ones out of the bounded table.
  auto now = AttemptLimiter::Clock::now();
  std::string address = AddressKey(c.ClientIp());
  std::string phoneFromAddress = phone + "\n" + address;
  if (PhoneAttempts().Locked(phoneFromAddress, now) || !AddressAttempts().Admit(address, now))
    return http::Fail(c, kTooManyAttempts);
  auto member = MemberByPhone(phone);
  if (!member) return http::Fail(c, "查无此号！");
  if (!PhoneAttempts().Admit(phoneFromAddress, now)) return http::Fail(c, kTooManyAttempts);

  // A stored number too short to hold a password part cannot be checked.
  http::Require(member->Idcard.size() >= kIdcardSkippedBytes, "会员身份证号不足12位，无法校验密码");
  std::string expected = Md5Hex(std::string_view(member->Idcard).substr(kIdcardSkippedBytes));
  if (!SameDigest(password, expected)) return http::Fail(c, "密码错误！");
  PhoneAttempts().Succeeded(phoneFromAddress);
  AddressAttempts().Succeeded(address);
  Json data = Json::object();
  data["phone"] = phone;
  data["token"] = GetJWTToken(phone, phone, member->Realname);
  http::SuccessData(c, data);
}

void MemberApi::LoadUser(http::Context& c) {
  // A member's record is the member's own: the request carries the token
  // the member's login issued (Authorization: Bearer TOKEN, or a "token"
  // field), checked before the store is asked, so that nobody learns
  // whether a number is a member's without it.
  std::string phone = c.PostForm("phone");
  auto owner = VerifiedPhone(TokenOf(c), JwtSecret(), static_cast<int64_t>(std::time(nullptr)));
  if (!owner || *owner != phone) return http::Fail(c, kLoginFirst);
  auto member = MemberByPhone(phone);
  if (!member) return http::Fail(c, "查无此号！");
  Json record = store::ToJson(*member);
  // The identity-card number is the password's source: it never leaves the store.
  record.erase("idcard");
  http::SuccessData(c, Json{{"data", record}});
}

}  // namespace vintrel::member
