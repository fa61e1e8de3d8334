// Compact JSON writer with HTML-safe escapes (see json.h).
#include "core/json.h"

namespace vintrel {

std::string DumpJson(const Json& value) {
  std::string raw = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  // "<", ">" and "&" can only occur inside strings in JSON text, and the
  // line/paragraph separators likewise, so rewriting them anywhere is safe.
  // Most answers hold none: they leave as the writer made them.
  size_t first = raw.find_first_of("<>&\xE2");
  if (first == std::string::npos) return raw;
  std::string out;
  out.reserve(raw.size() + 16);
  out.append(raw, 0, first);
  for (size_t i = first; i < raw.size(); ++i) {
    char c = raw[i];
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      case '\xE2':
        if (i + 2 < raw.size() && raw[i + 1] == '\x80' && (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
          out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
          break;
        }
        out += c;
        break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace vintrel
