// The server's wire layer in-process: what the request reader refuses and
// with which status, that the pieces bytes arrive in do not change the
// request, and that the answer head is framed right and never carries a
// control character a handler put into a header.
#include <gtest/gtest.h>

#include "http/wire.h"

using namespace vintrel::http;

namespace {

struct Read {
  int refusal = 0;
  bool complete = false;
  Request request;
  size_t used = 0;
};

// Feeds `bytes` in pieces of `piece` bytes, keeping what the reader did not
// use, as a connection does.
Read Feed(std::string_view bytes, size_t piece = 1 << 20, RequestLimits limits = {}) {
  // The second argument is the remote address; the pieces test expects it back unchanged as
  // remoteIp.
  RequestReader reader(limits, "127.0.0.1");
  std::string pending;
  Read out;
  // The loop stops as soon as the reader completes or refuses, so no bytes after a finished
  // request are handed to it; with the default piece of 1 MiB every case in the limits test
  // arrives in a single call.
  for (size_t at = 0; at < bytes.size() && !reader.Complete() && !reader.Refusal(); at += piece) {
    pending += bytes.substr(at, piece);
    // Put may use less than it was given; the unused tail stays in pending and is offered again
    // ahead of the next piece, and out.used sums only what the reader reported using.
    size_t used = reader.Put(pending);
    out.used += used;
    pending.erase(0, used);
  }
  out.refusal = reader.Refusal();
  out.complete = reader.Complete();
  // Take is called only once Complete reports a whole request.
  if (out.complete) out.request = reader.Take();
  return out;
}

// Each request that must pass carries this one Host field; the "two Host fields" case adds a
// second one after it.
const std::string kHost = "Host: 127.0.0.1:8088\r\n";

}  // namespace

// The limits are small so each case crosses one of them: a 5000-byte field passes both the
// 4096-byte head limit and the 512-byte field limit, a 600-byte field passes only the field limit,
// and the body limit is 1000 bytes under /api but 10 elsewhere.
TEST(RequestReader, RefusesWithTheStatusOfTheLimitOrFault) {
  RequestLimits limits;
  limits.headerLimit = 4096;
  limits.fieldLimit = 512;
  limits.pathLimit = 256;
  limits.apiBodyLimit = 1000;
  limits.otherBodyLimit = 10;
  struct Case {
    const char* name;
    std::string bytes;
    int refusal;  // 0: accepted
  } cases[] = {
      {"headers over the limit", "GET / HTTP/1.1\r\n" + kHost + "X-A: " + std::string(5000, 'a') + "\r\n\r\n", 431},
      {"one field over the limit", "GET / HTTP/1.1\r\n" + kHost + "X-A: " + std::string(600, 'a') + "\r\n\r\n", 431},
      {"path over the limit", "GET /" + std::string(300, 'p') + " HTTP/1.1\r\n" + kHost + "\r\n", 414},
      {"long query, short path", "GET /x?" + std::string(1000, 'q') + " HTTP/1.1\r\n" + kHost + "\r\n", 0},
      {"API body within its limit", "POST /api/x HTTP/1.1\r\n" + kHost + "Content-Length: 1000\r\n\r\n" + std::string(1000, 'b'), 0},
      {"API body declared over", "POST /api/x HTTP/1.1\r\n" + kHost + "Content-Length: 1001\r\n\r\n", 413},
      {"body elsewhere over its limit", "POST /static/x HTTP/1.1\r\n" + kHost + "Content-Length: 11\r\n\r\n", 413},
      {"escaped API path counts as API", "POST /%61pi/x HTTP/1.1\r\n" + kHost + "Content-Length: 500\r\n\r\n" + std::string(500, 'b'), 0},
      {"chunks over the limit", "POST /api/x HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n3e8\r\n" + std::string(1000, 'c') + "\r\n1\r\nc\r\n0\r\n\r\n", 413},
      {"xchunked", "POST /api/x HTTP/1.1\r\n" + kHost + "Transfer-Encoding: xchunked\r\n\r\n", 400},
      {"chunked, identity", "POST /api/x HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked, identity\r\n\r\n", 400},
      {"gzip, chunked", "POST /api/x HTTP/1.1\r\n" + kHost + "Transfer-Encoding: gzip, Chunked\r\n\r\n0\r\n\r\n", 0},
      {"length and chunks", "POST /api/x HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"two lengths that differ", "POST /api/x HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\nContent-Length: 4\r\n\r\n", 400},
      {"two Host fields", "GET / HTTP/1.1\r\n" + kHost + "Host: evil.example\r\n\r\n", 400},
      {"a line feed alone in a field", "GET / HTTP/1.1\r\n" + kHost + "X-A: a\nSet-Cookie: b\r\n\r\n", 400},
      {"no method", " / HTTP/1.1\r\n\r\n", 400},
  };
  // A refused case must also be incomplete and an accepted one complete. The 1000-byte query
  // passes the 256-byte path limit because only the path counts; /%61pi decodes to /api, so its
  // 500 bytes fall under the 1000-byte limit and not the 10-byte one; chunks of 0x3e8 (1000) and 1
  // byte make 1001, one over.
  for (const auto& c : cases) {
    Read r = Feed(c.bytes, 1 << 20, limits);
    EXPECT_EQ(r.refusal, c.refusal) << c.name;
    EXPECT_EQ(r.complete, c.refusal == 0) << c.name;
  }
}

// Chunk sizes are hex: 5 gives "hello", 6 with an extension gives " world", and 0 ends the body;
// the GET after it is a second, pipelined request.
TEST(RequestReader, SameRequestWhateverPiecesTheBytesArriveIn) {
  std::string bytes = "POST /api/tools/save%20it?x=1&y=%41 HTTP/1.1\r\n" + kHost +
                      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n"
                      "GET /next HTTP/1.1\r\n\r\n";
  // Piece sizes run from 1 byte, which splits every line, CRLF pair and chunk header, up to more
  // than the whole input.
  for (size_t piece : {1u, 2u, 7u, 64u, 4096u}) {
    // Feed stops at the first complete request, so used counts only that request's bytes and the
    // substring after it must be exactly the pipelined GET.
    Read r = Feed(bytes, piece);
    ASSERT_TRUE(r.complete) << piece;
    const Request& q = r.request;
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.target, "/api/tools/save%20it?x=1&y=%41");
    // rawPath keeps its escapes and path has %20 decoded, while rawQuery keeps %41 undecoded.
    EXPECT_EQ(q.rawPath, "/api/tools/save%20it");
    EXPECT_EQ(q.path, "/api/tools/save it");
    EXPECT_EQ(q.rawQuery, "x=1&y=%41");
    EXPECT_EQ(q.body, "hello world") << piece;
    EXPECT_EQ(q.headers.Get("content-type").value_or(""), "application/x-www-form-urlencoded");
    EXPECT_EQ(q.remoteIp, "127.0.0.1");
    // The next, pipelined request is left for the next reader.
    EXPECT_EQ(bytes.substr(r.used), "GET /next HTTP/1.1\r\n\r\n") << piece;
  }
}

// Every case gives the reply the five-byte body "hello", so a framed answer carries
// Content-Length: 5; a refused case expects AnswerHead to return no value at all.
TEST(AnswerHead, FramesTheAnswerAndRefusesUnsafeHeaders) {
  struct Case {
    const char* name;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    // HTTP version as major times ten plus minor: 11 for 1.1, 10 for 1.0.
    unsigned version;
    bool keepAlive;
    bool head;
    std::vector<std::string> want;     // lines the head holds
    std::vector<std::string> notWant;  // lines it must not hold
    bool refused;
  } cases[] = {
      {"plain", 200, {{"Content-Type", "text/plain"}}, 11, true, false,
       {"HTTP/1.1 200 OK", "Content-Type: text/plain", "X-Content-Type-Options: nosniff", "Content-Length: 5"},
       {"Connection: close"}, false},
      {"closing", 404, {}, 11, false, false, {"HTTP/1.1 404 Not Found", "Connection: close"}, {}, false},
      {"1.0 kept alive", 200, {}, 10, true, false, {"HTTP/1.0 200 OK", "Connection: keep-alive"}, {}, false},
      {"not modified", 304, {{"ETag", "\"x\""}}, 11, true, false, {"HTTP/1.1 304 Not Modified"}, {"Content-Length: 5"}, false},
      {"HEAD keeps the length", 200, {}, 11, true, true, {"Content-Length: 5"}, {}, false},
      {"handler's own framing is dropped", 200, {{"Content-Length", "99"}, {"Connection", "upgrade"}}, 11, true, false,
       {"Content-Length: 5"}, {"Content-Length: 99", "Connection: upgrade"}, false},
      {"nosniff once", 200, {{"X-Content-Type-Options", "nosniff"}}, 11, true, false,
       {"X-Content-Type-Options: nosniff"}, {}, false},
      {"CR LF in a value", 301, {{"Location", "/a\r\nSet-Cookie: x=1"}}, 11, true, false, {}, {}, true},
      {"LF in a value", 200, {{"X-A", "a\nb"}}, 11, true, false, {}, {}, true},
      {"NUL in a value", 200, {{"X-A", std::string("a\0b", 3)}}, 11, true, false, {}, {}, true},
      {"space in a name", 200, {{"X A", "b"}}, 11, true, false, {}, {}, true},
      {"UTF-8 in a value", 200, {{"Content-Disposition", "attachment; filename=\"\xe4\xb8\xad.md\""}}, 11, true, false,
       {"Content-Disposition: attachment; filename=\"\xe4\xb8\xad.md\""}, {}, false},
  };
  for (const auto& c : cases) {
    Reply reply;
    reply.status = c.status;
    reply.body = "hello";
    reply.omitBody = c.head;
    for (const auto& [k, v] : c.headers) reply.headers.Add(k, v);
    // Length and connection headers come from the reply and the keepAlive argument; the "handler's
    // own framing is dropped" case shows a handler's Content-Length and Connection do not reach
    // the head.
    auto head = AnswerHead(reply, c.version, c.keepAlive);
    ASSERT_EQ(!head.has_value(), c.refused) << c.name;
    if (!head) continue;
    EXPECT_TRUE(head->ends_with("\r\n\r\n")) << c.name;
    // Counts every occurrence of the name, so the header must appear exactly once whether or not
    // the handler added it too.
    size_t nosniff = 0;
    for (size_t at = head->find("X-Content-Type-Options"); at != std::string::npos;
         at = head->find("X-Content-Type-Options", at + 1))
      ++nosniff;
    EXPECT_EQ(nosniff, 1u) << c.name;
    // Appending CRLF makes an expected line match only as a whole line, so "Content-Length: 5"
    // does not match inside "Content-Length: 55".
    for (const auto& line : c.want) EXPECT_NE(head->find(line + "\r\n"), std::string::npos) << c.name << ": " << line;
    for (const auto& line : c.notWant) EXPECT_EQ(head->find(line + "\r\n"), std::string::npos) << c.name << ": " << line;
    // A HEAD reply keeps its Content-Length yet sends no body; a 304 sends neither length nor
    // body.
    EXPECT_EQ(AnswerBody(reply), c.head || c.status == 304 ? "" : "hello") << c.name;
  }
}

// Values are checked several bytes at a time: every byte value, at every
// place of a long value, is refused exactly when it is a control character
// other than tab.
TEST(AnswerHead, EveryControlByteAnywhereInAValueIsRefused) {
  // The value holds a three-byte UTF-8 character, so bytes at and above 0x80 must pass in every
  // position.
  const std::string base = "attachment; filename=\"\xe4\xb8\xad-report.md\"";  // 40 bytes, UTF-8 inside
  for (int b = 0; b < 256; ++b) {
    // Tab is the one control byte allowed; DEL (0x7F) is refused along with 0x00 to 0x1F.
    const bool unsafe = (b < 0x20 && b != '\t') || b == 0x7F;
    for (size_t at = 0; at < base.size(); ++at) {
      Reply reply;
      std::string value = base;
      value[at] = static_cast<char>(b);
      // Padding keeps the replaced byte inside the value, so a tab or space put at position 0 or
      // at the last position is judged as a value byte instead of vanishing.
      if (at == 0 || at == value.size() - 1) value = "x" + value + "x";  // blanks at the ends are trimmed
      reply.headers.Add("X-A", value);
      EXPECT_EQ(!AnswerHead(reply, 11, true).has_value(), unsafe) << "byte " << b << " at " << at;
    }
  }
}

// The 431 answer closes the connection, and its body is the 31-byte reason phrase "Request Header
// Fields Too Large", which the Content-Length states.
TEST(AnswerHead, RefusalsAreCompleteClosingAnswers) {
  EXPECT_EQ(RefusalBytes(431),
            "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Connection: close\r\nX-Content-Type-Options: nosniff\r\nContent-Length: 31\r\n\r\n"
            "Request Header Fields Too Large");
}
