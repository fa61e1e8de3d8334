// The real program over loopback: start-up, static content, limits, the
// cross-site refusal and shutdown by signal.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "support.h"

using namespace vintrel::test;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// This machine's addresses other than loopback (and IPv6 link-local ones,
// which need an interface to reach).
std::vector<std::string> NetworkAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  // If the interfaces cannot be listed, the result is empty, and tests that loop over the
  // addresses then check nothing.
  if (::getifaddrs(&list) != 0) return out;
  for (ifaddrs* p = list; p; p = p->ifa_next) {
    // Entries without an address, interfaces that are down, and loopback interfaces are skipped.
    if (!p->ifa_addr || !(p->ifa_flags & IFF_UP) || (p->ifa_flags & IFF_LOOPBACK)) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (p->ifa_addr->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr, text, sizeof text);
    } else if (p->ifa_addr->sa_family == AF_INET6) {
      const in6_addr& a = reinterpret_cast<sockaddr_in6*>(p->ifa_addr)->sin6_addr;
      if (IN6_IS_ADDR_LINKLOCAL(&a)) continue;
      ::inet_ntop(AF_INET6, &a, text, sizeof text);
    } else {
      // Entries of any other family, such as Linux's link-layer entries, carry no IP address.
      continue;
    }
    out.push_back(text);
  }
  ::freeifaddrs(list);
  return out;
}

// The local addresses of the sockets listening on `port`, as the kernel
// lists them in /proc/net/tcp and /proc/net/tcp6.
std::set<std::string> ListeningOn(int port) {
  std::set<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    // The first line of each table holds column titles.
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      // The first four columns are the slot, local address, remote address and state. An address
      // is written as hexadecimal "ADDR:PORT".
      fields >> slot >> local >> remote >> state;
      size_t colon = local.find(':');
      // The port is hexadecimal, so "1F90" compares equal to 8080.
      if (state != "0A" || std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;  // 0A: listening
      std::string hex = local.substr(0, colon);
      // The address is printed as 32-bit words in host (little-endian) order.
      unsigned char bytes[16] = {};
      // Byte i goes to position 3 - i%4 of word i/4, which reverses each 4-byte word. For example,
      // "0100007F" gives the bytes 7F 00 00 01, that is 127.0.0.1.
      for (size_t i = 0; i < hex.size() / 2; ++i) {
        size_t word = i / 4, inWord = 3 - i % 4;
        bytes[word * 4 + inWord] = static_cast<unsigned char>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
      }
      char text[INET6_ADDRSTRLEN] = {};
      ::inet_ntop(hex.size() == 8 ? AF_INET : AF_INET6, bytes, text, sizeof text);
      out.insert(text);
    }
  }
  return out;
}

}  // namespace

// The root page redirects the browser to /static/.
TEST(StartUp, StartPageAndDebugAddress) {
  App app;
  auto r = app.Get("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(r.body.starts_with("\n<!DOCTYPE html>")) << r.body;
  EXPECT_TRUE(Contains(r.body, "<title>欢迎您</title>"));
  EXPECT_TRUE(Contains(r.body, "location.href = \"/static/\""));
  // The test requires the address to be followed directly by a newline, so the address stands
  // alone at the end of its line.
  EXPECT_TRUE(Contains(app.process().Stderr(), "http://127.0.0.1:" + std::to_string(app.port()) + "\n"));
}

TEST(StartUp, SignalsEndTheProcessWithStatusZero) {
  // Each signal gets a fresh process, because the first signal ends the first one.
  for (int sig : {SIGTERM, SIGINT}) {
    App app;
    app.process().Signal(sig);
    // Wait gives no status when the time runs out, which the ASSERT turns into a failure instead
    // of a hang.
    auto status = app.process().Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "signal " << sig;
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

// The second instance is pointed at the port the first already holds.
TEST(StartUp, PortTakenIsReportedAndTheTrayKeepsRunning) {
  App first;
  TempDir dir;
  WriteFile(dir.path() / "config.ini", "[app]\nport = " + std::to_string(first.port()) + "\nmode = debug\n");
  Process second({BinaryPath()}, dir.str());
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  // A zero-time wait that returns no status means the process has not exited after the bind
  // failure.
  EXPECT_FALSE(second.Wait(std::chrono::milliseconds(0)).has_value()) << "still running";
  EXPECT_TRUE(Contains(second.Stderr(), "cannot listen on 127.0.0.1:" + std::to_string(first.port()))) << second.Stderr();
  second.Signal(SIGTERM);
  auto status = second.Wait(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(StartUp, ListensOnThisMachineOnlyByDefault) {
  App app;
  int port = app.port();
  // The kernel's own tables confirm that exactly the two loopback addresses listen on this port.
  EXPECT_EQ(ListeningOn(port), (std::set<std::string>{"127.0.0.1", "::1"}));
  EXPECT_EQ(HttpRequestAt("::1", port, "GET", "/").status, 200);
  for (const auto& address : NetworkAddresses()) {
    // A negative descriptor counts as a refused connection. Each non-loopback address of this
    // machine must fail.
    int fd = ConnectFrom(address, port);
    EXPECT_LT(fd, 0) << "reached on " << address;
    // The descriptor is closed only on an unexpected success, so the failed check does not leak
    // it.
    if (fd >= 0) ::close(fd);
  }
  std::string p = std::to_string(port);
  EXPECT_TRUE(Contains(app.process().Stderr(), "vintrel: listening on 127.0.0.1:" + p + ", [::1]:" + p +
                                                   " (this machine only)\n"))
      << app.process().Stderr();
}

TEST(StartUp, ListenSettingOpensTheServerToTheNetworkAndSaysSo) {
  App app("listen = 0.0.0.0\n");
  int port = app.port();
  // Only the IPv4 wildcard listens, so no IPv6 socket is open.
  EXPECT_EQ(ListeningOn(port), (std::set<std::string>{"0.0.0.0"}));
  for (const auto& address : NetworkAddresses()) {
    if (address.find(':') != std::string::npos) continue;  // 0.0.0.0 is IPv4 only
    EXPECT_EQ(HttpRequestAt(address, port, "GET", "/").status, 200) << address;
  }
  EXPECT_TRUE(Contains(app.process().Stderr(), "vintrel: listening on 0.0.0.0:" + std::to_string(port) +
                                                   ": other machines that reach this address can use the program"))
      << app.process().Stderr();

  // An address that is not one is reported, and the tray keeps running.
  TempDir dir;
  // A host name is given where an address is expected, on a port FreePort() picked as unused.
  WriteFile(dir.path() / "config.ini", "[app]\nport = " + std::to_string(FreePort()) + "\nlisten = my.host\n");
  Process bad({BinaryPath()}, dir.str());
  // The process is given 700 ms to try listening. It must still be running afterwards, having only
  // reported the failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(bad.Wait(std::chrono::milliseconds(0)).has_value()) << "still running";
  EXPECT_TRUE(Contains(bad.Stderr(), "cannot listen on my.host:")) << bad.Stderr();
}

TEST(StartUp, UnreadableConfigStopsStartUp) {
  TempDir dir;
  // A directory named config.ini cannot be read as a file, so start-up must stop within 5 s with a
  // nonzero status and a message.
  fs::create_directories(dir.path() / "config.ini");
  Process p({BinaryPath()}, dir.str());
  auto status = p.Wait(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(p.Stderr().empty());
}

TEST(StartUp, BadTypeRulesFileIsNamedWithItsLineAndTheProgramStarts) {
  TempDir dir;
  const int port = FreePort();
  WriteFile(dir.path() / "config.ini", "[app]\nport = " + std::to_string(port) + "\nmode = debug\n");
  // The second section header names an unknown kind, which gives the line number 2 expected below.
  WriteFile(dir.path() / "type_rules.ini", "[mysql]\n[mysq]\n");
  Process p({BinaryPath()}, dir.str());
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "\n";
  // The test polls up to 100 times at 50 ms, that is 5 s, for the address line, which shows that
  // start-up finished before the messages are checked.
  for (int i = 0; i < 100 && !Contains(p.Stderr(), address); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(Contains(p.Stderr(), "vintrel: type_rules.ini:2: unknown kind \"mysq\"")) << p.Stderr();
  EXPECT_TRUE(Contains(p.Stderr(), "the built-in type rules are used")) << p.Stderr();
  // The server answers despite the bad rules file.
  EXPECT_EQ(HttpRequest(port, "GET", "/").status, 200);
  p.Signal(SIGTERM);
  EXPECT_TRUE(p.Wait(std::chrono::seconds(5)).has_value());
}

TEST(EmbeddedFiles, IndexRedirectsConditionalAndRanges) {
  App app;
  auto index = app.Get("/static/");
  ASSERT_EQ(index.status, 200);
  EXPECT_EQ(index.Header("Content-Type"), "text/html; charset=utf-8");
  std::string etag = index.Header("ETag");
  EXPECT_FALSE(etag.empty());
  EXPECT_EQ(index.Header("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate, value");

  // The index file's own name redirects to the directory form, and so does the path without a
  // trailing slash.
  auto redirect = app.Get("/static/index.html");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.Header("Location"), "/static/");
  EXPECT_EQ(app.Get("/static").Header("Location"), "/static/");

  // The same ETag sent back as If-None-Match gives 304.
  EXPECT_EQ(app.Get("/static/", {{"If-None-Match", etag}}).status, 304);
  // The range 0-9 is inclusive, so 10 bytes come back, and the total after the "/" is the full
  // body length.
  auto range = app.Get("/static/", {{"Range", "bytes=0-9"}});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, index.body.substr(0, 10));
  EXPECT_EQ(range.Header("Content-Range"), "bytes 0-9/" + std::to_string(index.body.size()));

  // HEAD reports the GET body's length without sending the body.
  auto head = HttpRequest(app.port(), "HEAD", "/static/");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(index.body.size()));
  EXPECT_EQ(app.Get("/static/no-such-file.js").body, "404 page not found");
}

TEST(GeneratedFiles, ServedFromDiskAtEachRequest) {
  App app;
  // The directory is read from disk at each request, so files written after start-up become
  // visible below.
  EXPECT_EQ(app.Get("/app_gen/missing.txt").status, 404);
  fs::path gen = app.dir().path() / "app_gen";
  WriteFile(gen / "a.js", "let a = 1;\n");
  WriteFile(gen / "doc.md", "# title\n");
  WriteFile(gen / "codes" / "README", "plain text\n");
  WriteFile(gen / "site" / "index.html", "<p>site</p>");

  auto js = app.Get("/app_gen/a.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.body, "let a = 1;\n");
  EXPECT_EQ(js.Header("Content-Type"), "text/plain; charset=utf-8");  // generated: see OnlyDocumentsKeepTheirType
  EXPECT_EQ(app.Get("/app_gen/codes/README").Header("Content-Type"), "text/plain; charset=utf-8");

  // The file's own time replaces the no-cache Last-Modified.
  struct utimbuf times {1000000000, 1000000000};
  utime((gen / "a.js").c_str(), &times);
  auto dated = app.Get("/app_gen/a.js");
  EXPECT_EQ(dated.Header("Last-Modified"), "Sun, 09 Sep 2001 01:46:40 GMT");
  // A date equal to the file's time gives 304; a date one day earlier gives the full 200 answer.
  EXPECT_EQ(app.Get("/app_gen/a.js", {{"If-Modified-Since", "Sun, 09 Sep 2001 01:46:40 GMT"}}).status, 304);
  EXPECT_EQ(app.Get("/app_gen/a.js", {{"If-Modified-Since", "Sat, 08 Sep 2001 01:46:40 GMT"}}).status, 200);

  // The suffix range asks for the last 3 bytes of the 11-byte file "let a = 1;\n", which are
  // "1;\n".
  auto suffix = app.Get("/app_gen/a.js", {{"Range", "bytes=-3"}});
  EXPECT_EQ(suffix.status, 206);
  EXPECT_EQ(suffix.body, "1;\n");
  // A start at byte 100 lies past the 11-byte file, so the range cannot be satisfied.
  EXPECT_EQ(app.Get("/app_gen/a.js", {{"Range", "bytes=100-"}}).status, 416);

  auto listing = app.Get("/app_gen/");
  EXPECT_EQ(listing.status, 200);
  // The listing links to files by name and to directories with a trailing slash.
  EXPECT_TRUE(Contains(listing.body, "<a href=\"a.js\">a.js</a>"));
  EXPECT_TRUE(Contains(listing.body, "<a href=\"codes/\">codes/</a>"));
  // A directory without its slash is redirected to the slash form. A directory that holds
  // index.html serves that file. A file asked for with a trailing slash is redirected to its plain
  // name.
  EXPECT_EQ(app.Get("/app_gen/codes").Header("Location"), "/app_gen/codes/");
  EXPECT_EQ(app.Get("/app_gen/site/").body, "<p>site</p>");
  EXPECT_EQ(app.Get("/app_gen/a.js/").Header("Location"), "/app_gen/a.js");
}

// Generated files come from templates the user edits: only the document
// types the program writes keep their type, so a generated source that
// looks like HTML never runs as a page of the program's origin.
TEST(GeneratedFiles, OnlyDocumentsKeepTheirType) {
  App app;
  fs::path gen = app.dir().path() / "app_gen";
  struct Case {
    std::string name;
    std::string content;
    std::string type;
  } cases[] = {
      {"codes/web/Page.vue", "<script setup>fetch('/api/tools/listDB')</script>\n", "text/plain; charset=utf-8"},
      {"codes/web/api.js", "<script>alert(1)</script>", "text/plain; charset=utf-8"},
      {"codes/Page", "<html><body>x</body></html>", "text/plain; charset=utf-8"},
      {"doc.html", "<!DOCTYPE html><p>doc</p>", "text/html; charset=utf-8"},
      {"doc.md", "# doc\n", "text/markdown; charset=utf-8"},
      {"doc.docx", std::string("PK\x03\x04", 4), "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
  };
  // All files are written before the first request is made.
  for (const auto& c : cases) WriteFile(gen / c.name, c.content);
  for (const auto& c : cases) {
    auto r = app.Get("/app_gen/" + c.name);
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.body, c.content) << c.name;
    EXPECT_EQ(r.Header("Content-Type"), c.type) << c.name;
    // nosniff is required on every answer, which stops browsers from guessing a type from the
    // content.
    EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << c.name;
  }
}

TEST(GeneratedFiles, NothingOutsideTheDirectoryIsReachable) {
  App app;
  fs::path gen = app.dir().path() / "app_gen";
  WriteFile(gen / "inside.txt", "in");
  WriteFile(app.dir().path() / "secret.txt", "secret");
  // One link leads out of the directory and one stays inside it. Only the inside link may be
  // followed.
  fs::create_symlink(app.dir().path() / "secret.txt", gen / "link-out.txt");
  fs::create_symlink(gen / "inside.txt", gen / "link-in.txt");
  // The paths try plain "..", percent-encoded dots, an encoded slash and backslash, a literal
  // backslash, the outward link, an encoded NUL, and the same escapes from /static. Each must give
  // 404 without the outside file's text.
  for (const char* target : {"/app_gen/../secret.txt", "/app_gen/%2e%2e/secret.txt", "/app_gen/..%2fsecret.txt",
                             "/app_gen/..%5csecret.txt", "/app_gen/..\\secret.txt", "/app_gen/link-out.txt",
                             "/app_gen/%00", "/static/../config.ini", "/static/..%2f..%2fconfig.ini"}) {
    auto r = app.Get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_FALSE(Contains(r.body, "secret")) << target;
  }
  EXPECT_EQ(app.Get("/app_gen/link-in.txt").body, "in");
}

TEST(Server, RoutesMethodsAndCrossSite) {
  App app;
  EXPECT_EQ(app.Get("/no/such/page").body, "404 page not found");
  // Only GET is registered for the root, so HEAD finds no route.
  EXPECT_EQ(HttpRequest(app.port(), "HEAD", "/").status, 404);
  // The cross-origin preflight is answered with 200 and a wildcard origin, without a request id.
  auto options = HttpRequest(app.port(), "OPTIONS", "/api/tools/listDB");
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(options.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_FALSE(options.HasHeader("X-Request-Id"));

  // A POST that names another site as Origin is refused with 403 and a JSON error body whose
  // requestId is empty.
  auto refused = HttpRequest(app.port(), "POST", "/api/tools/listDB", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"code":1,"data":null,"msg":"跨站请求已被拒绝","requestId":""})");
}

TEST(Server, EveryRouteAnswersItsMethodOnly) {
  // The API's route table as clients know it.
  struct Route {
    std::string method, path;
  } routes[] = {
      {"GET", "/"},
      {"POST", "/api/settings/version"},
      {"POST", "/api/apps/suggest"},
      {"POST", "/api/apps/listThanks"},
      {"GET", "/api/donate/show"},
      {"POST", "/api/tools/listDBTable"},
      {"POST", "/api/tools/showTableCreate4Mysql"},
      {"POST", "/api/tools/db/alterTableComment"},
      {"POST", "/api/tools/genCode"},
      {"POST", "/api/tools/genDoc"},
      {"POST", "/api/tools/previewCode"},
      {"POST", "/api/tools/diffCode"},
      {"GET", "/api/tools/genCodeZip"},
      {"POST", "/api/tools/delConn"},
      {"POST", "/api/tools/copyConn"},
      {"POST", "/api/tools/testConn"},
      {"POST", "/api/tools/saveDB"},
      {"POST", "/api/tools/listDB"},
      {"POST", "/api/tools/listKinds"},
      {"POST", "/api/tools/importTable"},
      {"POST", "/api/tools/importAllTables"},
      {"POST", "/api/tools/appendCols"},
      {"POST", "/api/tools/clearSysTable"},
      {"POST", "/api/tools/listSysTable"},
      {"POST", "/api/tools/delTable"},
      {"POST", "/api/tools/updateTbCol"},
      {"POST", "/api/tools/updateTbColCol"},
      {"POST", "/api/tools/updateSysTable"},
      {"POST", "/api/tools/tabletree"},
      {"POST", "/api/tools/getSysTableInfo"},
      {"GET", "/api/dict/type-option-select"},
      {"POST", "/api/member/login"},
      {"POST", "/api/member/loadUser"},
  };
  // Forwarded requests meet a closed port at once; the picture exists.
  App app("[vendor]\nbase_url = http://127.0.0.1:" + std::to_string(FreePort()) + "\n");
  // The file goes to the path the donate picture is read from, so that route finds it.
  WriteFile(app.dir().path() / "resources/img/pay.png", "png");
  for (const auto& r : routes) {
    auto answer = HttpRequest(app.port(), r.method, r.path);
    // Any answer other than the router's 404 text counts, since handlers may still fail on the
    // empty body.
    EXPECT_NE(answer.body, "404 page not found") << r.method << " " << r.path;
    // The opposite method, GET for a POST route and POST for a GET route, must reach the router's
    // 404.
    std::string other = r.method == "GET" ? "POST" : "GET";
    auto refused = HttpRequest(app.port(), other, r.path);
    EXPECT_EQ(refused.status, 404) << other << " " << r.path;
    EXPECT_EQ(refused.body, "404 page not found") << other << " " << r.path;
  }
}

TEST(Server, KeepAliveAndLimits) {
  App app;
  // Two requests on one connection are both answered.
  std::string two = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  // The two requests are pipelined on one connection. Connection: close on the second makes the
  // server close the connection, which ends the exchange.
  std::string raw = RawExchange(app.port(), two, std::chrono::seconds(5));
  EXPECT_TRUE(Contains(raw, "HTTP/1.1 200 OK"));
  EXPECT_TRUE(Contains(raw, "HTTP/1.1 404 Not Found"));

  // A declared body over the limit is refused before it is read.
  std::string big = "POST /api/tools/x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 999999999\r\n\r\n";
  EXPECT_TRUE(RawExchange(app.port(), big, std::chrono::seconds(5)).starts_with("HTTP/1.1 413"));

  // A chunked body is counted as it arrives and refused once over the limit.
  std::string chunk(1 << 20, 'x');
  char size[16];
  std::snprintf(size, sizeof size, "%x\r\n", static_cast<unsigned>(chunk.size()));
  std::string chunked = "POST /api/tools/x HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 40; ++i) chunked += size + chunk + "\r\n";
  EXPECT_TRUE(RawExchange(app.port(), chunked, std::chrono::seconds(10)).starts_with("HTTP/1.1 413"));

  // Headers over 1 MiB are refused.
  std::string huge = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + std::string(1100000, 'a') + "\r\n\r\n";
  // 1,100,000 header bytes exceed 1 MiB (1,048,576 bytes).
  EXPECT_TRUE(RawExchange(app.port(), huge, std::chrono::seconds(10)).starts_with("HTTP/1.1 431"));

  // The server still answers afterwards.
  EXPECT_EQ(app.Get("/").status, 200);
}

TEST(Server, IncompleteRequestIsDroppedAfterTheReadTimeOut) {
  App app;
  auto start = std::chrono::steady_clock::now();
  // The request lacks its final blank line, so the server waits for more. The client waits up to
  // 20 s.
  std::string raw = RawExchange(app.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", std::chrono::seconds(20));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(raw, "");
  // The server must close without writing anything, between 9 s and 15 s after the connection
  // opens.
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_LT(waited, std::chrono::seconds(15));
}
