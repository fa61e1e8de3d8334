// Member tokens (see token.h), on OpenSSL's primitives.
#include "member/token.h"

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>

#include <ctime>

#include "core/json.h"
#include "core/log.h"
#include "member/settings.h"

namespace vintrel::member {

// Unpadded URL-safe Base64: each 3 bytes become 4 characters, a final 1 byte becomes 2 and a final
// 2 bytes become 3, so "Man" gives "TWFu" and "Ma" gives "TWE".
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
  // The leftover bytes are shifted to the top of a 24-bit group with zero bits below, and only the
  // characters that carry real bits are written.
  if (rest > 0) {
    uint32_t v = at(i) << 16;
    if (rest == 2) v |= at(i + 1) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

namespace {

constexpr std::string_view kHeader = R"({"alg":"HS256","typ":"JWT"})";

// HMAC-SHA256 of `input` under `secret`, Base64Url; empty when it fails.
std::string MacOf(std::string_view input, std::string_view secret) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macSize = 0;
  // HMAC returns null on failure; on success SHA-256 gives 32 bytes, which encode to 43
  // characters.
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &macSize))
    return {};
  return Base64Url(std::string_view(reinterpret_cast<const char*>(mac), macSize));
}

// The bytes of Base64Url text; empty for text that is none.
std::optional<std::string> FromBase64Url(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v = ch >= 'A' && ch <= 'Z' ? ch - 'A' : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
          : ch >= '0' && ch <= '9' ? ch - '0' + 52 : ch == '-' ? 62 : ch == '_' ? 63 : -1;
    // Any character outside the alphabet, including '=' padding, refuses the whole text.
    if (v < 0) return std::nullopt;
    // Each character adds 6 bits; whenever 8 are gathered the top byte comes out, and fewer than 8
    // left at the end are dropped, so "TWE" gives back "Ma". Bits shifted out of the unsigned
    // accumulator are never read again.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> VerifiedPhone(std::string_view token, std::string_view secret, int64_t now) {
  const size_t dot1 = token.find('.'), dot2 = token.rfind('.');
  // The first and last dots split header, payload and signature; a token with fewer than two dots
  // is refused.
  if (dot1 == std::string_view::npos || dot1 == dot2) return std::nullopt;
  // The header must be exactly the one this program writes, so a token naming another algorithm
  // never reaches the signature check.
  if (token.substr(0, dot1) != Base64Url(kHeader)) return std::nullopt;
  // The signature is checked over everything before the last dot, in time independent of where it
  // differs, before the payload is decoded or parsed.
  const std::string expected = MacOf(token.substr(0, dot2), secret);
  const std::string_view given = token.substr(dot2 + 1);
  if (expected.empty() || given.size() != expected.size() ||
      CRYPTO_memcmp(given.data(), expected.data(), given.size()) != 0)
    return std::nullopt;
  auto payload = FromBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1));
  if (!payload) return std::nullopt;
  Json claims = Json::parse(*payload, nullptr, false);
  // Only a JSON object with an integer exp and a string phone passes.
  if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer() ||
      !claims.contains("phone") || !claims["phone"].is_string())
    return std::nullopt;
  // exp is exclusive: a token issued at 1000 carries exp 4600 and is refused from now = 4600 on.
  if (claims["exp"].get<int64_t>() <= now) return std::nullopt;
  return claims["phone"].get<std::string>();
}

std::string SignMemberToken(std::string_view username, std::string_view phone, std::string_view realname,
                            int64_t issuedAt, std::string_view secret) {
  // Only the claims that are set are written: the empty standard claims
  // (aud, jti, iss, nbf, sub) and the empty role and permission lists are not.
  Json claims = Json::object();
  // The lifetime comes from settings.h: 3600 s after issuedAt.
  claims["exp"] = issuedAt + kTokenLifetimeSeconds;
  claims["iat"] = issuedAt;
  claims["id"] = 1;
  claims["phone"] = std::string(phone);
  claims["username"] = std::string(username);
  claims["realname"] = std::string(realname);
  std::string signingInput = Base64Url(kHeader) + "." + Base64Url(DumpJson(claims));

  std::string mac = MacOf(signingInput, secret);
  // When signing fails the caller gets an empty token rather than an unsigned one.
  if (mac.empty()) {
    std::string token;  // nothing was signed
    VLOG_ERROR(log::Helpers(), "ERRORRRRRRRRRRRRRRRRRRRRRRRRRRRRR: signedToken :", token, " ERROR : ",
               "HMAC-SHA256 failed");
    return token;
  }
  return signingInput + "." + mac;
}

std::string GetJWTToken(std::string_view username, std::string_view phone, std::string_view realname) {
  // Signs with the current time and whatever secret JwtSecret gives at this moment.
  return SignMemberToken(username, phone, realname, static_cast<int64_t>(std::time(nullptr)), JwtSecret());
}

}  // namespace vintrel::member
