// The outgoing HTTP client: URL parsing, and exchanges with a scripted peer
// on loopback that answers with exact bytes (interim answers, framings,
// silence, oversize, garbage).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "http/client.h"

namespace vintrel::http {
namespace {

// The cases show that the scheme is lowercased, the brackets of an IPv6 host stay in the authority
// but not in host, and userinfo stays only in the authority. Escapes in the query are kept raw and
// the fragment is dropped. Text with no scheme is all path, and an empty port after the colon is
// accepted.
TEST(ParseUrl, Parts) {
  struct Case {
    std::string in, scheme, authority, host, port, path, query;
  };
  const Case cases[] = {
      {"https://api.vintrel.example", "https", "api.vintrel.example", "api.vintrel.example", "", "", ""},
      {"http://127.0.0.1:8080/api/apps/suggest?app=vintrel&x=%E4#top", "http", "127.0.0.1:8080", "127.0.0.1",
       "8080", "/api/apps/suggest", "app=vintrel&x=%E4"},
      {"HTTP://[::1]:9000/p", "http", "[::1]:9000", "::1", "9000", "/p", ""},
      {"http://user:pw@h.example:1/p", "http", "user:pw@h.example:1", "h.example", "1", "/p", ""},
      {"host.example/api/apps/suggest", "", "", "", "", "host.example/api/apps/suggest", ""},
      {"http://h.example:/", "http", "h.example:", "h.example", "", "/", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto u = ParseUrl(c.in, error);
    ASSERT_TRUE(u) << c.in << ": " << error;
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->authority, c.authority) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
    EXPECT_EQ(u->port, c.port) << c.in;
    EXPECT_EQ(u->path, c.path) << c.in;
    EXPECT_EQ(u->rawQuery, c.query) << c.in;
  }
}

// Failures come back through the `error` out-parameter and are matched as substrings. Both a
// non-hex escape and one cut short are rejected.
TEST(ParseUrl, Failures) {
  struct Case {
    std::string in, reason;
  };
  const Case cases[] = {
      {"http://h.example:abc/p", "invalid port \":abc\" after host"},
      {"http://[::1/p", "missing ']' in host"},
      {"://h.example", "missing protocol scheme"},
      {"http://h.example/a%zz", "invalid URL escape \"%zz\""},
      {"http://h.example/a%4", "invalid URL escape \"%4\""},
      {"http://h.example/\n", "invalid control character in URL"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseUrl(c.in, error)) << c.in;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.in << " gave " << error;
  }
}

// A peer on 127.0.0.1 that accepts one connection, reads one request, writes
// `reply` (nothing when empty: it stays silent) and closes.
class ScriptedPeer {
 public:
  // sin_port is zero, so bind takes a free port, which getsockname then reads back. A failed bind
  // or listen throws before the thread starts.
  explicit ScriptedPeer(std::string reply, std::chrono::milliseconds silence = std::chrono::seconds(10))
      : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 4) != 0) throw std::runtime_error("listen");
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, silence] { Serve(silence); });
  }
  // Setting done_ first ends a silent Serve early. The join comes before close, so the thread
  // never polls a closed descriptor.
  ~ScriptedPeer() {
    done_ = true;
    thread_.join();
    ::close(fd_);
  }
  std::string Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
  }
  // The request bytes as received (complete once Send returned).
  const std::string& received() const { return received_; }

 private:
  // Serve waits 10 s for a connection and up to 5 s for each read. It stops once the head and, if
  // any, its Content-Length body have arrived. A "Content-Length: " found after the head's end is
  // ignored, and the match is case-sensitive.
  void Serve(std::chrono::milliseconds silence) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return;
    int conn = ::accept(fd_, nullptr, nullptr);
    char buf[4096];
    for (;;) {
      size_t end = received_.find("\r\n\r\n");
      if (end != std::string::npos) {
        size_t lenAt = received_.find("Content-Length: ");
        // std::stoul reads the digits after the 16-character field prefix and stops at the CR.
        size_t want = lenAt == std::string::npos || lenAt > end ? 0 : std::stoul(received_.substr(lenAt + 16));
        if (received_.size() >= end + 4 + want) break;
      }
      pollfd c{conn, POLLIN, 0};
      if (::poll(&c, 1, 5000) <= 0) break;
      ssize_t n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      received_.append(buf, static_cast<size_t>(n));
    }
    // An empty reply keeps the connection open and sends nothing until `silence` elapses or the
    // destructor sets done_, checking every 10 ms.
    if (reply_.empty()) {
      auto until = std::chrono::steady_clock::now() + silence;
      while (!done_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      ::send(conn, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    }
    ::close(conn);
  }

  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::string received_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The client keeps the given Host and drops the fragment from the target. It replaces the given
// Content-Length 999 with the real length 3 and removes Transfer-Encoding.
TEST(HttpClient, SendsTheRequestAsGivenWithItsOwnFraming) {
  ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  ClientRequest req;
  req.method = "POST";
  req.url = peer.Url("/api/apps/suggest?app=vintrel#ignored");
  req.headers.Add("Host", "vendor.example");
  req.headers.Add("Content-Length", "999");
  req.headers.Add("Transfer-Encoding", "chunked");
  req.headers.Add("X-Order", "1");
  req.body = std::string("a\0b", 3);
  EXPECT_EQ(Send(req).status, 200);
  const std::string& got = peer.received();
  EXPECT_EQ(got.substr(0, got.find("\r\n")), "POST /api/apps/suggest?app=vintrel HTTP/1.1");
  EXPECT_NE(got.find("Host: vendor.example\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("Content-Length: 3\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("999"), std::string::npos) << got;
  EXPECT_EQ(got.find("chunked"), std::string::npos) << got;
  // The last three bytes are the body, so the NUL inside it was sent.
  EXPECT_EQ(got.substr(got.size() - 3), std::string("a\0b", 3));
}

// The method defaults to GET, an empty path becomes "/", and Host is built from the URL's host and
// port.
TEST(HttpClient, HostFromTheUrlWhenNotGiven) {
  ScriptedPeer peer("HTTP/1.1 204 No Content\r\n\r\n");
  ClientRequest req;
  req.url = peer.Url("");
  EXPECT_EQ(Send(req).status, 204);
  EXPECT_EQ(peer.received().substr(0, 16), "GET / HTTP/1.1\r\n");
  EXPECT_NE(peer.received().find("Host: 127.0.0.1:"), std::string::npos) << peer.received();
}

// In order: the 100 answer is skipped, the chunks of 3 and 2 bytes join to "abcde", a head with no
// length is read until close, and binary bytes including CR LF come back unchanged.
TEST(HttpClient, AnswersInEveryFraming) {
  struct Case {
    std::string name, reply;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"interim answer skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nok", 201, "ok"},
      {"chunked", "HTTP/1.1 418 Teapot\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 418,
       "abcde"},
      {"until close", "HTTP/1.1 500 Internal Server Error\r\nX-A: 1\r\n\r\nto the end", 500, "to the end"},
      {"binary", std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\0\xff\r\n", 43), 200,
       std::string("\0\xff\r\n", 4)},
  };
  for (const auto& c : cases) {
    ScriptedPeer peer(c.reply);
    ClientRequest req;
    req.url = peer.Url("/x");
    auto res = Send(req);
    EXPECT_EQ(res.status, c.status) << c.name;
    EXPECT_EQ(res.body, c.body) << c.name;
  }
}

TEST(HttpClient, RepeatedHeadersKeptInOrder) {
  ScriptedPeer peer("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-B: 2\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n");
  ClientRequest req;
  req.url = peer.Url("/");
  auto res = Send(req);
  // Fields of one name keep their order (it is their meaning); fields of
  // different names may be regrouped.
  std::vector<std::string> cookies;
  for (const auto& [name, value] : res.headers.All()) {
    if (name == "Set-Cookie") cookies.push_back(value);
  }
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(res.headers.Get("X-B"), "2");
}

// Each case must throw ClientError. The silent peer hits the 500 ms exchange timeout, garbage has
// no status line, 100 bytes exceed the 10-byte bodyLimit, and the cut-short peer closes after 9 of
// 100 bytes.
TEST(HttpClient, FailuresAreErrorsNotHangs) {
  struct Case {
    std::string name, reply;
  };
  const Case cases[] = {
      {"silent peer", ""},
      {"garbage", "SSH-2.0-OpenSSH\r\n\r\n"},
      {"body over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'x')},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this"},
  };
  ClientOptions options;
  options.exchangeTimeout = std::chrono::milliseconds(500);
  options.bodyLimit = 10;
  for (const auto& c : cases) {
    ScriptedPeer peer(c.reply);
    ClientRequest req;
    req.url = peer.Url("/");
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Send(req, options), ClientError) << c.name;
    // The 5 s bound is well under the peer's 10 s silence, so the silent case can pass only
    // through the client's own timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
  }
}

// Port 1 is assumed to have no listener, and the reserved .invalid domain never resolves.
TEST(HttpClient, UnusableAddresses) {
  const std::string cases[] = {
      "ftp://127.0.0.1/x",           // not HTTP
      "http:///x",                   // no host
      "http://127.0.0.1:1/x",        // nothing listens
      "http://h.invalid/x",          // the name does not resolve
      "https://127.0.0.1:1/x",       // nothing listens, TLS
  };
  for (const auto& url : cases) {
    ClientRequest req;
    req.url = url;
    EXPECT_THROW(Send(req), ClientError) << url;
  }
}

TEST(HttpClient, TlsToAPlainPeerFails) {
  ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  ClientRequest req;
  // substr(4) drops "http", so the same address is reached as https. The peer answers the TLS
  // handshake with plain HTTP, and the handshake fails.
  req.url = "https" + peer.Url("/").substr(4);
  ClientOptions options;
  options.connectTimeout = std::chrono::milliseconds(2000);
  EXPECT_THROW(Send(req, options), ClientError);
}

}  // namespace
}  // namespace vintrel::http
