// The JSON Web Tokens issued at member login.
#pragma once

#include <cstdint>
#include <optional>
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

// The phone claim of `token` when it is a token SignMemberToken made under
// `secret` (same header, valid signature, compared in constant time) that
// has not expired at `now` (seconds since the epoch); empty otherwise.
std::optional<std::string> VerifiedPhone(std::string_view token, std::string_view secret, int64_t now);

// SignMemberToken issued now under the configured token secret.
std::string GetJWTToken(std::string_view username, std::string_view phone, std::string_view realname);

}  // namespace vintrel::member
