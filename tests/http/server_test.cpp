// The server of the real program over loopback: hostile requests are refused
// with their status while the process stays up, connections from one client
// cannot lock out others nor anyone lock out the browser on this machine, a
// client that stops reading is cut off, slow handlers do not hold up other
// requests, and generated files are sent in pieces (memory stays bounded
// whatever the file's size) and only when they are regular files.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "support.h"

using namespace vintrel::test;
namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The header block of a raw answer, without its body.
std::string HeadOf(const std::string& raw) { return raw.substr(0, raw.find("\r\n\r\n") + 2); }

std::string Chunked(size_t total, size_t chunk) {
  std::string out;
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", chunk);
  for (size_t sent = 0; sent < total; sent += chunk) out += size + std::string(chunk, 'x') + "\r\n";
  return out + "0\r\n\r\n";
}

// Lets this test hold more connections than the usual soft limit of 1024.
void RaiseDescriptorLimit() {
  rlimit rl{};
  ::getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &rl);
}

// What the server answers on a new connection to `host` made from `from`,
// read until it closes; empty when it closed without a word.
std::string AnswerAt(const std::string& host, int port, const std::string& from, const std::string& bytes) {
  int fd = ConnectFrom(host, port, from);
  if (fd < 0) return "connect failed: " + std::string(std::strerror(errno));
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string raw;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 10'000) > 0) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return raw;
}

// The resident memory of a process, from /proc.
size_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// Bytes that differ from one 64 KiB piece to the next, so a piece sent twice
// or out of place shows.
std::string PatternBytes(size_t n) {
  std::mt19937 random(27);
  std::string out(n, '\0');
  for (char& ch : out) ch = static_cast<char>(random());
  return out;
}

void ExpectStillServing(App& app, const std::string& after) {
  EXPECT_FALSE(app.process().Wait(std::chrono::milliseconds(0)).has_value()) << "the process ended after " << after;
  EXPECT_EQ(app.Get("/").status, 200) << "after " << after;
}

}  // namespace

TEST(HostileRequests, EachIsRefusedWithItsStatusAndTheServerGoesOn) {
  App app;
  std::string host = "Host: 127.0.0.1:" + std::to_string(app.port()) + "\r\n";
  std::string envelope403 = R"({"code":1,"data":null,"msg":"跨站请求已被拒绝","requestId":""})";
  struct Case {
    std::string name;
    std::string bytes;
    int status;
  } cases[] = {
      {"headers over 1 MiB", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(1100000, 'a') + "\r\n\r\n", 431},
      // A single field this long used to end the process.
      {"one field of 100 KiB", "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(100000, 'a') + "\r\n\r\n", 431},
      // Any web page can send this one with an <img>; its path used to end up in a header.
      {"path of 70,000 characters", "GET /static/" + std::string(70000, 'a') + "/index.html HTTP/1.1\r\n" + host + "\r\n",
       414},
      {"Host of another site, no Origin (DNS rebinding)",
       "GET /app_gen/ HTTP/1.1\r\nHost: attacker.example:" + std::to_string(app.port()) + "\r\nConnection: close\r\n\r\n",
       403},
      {"Host and Origin of another site",
       "POST /api/tools/listDB HTTP/1.1\r\nHost: attacker.example:" + std::to_string(app.port()) +
           "\r\nOrigin: http://attacker.example:" + std::to_string(app.port()) + "\r\nConnection: close\r\n\r\n",
       403},
      {"Transfer-Encoding xchunked",
       "POST /api/tools/listDB HTTP/1.1\r\n" + host + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n", 400},
      {"Transfer-Encoding chunked, identity",
       "POST /api/tools/listDB HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n", 400},
      {"two Host fields", "GET / HTTP/1.1\r\n" + host + "Host: attacker.example\r\n\r\n", 400},
      {"API body of 3 MiB declared", "POST /api/tools/saveDB HTTP/1.1\r\n" + host + "Content-Length: 3145728\r\n\r\n",
       413},
      {"API body of 3 MiB in chunks",
       "POST /api/tools/saveDB HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(3 << 20, 1 << 16),
       413},
      {"not HTTP at all", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 hello\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    std::string raw = RawExchange(app.port(), c.bytes, std::chrono::seconds(10));
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.name << ": " << raw.substr(0, 200);
    EXPECT_TRUE(Contains(HeadOf(raw), "X-Content-Type-Options: nosniff\r\n")) << c.name;
    if (c.status == 403) {
      EXPECT_TRUE(raw.ends_with(envelope403)) << c.name;
    }
    ExpectStillServing(app, c.name);
  }
}

TEST(HostileRequests, RedirectsKeepEscapesAndEscapeMarkup) {
  App app;
  struct Case {
    std::string target;
    std::string location;
  } cases[] = {
      // %0d%0a decoded into the Location would have set a cookie for 127.0.0.1.
      {"/static/%0d%0aSet-Cookie:%20a=b/index.html", "/static/%0d%0aSet-Cookie:%20a=b/"},
      {"/static/\"><script>alert(1)</script>/index.html", "/static/%22%3E%3Cscript%3Ealert(1)%3C/script%3E/"},
      {"/static/\xe4\xb8\xad/index.html", "/static/%E4%B8%AD/"},
      {"/static/tpl", "/static/tpl/"},  // a directory: the slash is added to the raw path
  };
  for (const auto& c : cases) {
    std::string raw = RawExchange(app.port(), "GET " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                                  std::chrono::seconds(5));
    std::string head = HeadOf(raw);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 301 ")) << c.target << ": " << head;
    EXPECT_TRUE(Contains(head, "\r\nLocation: " + c.location + "\r\n")) << c.target << ": " << head;
    EXPECT_FALSE(Contains(head, "\nSet-Cookie")) << c.target;
    EXPECT_TRUE(raw.ends_with("<a href=\"" + c.location + "\">Moved Permanently</a>.\n\n")) << c.target;
  }
  ExpectStillServing(app, "the redirects");
}

TEST(Connections, IdleBurstFromOneAddressLeavesOtherAddressesIn) {
  RaiseDescriptorLimit();
  App app;
  // More than the old server's 1,024 connections in all.
  std::vector<int> idle;
  for (int i = 0; i < 1100; ++i) {
    int fd = ConnectFrom("127.0.0.1", app.port(), "127.0.0.1");
    if (fd >= 0) idle.push_back(fd);
  }
  ASSERT_GT(idle.size(), 1024u) << std::strerror(errno);
  for (const char* other : {"127.0.0.2", "127.0.0.3"}) {
    std::string raw = RawExchange(app.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                                  std::chrono::seconds(5), other);
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 ")) << other << ": " << raw;
  }
  for (int fd : idle) ::close(fd);
  ExpectStillServing(app, "the burst");
}

TEST(Connections, ClientThatStopsReadingIsCutOffAfterTheProgressTimeOut) {
  App app;
  constexpr size_t kFile = 16 << 20;
  constexpr int kRequests = 20;
  WriteFile(app.dir().path() / "app_gen" / "big.bin", std::string(kFile, 'z'));
  int fd = ConnectFrom("127.0.0.1", app.port());
  ASSERT_GE(fd, 0);
  std::string pipelined;
  for (int i = 0; i < kRequests; ++i) pipelined += "GET /app_gen/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(fd, pipelined.data(), pipelined.size(), MSG_NOSIGNAL), static_cast<ssize_t>(pipelined.size()));
  // Nothing is read for longer than the 30-second progress time-out.
  std::this_thread::sleep_for(std::chrono::seconds(33));
  size_t received = 0;
  bool closed = false;
  char buf[1 << 16];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      closed = true;
      break;
    }
    received += static_cast<size_t>(n);
  }
  ::close(fd);
  EXPECT_TRUE(closed) << "the server kept the connection; received " << received;
  EXPECT_LT(received, kFile * kRequests);
  ExpectStillServing(app, "the stalled reader");
}

TEST(Connections, SlowHandlersDoNotHoldUpOtherRequests) {
  // A vendor service that takes connections and never answers: each
  // forwarded request waits on it for a minute.
  int peer = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(peer, 64), 0);
  socklen_t len = sizeof addr;
  ::getsockname(peer, reinterpret_cast<sockaddr*>(&addr), &len);
  App app("[vendor]\nbase_url = http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "\n");

  std::vector<int> waiting;
  for (int i = 0; i < 8; ++i) {
    int fd = ConnectFrom("127.0.0.1", app.port());
    ASSERT_GE(fd, 0);
    std::string req = "POST /api/apps/suggest?app=vintrel HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    waiting.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(app.Get("/").status, 200);
  EXPECT_EQ(app.Get("/static/").status, 200);
  auto listed = app.Post("/api/tools/listDB");
  EXPECT_EQ(listed.status, 200);
  EXPECT_TRUE(listed.body.starts_with("{\"code\":200")) << listed.body;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  for (int fd : waiting) ::close(fd);
  ::close(peer);
}

// The browser on this machine (127.0.0.1, ::1) gets in however many
// connections other clients hold: idle ones make room for it, and the reserve
// keeps slots that connections from any other address, other loopback
// addresses included, cannot take.
TEST(Connections, TheOwnBrowserIsAdmittedWhateverOthersHold) {
  RaiseDescriptorLimit();
  std::vector<std::string> otherLoopback;
  for (int i = 2; i <= 41; ++i) otherLoopback.push_back("127.0.0." + std::to_string(i));
  struct Case {
    std::string name;
    std::vector<std::string> holders;  // each holds `perHolder` connections
    int perHolder;
    bool atWork;                        // mid-request rather than idle
    std::vector<std::string> newcomers;  // source addresses that must be answered
  } cases[] = {
      {"130 idle connections from 127.0.0.1 itself", {"127.0.0.1"}, 130, false, {"127.0.0.1"}},
      {"40 other loopback addresses, 128 idle connections each",
       otherLoopback, 128, false, {"127.0.0.1", "::1", "127.0.0.42"}},
      {"40 other loopback addresses, 128 connections each in the middle of a request",
       otherLoopback, 128, true, {"127.0.0.1", "::1"}},
  };
  for (const auto& c : cases) {
    App app;
    std::vector<int> held;
    for (const auto& from : c.holders) {
      for (int i = 0; i < c.perHolder; ++i) {
        int fd = ConnectFrom("127.0.0.1", app.port(), from);
        ASSERT_GE(fd, 0) << c.name << ": " << std::strerror(errno);
        if (c.atWork) ::send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
        held.push_back(fd);
      }
    }
    for (const auto& from : c.newcomers) {
      std::string host = from == "::1" ? "::1" : "127.0.0.1";
      std::string raw = AnswerAt(host, app.port(), from == "::1" ? "" : from,
                                 "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
      EXPECT_TRUE(raw.starts_with("HTTP/1.1 200 ")) << c.name << ", newcomer from " << from << ": " << raw.substr(0, 80);
    }
    for (int fd : held) ::close(fd);
  }
}

// A FIFO (or anything else that is not a regular file) under app_gen is not
// found, and opening it waits for nothing: the server goes on answering.
TEST(GeneratedFileServing, OnlyRegularFilesAreServedAndNothingWaitsForAFifo) {
  App app;
  fs::path gen = app.dir().path() / "app_gen";
  WriteFile(gen / "plain.txt", "plain");
  fs::create_directories(gen / "site");
  fs::create_directories(app.dir().path() / "resources" / "img");
  for (fs::path fifo : {gen / "pipe.txt", gen / "site" / "index.html", app.dir().path() / "resources/img/pay.png"})
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo << ": " << std::strerror(errno);
  struct Case {
    std::string request;
    std::string status;
    std::string bodyPart;
  } cases[] = {
      {"GET /app_gen/pipe.txt", "404", "404 page not found"},
      {"HEAD /app_gen/pipe.txt", "404", ""},
      // The index page is a FIFO: the directory is listed instead.
      {"GET /app_gen/site/", "200", "<a href=\"index.html\">index.html</a>"},
      {"GET /api/donate/show", "404", "404 page not found"},
      {"GET /app_gen/plain.txt", "200", "plain"},
  };
  for (const auto& c : cases) {
    std::string raw = RawExchange(app.port(), c.request + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                                  std::chrono::seconds(10));
    EXPECT_TRUE(raw.starts_with("HTTP/1.1 " + c.status + " ")) << c.request << ": " << raw.substr(0, 80);
    EXPECT_TRUE(Contains(raw.substr(HeadOf(raw).size()), c.bodyPart)) << c.request << ": " << raw;
  }
  ExpectStillServing(app, "the FIFOs");
}

// Clients that ask for a large file and never read cost the process one
// piece of it each, not the file: 100 of them on a 27 MB file once took it
// to 2.7 GB.
TEST(GeneratedFileServing, ClientsThatNeverReadALargeFileKeepMemoryBounded) {
  if (AgainstWindowsBuild()) GTEST_SKIP() << "measures the memory of the Linux process";
  constexpr size_t kFile = 27 << 20;
  constexpr int kClients = 100;
  constexpr size_t kBound = 200 << 20;
  App app;
  WriteFile(app.dir().path() / "app_gen" / "large.bin", PatternBytes(kFile));
  std::vector<int> stalled;
  for (int i = 0; i < kClients; ++i) {
    int fd = ConnectFrom("127.0.0.1", app.port());
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::string request = "GET /app_gen/large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    stalled.push_back(fd);
  }
  // Every answer has begun (its first bytes wait unread), so whatever the
  // server holds for it is held now.
  for (int fd : stalled) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60'000), 1) << "an answer did not begin";
  }
  size_t resident = ResidentBytes(app.process().pid());
  EXPECT_GT(resident, 0u);
  EXPECT_LT(resident, kBound) << "resident memory with " << kClients << " stalled clients: " << (resident >> 20) << " MiB";

  // Other requests, on the same file too, are answered meanwhile.
  auto whole = app.Get("/app_gen/large.bin");
  EXPECT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == PatternBytes(kFile)) << "the whole file differs; " << whole.body.size() << " bytes";
  for (int fd : stalled) ::close(fd);
  ExpectStillServing(app, "the stalled clients");
}

// A large file's ranges, head and conditional answers are those of the file,
// byte for byte, across the pieces it is sent in.
TEST(GeneratedFileServing, LargeFileRangesAnswerTheirExactBytes) {
  constexpr size_t kFile = 27 << 20;
  App app;
  std::string content = PatternBytes(kFile);
  fs::path file = app.dir().path() / "app_gen" / "large.bin";
  WriteFile(file, content);
  struct utimbuf times {1000000000, 1000000000};  // Sun, 09 Sep 2001 01:46:40 GMT
  ::utime(file.c_str(), &times);
  const std::string total = "/" + std::to_string(kFile);
  struct Case {
    std::string range;
    int status;
    size_t first, length;  // the bytes of the file answered
  } cases[] = {
      {"", 200, 0, kFile},
      {"bytes=65530-200000", 206, 65530, 200000 - 65530 + 1},  // across two piece boundaries
      {"bytes=65536-131071", 206, 65536, 65536},              // exactly one piece
      {"bytes=-100000", 206, kFile - 100000, 100000},
      {"bytes=28000000-", 206, 28000000, kFile - 28000000},
      {"bytes=0-0", 206, 0, 1},
      {"bytes=20000000-99999999", 206, 20000000, kFile - 20000000},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!c.range.empty()) headers.emplace_back("Range", c.range);
    auto r = app.Get("/app_gen/large.bin", headers);
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.length)) << c.range;
    EXPECT_TRUE(r.body == content.substr(c.first, c.length)) << c.range << ": " << r.body.size() << " bytes";
    if (c.status == 206) {
      EXPECT_EQ(r.Header("Content-Range"),
                "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) + total)
          << c.range;
    }
    EXPECT_EQ(r.Header("Accept-Ranges"), "bytes") << c.range;
    EXPECT_EQ(r.Header("Last-Modified"), "Sun, 09 Sep 2001 01:46:40 GMT") << c.range;
  }
  auto head = HttpRequest(app.port(), "HEAD", "/app_gen/large.bin");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.Header("Content-Length"), std::to_string(kFile));
  EXPECT_EQ(head.body, "");
  auto unchanged = app.Get("/app_gen/large.bin", {{"If-Modified-Since", "Sun, 09 Sep 2001 01:46:40 GMT"}});
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");
  auto outside = app.Get("/app_gen/large.bin", {{"Range", "bytes=30000000-"}});
  EXPECT_EQ(outside.status, 416);
  EXPECT_EQ(outside.Header("Content-Range"), "bytes */" + std::to_string(kFile));
  ExpectStillServing(app, "the ranges");
}
