// Fixed values and settings of the member login.
//
// The member token secret is only ever checked by this program, so it has no
// built-in value: [member] jwt_secret of "config.ini", or else a random
// secret of this installation, kept beside the store. The secret only ever
// enters a signature: nothing logs it or sends it to the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::member {

inline constexpr int64_t kTokenLifetimeSeconds = 3600;
// The installation's own token secret, beside the store ".vintrel" in the
// working directory.
inline constexpr std::string_view kTokenSecretPath = ".vintrel-secret";

// The secret that signs member tokens: [member] jwt_secret, or else the
// secret kept at kTokenSecretPath, made there on first use (or at start-up,
// PrepareJwtSecret in member.h). When that file cannot be kept, a random
// secret of this run is used (and the reason logged), so tokens never rest
// on a value known outside the installation.
std::string JwtSecret();

// How long a phone number or client address is first locked out of login
// after too many failures: [member] login_lock_seconds, 60 by default.
std::chrono::seconds LoginLockTime();

}  // namespace vintrel::member
