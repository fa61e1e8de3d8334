// The signing reverse proxy to the vendor's web service.
//
// One forwarded request is one call of the HTTP client. Both directions pass
// through allow-lists: the vendor's service lives on another origin and must
// see none of the browser's cookies or credentials (cookies for 127.0.0.1 are
// shared by every local web application on any port), and its answer must
// not set cookies or run content on this program's origin.
#include <algorithm>
#include <array>
#include <ctime>

#include "core/digest.h"
#include "core/log.h"
#include "core/text.h"
#include "http/answer.h"
#include "http/client.h"
#include "relay/relay.h"
#include "relay/settings.h"

namespace vintrel::relay {

namespace {

// Request headers of the browser that the vendor's service may see.
constexpr std::array<std::string_view, 4> kForwardedRequestHeaders = {"Content-Type", "Accept", "Accept-Language",
                                                                      "User-Agent"};

// Media types of answers relayed as they are: the envelope the UI reads and
// pictures without scripts in them. Anything else is relayed as plain bytes.
constexpr std::array<std::string_view, 5> kRelayedMediaTypes = {"application/json", "image/png", "image/jpeg",
                                                                "image/gif", "image/webp"};
constexpr std::string_view kOpaqueMediaType = "application/octet-stream";

// The Sign header of a forwarded request: the MD5 digest of the application
// id, the signing key and the Timestamp text, joined without separators.
std::string ProxySign(std::string_view appId, std::string_view signKey, std::string_view timestamp) {
  std::string joined;
  joined.append(appId).append(signKey).append(timestamp);
  return Md5Hex(joined);
}

// The forwarded spelling of the header `name`, or empty when it stays here.
std::string_view ForwardedName(std::string_view name) {
  for (std::string_view allowed : kForwardedRequestHeaders) {
    if (EqualFoldAscii(name, allowed)) return allowed;
  }
  return {};
}

// The headers sent to the vendor: Host, the allowed headers of the browser
// (every value, in order), then the signing headers. The client frames the
// body itself.
http::Headers OutgoingHeaders(const http::Request& req, const std::string& host) {
  http::Headers out;
  out.Add("Host", host);
  for (const auto& [name, value] : req.headers.All()) {
    std::string_view forwarded = ForwardedName(name);
    if (!forwarded.empty()) out.Add(forwarded, value);
  }
  // One time stamp per forwarded request; the signature covers that same text.
  std::string timestamp = std::to_string(static_cast<long long>(std::time(nullptr)));
  out.Set("X-Proxy", "qpx-Reverse-Proxy");
  out.Set("Timestamp", timestamp);
  out.Set("Appid", std::string(kAppId));
  out.Set("Sign", ProxySign(kAppId, SignKey(), timestamp));
  return out;
}

// The Content-Type the browser gets for the vendor's answer: the vendor's own
// when its media type is one of kRelayedMediaTypes, otherwise opaque bytes.
std::string RelayedContentType(const http::Headers& vendorHeaders) {
  auto given = vendorHeaders.Get("Content-Type");
  if (!given) return std::string(kOpaqueMediaType);
  std::string mediaType = AsciiLower(TrimBlanks(given->substr(0, given->find(';'))));
  bool known = std::find(kRelayedMediaTypes.begin(), kRelayedMediaTypes.end(), mediaType) != kRelayedMediaTypes.end();
  return known ? std::string(*given) : std::string(kOpaqueMediaType);
}

// Writes the vendor's status, content type and body as this request's
// answer; no other header of the vendor reaches the browser.
void Relay(http::Context& c, http::ClientResponse& answer) {
  c.Write(answer.status, RelayedContentType(answer.headers), std::move(answer.body));
  // The browser keeps to the type above instead of guessing from the bytes.
  c.SetHeader("X-Content-Type-Options", "nosniff");
}

}  // namespace

void ProxyForwardHandler(http::Context& c, const std::string& host, const std::string& targetUrl) {
  std::string parseError;
  auto target = http::ParseUrl(targetUrl, parseError);
  if (!target) http::StopWithError(parseError);
  http::Require(!host.empty(), "host不能为空！");
  http::Require(targetUrl.starts_with("http"), "targetUrl 格式必须以http开头！");

  const http::Request& req = c.req();
  http::ClientRequest out;
  out.method = req.method;
  // Exactly the target's path: the incoming path is not appended.
  out.url = target->scheme + "://" + target->authority + target->path;
  if (!req.rawQuery.empty()) out.url += "?" + req.rawQuery;
  out.headers = OutgoingHeaders(req, host);
  out.body = req.body;

  http::ClientResponse answer;
  try {
    answer = http::Send(out);
  } catch (const http::ClientError& e) {
    // The address is logged, never the headers: they carry the signature.
    VLOG_ERROR(log::Vendor(), "vendor proxy error: ", e.what());
    c.Write(502, "", "");
    return;
  }
  Relay(c, answer);
}

}  // namespace vintrel::relay
