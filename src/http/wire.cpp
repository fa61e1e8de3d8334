// Request reader and answer writer (see wire.h).
//
// The reader derives from Beast's basic_parser and fills our Request while
// it parses: header fields go straight into the request's header list and
// body bytes straight into its body, so nothing is copied a second time and
// no intermediate container can throw on a long field.
#include "http/wire.h"

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "http/form.h"
#include "http/middleware.h"
#include "http/static_files.h"

namespace vintrel::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A body is framed by chunks only when chunked is the last coding; anything
// else ("xchunked", "chunked, identity") would leave its length unknown.
bool EndsInChunked(std::string_view codings) {
  size_t comma = codings.rfind(',');
  std::string_view last = comma == std::string_view::npos ? codings : codings.substr(comma + 1);
  return IEquals(TrimBlanks(last), "chunked");
}

}  // namespace

struct RequestReader::Parser : bhttp::basic_parser<true> {
  Parser(const RequestLimits& l, const std::string& remoteIp) : limits(l) {
    header_limit(static_cast<std::uint32_t>(l.headerLimit));
    request.remoteIp = remoteIp;
  }

  const RequestLimits& limits;
  Request request;
  int refusal = 0;
  bool sawHost = false;
  bool wantsContinue = false;
  unsigned version = 11;

  void Refuse(int status, beast::error_code& ec) {
    refusal = status;
    ec = bhttp::error::bad_value;
  }

  void on_request_impl(bhttp::verb, beast::string_view methodText, beast::string_view targetText, int httpVersion,
                       beast::error_code& ec) override {
    std::string_view method(methodText.data(), methodText.size());
    std::string_view target(targetText.data(), targetText.size());
    version = static_cast<unsigned>(httpVersion);
    Request& r = request;
    r.method = method;
    r.target = target;
    size_t q = target.find('?');
    std::string_view rawPath = target.substr(0, q);
    if (rawPath.size() > limits.pathLimit) return Refuse(414, ec);
    r.rawPath = rawPath;
    r.rawQuery = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
    // Most paths hold no escape and are their own decoded form.
    if (rawPath.find('%') == std::string_view::npos) r.path = r.rawPath;
    else r.path = PercentDecode(r.rawPath, false).value_or(r.rawPath);
    // Chosen here, before the fields: a declared length is checked against
    // it as soon as the header ends.
    body_limit(r.path.starts_with("/api/") ? limits.apiBodyLimit : limits.otherBodyLimit);
  }

  void on_response_impl(int, beast::string_view, int, beast::error_code&) override {}

  void on_field_impl(bhttp::field name, beast::string_view nameView, beast::string_view valueView,
                     beast::error_code& ec) override {
    std::string_view nameText(nameView.data(), nameView.size());
    std::string_view value(valueView.data(), valueView.size());
    if (nameText.size() + value.size() > limits.fieldLimit) return Refuse(431, ec);
    if (name == bhttp::field::transfer_encoding && !EndsInChunked(value)) return Refuse(400, ec);
    if (name == bhttp::field::host) {
      // Two Host fields could let one check see another name than the next.
      if (sawHost) return Refuse(400, ec);
      sawHost = true;
    }
    if (name == bhttp::field::expect && IEquals(TrimBlanks(value), "100-continue")) wantsContinue = true;
    request.headers.Add(nameText, std::string(value));
  }

  void on_header_impl(beast::error_code&) override {}

  void on_body_init_impl(const boost::optional<std::uint64_t>& length, beast::error_code&) override {
    // Within the body limit, checked before this is called.
    if (length) request.body.reserve(static_cast<size_t>(*length));
  }

  size_t on_body_impl(beast::string_view body, beast::error_code&) override {
    request.body.append(body.data(), body.size());
    return body.size();
  }

  void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}

  size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code&) override {
    request.body.append(body.data(), body.size());
    return body.size();
  }

  void on_finish_impl(beast::error_code&) override {}
};

RequestReader::RequestReader(const RequestLimits& limits, std::string remoteIp)
    : parser_(std::make_unique<Parser>(limits, remoteIp)), remoteIp_(std::move(remoteIp)) {}

void RequestReader::Restart() {
  // A parser reads one message only; a new one is made where the old one was.
  Parser* p = parser_.release();
  const RequestLimits& limits = p->limits;
  std::destroy_at(p);
  try {
    std::construct_at(p, limits, remoteIp_);
  } catch (...) {
    ::operator delete(p);
    throw;
  }
  parser_.reset(p);
  refusal_ = 0;
}

RequestReader::~RequestReader() = default;

size_t RequestReader::Put(std::string_view data) {
  Parser& p = *parser_;
  size_t used = 0;
  while (refusal_ == 0 && !p.is_done()) {
    bool headerWasDone = p.is_header_done();
    beast::error_code ec;
    size_t n = p.put(boost::asio::const_buffer(data.data() + used, data.size() - used), ec);
    used += n;
    if (ec == bhttp::error::need_more) break;
    if (ec) {
      if (p.refusal) refusal_ = p.refusal;
      else if (ec == bhttp::error::header_limit) refusal_ = 431;
      else if (ec == bhttp::error::body_limit) refusal_ = 413;
      else refusal_ = 400;
      break;
    }
    // After the header, take body bytes as they come rather than one step
    // of the parser per call.
    if (!headerWasDone && p.is_header_done()) p.eager(true);
    if (n == 0 || used == data.size()) break;
  }
  return used;
}

bool RequestReader::HeaderDone() const { return parser_->is_header_done(); }
bool RequestReader::Complete() const { return refusal_ == 0 && parser_->is_done(); }
bool RequestReader::WantsContinue() const { return parser_->wantsContinue && !parser_->is_done(); }
bool RequestReader::KeepAlive() const { return parser_->keep_alive(); }
unsigned RequestReader::Version() const { return parser_->version; }

Request RequestReader::Take() { return std::move(parser_->request); }

// ---- answers ----------------------------------------------------------------

namespace {

constexpr std::array<bool, 256> kTokenChars = [] {
  std::array<bool, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = true;
  for (char c : std::string_view("!#$%&'*+-.^_`|~")) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!kTokenChars[c]) return false;
  return true;
}

// Tabs and bytes from 0x80 up may stand in a field value; other control
// characters would end the field or the header early.
bool IsSafeValueBytes(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// As IsSafeValueBytes, eight bytes at a time: every value of every answer
// passes here. A word that may hold a control byte (one below 0x20, a tab
// included, or 0x7F) is looked at byte by byte.
bool IsSafeValue(std::string_view v) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  size_t i = 0;
  for (; i + 8 <= v.size(); i += 8) {
    uint64_t x;
    std::memcpy(&x, v.data() + i, 8);
    uint64_t below20 = (x - kOnes * 0x20) & ~x & kHighs;  // some byte < 0x20
    uint64_t y = x ^ (kOnes * 0x7F);
    uint64_t del = (y - kOnes) & ~y & kHighs;  // some byte == 0x7F
    if ((below20 | del) != 0 && !IsSafeValueBytes(v.substr(i, 8))) return false;
  }
  return IsSafeValueBytes(v.substr(i));
}

bool Bodyless(int status) { return status == 204 || status == 304 || (status >= 100 && status < 200); }

void AppendStatusLine(std::string& out, int status, unsigned version) {
  out += "HTTP/";
  out += static_cast<char>('0' + version / 10 % 10);
  out += '.';
  out += static_cast<char>('0' + version % 10);
  out += ' ';
  out += std::to_string(status);
  out += ' ';
  out += ReasonPhrase(status);
  out += "\r\n";
}

// What the head writer does with a header the handler set.
enum class FieldRole { kPlain, kFraming, kDate, kNosniff };

// Looked up by length first: every header of every answer passes here.
FieldRole RoleOf(std::string_view name) {
  switch (name.size()) {
    case 4:
      return IEquals(name, "Date") ? FieldRole::kDate : FieldRole::kPlain;
    case 10:
      return IEquals(name, "Connection") ? FieldRole::kFraming : FieldRole::kPlain;
    case 14:
      return IEquals(name, "Content-Length") ? FieldRole::kFraming : FieldRole::kPlain;
    case 17:
      return IEquals(name, "Transfer-Encoding") ? FieldRole::kFraming : FieldRole::kPlain;
    case 22:
      return IEquals(name, "X-Content-Type-Options") ? FieldRole::kNosniff : FieldRole::kPlain;
    default:
      return FieldRole::kPlain;
  }
}

// Copies pieces into a buffer made large enough beforehand.
struct HeadWriter {
  char* at;
  void Put(std::string_view s) {
    std::memcpy(at, s.data(), s.size());
    at += s.size();
  }
  void Field(std::string_view name, std::string_view value) {
    Put(name);
    Put(": ");
    Put(value);
    Put("\r\n");
  }
};

}  // namespace

std::string_view ReasonPhrase(int status) {
  auto reason = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
  return std::string_view(reason.data(), reason.size());
}

std::optional<std::string> AnswerHead(const Reply& reply, unsigned version, bool keepAlive) {
  if (reply.status < 100 || reply.status > 999) return std::nullopt;
  const auto& fields = reply.headers.All();
  // The handler's fields are checked and measured first, so the head is
  // written into one buffer of the right size.
  bool hasDate = false, hasNosniff = false;
  size_t fieldBytes = 0;
  for (const auto& [name, rawValue] : fields) {
    std::string_view value = TrimBlanks(rawValue);
    if (!IsToken(name) || !IsSafeValue(value)) return std::nullopt;
    FieldRole role = RoleOf(name);
    hasDate = hasDate || role == FieldRole::kDate;
    hasNosniff = hasNosniff || role == FieldRole::kNosniff;
    fieldBytes += name.size() + value.size() + 4;
  }
  constexpr std::string_view kNosniffField = "X-Content-Type-Options: nosniff\r\n";
  std::string_view reason = ReasonPhrase(reply.status);
  std::string_view date = hasDate ? std::string_view() : HttpDateNow();
  // Status line, the fields, the ones the server adds and the blank line;
  // 72 bytes cover the Content-Length and Connection fields.
  size_t bound = 16 + reason.size() + fieldBytes + kNosniffField.size() + date.size() + 8 + 72;
  std::string head(bound, '\0');
  char* buffer = head.data();
  HeadWriter w{buffer};
  // Bytes written by hand: a three-digit status and a one-digit version pair.
  char statusLine[] = "HTTP/1.1 000 ";
  statusLine[5] = static_cast<char>('0' + version / 10 % 10);
  statusLine[7] = static_cast<char>('0' + version % 10);
  statusLine[9] = static_cast<char>('0' + reply.status / 100);
  statusLine[10] = static_cast<char>('0' + reply.status / 10 % 10);
  statusLine[11] = static_cast<char>('0' + reply.status % 10);
  w.Put(std::string_view(statusLine, sizeof statusLine - 1));
  w.Put(reason);
  w.Put("\r\n");
  for (const auto& [name, rawValue] : fields) {
    // The server frames the answer itself.
    if (RoleOf(name) == FieldRole::kFraming) continue;
    w.Field(name, TrimBlanks(rawValue));
  }
  // Browsers must take the declared type: a generated file that looks like
  // HTML must not run as a page of this origin.
  if (!hasNosniff) w.Put(kNosniffField);
  if (!hasDate) w.Field("Date", date);
  if (!Bodyless(reply.status)) {
    char digits[24];
    uint64_t length = reply.file ? reply.file->length() : reply.view ? reply.view->size() : reply.body.size();
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, length);
    w.Field("Content-Length", std::string_view(digits, end - digits));
  }
  if (version >= 11 && !keepAlive) w.Put("Connection: close\r\n");
  if (version < 11 && keepAlive) w.Put("Connection: keep-alive\r\n");
  w.Put("\r\n");
  head.resize(static_cast<size_t>(w.at - buffer));
  return head;
}

std::string_view AnswerBody(const Reply& reply) {
  if (reply.omitBody || Bodyless(reply.status) || reply.file) return {};
  return reply.view ? *reply.view : std::string_view(reply.body);
}

std::shared_ptr<FileBody> AnswerFile(const Reply& reply) {
  if (reply.omitBody || Bodyless(reply.status)) return nullptr;
  return reply.file;
}

std::string RefusalBytes(int status, unsigned version) {
  std::string out;
  AppendStatusLine(out, status, version);
  std::string_view reason = ReasonPhrase(status);
  out += "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n";
  out += "Content-Length: " + std::to_string(reason.size()) + "\r\n\r\n";
  out += reason;
  return out;
}

}  // namespace vintrel::http
