// The middleware chain and reply helpers, driven in-process through the router.
#include <gtest/gtest.h>

#include <regex>

#include "http/answer.h"
#include "http/router.h"

using namespace vintrel;
using namespace vintrel::http;

namespace {

// Header returns an empty string both for a missing header and for an empty one, so tests that
// must tell the two apart use Has instead.
struct Result {
  Reply reply;
  std::string Header(const char* name) const { return std::string(reply.headers.Get(name).value_or("")); }
  bool Has(const char* name) const { return reply.headers.Get(name).has_value(); }
};

// Builds the Request the way the server would. For "/api/tools/echo?a=q%20v", path and rawPath
// become "/api/tools/echo" and rawQuery becomes "a=q%20v". Without a '?', find gives npos, so
// substr keeps the whole path and rawQuery stays empty; the path is not percent-decoded here.
Result Send(const Router& router, std::string method, std::string path, std::vector<std::pair<std::string, std::string>> headers = {},
           std::string body = "") {
  Request req;
  req.method = std::move(method);
  req.target = path;
  size_t q = path.find('?');
  req.path = req.rawPath = path.substr(0, q);
  req.rawQuery = q == std::string::npos ? "" : path.substr(q + 1);
  for (auto& [k, v] : headers) req.headers.Add(k, v);
  req.body = std::move(body);
  req.remoteIp = "127.0.0.1";
  Result r;
  router.Handle(req, r.reply);
  return r;
}

// The chain the program installs (app/routes.cpp).
std::vector<Middleware> Chain(std::vector<std::string> allowedHosts = {}) {
  // The order here is the order the router applies, including the repeated AccessLog and Recovery
  // entries. allowedHosts reaches only CrossSiteGuardFor.
  return {AccessLog, Recovery, AccessLog, Recovery, CustomError, LoggerToFile, NoCache, Options,
          CrossSiteGuardFor(std::move(allowedHosts)), RequestId};
}

std::shared_ptr<Router> TestRouter() {
  auto r = std::make_shared<Router>(Chain());
  // Registers a POST route under /api/tools with NoCache as an extra per-route middleware. The
  // lambda captures r by reference, which holds only because it is called before TestRouter
  // returns.
  auto tools = [&](const char* path, Handler h) { r->Add("POST", std::string("/api/tools") + path, h, {NoCache}); };
  tools("/assert", [](Context&) { Require(false, "dbId 不能为空！"); });
  tools("/error", [](Context&) { throw std::runtime_error("boom"); });
  tools("/number", [](Context&) { throw Stop::WithValue(42); });
  tools("/hasError", [](Context&) { StopTagged("no such column: x", -1); });
  tools("/hasError1", [](Context&) { StopWithError("record not found"); });
  tools("/badBody", [](Context& c) {
    // The status is set to 400 before the tagged stop carrying 500. The test expects the reply to
    // keep 400, with 500 appearing only inside the message text.
    c.Status(400);
    StopTagged("parse", 500, "数据解析失败");
  });
  tools("/ok", [](Context& c) { OK(c, "", "Code generated successfully！"); });
  tools("/err", [](Context& c) {
    // The id is taken before Err and exposed as X-First. That lets the next test check that the
    // body's requestId is this id and not the header's.
    std::string first = GenerateMsgIDFromContext(c);
    Err(c, "");
    c.SetHeader("X-First", first);
  });
  // Echoes the three ways of reading "a" side by side: the combined value, the query only, and the
  // form body only.
  tools("/echo", [](Context& c) {
    Json j = Json::object();
    j["a"] = c.ValueOr("a");
    j["q"] = c.Query("a");
    j["p"] = c.PostForm("a");
    OK(c, j, "");
  });
  // The settings routes carry no per-route NoCache. Their cache headers in the test come from the
  // chain alone, and their envelopes have no requestId key.
  r->Add("POST", "/api/settings/map", [](Context& c) { SuccessData(c, Json{{"version", "1.2.1"}}); });
  r->Add("POST", "/api/settings/fail", [](Context& c) { Fail(c, "查无此号！"); });
  r->Add("GET", "/plain", [](Context& c) { c.WriteText(200, "hi"); });
  return r;
}

}  // namespace

// Every route, whatever stop or helper ends it, must share one content type, the cache headers and
// a request id header.
TEST(Middleware, StopsBecomeEnvelopes) {
  auto router = TestRouter();
  struct Case {
    const char* path;
    int status;
    std::string body;
  } cases[] = {
      {"/api/tools/assert", 200, R"({"code":1,"data":null,"msg":"dbId 不能为空！","requestId":""})"},
      {"/api/tools/error", 200, R"({"code":1,"data":{},"msg":"boom","requestId":""})"},
      {"/api/tools/number", 200, R"({"code":1,"data":42,"msg":"未知错误！","requestId":""})"},
      {"/api/tools/hasError", 200, R"({"code":1,"data":null,"msg":"CustomError#-1#no such column: x","requestId":""})"},
      {"/api/tools/hasError1", 200, R"({"code":1,"data":null,"msg":"record not found","requestId":""})"},
      {"/api/tools/badBody", 400, R"({"code":1,"data":null,"msg":"CustomError#500#数据解析失败","requestId":""})"},
      {"/api/tools/ok", 200, R"({"code":200,"data":"","msg":"Code generated successfully！","requestId":""})"},
      {"/api/settings/map", 200, R"({"code":200,"data":{"version":"1.2.1"},"msg":"成功"})"},
      {"/api/settings/fail", 200, R"({"code":500,"data":null,"msg":"查无此号！"})"},
  };
  for (const auto& c : cases) {
    auto r = Send(*router, "POST", c.path);
    EXPECT_EQ(r.reply.status, c.status) << c.path;
    EXPECT_EQ(r.reply.body, c.body) << c.path;
    EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8") << c.path;
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache, no-store, max-age=0, must-revalidate, value") << c.path;
    EXPECT_EQ(r.Header("Expires"), "Thu, 01 Jan 1970 00:00:00 GMT") << c.path;
    EXPECT_TRUE(r.Has("Last-Modified")) << c.path;
    // 36 characters is the length of a hyphenated UUID, matching the pattern the next test uses
    // for the body's id.
    EXPECT_EQ(r.Header("X-Request-Id").size(), 36u) << c.path;
  }
}

TEST(Middleware, ErrCarriesOneRequestIdPerRequest) {
  auto r = Send(*TestRouter(), "POST", "/api/tools/err");
  std::regex form(R"re(^\{"code":500,"data":null,"msg":"","requestId":"([0-9a-f-]{36})"\}$)re");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.reply.body, m, form)) << r.reply.body;
  EXPECT_EQ(m[1].str(), r.Header("X-First"));
  EXPECT_NE(m[1].str(), r.Header("X-Request-Id"));  // the header id is another one
}

// OPTIONS is answered for unregistered paths too, with the CORS headers. The test expects no
// X-Request-Id on these replies.
TEST(Middleware, OptionsAnswersEveryPath) {
  auto router = TestRouter();
  for (const char* path : {"/api/tools/listDB", "/no/such/path"}) {
    auto r = Send(*router, "OPTIONS", path);
    EXPECT_EQ(r.reply.status, 200) << path;
    EXPECT_EQ(r.reply.body, "") << path;
    EXPECT_EQ(r.Header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r.Header("Access-Control-Allow-Methods"), "GET,POST,PUT,PATCH,DELETE,OPTIONS");
    EXPECT_EQ(r.Header("Access-Control-Allow-Headers"), "authorization, origin, content-type, accept");
    EXPECT_EQ(r.Header("Allow"), "HEAD,GET,POST,PUT,PATCH,DELETE,OPTIONS");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_TRUE(r.Has("Cache-Control"));
    EXPECT_FALSE(r.Has("X-Request-Id"));
  }
  // Pre-flights from other sites stay answered: the browser needs them.
  auto r = Send(*router, "OPTIONS", "/api/tools/ok", {{"Origin", "http://evil.example"}, {"Host", "127.0.0.1:8088"}});
  EXPECT_EQ(r.reply.status, 200);
}

// A non-empty incoming X-Request-Id stops the reply from getting one. An empty one counts as
// absent, so a fresh id is still set.
TEST(Middleware, IncomingRequestIdSuppressesTheHeader) {
  auto r = Send(*TestRouter(), "POST", "/api/tools/ok", {{"X-Request-Id", "abc"}});
  EXPECT_FALSE(r.Has("X-Request-Id"));
  auto empty = Send(*TestRouter(), "POST", "/api/tools/ok", {{"X-Request-Id", ""}});
  EXPECT_TRUE(empty.Has("X-Request-Id"));
}

// A known path with the wrong method gives the same plain 404 as an unknown path, not 405. HEAD on
// a GET route is also 404 here.
TEST(Router, UnknownPathsAndMethodsAnswerPlain404) {
  auto router = TestRouter();
  for (auto [method, path] : std::vector<std::pair<const char*, const char*>>{
           {"GET", "/api/tools/ok"}, {"POST", "/plain"}, {"GET", "/nothing"}, {"HEAD", "/plain"}, {"PUT", "/api/tools/ok"}}) {
    auto r = Send(*router, method, path);
    EXPECT_EQ(r.reply.status, 404) << method << " " << path;
    EXPECT_EQ(r.reply.body, "404 page not found");
    EXPECT_TRUE(r.Has("Cache-Control"));
  }
}

TEST(Router, CrossSiteRequestsAreRefused) {
  // devbox.lan is the one extra host name allowed besides the loopback names.
  Router router(Chain({"devbox.lan"}));
  router.Add("POST", "/api/tools/ok", [](Context& c) { OK(c, nullptr, ""); });
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  } cases[] = {
      {{{"Host", "127.0.0.1:8088"}}, 200},                                        // no Origin: scripts
      {{{"Host", "127.0.0.1:8088"}, {"Origin", "http://127.0.0.1:8088"}}, 200},   // our own page
      {{{"Host", "localhost:8088"}, {"Origin", "http://localhost:8088"}}, 200},
      {{{"Host", "[::1]:8088"}, {"Origin", "http://[::1]:8088"}}, 200},
      {{{"Host", "localhost"}, {"Origin", "http://localhost"}}, 200},              // default port 80
      {{{"Host", "devbox.lan:8088"}, {"Origin", "http://devbox.lan:8088"}}, 200},  // configured name
      {{{"Host", "127.0.0.1:8088"}, {"Origin", "http://evil.example"}}, 403},
      {{{"Host", "127.0.0.1:8088"}, {"Origin", "http://127.0.0.1:9999"}}, 403},
      {{{"Host", "127.0.0.1:8088"}, {"Origin", "null"}}, 403},
      {{{"Host", "evil.example:8088"}, {"Origin", "http://evil.example:8088"}}, 403},  // rebinding
  };
  for (const auto& c : cases) {
    auto r = Send(router, "POST", "/api/tools/ok", c.headers);
    // On failure this prints the last header's value, which is the Origin when one is given and
    // the Host otherwise.
    EXPECT_EQ(r.reply.status, c.status) << c.headers.back().second;
    if (c.status == 403) {
      EXPECT_EQ(r.reply.body, R"({"code":1,"data":null,"msg":"跨站请求已被拒绝","requestId":""})");
    }
  }
}

TEST(Forms, RequestValuesFromQueryAndBodies) {
  auto router = TestRouter();
  auto url = Send(*router, "POST", "/api/tools/echo?a=q%20v", {{"Content-Type", "application/x-www-form-urlencoded"}}, "a=b+v%26");
  EXPECT_EQ(url.reply.body, R"({"code":200,"data":{"a":"b v\u0026","q":"q v","p":"b v\u0026"},"msg":"Success!","requestId":""})");

  // The CRLF before each boundary belongs to the delimiter, so the field value is
  // "line1\r\nline2". The file part f does not change the echoed values.
  std::string multipart =
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nline1\r\nline2\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"f\"; filename=\"x.txt\"\r\nContent-Type: text/plain\r\n\r\nfile\r\n--XyZ--\r\n";
  auto mp = Send(*router, "POST", "/api/tools/echo", {{"Content-Type", "multipart/form-data; boundary=XyZ"}}, multipart);
  EXPECT_EQ(mp.reply.body, R"({"code":200,"data":{"a":"line1\r\nline2","q":"","p":"line1\r\nline2"},"msg":"Success!","requestId":""})");

  // A JSON body is not read as a form, so p is empty and the combined value falls back to the
  // query.
  auto query = Send(*router, "POST", "/api/tools/echo?a=only", {{"Content-Type", "application/json"}}, "{\"a\":1}");
  EXPECT_EQ(query.reply.body, R"({"code":200,"data":{"a":"only","q":"only","p":""},"msg":"Success!","requestId":""})");
}

TEST(Forms, MalformedInputIsTolerated) {
  // Of the four pairs, the other three are kept, including the empty name and the name without a
  // value.
  EXPECT_EQ(ParseUrlEncoded("a=%zz&b=2&=3&c").All().size(), 3u);  // bad escape skipped
  EXPECT_FALSE(ParseMultipart("garbage", "b").has_value());
  // Fails when a part's header block never reaches its blank line, as it does when there is no
  // boundary at all.
  EXPECT_FALSE(ParseMultipart("--b\r\nno header end", "b").has_value());
  // Lowercase hex is accepted, and the three decoded bytes form one UTF-8 character.
  EXPECT_EQ(PercentDecode("%e4%b8%ad", false).value(), "中");
  // An escape cut short makes the whole decode fail rather than keep the raw text.
  EXPECT_FALSE(PercentDecode("%4", false).has_value());
}
