// Fixed values and settings of the vendor bridge and the member login.
//
// The vendor's address and the key shared with the vendor for signing
// forwarded requests come from "config.ini" ([vendor] base_url, [vendor]
// sign_key), each with a built-in default: the vendor's service checks the
// key, so a program without settings must still speak to it. The member
// token secret is only ever checked by this program, so it has no built-in
// value: [member] jwt_secret, or else a random secret of this installation,
// kept beside the store. The two secrets only ever enter a digest or a
// signature: nothing logs them or sends them to the browser.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::vendor {

inline constexpr std::string_view kAppId = "vintrel";
inline constexpr std::string_view kVersion = "1.2.1";
// Relative to the working directory; a file supplied beside the program.
inline constexpr std::string_view kPayImagePath = "resources/img/pay.png";
inline constexpr int64_t kTokenLifetimeSeconds = 3600;
// The installation's own token secret, beside the store ".vintrel" in the
// working directory.
inline constexpr std::string_view kTokenSecretPath = ".vintrel-secret";

// The vendor service's base address without a trailing "/", for example
// "https://api.vintrel.example".
std::string VendorBaseUrl();
// The host (and port, when the address names one) of VendorBaseUrl(), sent
// as the Host header of forwarded requests; empty when the address has none.
std::string VendorHost();
// The key shared with the vendor service for the Sign header.
std::string SignKey();
// The secret that signs member tokens: [member] jwt_secret, or else the
// secret kept at kTokenSecretPath, made there on first use. When that file
// cannot be kept, a random secret of this run is used (and the reason
// logged), so tokens never rest on a value known outside the installation.
std::string JwtSecret();
// Makes sure the secret JwtSecret() falls back to exists, at start-up rather
// than at the first login; does nothing when the settings name a secret.
void PrepareJwtSecret();

// How long a phone number or client address is first locked out of login
// after too many failures: [member] login_lock_seconds, 60 by default.
std::chrono::seconds LoginLockTime();

}  // namespace vintrel::vendor
