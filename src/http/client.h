// A blocking HTTP/1.1 client for calls the program makes to other services.
//
// One call opens one connection (plain TCP for "http", TLS for "https"),
// sends one request, reads one complete answer and closes the connection.
// TLS peers are verified against the system's trust store (OpenSSL's default
// paths, which the SSL_CERT_FILE and SSL_CERT_DIR environment variables can
// point elsewhere) and against the host name of the URL. Every step runs
// under a time-out, so a silent peer cannot hold the caller forever.
// Like the server, this keeps the network library out of its header.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http/context.h"

namespace vintrel::http {

// The parts of an absolute or relative URL, as written (nothing decoded).
struct Url {
  std::string scheme;     // lower-cased; empty for a relative reference
  std::string authority;  // "host", "host:port", "[::1]:8080"; empty when absent
  std::string host;       // without brackets and port
  std::string port;       // empty when the URL names none
  std::string path;       // raw path, "" or starting with "/" when there is an authority
  std::string rawQuery;   // text after "?", without the "#fragment"
};

// Splits `text` into its parts. Fails with a reason in `error` (and returns
// nothing) on control characters, malformed percent escapes in the authority
// or path, a ":" with no scheme before it, a malformed bracketed host or a
// non-numeric port. Relative references without a scheme are accepted.
std::optional<Url> ParseUrl(std::string_view text, std::string& error);

struct ClientRequest {
  std::string method = "GET";
  // Absolute "http://" or "https://" URL; its path and query are sent as
  // written (an empty path as "/", an empty query without "?"), the
  // fragment is not sent.
  std::string url;
  // Sent in this order as given. Host comes from here when present, else
  // from the URL; Content-Length and Transfer-Encoding are replaced by the
  // length of `body`.
  Headers headers;
  std::string body;
};

struct ClientResponse {
  int status = 0;
  // As received, in order, framing included (Content-Length or
  // Transfer-Encoding); the body below is already de-chunked.
  Headers headers;
  std::string body;
};

struct ClientOptions {
  // Name resolution, TCP connect and TLS handshake, each.
  std::chrono::milliseconds connectTimeout{10'000};
  // Writing the request and reading the whole answer together.
  std::chrono::milliseconds exchangeTimeout{60'000};
  // Answers with a longer body are refused.
  std::size_t bodyLimit = 64u << 20;
};

// Any failure to get a complete answer: bad URL or scheme, resolution,
// connection, TLS (including verification), time-out, malformed answer.
class ClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Sends `request` and returns the final answer (interim 1xx answers are
// skipped). Throws ClientError.
ClientResponse Send(const ClientRequest& request, const ClientOptions& options = {});

}  // namespace vintrel::http
