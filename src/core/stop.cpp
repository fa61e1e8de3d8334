// Stop payloads and the helpers that raise them (see stop.h).
#include "core/stop.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace vintrel {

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

void Assert1(bool failed, std::string_view msg) {
  if (!failed) return;
  Response r;
  r.code = 1;
  r.msg = std::string(msg);
  throw Stop::WithText(r.Dump());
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

void HasError1(std::string_view errorText, std::source_location where) {
  WriteDiagnostic(errorText, where);
  Response r;
  r.code = 1;
  r.msg = std::string(errorText);
  throw Stop::WithEnvelope(std::move(r));
}

void HasError(std::string_view errorText, std::string_view msg, int64_t code, std::source_location where) {
  WriteDiagnostic(errorText, where);
  std::string shown = msg.empty() ? std::string(errorText) : std::string(msg);
  throw Stop::WithText("CustomError#" + std::to_string(code) + "#" + shown);
}

}  // namespace vintrel
