// The bridge to the vendor's web service: the program's version, the
// donation picture, and the two requests (feedback and thanks list) that are
// forwarded, signed, to the vendor's service. Routes in app/routes.cpp.
#pragma once

#include <string>

namespace vintrel::http {
class Context;
}

namespace vintrel::relay {

namespace PubApi {
// POST /api/settings/version: {"code":200,"data":{"version":"<project version>"},"msg":"成功"}.
void Version(http::Context& c);
// POST /api/apps/suggest, forwarded to the vendor's /api/apps/suggest.
void ToServer(http::Context& c);
// POST /api/apps/listThanks, forwarded to the vendor's /api/apps/listThanks.
void ListThanks(http::Context& c);
// GET /api/donate/show: the donation picture as a download, or 404.
void DownloadImgPay(http::Context& c);
}  // namespace PubApi

// Forwards the current request to exactly `targetUrl` (its scheme, host and
// path) with the request's own query, method and body, the Host header
// `host`, the browser's Content-Type, Accept, Accept-Language and User-Agent
// headers (no other header of the browser) and the four signing headers
// (X-Proxy, Timestamp, Appid, Sign). Relays the answer's status and body and
// its Content-Type when that is JSON or a PNG, JPEG, GIF or WebP picture
// ("application/octet-stream" otherwise); no other header of the answer is
// relayed. Stops the request with an error envelope when `targetUrl` does
// not parse, `host` is empty or `targetUrl` does not begin with "http";
// answers 502 with an empty body when no answer comes back.
void ProxyForwardHandler(http::Context& c, const std::string& host, const std::string& targetUrl);

}  // namespace vintrel::relay
