// The signing reverse proxy to the vendor's web service.
//
// One forwarded request is one call of the HTTP client: the incoming request
// is rewritten (target, Host, signing headers, hop-by-hop headers dropped,
// X-Forwarded-For extended), sent, and the complete answer is relayed.
#include <algorithm>
#include <cctype>
#include <ctime>
#include <set>

#include "core/log.h"
#include "http/answer.h"
#include "http/client.h"
#include "vendor/settings.h"
#include "vendor/token.h"
#include "vendor/vendor.h"

namespace vintrel::vendor {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Headers that belong to one connection, not to the message (RFC 9110 7.6.1),
// plus those a Connection header names; lower-cased.
std::set<std::string> HopByHopNames(const http::Headers& headers) {
  std::set<std::string> names = {"connection", "proxy-connection", "keep-alive", "proxy-authenticate",
                                 "proxy-authorization", "te", "trailer", "transfer-encoding", "upgrade"};
  for (const auto& [name, value] : headers.All()) {
    if (Lower(name) != "connection") continue;
    std::string_view list = value;
    while (!list.empty()) {
      size_t comma = list.find(',');
      std::string_view token = Trim(list.substr(0, comma));
      if (!token.empty()) names.insert(Lower(token));
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
  }
  return names;
}

// The incoming headers as they go to the vendor: hop-by-hop headers, Host and
// the framing headers dropped (the client frames the body anew), the client
// appended to X-Forwarded-For, then the Host and the signing headers set.
http::Headers OutgoingHeaders(const http::Request& req, const std::string& host) {
  auto hop = HopByHopNames(req.headers);
  http::Headers out;
  out.Add("Host", host);
  std::string forwardedFor;
  for (const auto& [name, value] : req.headers.All()) {
    std::string lower = Lower(name);
    if (hop.count(lower) || lower == "host" || lower == "content-length") continue;
    if (lower == "x-forwarded-for") {
      forwardedFor += (forwardedFor.empty() ? "" : ", ") + value;
      continue;
    }
    out.Add(name, value);
  }
  if (!req.remoteIp.empty()) forwardedFor += (forwardedFor.empty() ? "" : ", ") + req.remoteIp;
  if (!forwardedFor.empty()) out.Set("X-Forwarded-For", forwardedFor);

  // One time stamp per forwarded request; the signature covers that same text.
  std::string timestamp = std::to_string(static_cast<long long>(std::time(nullptr)));
  out.Set("X-Proxy", "qpx-Reverse-Proxy");
  out.Set("Timestamp", timestamp);
  out.Set("Appid", std::string(kAppId));
  out.Set("Sign", ProxySign(kAppId, SignKey(), timestamp));
  return out;
}

// Writes the vendor's answer as this request's answer. Headers the vendor
// sent replace those the middleware set under the same names; the length is
// written by the server for the (already de-chunked) body.
void Relay(http::Context& c, http::ClientResponse& answer) {
  auto hop = HopByHopNames(answer.headers);
  c.Write(answer.status, "", std::move(answer.body));
  std::set<std::string> seen;
  for (const auto& [name, value] : answer.headers.All()) {
    std::string lower = Lower(name);
    if (hop.count(lower) || lower == "content-length") continue;
    if (seen.insert(lower).second) c.res().headers.Set(name, value);
    else c.res().headers.Add(name, value);
  }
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

}  // namespace vintrel::vendor
