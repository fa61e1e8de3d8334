// The middleware chain's handlers (see middleware.h).
#include "http/middleware.h"

#include <arpa/inet.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "core/log.h"
#include "core/text.h"
#include "core/uuid.h"
#include "http/answer.h"

namespace vintrel::http {

namespace {

void WriteEnvelope(Context& c, const Response& r) {
  // A handler may have chosen the status (a malformed body answers 400).
  c.WriteJson(c.res().status, r.Dump());
}

// Builds an error envelope with code 1. Its data defaults to JSON null.
Response CodeOne(std::string msg, Json data = nullptr) {
  Response r;
  r.code = 1;
  r.msg = std::move(msg);
  r.data = std::move(data);
  return r;
}

struct HostPort {
  std::string host;
  std::string port;
};

// Splits "host:port", "[v6]:port" or "host" (with the scheme's default port).
HostPort SplitHostPort(std::string_view s, std::string_view defaultPort) {
  // A bracketed host loses its brackets; any other host splits at the last ':', so
  // "Example.com:8080" gives example.com and 8080. The host is lowercased so that later
  // comparisons ignore case. A missing or empty port takes defaultPort.
  HostPort hp;
  if (s.starts_with('[')) {
    size_t close = s.find(']');
    hp.host = AsciiLower(s.substr(1, close == std::string_view::npos ? s.size() - 1 : close - 1));
    if (close != std::string_view::npos && close + 1 < s.size() && s[close + 1] == ':') hp.port = s.substr(close + 2);
  } else {
    size_t colon = s.rfind(':');
    hp.host = AsciiLower(s.substr(0, colon));
    if (colon != std::string_view::npos) hp.port = s.substr(colon + 1);
  }
  if (hp.port.empty()) hp.port = defaultPort;
  return hp;
}

bool IsIpLiteral(const std::string& host) {
  unsigned char addr[16];
  // An address of either family counts. The 16-byte buffer holds an IPv6 address.
  return ::inet_pton(AF_INET, host.c_str(), addr) == 1 || ::inet_pton(AF_INET6, host.c_str(), addr) == 1;
}

}  // namespace

void AccessLog(Context& c, const Next& next) {
  auto& lg = log::Shared();
  // The clock is read only for a record that will be written.
  const bool logged = lg.Enabled(log::kInfo);
  auto start = logged ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  next();
  // The level is checked again after next(), so if the level was lowered while the request ran, no
  // record is written.
  if (logged && lg.Enabled(log::kInfo)) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    VLOG_INFO(lg, "[http] ", c.res().status, " | ", us, "us | ", c.ClientIp(), " | ", c.req().method, " ",
              c.req().target);
  }
}

// Any exception from the rest of the chain ends here. A reply that was already written is kept,
// and Abort is called in either case.
void Recovery(Context& c, const Next& next) {
  try {
    next();
  } catch (...) {
    // Only reached when nothing inside answered: the framework's 500.
    if (!c.res().written) c.Write(500, "", "");
    c.Abort();
  }
}

void CustomError(Context& c, const Next& next) {
  try {
    next();
  } catch (const Stop& stop) {
    switch (stop.kind()) {
      case Stop::Kind::Text:
        // Text that starts with '{' is sent as the JSON body exactly as it is, with the reply's
        // current status. Any other text becomes the message of a code-1 envelope.
        if (stop.text().starts_with('{')) {
          std::string line = "============>" + stop.text() + "\n";
          std::fwrite(line.data(), 1, line.size(), stdout);
          std::fflush(stdout);
          c.WriteJson(c.res().status, stop.text());
        } else {
          WriteEnvelope(c, CodeOne(stop.text()));
        }
        break;
      case Stop::Kind::Envelope:
        WriteEnvelope(c, stop.envelope());
        break;
      // A thrown value becomes the data of a code-1 envelope with a fixed message.
      case Stop::Kind::Value:
        VLOG_INFO(log::Shared(), "CustomErrorXXXXXXXXXX: ", stop.value().dump());
        WriteEnvelope(c, CodeOne("未知错误！", stop.value()));
        break;
    }
    c.Abort();
  } catch (const std::exception& e) {
    VLOG_INFO(log::Shared(), "CustomErrorXXXXXXXXXX: ", e.what());
    WriteEnvelope(c, CodeOne(e.what(), Json::object()));
    c.Abort();
  }
}

void LoggerToFile(Context& c, const Next& next) {
  auto& lg = log::Shared();
  const bool logged = lg.Enabled(log::kInfo);
  auto start = logged ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  next();
  if (logged && lg.Enabled(log::kInfo)) {
    // Latency is kept in fractional milliseconds, where AccessLog records whole microseconds.
    auto latency = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    VLOG_INFO(lg, "statusCode=", c.res().status, " latencyTime=", latency, "ms clientIP=", c.ClientIp(),
              " method=", c.req().method, " uri=", c.req().target);
  }
}

void NoCache(Context& c, const Next& next) {
  c.SetHeader("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate, value");
  // An Expires time at the epoch marks the answer as already stale.
  c.SetHeader("Expires", "Thu, 01 Jan 1970 00:00:00 GMT");
  c.SetHeader("Last-Modified", std::string(HttpDateNow()));
  next();
}

void Options(Context& c, const Next& next) {
  if (c.req().method != "OPTIONS") {
    next();
    return;
  }
  c.SetHeader("Access-Control-Allow-Origin", "*");
  c.SetHeader("Access-Control-Allow-Methods", "GET,POST,PUT,PATCH,DELETE,OPTIONS");
  c.SetHeader("Access-Control-Allow-Headers", "authorization, origin, content-type, accept");
  c.SetHeader("Allow", "HEAD,GET,POST,PUT,PATCH,DELETE,OPTIONS");
  // The pre-flight gets an empty 200 with the CORS headers. next is never called, so neither the
  // later steps nor a route handler run.
  c.Write(200, "application/json", "");
  c.Abort();
}

void CrossSiteGuard(Context& c, const Next& next, const std::vector<std::string>& allowedHosts) {
  auto hostHeader = c.req().headers.Get("Host");
  HostPort host = SplitHostPort(hostHeader.value_or(""), "80");
  // Every request is checked, not only those with an Origin: after DNS
  // rebinding a page of another site reads our answers as same-origin GETs
  // that carry none, but its Host still names that site. A request without
  // Host comes from no browser.
  bool knownHost = !hostHeader || host.host == "localhost" || IsIpLiteral(host.host);
  for (const auto& allowed : allowedHosts) knownHost = knownHost || AsciiLower(allowed) == host.host;
  auto origin = c.req().headers.Get("Origin");
  // A request without Origin counts as same-site. An Origin without "://", such as "null", leaves
  // sameSite false and is refused.
  bool sameSite = !origin;
  if (origin) {
    std::string_view o = *origin;
    size_t scheme = o.find("://");
    if (scheme != std::string_view::npos) {
      std::string_view schemeName = o.substr(0, scheme);
      HostPort from = SplitHostPort(o.substr(scheme + 3), schemeName == "https" ? "443" : "80");
      sameSite = from.host == host.host && from.port == host.port;
    }
  }
  if (sameSite && knownHost) {
    next();
    return;
  }
  c.WriteJson(403, CodeOne("跨站请求已被拒绝").Dump());
  c.Abort();
}

Middleware CrossSiteGuardFor(std::vector<std::string> allowedHosts) {
  // The host list is moved into the closure once, and every request this step handles reads that
  // one list.
  return [hosts = std::move(allowedHosts)](Context& c, const Next& next) { CrossSiteGuard(c, next, hosts); };
}

void RequestId(Context& c, const Next& next) {
  auto incoming = c.req().headers.Get("X-Request-Id");
  // A fresh v4 UUID is set on the answer only when the request brings no non-empty X-Request-Id.
  if (!incoming || incoming->empty()) c.SetHeader("X-Request-Id", NewUuidV4());
  next();
}

std::string HttpDate(std::time_t t) {
  std::tm tm{};
  // gmtime_r fills a tm owned by the caller, so no result is shared between threads. The 40-byte
  // buffer holds the 29-character form.
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

std::string_view HttpDateNow() {
  thread_local std::time_t formatted = -1;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  // The text is formatted again only when the second changes. Starting at -1 makes the first call
  // format.
  if (now != formatted) {
    text = HttpDate(now);
    formatted = now;
  }
  return text;
}

std::optional<std::time_t> ParseHttpDate(std::string_view s) {
  // These are the RFC 1123, RFC 850 and asctime forms of HTTP dates, tried in that order.
  static const char* kFormats[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"};
  // The input is copied so that strptime gets a NUL-terminated string.
  std::string text(s);
  for (const char* f : kFormats) {
    std::tm tm{};
    const char* end = strptime(text.c_str(), f, &tm);
    // A format counts only if it consumes the whole string. timegm reads the parsed fields as UTC.
    if (end && *end == '\0') return timegm(&tm);
  }
  return std::nullopt;
}

}  // namespace vintrel::http
