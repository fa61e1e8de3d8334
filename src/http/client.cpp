// Blocking HTTP/1.1 client on Boost.Beast with OpenSSL for TLS (see
// client.h). Each call runs its own private io_context: every step is an
// asynchronous operation under a deadline, run to completion before the
// next one starts, so the code reads sequentially while no step can hang.
#include "http/client.h"

#include <openssl/ssl.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>

#include "core/text.h"

namespace vintrel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Casts to unsigned char first, since the <cctype> tests take an int that must fit unsigned char,
// and a negative char would not.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The first malformed "%" escape of `s`, or empty.
std::string BadEscape(std::string_view s) {
  // Scans for each "%" and checks that two hex digits follow it. For "a%zz" it returns "%zz"; for
  // "a%4" it returns the short tail "%4", because substr stops at the end of the text.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) return std::string(s.substr(i, 3));
  }
  return {};
}

// A scheme starts with a letter; later characters may also be digits, "+", "-" or ".".
bool IsSchemeChar(char c, bool first) {
  if (std::isalpha(static_cast<unsigned char>(c))) return true;
  return !first && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
}

// Splits "user@host:port" into host and port; the reason on failure.
std::optional<std::string> SplitAuthority(std::string_view authority, Url& u) {
  // The last "@" ends any userinfo, so "user@host:80" leaves "host:80" to split.
  size_t at = authority.rfind('@');
  std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view portPart;
  // A bracketed host such as "[::1]:8080" yields host "::1" and port part ":8080"; after "]" only
  // nothing or a ":" may follow.
  if (!hostPort.empty() && hostPort.front() == '[') {
    size_t close = hostPort.find(']');
    if (close == std::string_view::npos) return "missing ']' in host";
    u.host = std::string(hostPort.substr(1, close - 1));
    std::string_view after = hostPort.substr(close + 1);
    if (!after.empty() && after.front() != ':') return "invalid host \"" + std::string(hostPort) + "\"";
    portPart = after;
  } else {
    // Without brackets the last ":" separates the port; when there is none, substr(0, npos) keeps
    // the whole text as the host.
    size_t colon = hostPort.rfind(':');
    u.host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) portPart = hostPort.substr(colon);
  }
  // portPart still starts with ":". A lone ":" passes the digit check and leaves the port empty,
  // so Send then uses the scheme's default port.
  if (!portPart.empty()) {
    for (char c : portPart.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c)))
        return "invalid port \"" + std::string(portPart) + "\" after host";
    }
    u.port = std::string(portPart.substr(1));
  }
  // The escape check covers the whole authority, userinfo included.
  if (auto bad = BadEscape(authority); !bad.empty()) return "invalid URL escape \"" + bad + "\"";
  return std::nullopt;
}

// Runs one asynchronous operation on `ioc` to completion and returns its result.
template <class Start>
beast::error_code RunOp(asio::io_context& ioc, Start&& start) {
  // The completion handler only records the error code; the variadic parameters absorb extra
  // arguments such as a byte count. run() blocks until the context has no work left. restart() is
  // needed because an earlier run() left the context stopped.
  beast::error_code result;
  start([&](beast::error_code ec, auto&&...) { result = ec; });
  ioc.restart();
  ioc.run();
  return result;
}

// Races resolution against a timer on the same context. If the timer fires first, it cancels the
// resolver, and the resulting operation_aborted is reported as a time-out. If resolution finishes
// first, it cancels the timer, whose handler then sees an error and does nothing.
tcp::resolver::results_type Resolve(asio::io_context& ioc, const Url& u, const std::string& port,
                                    std::chrono::milliseconds timeout) {
  tcp::resolver resolver(ioc);
  asio::steady_timer timer(ioc, timeout);
  timer.async_wait([&](beast::error_code ec) {
    if (!ec) resolver.cancel();
  });
  tcp::resolver::results_type results;
  beast::error_code result;
  resolver.async_resolve(u.host, port, [&](beast::error_code ec, tcp::resolver::results_type r) {
    result = ec;
    results = std::move(r);
    timer.cancel();
  });
  ioc.restart();
  ioc.run();
  if (result == asio::error::operation_aborted) throw ClientError("resolving " + u.host + ": timed out");
  if (result) throw ClientError("resolving " + u.host + ": " + result.message());
  return results;
}

// The TLS settings shared by all calls: peers are verified against the
// system's trust store; TLS 1.2 at least.
ssl::context& TlsContext() {
  // The function-local static is built once, on first use, and is never destroyed, so every later
  // call shares the same settings for the program's life.
  static ssl::context* ctx = [] {
    auto* c = new ssl::context(ssl::context::tls_client);
    c->set_default_verify_paths();
    c->set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(c->native_handle(), TLS1_2_VERSION);
    return c;
  }();
  return *ctx;
}

// make_address accepts IPv4 and IPv6 text; the host is already stripped of brackets, so "::1"
// counts as a literal.
bool IsIpLiteral(const std::string& host) {
  beast::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

bhttp::request<bhttp::string_body> BuildRequest(const ClientRequest& in, const Url& u) {
  bhttp::request<bhttp::string_body> req;
  req.version(11);
  req.method_string(in.method);
  // An empty path goes out as "/"; an empty query adds no "?".
  std::string target = u.path.empty() ? "/" : u.path;
  if (!u.rawQuery.empty()) target += "?" + u.rawQuery;
  req.target(target);
  bool hasHost = false;
  for (const auto& [name, value] : in.headers.All()) {
    // Caller framing headers are dropped here, because content_length below sets the length of
    // `body` instead.
    if (beast::iequals(name, "Content-Length") || beast::iequals(name, "Transfer-Encoding")) continue;
    if (beast::iequals(name, "Host")) hasHost = true;
    req.insert(name, value);
  }
  if (!hasHost) req.set(bhttp::field::host, u.authority.substr(u.authority.rfind('@') + 1));
  req.body() = in.body;
  // Methods that carry a body say so even when it is empty, as browsers do.
  bool bodyMethod = in.method == "POST" || in.method == "PUT" || in.method == "PATCH";
  // A GET with an empty body therefore sends no Content-Length at all.
  if (!in.body.empty() || bodyMethod) req.content_length(in.body.size());
  return req;
}

// Writes the request and reads the final answer on an open stream.
template <class Stream>
ClientResponse Exchange(asio::io_context& ioc, Stream& stream, const bhttp::request<bhttp::string_body>& req,
                        bool headRequest, const ClientOptions& options) {
  // A single deadline covers the write and every read that follows; the loop below never resets
  // it.
  beast::get_lowest_layer(stream).expires_after(options.exchangeTimeout);
  beast::error_code ec = RunOp(ioc, [&](auto handler) { bhttp::async_write(stream, req, handler); });
  if (ec) throw ClientError("sending the request: " + ec.message());
  // The buffer lives outside the loop, so bytes read past an interim answer are kept for parsing
  // the next one.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser reads exactly one message, so each answer in the loop gets a fresh parser and fresh
    // limits.
    bhttp::response_parser<bhttp::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(options.bodyLimit);
    // A HEAD answer may announce a Content-Length but carries no body; skip stops the parser from
    // waiting for one.
    if (headRequest) parser.skip(true);
    ec = RunOp(ioc, [&](auto handler) { bhttp::async_read(stream, buffer, parser, handler); });
    if (ec) throw ClientError("reading the answer: " + ec.message());
    auto& msg = parser.get();
    int status = msg.result_int();
    // Interim answers (100 Continue, 103 Early Hints) precede the real one.
    if (status >= 100 && status < 200 && status != 101) continue;
    ClientResponse out;
    out.status = status;
    for (const auto& field : msg) out.headers.Add(std::string(field.name_string()), std::string(field.value()));
    out.body = std::move(msg.body());
    return out;
  }
}

}  // namespace

// Checks run in a fixed order: control characters first, then the fragment is cut, then the
// scheme, the query, the authority and the path are split in turn.
std::optional<Url> ParseUrl(std::string_view text, std::string& error) {
  auto fail = [&](const std::string& reason) -> std::optional<Url> {
    error = "parse \"" + std::string(text) + "\": " + reason;
    return std::nullopt;
  };
  for (char c : text) {
    // DEL (0x7f) is rejected along with the C0 controls.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return fail("invalid control character in URL");
  }
  Url u;
  // The fragment is removed before anything else, so a "#" inside the query also ends it.
  std::string_view rest = text.substr(0, text.find('#'));
  // A leading ":" fails. A character that cannot belong to a scheme, such as the "/" in "/a:b",
  // means there is no scheme. Text like "host:80/x" still parses with the scheme "host".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      u.scheme = AsciiLower(rest.substr(0, i));
      rest.remove_prefix(i + 1);
      break;
    }
    if (!IsSchemeChar(c, i == 0)) break;  // no scheme: a relative reference
  }
  size_t q = rest.find('?');
  if (q != std::string_view::npos) {
    u.rawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // An authority exists only after "//". When no "/" follows it, the path stays empty.
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    u.authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (auto reason = SplitAuthority(u.authority, u)) return fail(*reason);
  }
  // Escapes are checked in the path only; the query has already been split off and is never
  // checked.
  if (auto bad = BadEscape(rest); !bad.empty()) return fail("invalid URL escape \"" + bad + "\"");
  u.path = std::string(rest);
  return u;
}

ClientResponse Send(const ClientRequest& request, const ClientOptions& options) {
  std::string error;
  auto parsed = ParseUrl(request.url, error);
  if (!parsed) throw ClientError(error);
  const Url& u = *parsed;
  bool tls = u.scheme == "https";
  if (!tls && u.scheme != "http") throw ClientError("unsupported protocol scheme \"" + u.scheme + "\"");
  if (u.host.empty()) throw ClientError("no host in request URL");
  std::string port = u.port.empty() ? (tls ? "443" : "80") : u.port;

  // Every step of this call runs on this single-threaded context through RunOp or Resolve, one
  // step at a time.
  asio::io_context ioc{1};
  // Resolution uses connectTimeout as its own deadline.
  auto endpoints = Resolve(ioc, u, port, options.connectTimeout);
  auto req = BuildRequest(request, u);
  bool headRequest = request.method == "HEAD";
  std::string where = u.host + ":" + port;

  if (!tls) {
    beast::tcp_stream stream(ioc);
    stream.expires_after(options.connectTimeout);
    beast::error_code ec = RunOp(ioc, [&](auto handler) { stream.async_connect(endpoints, handler); });
    if (ec) throw ClientError("connecting to " + where + ": " + ec.message());
    return Exchange(ioc, stream, req, headRequest, options);
  }

  // Host name indication and the verify callback must be set before the handshake starts.
  beast::ssl_stream<beast::tcp_stream> stream(ioc, TlsContext());
  // Name indication only for names: RFC 6066 forbids IP literals there.
  if (!IsIpLiteral(u.host) && !SSL_set_tlsext_host_name(stream.native_handle(), u.host.c_str()))
    throw ClientError("TLS: cannot set the server name " + u.host);
  // Certificate verification also checks the certificate against the URL's host name, not only the
  // chain.
  stream.set_verify_callback(ssl::host_name_verification(u.host));
  auto& lowest = beast::get_lowest_layer(stream);
  lowest.expires_after(options.connectTimeout);
  beast::error_code ec = RunOp(ioc, [&](auto handler) { lowest.async_connect(endpoints, handler); });
  if (ec) throw ClientError("connecting to " + where + ": " + ec.message());
  // The deadline is set again so the handshake gets its own full connectTimeout; Exchange then
  // replaces it with exchangeTimeout.
  lowest.expires_after(options.connectTimeout);
  ec = RunOp(ioc, [&](auto handler) { stream.async_handshake(ssl::stream_base::client, handler); });
  if (ec) throw ClientError("TLS handshake with " + where + ": " + ec.message());
  return Exchange(ioc, stream, req, headRequest, options);
}

}  // namespace vintrel::http
