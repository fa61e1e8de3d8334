// Fixed values and settings of the bridge to the vendor's web service.
//
// The vendor's address and the key shared with the vendor for signing
// forwarded requests come from "config.ini" ([vendor] base_url, [vendor]
// sign_key), each with a built-in default: the vendor's service checks the
// key, so a program without settings must still speak to it. The key only
// ever enters a signature: nothing logs it or sends it to the browser.
#pragma once

#include <string>
#include <string_view>

namespace vintrel::relay {

inline constexpr std::string_view kAppId = "vintrel";
// Relative to the working directory; a file supplied beside the program.
inline constexpr std::string_view kPayImagePath = "resources/img/pay.png";

// The vendor service's base address without a trailing "/", for example
// "https://api.vintrel.example".
std::string VendorBaseUrl();
// The host (and port, when the address names one) of VendorBaseUrl(), sent
// as the Host header of forwarded requests; empty when the address has none.
std::string VendorHost();
// The key shared with the vendor service for the Sign header.
std::string SignKey();

}  // namespace vintrel::relay
