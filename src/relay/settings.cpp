// Settings of the bridge to the vendor's web service (see settings.h).
#include "relay/settings.h"

#include "core/settings.h"
#include "http/client.h"

namespace vintrel::relay {

namespace {

// Built-in values for a settings file that does not name them. The vendor
// host is a reserved example name: without a configured address, feedback
// goes nowhere rather than to a stranger's server.
constexpr std::string_view kDefaultHost = "api.vintrel.example";
constexpr std::string_view kDefaultSignKey = "vT7q2Lm";

}  // namespace

std::string VendorBaseUrl() {
  std::string url = SettingOr("vendor", "base_url", "https://" + std::string(kDefaultHost));
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string VendorHost() {
  std::string error;
  auto url = http::ParseUrl(VendorBaseUrl(), error);
  if (!url) return {};
  // User information is never part of a Host header.
  return url->authority.substr(url->authority.rfind('@') + 1);
}

std::string SignKey() { return SettingOr("vendor", "sign_key", kDefaultSignKey); }

}  // namespace vintrel::relay
