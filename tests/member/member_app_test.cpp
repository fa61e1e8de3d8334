// Member login and loading of the running program, with members written into
// its store file beside it; issued tokens are verified independently.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "digests.h"
#include "store/store.h"
#include "support.h"

namespace vintrel::test {
namespace {

namespace fs = std::filesystem;
using OJson = nlohmann::ordered_json;

// Secret set in the member settings of most apps here; tokens they issue are checked against it by
// recomputing the HMAC.
constexpr char kJwtSecret[] = "s3cr3tJwT";

// Adds three members to the store in `dir`, which the program created and
// migrated at start (migrating again from a second connection changes nothing).
void AddMembers(const fs::path& dir) {
  // Opens the same store file the running program uses, .vintrel in its working directory.
  auto db = store::Store::Open((dir / ".vintrel").string());
  db->Migrate();
  auto add = [&](const std::string& phone, const std::string& idcard, const std::string& realname) {
    store::BizMember m;
    m.Phone = phone;
    m.Idcard = idcard;
    m.Realname = realname;
    db->Insert(m);
  };
  // As these cases use it, the password is the MD5 hex digest of the id card from its thirteenth
  // byte on: 18 bytes leave "071234", 12 leave nothing, and 11 cannot be cut at all.
  add("13800000018", "110101199003071234", "王 <五>");  // 18 bytes: the password is Md5("071234")
  add("13800000012", "110101199003", "十二");            // 12 bytes: Md5 of the empty text
  add("13800000011", "11010119900", "十一");             // too short to hold a password
}

// Both fields are URL-encoded, so any phone or digest reaches the program byte for byte.
std::string LoginForm(const std::string& phone, const std::string& password) {
  return "phone=" + UrlEncode(phone) + "&password=" + UrlEncode(password);
}

class MemberTest : public ::testing::Test {
 protected:
  // Each test starts a fresh program with the member secret configured, then writes the three
  // members into its store.
  MemberTest() : app_(std::string("[member]\njwt_secret = ") + kJwtSecret + "\n") { AddMembers(app_.dir().path()); }

  HttpResponse Login(const std::string& phone, const std::string& password) {
    return app_.Post("/api/member/login", LoginForm(phone, password));
  }

  App app_;
};

// Upper-cases ASCII letters byte by byte; the cast to unsigned char keeps bytes above 0x7F from
// reaching toupper as negative values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Every refusal is HTTP 200 carrying code 500 and a message in the JSON envelope, compared as the
// whole body; the password must be the lowercase digest and is matched exactly, so upper case, a
// digest of the whole card, one byte more or the clear text all fail alike.
TEST_F(MemberTest, RefusedLogins) {
  struct Case {
    std::string name, phone, password, want;
  };
  const std::string right = Md5Hex("071234");
  const Case cases[] = {
      {"nothing", "", "", R"({"code":500,"data":null,"msg":"账号不能为空"})"},
      {"no phone", "", right, R"({"code":500,"data":null,"msg":"账号不能为空"})"},
      {"no password", "13800000018", "", R"({"code":500,"data":null,"msg":"密码不能为空"})"},
      {"unknown phone", "13999999999", right, R"({"code":500,"data":null,"msg":"查无此号！"})"},
      {"phone is matched exactly", "1380000001", right, R"({"code":500,"data":null,"msg":"查无此号！"})"},
      {"upper-case digest", "13800000018", Upper(right), R"({"code":500,"data":null,"msg":"密码错误！"})"},
      {"digest of the whole number", "13800000018", Md5Hex("110101199003071234"),
       R"({"code":500,"data":null,"msg":"密码错误！"})"},
      {"digest with a byte more", "13800000018", right + "0", R"({"code":500,"data":null,"msg":"密码错误！"})"},
      {"clear text", "13800000018", "071234", R"({"code":500,"data":null,"msg":"密码错误！"})"},
  };
  for (const auto& c : cases) {
    auto res = Login(c.phone, c.password);
    EXPECT_EQ(res.status, 200) << c.name;
    EXPECT_EQ(res.body, c.want) << c.name;
  }
}

// Right fields in the query string are ignored and the empty body counts as no phone; a multipart
// body is read like a form body.
TEST_F(MemberTest, FieldsComeFromTheBodyOnly) {
  auto res = app_.Post("/api/member/login?phone=13800000018&password=" + Md5Hex("071234"), "");
  EXPECT_EQ(res.body, R"({"code":500,"data":null,"msg":"账号不能为空"})");
  const std::string multipart =
      "--zz\r\nContent-Disposition: form-data; name=\"phone\"\r\n\r\n13800000012\r\n"
      "--zz\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n" + Md5Hex("") + "\r\n--zz--\r\n";
  res = app_.Post("/api/member/login", multipart, "multipart/form-data; boundary=zz");
  EXPECT_EQ(OJson::parse(res.body)["code"], 200) << res.body;
}

// With the 11-byte id card the handler fails; the answer is still HTTP 200 but with code 1, a
// non-empty message and an empty requestId, and the next login shows the process kept serving.
TEST_F(MemberTest, ShortIdentityCardIsAnErrorEnvelope) {
  auto res = Login("13800000011", Md5Hex(""));
  EXPECT_EQ(res.status, 200);
  auto answer = OJson::parse(res.body);
  EXPECT_EQ(answer["code"], 1) << res.body;
  EXPECT_FALSE(answer["msg"].get<std::string>().empty());
  EXPECT_EQ(answer["requestId"], "");
  // The process is still there and answers.
  EXPECT_EQ(OJson::parse(Login("13800000012", Md5Hex("")).body)["code"], 200);
}

// Checks a token independently of the program: the exact header, the
// payload's keys in order, the lifetime, and the HMAC recomputed here.
void ExpectToken(const std::string& token, const std::string& phone, const std::string& realname, int64_t from,
                 int64_t to) {
  // The header lies before the first dot and the signature after the last; a token with a single
  // dot makes both finds equal and is refused.
  size_t dot1 = token.find('.'), dot2 = token.rfind('.');
  ASSERT_TRUE(dot1 != std::string::npos && dot2 != dot1) << token;
  // No '=' anywhere, since each part is unpadded base64url.
  EXPECT_EQ(token.find('='), std::string::npos) << "padding in " << token;
  EXPECT_EQ(Base64UrlDecode(token.substr(0, dot1)), R"({"alg":"HS256","typ":"JWT"})");
  auto payload = OJson::parse(Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1)));
  std::vector<std::string> keys;
  for (const auto& item : payload.items()) keys.push_back(item.key());
  // ordered_json keeps keys in the order they were written, so this checks the payload's key order
  // as well as its keys.
  EXPECT_EQ(keys, (std::vector<std::string>{"exp", "iat", "id", "phone", "username", "realname"}));
  EXPECT_EQ(payload["id"], 1);
  EXPECT_EQ(payload["phone"], phone);
  EXPECT_EQ(payload["username"], phone);
  EXPECT_EQ(payload["realname"], realname);
  // iat must fall within the seconds read just before and just after the login, and exp is exactly
  // one hour later.
  int64_t iat = payload["iat"];
  EXPECT_GE(iat, from);
  EXPECT_LE(iat, to);
  EXPECT_EQ(payload["exp"].get<int64_t>() - iat, 3600);
  // The signature covers header, dot and payload, the text before dot2; comparing hex keeps
  // failure output readable.
  EXPECT_EQ(HexOf(Base64UrlDecode(token.substr(dot2 + 1))), HexOf(HmacSha256(kJwtSecret, token.substr(0, dot2))));
}

TEST_F(MemberTest, RightDigestIssuesToken) {
  struct Case {
    std::string phone, password, realname;
  };
  const Case cases[] = {
      {"13800000018", Md5Hex("071234"), "王 <五>"},
      {"13800000012", Md5Hex(""), "十二"},
  };
  for (const auto& c : cases) {
    int64_t before = std::time(nullptr);
    auto res = Login(c.phone, c.password);
    int64_t after = std::time(nullptr);
    EXPECT_EQ(res.status, 200);
    auto answer = OJson::parse(res.body);
    ASSERT_EQ(answer["code"], 200) << res.body;
    EXPECT_EQ(answer["msg"], "成功");
    // data must hold exactly phone then token, in that order.
    std::vector<std::string> keys;
    for (const auto& item : answer["data"].items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"phone", "token"}));
    EXPECT_EQ(answer["data"]["phone"], c.phone);
    ExpectToken(answer["data"]["token"], c.phone, c.realname, before, after);
  }
}

// True when `token` carries the HS256 signature of its first two parts under `secret`.
bool SignedWith(const std::string& token, const std::string& secret) {
  // Splits at the last dot; with no dot or an empty token the result is false. The decoded
  // signature is compared as raw bytes.
  size_t dot2 = token.rfind('.');
  if (dot2 == std::string::npos || token.empty()) return false;
  return Base64UrlDecode(token.substr(dot2 + 1)) == HmacSha256(secret, token.substr(0, dot2));
}

// A refused login throws with its whole body, so the test fails showing the answer.
std::string TokenOf(const HttpResponse& res) {
  auto answer = OJson::parse(res.body);
  if (answer["code"] != 200) throw std::runtime_error("login refused: " + res.body);
  return answer["data"]["token"];
}

// Base64 with the URL-safe alphabet and no padding, as tokens are written.
std::string Base64Url(const std::string& bytes) {
  // Takes the input eight bits at a time and emits one character for each six bits held; two or
  // four bits left at the end are shifted up into one last character and no '=' follows. For the
  // byte 0x4D: bits 0x4D, count 8, emit 0x4D >> 2 = 19 'T', count 2; then (0x4D << 4) & 63 = 16
  // 'Q', giving "TQ". Only the low count bits matter, so older bits leaving the 32-bit value do no
  // harm.
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (unsigned char c : bytes) {
    bits = (bits << 8) | c;
    count += 8;
    while (count >= 6) out += kAlphabet[(bits >> (count -= 6)) & 63];
  }
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
  return out;
}

// A well-formed, unexpired member token for `phone` signed under `secret`.
std::string SignedToken(const std::string& phone, const std::string& secret) {
  // Header and payload follow the program's own layout and key order with a one-hour lifetime, so
  // only the signing secret tells such a token apart.
  const long long now = std::time(nullptr);
  std::string input = Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." +
                      Base64Url(R"({"exp":)" + std::to_string(now + 3600) + R"(,"iat":)" + std::to_string(now) +
                                R"(,"id":1,"phone":")" + phone + R"(","username":")" + phone + R"(","realname":"x"})");
  return input + "." + Base64Url(HmacSha256(secret, input));
}

// A member's record goes only to a request carrying that member's token.
TEST_F(MemberTest, LoadUserWithTheMembersOwnTokenWithoutIdentityCard) {
  // Two real tokens, one for each member who can log in.
  const std::string token18 = TokenOf(Login("13800000018", Md5Hex("071234")));
  const std::string token12 = TokenOf(Login("13800000012", Md5Hex("")));
  auto res = app_.Post("/api/member/loadUser", "phone=13800000018&token=" + UrlEncode(token18));
  EXPECT_EQ(res.status, 200);
  auto answer = OJson::parse(res.body);
  ASSERT_EQ(answer["code"], 200) << res.body;
  EXPECT_EQ(answer["msg"], "成功");
  const auto& member = answer["data"]["data"];
  std::vector<std::string> keys;
  for (const auto& item : member.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "createTime", "updateTime", "deleted", "phone", "realname"}));
  EXPECT_EQ(member["phone"], "13800000018");
  EXPECT_EQ(member["realname"], "王 <五>");
  // No part of the id card shown here appears anywhere in the answer.
  EXPECT_EQ(res.body.find("110101"), std::string::npos) << res.body;
  // Texts of the answer carry "<" and ">" as escapes.
  EXPECT_NE(res.body.find(R"(王 \u003c五\u003e)"), std::string::npos) << res.body;

  const std::string loginFirst = R"({"code":500,"data":null,"msg":"请先登录"})";
  std::string forged = token18;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';
  // A well-formed, in-date token for the same phone, but signed under a secret the program does
  // not hold.
  const std::string otherSecret = SignedToken("13800000018", "other secret");
  struct Case {
    std::string name, body, want;
  } cases[] = {
      {"no token", "phone=13800000018", loginFirst},
      {"another member's token", "phone=13800000018&token=" + UrlEncode(token12), loginFirst},
      {"a forged signature", "phone=13800000018&token=" + UrlEncode(forged), loginFirst},
      {"signed under another secret", "phone=13800000018&token=" + UrlEncode(otherSecret), loginFirst},
      {"phone in the query only", "token=" + UrlEncode(token18), loginFirst},
  };
  // Every case must get the same please-log-in answer, whatever is wrong with the token.
  for (const auto& c : cases) EXPECT_EQ(app_.Post("/api/member/loadUser", c.body).body, c.want) << c.name;
  // A Bearer token in the Authorization header is taken in place of a token field in the body.
  auto bearer = HttpRequest(app_.port(), "POST", "/api/member/loadUser",
                            {{"Content-Type", "application/x-www-form-urlencoded"},
                             {"Authorization", "Bearer " + token12}},
                            "phone=13800000012");
  EXPECT_EQ(OJson::parse(bearer.body)["data"]["data"]["realname"], "十二") << bearer.body;
}

// The program in a working directory that outlives it, so that it can be
// stopped and started again on the same files.
class Installation {
 public:
  // Each installation gets its own temporary directory and a free port written into config.ini in
  // debug mode, with extraConfig appended after the app section.
  explicit Installation(const std::string& extraConfig) : port_(FreePort()) {
    WriteFile(dir_.path() / "config.ini",
              "[app]\nport = " + std::to_string(port_) + "\nmode = debug\n" + extraConfig);
  }
  const fs::path& dir() const { return dir_.path(); }

  void Start() {
    // Runs the program with the installation directory as its working directory, where config.ini
    // and the store live.
    process_ = std::make_unique<Process>(std::vector<std::string>{BinaryPath()}, dir_.str());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      try {
        // Polls GET / every 20 ms until it answers 200; connection errors while the program starts
        // are ignored.
        if (HttpRequest(port_, "GET", "/").status == 200) return;
      } catch (const std::exception&) {
      }
      // A zero wait only checks whether the program already exited; if so its stderr goes into the
      // error.
      if (process_->Wait(std::chrono::milliseconds(0)))
        throw std::runtime_error("vintrel exited during start-up: " + process_->Stderr());
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("vintrel did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Ends the program as the user's signal does, keeping what it printed.
  void Stop() {
    process_->Signal(SIGTERM);
    if (!process_->Wait(std::chrono::seconds(20))) throw std::runtime_error("vintrel did not stop");
    // Output is kept before the Process is released, so Printed still holds every run after a
    // restart.
    printed_ += process_->Stdout() + process_->Stderr();
    process_.reset();
  }

  // Everything every run printed so far.
  std::string Printed() const { return printed_ + (process_ ? process_->Stdout() + process_->Stderr() : ""); }

  HttpResponse Login(const std::string& phone, const std::string& password) {
    return HttpRequest(port_, "POST", "/api/member/login", {{"Content-Type", "application/x-www-form-urlencoded"}},
                       LoginForm(phone, password));
  }

 private:
  // Declared before process_, so it is destroyed after it.
  TempDir dir_;
  int port_;
  std::unique_ptr<Process> process_;
  std::string printed_;
};

// Returns 0 when lstat fails instead of failing the test, so a missing file shows up as a wrong
// mode.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Three ways to get the token secret: a file made at first start, the settings (then no file is
// made), or a directory at the file's path so nothing can be kept. Each case logs in, restarts the
// program on the same files and logs in again.
TEST(TokenSecret, OwnToTheInstallationAndKeptAcrossRestarts) {
  enum class Source { kFile, kSettings, kThisRunOnly };
  struct Case {
    std::string name, config;
    Source source;
  };
  const Case cases[] = {
      {"made at the first start, kept beside the store", "", Source::kFile},
      {"named in the settings", std::string("[member]\njwt_secret = ") + kJwtSecret + "\n", Source::kSettings},
      {"the file cannot be kept", "", Source::kThisRunOnly},
  };
  const std::string password = Md5Hex("071234");
  for (const auto& c : cases) {
    Installation inst(c.config);
    fs::path secretFile = inst.dir() / ".vintrel-secret";
    // A directory at the secret's path leaves no way to write the file, so the program must say so
    // and use a secret for this run alone.
    if (c.source == Source::kThisRunOnly) fs::create_directory(secretFile);
    inst.Start();
    // Members go in only after start, once the program has made the store.
    AddMembers(inst.dir());

    std::string secret;
    if (c.source == Source::kFile) {
      // Made at start, before any login asked for it.
      ASSERT_TRUE(fs::is_regular_file(secretFile)) << c.name;
      // Owner-only; files of the Windows program have no POSIX mode (its
      // user profile's ACLs guard them).
      if (!vintrel::test::AgainstWindowsBuild()) EXPECT_EQ(ModeOf(secretFile), 0600u) << c.name;
      secret = ReadFile(secretFile);
      while (!secret.empty() && secret.back() == '\n') secret.pop_back();
      EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}"))) << c.name;
    } else if (c.source == Source::kSettings) {
      EXPECT_FALSE(fs::exists(secretFile)) << c.name;
      secret = kJwtSecret;
    } else {
      EXPECT_TRUE(fs::is_directory(secretFile)) << c.name;
      EXPECT_NE(inst.Printed().find("member token secret not kept"), std::string::npos) << inst.Printed();
    }

    std::vector<HttpResponse> answers;
    // With a kept or configured secret, tokens from both runs must verify under that same secret.
    for (int run = 0; run < 2; ++run) {
      if (run == 1) {
        inst.Stop();
        inst.Start();
      }
      answers.push_back(inst.Login("13800000018", password));
      std::string token = TokenOf(answers.back());
      if (c.source == Source::kThisRunOnly) {
        EXPECT_FALSE(SignedWith(token, "")) << c.name;
      } else {
        EXPECT_TRUE(SignedWith(token, secret)) << c.name << ", run " << run;
      }
    }
    if (c.source == Source::kFile) {
      // The file is unchanged after the restart.
      EXPECT_EQ(ReadFile(secretFile), secret + "\n") << c.name;
      // Owner-only; files of the Windows program have no POSIX mode (its
      // user profile's ACLs guard them).
      if (!vintrel::test::AgainstWindowsBuild()) EXPECT_EQ(ModeOf(secretFile), 0600u) << c.name;
      // Neither printed nor answered.
      EXPECT_EQ(inst.Printed().find(secret), std::string::npos) << c.name;
      // Bodies and headers of both answers are searched for the secret.
      for (const auto& res : answers) {
        std::string all = res.body;
        for (const auto& [k, v] : res.headers) all += k + ": " + v + "\n";
        EXPECT_EQ(all.find(secret), std::string::npos) << c.name;
      }
    }
  }
}

// Both programs make their own file; 65 bytes is 64 hex digits plus the newline.
TEST(TokenSecret, DiffersBetweenInstallations) {
  Installation first(""), second("");
  first.Start();
  second.Start();
  std::string a = ReadFile(first.dir() / ".vintrel-secret"), b = ReadFile(second.dir() / ".vintrel-secret");
  EXPECT_EQ(a.size(), 65u);
  EXPECT_NE(a, b);
}

// A login request from the loopback address `source` (any of 127.0.0.0/8), so
// that one test can act as several clients. Status and body of the answer.
HttpResponse LoginFrom(const std::string& source, int port, const std::string& phone, const std::string& password) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(port));
  // A 30-second receive timeout keeps a silent server from hanging the read loop forever.
  timeval timeout{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot connect from " + source);
  }
  std::string form = LoginForm(phone, password);
  // Connection: close makes the server end the stream after its answer, which ends the recv loop.
  std::string request = "POST /api/member/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string raw;
  char buffer[4096];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) raw.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  size_t end = raw.find("\r\n\r\n");
  // At least 12 bytes and a blank line are needed before the status and body can be cut out.
  if (raw.size() < 12 || end == std::string::npos) throw std::runtime_error("no answer: " + raw);
  HttpResponse res;
  // In "HTTP/1.1 200 ..." the status code is bytes 9 to 11; headers are dropped.
  res.status = std::stoi(raw.substr(9, 3));
  res.body = raw.substr(end + 4);
  return res;
}

constexpr char kTooMany[] = R"({"code":500,"data":null,"msg":"尝试次数过多，请稍后再试"})";
constexpr char kWrong[] = R"({"code":500,"data":null,"msg":"密码错误！"})";
constexpr char kUnknown[] = R"({"code":500,"data":null,"msg":"查无此号！"})";
// A marker, not a body: steps that want it check for a token signed with the configured secret
// instead.
constexpr char kSuccess[] = "success";

// As the steps show, five wrong passwords for a phone from one address lock that phone for that
// address only; twenty failures from one address lock it for every phone, unknown phones included;
// a success clears the count of its phone and its address, so four and then nineteen failures
// never lock; requests missing a field are not counted.
TEST(LoginThrottle, PerPhoneAndPerAddressResetOnSuccess) {
  struct Step {
    std::string from, phone, password;
    int times;
    std::string want;  // the whole answer, or kSuccess
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::string a = "127.0.0.2", b = "127.0.0.3";
  const std::string p18 = "13800000018", p12 = "13800000012", unknown = "13999999999";
  const std::string right18 = Md5Hex("071234"), right12 = Md5Hex(""), wrong = Md5Hex("000000");
  const Case cases[] = {
      {"five failures lock the phone from that client only",
       {{a, p18, wrong, 5, kWrong},
        {a, p18, right18, 1, kTooMany},
        {b, p18, right18, 1, kSuccess},
        {a, p12, right12, 1, kSuccess}}},
      {"twenty failures lock the client address, whatever the phone",
       {{a, unknown, wrong, 20, kUnknown},
        {a, p18, right18, 1, kTooMany},
        {a, unknown, wrong, 1, kTooMany},
        {b, p18, right18, 1, kSuccess}}},
      {"success forgets the failures of its phone and its address",
       {{a, p18, wrong, 4, kWrong},
        {a, p18, right18, 1, kSuccess},
        {a, p18, wrong, 4, kWrong},
        {a, p18, right18, 1, kSuccess},
        {a, unknown, wrong, 19, kUnknown},
        {a, p12, right12, 1, kSuccess},
        {a, unknown, wrong, 19, kUnknown},
        {a, p12, right12, 1, kSuccess}}},
      {"missing fields are not attempts",
       {{a, p18, "", 30, R"({"code":500,"data":null,"msg":"密码不能为空"})"},
        {a, "", wrong, 30, R"({"code":500,"data":null,"msg":"账号不能为空"})"},
        {a, p18, right18, 1, kSuccess}}},
  };
  for (const auto& c : cases) {
    // A fresh program for each case, so counts never carry from one case to the next.
    App app(std::string("[member]\njwt_secret = ") + kJwtSecret + "\n");
    AddMembers(app.dir().path());
    int stepNo = 0;
    for (const auto& step : c.steps) {
      ++stepNo;
      for (int i = 0; i < step.times; ++i) {
        auto res = LoginFrom(step.from, app.port(), step.phone, step.password);
        ASSERT_EQ(res.status, 200) << c.name << ", step " << stepNo;
        if (step.want == kSuccess) {
          EXPECT_TRUE(SignedWith(TokenOf(res), kJwtSecret)) << c.name << ", step " << stepNo;
        } else {
          ASSERT_EQ(res.body, step.want) << c.name << ", step " << stepNo << ", attempt " << i + 1;
        }
      }
    }
  }
}

TEST(LoginThrottle, LockEndsAfterItsTime) {
  // The lock is set to last two seconds.
  App app(std::string("[member]\njwt_secret = ") + kJwtSecret + "\nlogin_lock_seconds = 2\n");
  AddMembers(app.dir().path());
  const std::string right = Md5Hex("071234");
  // "0" is no right digest, so these are five wrong passwords, enough to lock the phone.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(app.Post("/api/member/login", LoginForm("13800000018", "0")).body, kWrong);
  auto locked = std::chrono::steady_clock::now();
  EXPECT_EQ(app.Post("/api/member/login", LoginForm("13800000018", right)).body, kTooMany);
  // Waits 2.5 s from the refused attempt, half a second past the configured lock.
  std::this_thread::sleep_until(locked + std::chrono::milliseconds(2500));
  EXPECT_TRUE(SignedWith(TokenOf(app.Post("/api/member/login", LoginForm("13800000018", right))), kJwtSecret));
}

}  // namespace
}  // namespace vintrel::test
