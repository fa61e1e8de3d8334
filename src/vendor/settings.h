// Fixed values and settings of the vendor bridge and the member login.
//
// The vendor's address, the key shared with the vendor for signing forwarded
// requests and the token secret come from "config.ini" ([vendor] base_url,
// [vendor] sign_key, [member] jwt_secret), each with a built-in default. The
// two secrets only ever enter a digest or a signature: nothing logs them or
// sends them to the browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::vendor {

inline constexpr std::string_view kAppId = "vintrel";
inline constexpr std::string_view kVersion = "1.2.1";
// Relative to the working directory; a file supplied beside the program.
inline constexpr std::string_view kPayImagePath = "resources/img/pay.png";
inline constexpr int64_t kTokenLifetimeSeconds = 3600;

// The vendor service's base address without a trailing "/", for example
// "https://api.vintrel.example".
std::string VendorBaseUrl();
// The host (and port, when the address names one) of VendorBaseUrl(), sent
// as the Host header of forwarded requests; empty when the address has none.
std::string VendorHost();
// The key shared with the vendor service for the Sign header.
std::string SignKey();
// The secret that signs member tokens.
std::string JwtSecret();

}  // namespace vintrel::vendor
