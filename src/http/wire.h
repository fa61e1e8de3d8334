// Bytes on the wire: the reader that turns received bytes into a Request,
// refusing what is too large or malformed while it parses, and the writer of
// an answer's status line and header fields.
//
// The server feeds the reader whatever arrived and writes what the writer
// produced; neither does any I/O, so the fuzz target drives exactly the code
// the server runs. The parser behind the reader is Beast's; it stays inside
// wire.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/context.h"

namespace vintrel::http {

// What one request may hold. Over a limit the request is refused with the
// status named beside it and the connection is closed.
struct RequestLimits {
  uint64_t headerLimit = 1 << 20;    // request line and header fields together (431)
  size_t fieldLimit = 32 << 10;      // one header field, name and value (431)
  size_t pathLimit = 8 << 10;        // the path part of the request target (414)
  // Bodies of API routes (paths under /api/): the largest the UI sends is a
  // table with all its columns, about 700 bytes a column (413).
  uint64_t apiBodyLimit = 2 << 20;
  uint64_t otherBodyLimit = 64 << 10;  // every other path takes no body (413)
};

// Parses one request from bytes handed to it in pieces. Fill-in order: Put
// until Complete() or Refusal(); then Take() the request.
class RequestReader {
 public:
  RequestReader(const RequestLimits& limits, std::string remoteIp);
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Parses what it can of `data` and answers how many bytes it used. Bytes
  // it did not use (an incomplete header) must be handed in again, followed
  // by more. Never throws for bad input; a refusal is reported instead.
  size_t Put(std::string_view data);

  bool HeaderDone() const;
  bool Complete() const;
  // The status to refuse the request with (400, 413, 414, 431), or 0.
  int Refusal() const { return refusal_; }
  // The client asked for "100 Continue" before it sends the body.
  bool WantsContinue() const;
  // Valid once the header is done.
  bool KeepAlive() const;
  unsigned Version() const;

  // The request, its body moved out of the reader. Only once Complete().
  Request Take();

  // Readies the reader for the next request of the same connection, as a
  // new one would be, in the memory it already holds.
  void Restart();

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::string remoteIp_;
  int refusal_ = 0;
};

// The status line and header fields of an answer, ending in the blank line:
// the handler's headers in their order, X-Content-Type-Options, Date unless
// the handler set one, Content-Length (not for 1xx, 204, 304) and the
// connection's fate. Answers nothing when a header cannot be written safely
// (a name that is not a token, a control character in a value).
std::optional<std::string> AnswerHead(const Reply& reply, unsigned version, bool keepAlive);

// The body bytes to send for an answer: empty for HEAD, 1xx, 204 and 304,
// and for an answer whose body is a file.
std::string_view AnswerBody(const Reply& reply);
// The file to send after the head, read in pieces, when the answer's body is
// one (not for HEAD, 1xx, 204 and 304).
std::shared_ptr<FileBody> AnswerFile(const Reply& reply);

// A complete plain-text error answer that closes the connection; its body is
// the reason phrase.
std::string RefusalBytes(int status, unsigned version = 11);

// The reason phrase of a status ("Not Found").
std::string_view ReasonPhrase(int status);

}  // namespace vintrel::http
