// The version, donation-picture and forwarding endpoints of the running
// program, with the vendor stub standing in for the vendor's web service.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "digests.h"
#include "support.h"
#include "vendor_stub.h"

namespace vintrel::test {
namespace {

namespace fs = std::filesystem;

// Starts the program under test (App) against a VendorStub child process and drives it with real
// HTTP requests: the version answer, the donation picture download, and the forwarding of
// /api/apps requests to the vendor. ProxyTest builds the stub first and then the App, whose config
// points at the stub's base URL. The stub writes every request it receives to a record file, which
// the tests read back with Records(), and QueueReply sets the stub's next answer before a request
// is sent. The sign key and JWT secret are written into the config, and
// SecretsNeitherLoggedNorAnswered then searches answers and logs for these exact strings.
constexpr char kSignKey[] = "tK3y9Zq";
constexpr char kJwtSecret[] = "s3cr3tJwT";

// Builds a config with a [vendor] section (base URL and sign key) and a [member] section (JWT
// secret). The base URL is pasted in as given, which lets ProxySettings feed in unusable
// addresses.
std::string VendorConfig(const std::string& baseUrl) {
  return "[vendor]\nbase_url = " + baseUrl + "\nsign_key = " + kSignKey + "\n[member]\njwt_secret = " + kJwtSecret +
         "\n";
}

// Matches names without regard to case and counts each line, so two Set-Cookie lines count as 2. A
// result of 0 is how the tests show that a header was dropped.
int CountHeader(const HttpResponse& res, const std::string& name) {
  int n = 0;
  for (const auto& [k, v] : res.headers) n += strcasecmp(k.c_str(), name.c_str()) == 0;
  return n;
}

// Returns every value of a header in arrival order, matching names without regard to case.
// Comparing the result with a one-element vector checks the value and also that the header appears
// exactly once.
std::vector<std::string> HeaderValues(const HttpResponse& res, const std::string& name) {
  std::vector<std::string> values;
  for (const auto& [k, v] : res.headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) values.push_back(v);
  }
  return values;
}

// Unlike app.Post, this takes explicit headers and a body, so the forwarding tests control exactly
// what the program receives. The body defaults to empty.
HttpResponse Post(App& app, const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& body = "") {
  return HttpRequest(app.port(), "POST", target, headers, body);
}

TEST(Version, ExactAnswer) {
  App app;
  auto res = app.Post("/api/settings/version");
  EXPECT_EQ(res.status, 200);
  // The version of the CMake project, which the program takes from there.
  EXPECT_EQ(res.body, std::string(R"({"code":200,"data":{"version":")") + VINTREL_PROJECT_VERSION + R"("},"msg":"成功"})");
  EXPECT_EQ(res.Header("Content-Type"), "application/json; charset=utf-8");
}

TEST(DonationPicture, ServedAsDownload) {
  App app;
  // The picture is copied into resources/img under the program's directory after App is
  // constructed. The endpoint therefore has to find the file when it is asked for it.
  fs::create_directories(app.dir().path() / "resources/img");
  fs::copy_file(VINTREL_PAY_PNG, app.dir().path() / "resources/img/pay.png");
  std::string picture = ReadFile(VINTREL_PAY_PNG);

  auto res = app.Get("/api/donate/show");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, picture);
  EXPECT_EQ(res.Header("Content-Type"), "image/png");
  EXPECT_EQ(res.Header("Content-Disposition"), "attachment;filename=\"捐赠喝咖啡\"");

  // The byte range 0-7 is inclusive, so the 206 Partial Content answer carries the first 8 bytes
  // of the picture.
  auto part = app.Get("/api/donate/show", {{"Range", "bytes=0-7"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, picture.substr(0, 8));
}

TEST(DonationPicture, MissingIsNotFound) {
  App app;
  auto res = app.Get("/api/donate/show");
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.body, "404 page not found");
}

class ProxyTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order. stub_ is declared before app_, so it is already
  // listening when app_'s config is built from stub_.BaseUrl(). Swapping the two declarations
  // would read a stub that is not yet constructed.
  ProxyTest() : app_(VendorConfig(stub_.BaseUrl())) {}
  VendorStub stub_;
  App app_;
};

// The record of the only request the stub received.
OJson OnlyRecord(const VendorStub& stub) {
  // This throws instead of using ASSERT, because gtest's fatal assertions cannot be used in a
  // function that returns a value.
  auto records = stub.Records();
  if (records.size() != 1) throw std::runtime_error("stub received " + std::to_string(records.size()) + " requests");
  return records[0];
}

// Checks the four headers the program adds. X-Proxy and Appid are fixed. Timestamp must be whole
// seconds within [from, to] and written in plain decimal, since the stoll round trip rejects
// leading zeros or a sign. Sign must equal the MD5 hex of app id, sign key and that exact
// timestamp text, concatenated.
void ExpectSigned(const OJson& rec, int64_t from, int64_t to) {
  EXPECT_EQ(VendorStub::HeaderValues(rec, "X-Proxy"), std::vector<std::string>{"qpx-Reverse-Proxy"});
  EXPECT_EQ(VendorStub::HeaderValues(rec, "Appid"), std::vector<std::string>{"vintrel"});
  auto stamps = VendorStub::HeaderValues(rec, "Timestamp");
  ASSERT_EQ(stamps.size(), 1u);
  int64_t ts = std::stoll(stamps[0]);
  EXPECT_EQ(std::to_string(ts), stamps[0]);
  EXPECT_GE(ts, from);
  EXPECT_LE(ts, to);
  EXPECT_EQ(VendorStub::HeaderValues(rec, "Sign"),
            std::vector<std::string>{Md5Hex(std::string("vintrel") + kSignKey + stamps[0])});
}

TEST_F(ProxyTest, ThanksListForwardedSignedAndRelayed) {
  // before and after bracket the request so ExpectSigned can bound the timestamp. The client's
  // forged Sign and Timestamp must be replaced rather than passed on, because ExpectSigned accepts
  // only one value of each.
  int64_t before = std::time(nullptr);
  auto res = Post(app_, "/api/apps/listThanks?app=vintrel",
                  {{"Sign", "forged"}, {"Timestamp", "1"}, {"Content-Type", "application/x-www-form-urlencoded"}},
                  "a=1&b=%E4%BD%A0");
  int64_t after = std::time(nullptr);

  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.Header("Content-Type"), "application/json; charset=utf-8");
  auto answer = OJson::parse(res.body);
  EXPECT_EQ(answer["code"], 200);
  EXPECT_EQ(answer["msg"], "成功");
  EXPECT_EQ(answer["data"]["list"][0]["nickName"], "小林");

  auto rec = OnlyRecord(stub_);
  EXPECT_EQ(rec["method"], "POST");
  EXPECT_EQ(rec["path"], "/api/apps/listThanks");
  EXPECT_EQ(rec["query"], "app=vintrel");
  EXPECT_EQ(rec["host"], "127.0.0.1:" + std::to_string(stub_.port()));
  EXPECT_EQ(rec["body"], "a=1&b=%E4%BD%A0");
  EXPECT_EQ(VendorStub::HeaderValues(rec, "Host").size(), 1u);
  ExpectSigned(rec, before, after);
}

TEST_F(ProxyTest, SuggestionGoesToItsOwnPathWithTheQueryUnchanged) {
  // The query has percent-escapes, an empty value, a '+' and an escaped '&'. It must reach the
  // vendor unchanged, without being decoded and re-encoded.
  const std::string query = "app=vintrel&nickName=%E5%B0%8F%E6%9E%97&email=&content=a+b%26c";
  auto res = Post(app_, "/api/apps/suggest?" + query, {});
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, R"({"code":200,"data":null,"msg":"成功"})");
  auto rec = OnlyRecord(stub_);
  EXPECT_EQ(rec["path"], "/api/apps/suggest");
  EXPECT_EQ(rec["query"], query);
  EXPECT_EQ(rec["body"], "");
}

TEST_F(ProxyTest, BodyForwardedByteForByte) {
  // The length is given explicitly because the literal contains a NUL byte, which would otherwise
  // end the string. bodyHex makes the comparison exact for the NUL and the high bytes.
  std::string body("--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n\0\x01\xff\xfe\r\n--b--\r\n", 61);
  auto res = Post(app_, "/api/apps/suggest", {{"Content-Type", "multipart/form-data; boundary=b"}}, body);
  EXPECT_EQ(res.status, 200);
  auto rec = OnlyRecord(stub_);
  EXPECT_EQ(rec["bodyHex"], HexOf(body));
  // Content-Length must be forwarded once and match the body's byte count.
  EXPECT_EQ(VendorStub::HeaderValues(rec, "Content-Length"), std::vector<std::string>{std::to_string(body.size())});
  EXPECT_EQ(VendorStub::HeaderValues(rec, "Content-Type"),
            std::vector<std::string>{"multipart/form-data; boundary=b"});
}

// The names of the headers in `rec`, lower-cased, in order.
std::vector<std::string> HeaderNames(const OJson& rec) {
  // The names are sorted, so the comparison with the expected list ignores the order in which the
  // program sent the headers.
  std::vector<std::string> names;
  for (const auto& h : rec["headers"]) {
    std::string name = h[0];
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ProxyTest, OnlyAllowedRequestHeadersReachTheVendor) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const std::string self = "http://127.0.0.1:" + std::to_string(app_.port());
  struct Case {
    std::string name;
    Headers headers;
    // Besides Host, Content-Length and the four signing headers.
    std::vector<std::pair<std::string, std::vector<std::string>>> forwarded;
  };
  // Each case sends its headers to the program. Only those listed in forwarded may reach the stub,
  // besides the six that every forwarded request carries.
  const Case cases[] = {
      {"credentials and origin of the browser stay here",
       {{"Cookie", "session=local-app"}, {"Authorization", "Bearer local"}, {"Referer", self + "/static/"},
        {"Origin", self}, {"Proxy-Authorization", "Basic Zm9vOmJhcg=="},
        {"X-Forwarded-For", "10.0.0.7"}, {"X-Requested-With", "XMLHttpRequest"}, {"Cookie2", "$Version=1"}},
       {}},
      {"the four allowed headers pass with every value",
       {{"content-type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"},
        {"Accept", "text/plain"}, {"Accept-Language", "zh-CN,zh;q=0.9"}, {"User-Agent", "Mozilla/5.0 (X11)"},
        {"Cookie", "a=1"}},
       {{"Content-Type", {"application/x-www-form-urlencoded"}},
        {"Accept", {"application/json", "text/plain"}},
        {"Accept-Language", {"zh-CN,zh;q=0.9"}},
        {"User-Agent", {"Mozilla/5.0 (X11)"}}}},
      {"hop-by-hop headers and those Connection names stay on their connection",
       {{"Connection", "X-Private-Hop"}, {"X-Private-Hop", "secret"}, {"Keep-Alive", "timeout=5"}, {"Te", "trailers"},
        {"Trailer", "X-T"}, {"Upgrade", "websocket"}},
       {}},
      {"names that only begin like an allowed one",
       {{"Accept-Charset", "utf-8"}, {"Content-Type-Extra", "x"}, {"User-Agent-X", "y"}},
       {}},
  };
  for (const auto& c : cases) {
    // One stub serves every case and its records accumulate, so the record count taken before the
    // request is the index of this case's record.
    size_t seen = stub_.Records().size();
    auto res = Post(app_, "/api/apps/listThanks?app=vintrel", c.headers, "a=1");
    ASSERT_EQ(res.status, 200) << c.name;
    auto rec = stub_.Records().at(seen);
    // These six names are the baseline. Each forwarded value adds its lower-cased name once more,
    // so the two Accept values expect two "accept" entries, matching two Accept lines in the
    // record.
    std::vector<std::string> want = {"appid", "content-length", "host", "sign", "timestamp", "x-proxy"};
    for (const auto& [name, values] : c.forwarded) {
      EXPECT_EQ(VendorStub::HeaderValues(rec, name), values) << c.name << ": " << name;
      for (size_t i = 0; i < values.size(); ++i) {
        std::string lower = name;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        want.push_back(lower);
      }
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(HeaderNames(rec), want) << c.name << ": " << rec["headers"].dump();
  }
}

TEST_F(ProxyTest, AnswerRelaysStatusBodyAndSafeContentTypeOnly) {
  struct Case {
    std::string name;
    int status;
    std::string framing;
    std::optional<std::string> contentType;  // none: the vendor sends no Content-Type
    std::string wantContentType;
    std::string body;
  };
  const std::string json = R"({"code":500,"data":null,"msg":"维护中"})";
  const std::string octets = "application/octet-stream";
  const Case cases[] = {
      {"envelope", 200, "length", "application/json; charset=utf-8", "application/json; charset=utf-8", json},
      {"envelope chunked, type in capitals", 500, "chunked", "Application/JSON", "Application/JSON", json},
      {"picture until close", 201, "close", "image/png", "image/png", std::string("\x89PNG\r\n\x1a\n\0", 9)},
      {"jpeg", 200, "length", "image/jpeg", "image/jpeg", "\xff\xd8\xff"},
      {"html would run on this origin", 200, "length", "text/html; charset=utf-8", octets,
       "<script>alert(document.cookie)</script>"},
      {"svg carries scripts", 200, "length", "image/svg+xml", octets, "<svg onload='alert(1)'/>"},
      {"a type that only begins like JSON", 200, "length", "application/json-seq", octets, json},
      {"a list of types", 200, "length", "image/png, text/html", octets, "x"},
      {"odd vendor type", 418, "length", "text/x-vendor", octets, std::string("\0\xff binary \r\n", 13)},
      {"no type at all", 200, "length", std::nullopt, octets, "<b>sniff me</b>"},
      {"empty", 204, "length", "application/json", "application/json", ""},
  };
  for (const auto& c : cases) {
    // The vendor's reply carries its Content-Type, if the case has one, plus a fixed set of
    // headers. All of that set must be dropped, except Cache-Control, which must not keep the
    // vendor's value.
    OJson headers = OJson::array();
    if (c.contentType) headers.push_back(OJson::array({"Content-Type", *c.contentType}));
    for (auto [name, value] :
         {std::pair{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2"}, {"X-Vendor-Trace", "t-1"},
          {"Cache-Control", "max-age=60"}, {"Access-Control-Allow-Origin", "*"}, {"Location", "http://evil.example/"},
          {"Content-Disposition", "inline"}, {"Connection", "X-Vendor-Hop"}, {"X-Vendor-Hop", "h"},
          {"Keep-Alive", "timeout=9"}})
      headers.push_back(OJson::array({name, value}));
    // The reply is queued before the Post because the stub uses it for the next forwarded request.
    // framing makes the stub send the body with a length, chunked, or ended by closing the
    // connection, and the relay must deliver the same bytes in each case.
    stub_.QueueReply({{"status", c.status}, {"headers", headers}, {"bodyHex", HexOf(c.body)}, {"framing", c.framing}});
    auto res = Post(app_, "/api/apps/listThanks", {});
    EXPECT_EQ(res.status, c.status) << c.name;
    EXPECT_EQ(HexOf(res.body), HexOf(c.body)) << c.name;
    // Among these cases, only the JSON, PNG and JPEG types pass through unchanged, with their case
    // kept. Lookalikes, lists, other types and a missing type all become application/octet-stream,
    // exactly once.
    EXPECT_EQ(HeaderValues(res, "Content-Type"), std::vector<std::string>{c.wantContentType}) << c.name;
    EXPECT_EQ(res.Header("X-Content-Type-Options"), "nosniff") << c.name;
    for (const char* name : {"Set-Cookie", "X-Vendor-Trace", "Access-Control-Allow-Origin", "Location",
                             "Content-Disposition", "X-Vendor-Hop", "Keep-Alive", "Transfer-Encoding"})
      EXPECT_EQ(CountHeader(res, name), 0) << c.name << ": " << name;
    for (const auto& value : HeaderValues(res, "Cache-Control")) EXPECT_NE(value, "max-age=60") << c.name;
    // Transfer-Encoding is never relayed, so at most one Content-Length may frame the relayed
    // body.
    EXPECT_LE(CountHeader(res, "Content-Length"), 1) << c.name;
  }
}

// This test waits until the clock is past the first request's second. The second request then has
// to carry a later timestamp, and so a different Sign.
TEST_F(ProxyTest, EachRequestSignedWithItsOwnSecond) {
  ASSERT_EQ(Post(app_, "/api/apps/listThanks?app=vintrel", {}).status, 200);
  auto first = stub_.Records().at(0);
  int64_t firstStamp = std::stoll(VendorStub::HeaderValues(first, "Timestamp").at(0));
  while (std::time(nullptr) <= firstStamp) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int64_t before = std::time(nullptr);
  ASSERT_EQ(Post(app_, "/api/apps/listThanks?app=vintrel", {}).status, 200);
  int64_t after = std::time(nullptr);
  auto second = stub_.Records().at(1);
  ExpectSigned(second, before, after);
  EXPECT_NE(VendorStub::HeaderValues(first, "Timestamp"), VendorStub::HeaderValues(second, "Timestamp"));
  EXPECT_NE(VendorStub::HeaderValues(first, "Sign"), VendorStub::HeaderValues(second, "Sign"));
}

TEST_F(ProxyTest, VendorDownIsBadGatewayWithEmptyBody) {
  // The first request proves the stub works. After Stop its port refuses connections, and both
  // paths must then answer 502 with an empty body.
  ASSERT_EQ(Post(app_, "/api/apps/suggest", {}).status, 200);
  stub_.Stop();
  for (const char* path : {"/api/apps/suggest", "/api/apps/listThanks?app=vintrel"}) {
    auto res = Post(app_, path, {});
    EXPECT_EQ(res.status, 502) << path;
    EXPECT_EQ(res.body, "") << path;
  }
  // The program keeps serving.
  EXPECT_EQ(app_.Post("/api/settings/version").status, 200);
}

TEST_F(ProxyTest, SecretsNeitherLoggedNorAnswered) {
  std::vector<HttpResponse> answers;
  answers.push_back(Post(app_, "/api/apps/listThanks?app=vintrel", {}));
  // The login answer is searched for the JWT secret as well, whatever the outcome of the login.
  answers.push_back(app_.Post("/api/member/login", "phone=1&password=2"));
  stub_.Stop();
  answers.push_back(Post(app_, "/api/apps/suggest", {}));
  for (const auto& res : answers) {
    std::string all = res.body;
    for (const auto& [k, v] : res.headers) all += k + ": " + v + "\n";
    EXPECT_EQ(all.find(kSignKey), std::string::npos) << all;
    EXPECT_EQ(all.find(kJwtSecret), std::string::npos) << all;
  }
  // The program's stdout and stderr must report the failure to reach the stopped stub without
  // printing either secret.
  std::string output = app_.process().Stdout() + app_.process().Stderr();
  EXPECT_NE(output.find("vendor proxy error"), std::string::npos) << output;
  EXPECT_EQ(output.find(kSignKey), std::string::npos) << output;
  EXPECT_EQ(output.find(kJwtSecret), std::string::npos) << output;
}

TEST(ProxySettings, UnusableVendorAddressIsAnErrorEnvelope) {
  struct Case {
    std::string baseUrl, want;
  };
  // An unusable base URL is not a connection failure. The answer is 200 with a code-1 envelope
  // whose msg text is exact, and for the bad port that text quotes the full URL including the
  // requested path.
  const Case cases[] = {
      {"ftp://127.0.0.1:21", R"({"code":1,"data":null,"msg":"targetUrl 格式必须以http开头！","requestId":""})"},
      {"vendor-without-scheme", R"({"code":1,"data":null,"msg":"host不能为空！","requestId":""})"},
      {"http://127.0.0.1:port",
       R"({"code":1,"data":null,"msg":"parse \"http://127.0.0.1:port/api/apps/suggest\": invalid port \":port\" after host","requestId":""})"},
  };
  for (const auto& c : cases) {
    App app(VendorConfig(c.baseUrl));
    auto res = app.Post("/api/apps/suggest");
    EXPECT_EQ(res.status, 200) << c.baseUrl;
    EXPECT_EQ(res.body, c.want) << c.baseUrl;
  }
}

TEST(ProxySettings, NothingListeningIsBadGateway) {
  // FreePort gives a port with nothing listening, so the connection is refused and the program
  // answers 502 with an empty body.
  App app(VendorConfig("http://127.0.0.1:" + std::to_string(FreePort())));
  auto res = app.Post("/api/apps/listThanks?app=vintrel");
  EXPECT_EQ(res.status, 502);
  EXPECT_EQ(res.body, "");
}

// A self-signed certificate for `san` (for example "IP:127.0.0.1").
VendorStub::Tls MakeCertificate(const TempDir& dir, const std::string& san) {
  // The certificate and key are written into dir, so they are removed along with the TempDir.
  VendorStub::Tls tls{(dir.path() / "cert.pem").string(), (dir.path() / "key.pem").string()};
  // Makes an unencrypted (-nodes) P-256 key and a self-signed certificate valid for two days, with
  // san as its subjectAltName. openssl gets 30 seconds, and a timeout or nonzero exit throws with
  // its stderr.
  Process openssl({VINTREL_OPENSSL_CLI, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-days", "2", "-subj", "/CN=vendor stub", "-addext", "subjectAltName=" + san, "-keyout",
                   tls.key, "-out", tls.cert},
                  dir.str());
  auto status = openssl.Wait(std::chrono::seconds(30));
  if (!status || *status != 0) throw std::runtime_error("openssl failed: " + openssl.Stderr());
  return tls;
}

TEST(ProxyTls, VendorCertificateVerified) {
  struct Case {
    std::string name, san, host;
    bool trusted;
    int want;
  };
  const Case cases[] = {
      {"trusted, address matches", "IP:127.0.0.1,DNS:localhost", "127.0.0.1", true, 200},
      {"trusted, name matches", "IP:127.0.0.1,DNS:localhost", "localhost", true, 200},
      {"trusted, other name", "DNS:other.example", "127.0.0.1", true, 502},
      {"not in the trust store", "IP:127.0.0.1,DNS:localhost", "127.0.0.1", false, 502},
  };
  for (const auto& c : cases) {
    TempDir certDir;
    auto tls = MakeCertificate(certDir, c.san);
    VendorStub stub(tls);
    // OpenSSL's default trust store can be pointed at a file: here the
    // stub's own certificate stands in for the system's authorities.
    std::map<std::string, std::string> env;
    // Without SSL_CERT_FILE the self-signed certificate is in no trust store, so verification
    // fails.
    if (c.trusted) env["SSL_CERT_FILE"] = tls.cert;
    App app(VendorConfig(stub.BaseUrl(c.host)), env);
    auto res = app.Post("/api/apps/listThanks?app=vintrel");
    EXPECT_EQ(res.status, c.want) << c.name;
    // A failed verification means no request reached the stub, so it has nothing recorded.
    EXPECT_EQ(stub.Records().size(), c.want == 200 ? 1u : 0u) << c.name;
    if (c.want == 200) {
      EXPECT_EQ(OJson::parse(res.body)["code"], 200) << c.name;
      // The Host the stub saw carries the name used in the base URL, so the localhost case checks
      // that name matching used "localhost".
      EXPECT_EQ(stub.Records()[0]["host"], c.host + ":" + std::to_string(stub.port())) << c.name;
    } else {
      EXPECT_EQ(res.body, "") << c.name;
    }
  }
}

}  // namespace
}  // namespace vintrel::test
