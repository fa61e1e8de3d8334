// The real program over loopback: start-up, static content, limits, the
// cross-site refusal and shutdown by signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <filesystem>
#include <thread>

#include "support.h"

using namespace vintrel::test;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

}  // namespace

TEST(StartUp, StartPageAndDebugAddress) {
  App app;
  auto r = app.Get("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(r.body.starts_with("\n<!DOCTYPE html>")) << r.body;
  EXPECT_TRUE(Contains(r.body, "<title>欢迎您</title>"));
  EXPECT_TRUE(Contains(r.body, "location.href = \"/static/\""));
  EXPECT_TRUE(Contains(app.process().Stderr(), "http://127.0.0.1:" + std::to_string(app.port()) + "\n"));
}

TEST(StartUp, SignalsEndTheProcessWithStatusZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    App app;
    app.process().Signal(sig);
    auto status = app.process().Wait(std::chrono::seconds(5));
    ASSERT_TRUE(status.has_value()) << "signal " << sig;
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

TEST(StartUp, PortTakenIsReportedAndTheTrayKeepsRunning) {
  App first;
  TempDir dir;
  WriteFile(dir.path() / "config.ini", "[app]\nport = " + std::to_string(first.port()) + "\nmode = debug\n");
  Process second({BinaryPath()}, dir.str());
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(second.Wait(std::chrono::milliseconds(0)).has_value()) << "still running";
  EXPECT_TRUE(Contains(second.Stderr(), "cannot listen on 0.0.0.0:" + std::to_string(first.port()))) << second.Stderr();
  second.Signal(SIGTERM);
  auto status = second.Wait(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST(StartUp, UnreadableConfigStopsStartUp) {
  TempDir dir;
  fs::create_directories(dir.path() / "config.ini");
  Process p({BinaryPath()}, dir.str());
  auto status = p.Wait(std::chrono::seconds(5));
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_FALSE(p.Stderr().empty());
}

TEST(EmbeddedFiles, IndexRedirectsConditionalAndRanges) {
  App app;
  auto index = app.Get("/static/");
  ASSERT_EQ(index.status, 200);
  EXPECT_EQ(index.Header("Content-Type"), "text/html; charset=utf-8");
  std::string etag = index.Header("ETag");
  EXPECT_FALSE(etag.empty());
  EXPECT_EQ(index.Header("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate, value");

  auto redirect = app.Get("/static/index.html");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_EQ(redirect.Header("Location"), "/static/");
  EXPECT_EQ(app.Get("/static").Header("Location"), "/static/");

  EXPECT_EQ(app.Get("/static/", {{"If-None-Match", etag}}).status, 304);
  auto range = app.Get("/static/", {{"Range", "bytes=0-9"}});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, index.body.substr(0, 10));
  EXPECT_EQ(range.Header("Content-Range"), "bytes 0-9/" + std::to_string(index.body.size()));

  auto head = HttpRequest(app.port(), "HEAD", "/static/");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(index.body.size()));
  EXPECT_EQ(app.Get("/static/no-such-file.js").body, "404 page not found");
}

TEST(GeneratedFiles, ServedFromDiskAtEachRequest) {
  App app;
  EXPECT_EQ(app.Get("/app_gen/missing.txt").status, 404);
  fs::path gen = app.dir().path() / "app_gen";
  WriteFile(gen / "a.js", "let a = 1;\n");
  WriteFile(gen / "doc.md", "# title\n");
  WriteFile(gen / "codes" / "README", "plain text\n");
  WriteFile(gen / "site" / "index.html", "<p>site</p>");

  auto js = app.Get("/app_gen/a.js");
  EXPECT_EQ(js.status, 200);
  EXPECT_EQ(js.body, "let a = 1;\n");
  EXPECT_EQ(js.Header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(app.Get("/app_gen/codes/README").Header("Content-Type"), "text/plain; charset=utf-8");

  // The file's own time replaces the no-cache Last-Modified.
  struct utimbuf times {1000000000, 1000000000};
  utime((gen / "a.js").c_str(), &times);
  auto dated = app.Get("/app_gen/a.js");
  EXPECT_EQ(dated.Header("Last-Modified"), "Sun, 09 Sep 2001 01:46:40 GMT");
  EXPECT_EQ(app.Get("/app_gen/a.js", {{"If-Modified-Since", "Sun, 09 Sep 2001 01:46:40 GMT"}}).status, 304);
  EXPECT_EQ(app.Get("/app_gen/a.js", {{"If-Modified-Since", "Sat, 08 Sep 2001 01:46:40 GMT"}}).status, 200);

  auto suffix = app.Get("/app_gen/a.js", {{"Range", "bytes=-3"}});
  EXPECT_EQ(suffix.status, 206);
  EXPECT_EQ(suffix.body, "1;\n");
  EXPECT_EQ(app.Get("/app_gen/a.js", {{"Range", "bytes=100-"}}).status, 416);

  auto listing = app.Get("/app_gen/");
  EXPECT_EQ(listing.status, 200);
  EXPECT_TRUE(Contains(listing.body, "<a href=\"a.js\">a.js</a>"));
  EXPECT_TRUE(Contains(listing.body, "<a href=\"codes/\">codes/</a>"));
  EXPECT_EQ(app.Get("/app_gen/codes").Header("Location"), "/app_gen/codes/");
  EXPECT_EQ(app.Get("/app_gen/site/").body, "<p>site</p>");
  EXPECT_EQ(app.Get("/app_gen/a.js/").Header("Location"), "/app_gen/a.js");
}

TEST(GeneratedFiles, NothingOutsideTheDirectoryIsReachable) {
  App app;
  fs::path gen = app.dir().path() / "app_gen";
  WriteFile(gen / "inside.txt", "in");
  WriteFile(app.dir().path() / "secret.txt", "secret");
  fs::create_symlink(app.dir().path() / "secret.txt", gen / "link-out.txt");
  fs::create_symlink(gen / "inside.txt", gen / "link-in.txt");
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
  EXPECT_EQ(HttpRequest(app.port(), "HEAD", "/").status, 404);
  auto options = HttpRequest(app.port(), "OPTIONS", "/api/tools/listDB");
  EXPECT_EQ(options.status, 200);
  EXPECT_EQ(options.Header("Access-Control-Allow-Origin"), "*");
  EXPECT_FALSE(options.HasHeader("X-Request-Id"));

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
      {"POST", "/api/tools/delConn"},
      {"POST", "/api/tools/copyConn"},
      {"POST", "/api/tools/testConn"},
      {"POST", "/api/tools/saveDB"},
      {"POST", "/api/tools/listDB"},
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
  WriteFile(app.dir().path() / "resources/img/pay.png", "png");
  for (const auto& r : routes) {
    auto answer = HttpRequest(app.port(), r.method, r.path);
    EXPECT_NE(answer.body, "404 page not found") << r.method << " " << r.path;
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
  EXPECT_TRUE(RawExchange(app.port(), huge, std::chrono::seconds(10)).starts_with("HTTP/1.1 431"));

  // The server still answers afterwards.
  EXPECT_EQ(app.Get("/").status, 200);
}

TEST(Server, IncompleteRequestIsDroppedAfterTheReadTimeOut) {
  App app;
  auto start = std::chrono::steady_clock::now();
  std::string raw = RawExchange(app.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", std::chrono::seconds(20));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(raw, "");
  EXPECT_GE(waited, std::chrono::seconds(9));
  EXPECT_LT(waited, std::chrono::seconds(15));
}
