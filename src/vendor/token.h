// Digests and signed tokens: the MD5 texts of the forwarded-request signature
// and of member passwords, and the JSON Web Tokens issued at member login.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::vendor {

// `n` bytes as 2n lowercase hexadecimal digits.
std::string LowerHex(const unsigned char* bytes, size_t n);

// MD5 (RFC 1321) of the bytes of `text` as 32 lowercase hexadecimal digits.
std::string Md5(std::string_view text);

// Base64 with the URL-safe alphabet ("-" and "_") and no "=" padding.
std::string Base64Url(std::string_view bytes);

// The Sign header of a forwarded request: Md5 of the application id, the
// signing key and the Timestamp text, joined without separators.
std::string ProxySign(std::string_view appId, std::string_view signKey, std::string_view timestamp);

// A compact HS256 JSON Web Token over the claims
// {"exp":iat+lifetime,"iat":iat,"id":1,"phone":..,"username":..,"realname":..}
// (keys in this order), signed with `secret`. Returns empty text when
// signing fails (after logging the failure on the helpers logger).
std::string SignMemberToken(std::string_view username, std::string_view phone, std::string_view realname,
                            int64_t issuedAt, std::string_view secret);

// SignMemberToken issued now under the configured token secret.
std::string GetJWTToken(std::string_view username, std::string_view phone, std::string_view realname);

}  // namespace vintrel::vendor
