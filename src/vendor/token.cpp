// Digests and signed tokens (see token.h), on OpenSSL's primitives.
#include "vendor/token.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>

#include "core/json.h"
#include "core/log.h"
#include "vendor/settings.h"

namespace vintrel::vendor {

// Each byte gives its high nibble and then its low nibble, for example 0x3F gives "3f".
std::string LowerHex(const unsigned char* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::string Md5(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The buffer is sized for any digest; for MD5 EVP_Digest writes 16 bytes, so a success gives 32
  // digits. If the digest fails, the result is empty text and nothing is thrown.
  if (!EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr)) return {};
  return LowerHex(digest, size);
}

std::string Base64Url(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // Each full group of 3 bytes forms a 24-bit value, which is read as four 6-bit indices from the
  // top.
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // A tail of 1 byte gives 2 characters and a tail of 2 bytes gives 3, with no "=" added. For
  // example, "ab" (0x61 0x62) gives v = 0x616200, whose indices 24, 22 and 8 spell "YWI".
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

std::string ProxySign(std::string_view appId, std::string_view signKey, std::string_view timestamp) {
  std::string joined;
  // The parts are joined without separators. For example, app id "a", key "k" and timestamp "1"
  // hash the text "ak1".
  joined.append(appId).append(signKey).append(timestamp);
  return Md5(joined);
}

std::string SignMemberToken(std::string_view username, std::string_view phone, std::string_view realname,
                            int64_t issuedAt, std::string_view secret) {
  // Only the claims that are set are written: the empty standard claims
  // (aud, jti, iss, nbf, sub) and the empty role and permission lists are not.
  Json claims = Json::object();
  // The lifetime is added to the issue time, so issuedAt 1000 gives exp 4600. The id claim is
  // always 1.
  claims["exp"] = issuedAt + kTokenLifetimeSeconds;
  claims["iat"] = issuedAt;
  claims["id"] = 1;
  claims["phone"] = std::string(phone);
  claims["username"] = std::string(username);
  claims["realname"] = std::string(realname);
  // The HMAC covers exactly this text: the fixed header and the claims, each Base64Url-encoded and
  // joined by ".".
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
  // The 32-byte SHA-256 MAC encodes as 43 characters: 10 full groups give 40, and the 2-byte tail
  // gives 3 more.
  return signingInput + "." + Base64Url(std::string_view(reinterpret_cast<const char*>(mac), macSize));
}

std::string GetJWTToken(std::string_view username, std::string_view phone, std::string_view realname) {
  // The issue time is the current Unix time in seconds. As settings.h states, JwtSecret() may read
  // or create the installation's secret on its first use.
  return SignMemberToken(username, phone, realname, static_cast<int64_t>(std::time(nullptr)), JwtSecret());
}

}  // namespace vintrel::vendor
