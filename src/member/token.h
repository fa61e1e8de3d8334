// The JSON Web Tokens issued at member login.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::member {

// Base64 with the URL-safe alphabet ("-" and "_") and no "=" padding.
std::string Base64Url(std::string_view bytes);

// A compact HS256 JSON Web Token over the claims
// {"exp":iat+lifetime,"iat":iat,"id":1,"phone":..,"username":..,"realname":..}
// (keys in this order), signed with `secret`. Returns empty text when
// signing fails (after logging the failure on the helpers logger).
std::string SignMemberToken(std::string_view username, std::string_view phone, std::string_view realname,
                            int64_t issuedAt, std::string_view secret);

// SignMemberToken issued now under the configured token secret.
std::string GetJWTToken(std::string_view username, std::string_view phone, std::string_view realname);

}  // namespace vintrel::member
