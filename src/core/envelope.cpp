// Envelope operations and their JSON forms (see envelope.h).
#include "core/envelope.h"

namespace vintrel {

// A message set earlier is kept; only an empty one becomes "Success!".
Response& Response::ReturnOK() {
  code = 200;
  if (msg.empty()) msg = "Success!";
  return *this;
}
// Unlike Ok, which also overwrites msg with "success!", this leaves msg as it was.
Response& Response::RetData(Json d) {
  code = 200;
  data = std::move(d);
  return *this;
}
Response& Response::Ok(Json d) {
  code = 200;
  data = std::move(d);
  msg = "success!";
  return *this;
}
// Data set earlier stays in the answer alongside the code 1.
Response& Response::Fail(std::string m) {
  code = 1;
  msg = std::move(m);
  return *this;
}
// Only the code changes; data and msg stay as set.
Response& Response::ReturnError(int64_t c) {
  code = c;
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

// Insertion order on the ordered object gives code, data, msg.
std::string DumpMapForm(int64_t code, const Json& data, const std::string& msg) {
  Json j = Json::object();
  j["code"] = code;
  j["data"] = data;
  j["msg"] = msg;
  return DumpJson(j);
}

}  // namespace vintrel
