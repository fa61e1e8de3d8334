// Member tokens (see token.h), on OpenSSL's primitives.
#include "member/token.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>

#include "core/json.h"
#include "core/log.h"
#include "member/settings.h"

namespace vintrel::member {

std::string Base64Url(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = at(i) << 16;
    if (rest == 2) v |= at(i + 1) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::string SignMemberToken(std::string_view username, std::string_view phone, std::string_view realname,
                            int64_t issuedAt, std::string_view secret) {
  // Only the claims that are set are written: the empty standard claims
  // (aud, jti, iss, nbf, sub) and the empty role and permission lists are not.
  Json claims = Json::object();
  claims["exp"] = issuedAt + kTokenLifetimeSeconds;
  claims["iat"] = issuedAt;
  claims["id"] = 1;
  claims["phone"] = std::string(phone);
  claims["username"] = std::string(username);
  claims["realname"] = std::string(realname);
  std::string signingInput = Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64Url(DumpJson(claims));

  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macSize = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size(), mac, &macSize)) {
    std::string token;  // nothing was signed
    VLOG_ERROR(log::Helpers(), "ERRORRRRRRRRRRRRRRRRRRRRRRRRRRRRR: signedToken :", token, " ERROR : ",
               "HMAC-SHA256 failed");
    return token;
  }
  return signingInput + "." + Base64Url(std::string_view(reinterpret_cast<const char*>(mac), macSize));
}

std::string GetJWTToken(std::string_view username, std::string_view phone, std::string_view realname) {
  return SignMemberToken(username, phone, realname, static_cast<int64_t>(std::time(nullptr)), JwtSecret());
}

}  // namespace vintrel::member
