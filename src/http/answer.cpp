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
  Json j = Json::object();
  j["code"] = code;
  j["data"] = data;
  j["msg"] = msg;
  c.WriteJson(200, DumpJson(j));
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

void SuccessData(Context& c, Json data) { ReplyMap(c, 200, data, "成功"); }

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
