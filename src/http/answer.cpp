// The envelope, the answers and the stops (see answer.h).
#include "http/answer.h"

#include <cstdio>
#include <ctime>

#include "core/uuid.h"

namespace vintrel::http {

Response& Response::ReturnOK() {
  code = 200;
  if (msg.empty()) msg = "Success!";
  return *this;
}

namespace {

// Bytes that stand in a JSON string as they are, DumpJson's escapes aside.
bool IsPlainAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') return false;
  return true;
}

// `s` as a JSON string, as DumpJson writes it.
std::string JsonString(std::string_view s) {
  if (!IsPlainAscii(s)) return DumpJson(Json(s));
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

// The envelope's text: the same bytes as DumpJson of the ordered object
// {"code","data","msg"[,"requestId"]}, written around the parts that vary
// rather than built as an object first (every API answer passes here).
std::string EnvelopeText(int64_t code, const Json& data, std::string_view msgText, const std::string* requestId) {
  std::string dataText = DumpJson(data);
  std::string out;
  out.reserve(48 + dataText.size() + msgText.size() + (requestId ? requestId->size() + 16 : 0));
  out += R"({"code":)";
  out += std::to_string(code);
  out += R"(,"data":)";
  out += dataText;
  out += R"(,"msg":)";
  out += msgText;
  if (requestId) {
    out += R"(,"requestId":)";
    out += JsonString(*requestId);
  }
  out += '}';
  return out;
}

}  // namespace

std::string Response::Dump() const { return EnvelopeText(code, data, JsonString(msg), &requestId); }

Json Response::ToJson() const {
  Json j = Json::object();
  j["code"] = code;
  j["data"] = data;
  j["msg"] = msg;
  j["requestId"] = requestId;
  return j;
}

// ---- answers -----------------------------------------------------------------

void ReplyEnvelope(Context& c, const Response& r) {
  c.WriteJson(200, r.Dump());
  c.Abort();
}

void ReplyMap(Context& c, int64_t code, const Json& data, std::string_view msg) {
  c.WriteJson(200, EnvelopeText(code, data, JsonString(msg), nullptr));
}

void OK(Context& c, Json data, std::string_view msg) {
  Response r;
  r.data = std::move(data);
  r.msg = std::string(msg);
  ReplyEnvelope(c, r.ReturnOK());
}

void Err(Context& c, std::string_view msg) {
  Response r;
  r.msg = std::string(msg);
  r.requestId = GenerateMsgIDFromContext(c);
  r.code = 500;
  ReplyEnvelope(c, r);
}

std::string SuccessDataText(const Json& data) {
  static const std::string kSuccess = JsonString("成功");
  return EnvelopeText(200, data, kSuccess, nullptr);
}

void SuccessData(Context& c, Json data) { c.WriteJson(200, SuccessDataText(data)); }

void Fail(Context& c, std::string_view msg) { ReplyMap(c, 500, nullptr, msg); }

std::string GenerateMsgIDFromContext(Context& c) {
  auto& keys = c.keys();
  if (auto it = keys.find("msgID"); it != keys.end()) return it->second;
  std::string id = NewUuidV4();
  keys["msgID"] = id;
  return id;
}

// ---- stops -------------------------------------------------------------------

Stop Stop::WithText(std::string text) {
  Stop s;
  s.kind_ = Kind::Text;
  s.text_ = std::move(text);
  return s;
}

Stop Stop::WithEnvelope(Response r) {
  Stop s;
  s.kind_ = Kind::Envelope;
  s.text_ = r.msg;
  s.envelope_ = std::move(r);
  return s;
}

Stop Stop::WithValue(Json v) {
  Stop s;
  s.kind_ = Kind::Value;
  s.text_ = v.dump();
  s.value_ = std::move(v);
  return s;
}

namespace {

std::string BaseName(const char* path) {
  std::string_view p(path);
  auto slash = p.find_last_of('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// One line on standard error naming where the failure was reported, so a
// stopped request leaves a trace even when the shared logger is quiet.
void WriteDiagnostic(std::string_view errorText, const std::source_location& where) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string line = std::string(stamp) + " " + BaseName(where.file_name()) + ":" +
                     std::to_string(where.line()) + " error: " + std::string(errorText) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void StopWithMessage(std::string_view msg) {
  Response r;
  r.code = 1;
  r.msg = std::string(msg);
  // A JSON text payload: CustomError echoes it and sends it unchanged.
  throw Stop::WithText(r.Dump());
}

void StopWithError(std::string_view error, std::source_location where) {
  WriteDiagnostic(error, where);
  Response r;
  r.code = 1;
  r.msg = std::string(error);
  throw Stop::WithEnvelope(std::move(r));
}

void StopTagged(std::string_view error, int64_t tag, std::string_view shown, std::source_location where) {
  WriteDiagnostic(error, where);
  std::string text = shown.empty() ? std::string(error) : std::string(shown);
  throw Stop::WithText("CustomError#" + std::to_string(tag) + "#" + text);
}

}  // namespace vintrel::http
