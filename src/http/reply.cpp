// Reply helpers (see reply.h).
#include "http/reply.h"

#include "core/uuid.h"

namespace vintrel::http {

// The HTTP status is always 200, whatever the envelope's code. Abort is called afterwards.
void Answer(Context& c, const Response& r) {
  c.WriteJson(200, r.Dump());
  c.Abort();
}

void OK(Context& c, Json data, const std::string& msg) {
  Response r;
  r.data = std::move(data);
  if (!msg.empty()) r.msg = msg;
  Answer(c, r.ReturnOK());
}

void Err(Context& c, const std::string& msg) {
  Response r;
  if (!msg.empty()) r.msg = msg;
  r.requestId = GenerateMsgIDFromContext(c);
  // The failure shows only in the envelope's code, while the HTTP status stays 200.
  r.code = 500;
  Answer(c, r);
}

void SuccessData(Context& c, Json data) { c.WriteJson(200, DumpMapForm(200, data, "成功")); }

void Fail(Context& c, const std::string& msg) { c.WriteJson(200, DumpMapForm(500, nullptr, msg)); }

// The id is kept in the context's keys under "msgID", so every call within one request returns the
// same id.
std::string GenerateMsgIDFromContext(Context& c) {
  auto& keys = c.keys();
  if (auto it = keys.find("msgID"); it != keys.end()) return it->second;
  std::string id = NewUuidV4();
  keys["msgID"] = id;
  return id;
}

}  // namespace vintrel::http
