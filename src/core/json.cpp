// Compact JSON writer with HTML-safe escapes (see json.h).
#include "core/json.h"

#include <clocale>
#include <optional>

namespace vintrel {

namespace {

using Serializer = nlohmann::detail::serializer<Json>;

// One thread's JSON writer and its text, kept from one call to the next:
// making a writer costs an output adapter, a 512-byte indent text and a
// look at the locale, more than writing a small answer does. The writer
// reads the decimal point and the thousands separator of the numeric locale
// when it is made, so it is made again when they change.
class ThreadWriter {
 public:
  // The compact text of `value`, valid until the next call on this thread;
  // the caller may take it away.
  std::string& Write(const Json& value) {
    const std::lconv* loc = std::localeconv();
    char point = loc->decimal_point ? *loc->decimal_point : '\0';
    char separator = loc->thousands_sep ? *loc->thousands_sep : '\0';
    if (!writer_ || point != point_ || separator != separator_) {
      writer_.emplace(nlohmann::detail::output_adapter<char, std::string>(text_), ' ',
                      Json::error_handler_t::replace);
      point_ = point;
      separator_ = separator;
    }
    text_.clear();
    // As Json::dump(-1, ' ', false, replace) writes it.
    writer_->dump(value, false, false, 0);
    return text_;
  }

 private:
  std::string text_;
  std::optional<Serializer> writer_;
  char point_ = 0;
  char separator_ = 0;
};

// The text a thread keeps between calls at most: a large answer's buffer
// leaves with it.
constexpr size_t kKeptBytes = 64 << 10;

}  // namespace

std::string DumpJson(const Json& value) {
  thread_local ThreadWriter writer;
  std::string& raw = writer.Write(value);
  // "<", ">" and "&" can only occur inside strings in JSON text, and the
  // line/paragraph separators likewise, so rewriting them anywhere is safe.
  // Most answers hold none: they leave as the writer made them.
  size_t first = raw.find_first_of("<>&\xE2");
  if (first == std::string::npos) {
    if (raw.size() > kKeptBytes) return std::move(raw);
    return raw;
  }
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
  if (raw.capacity() > kKeptBytes) raw = std::string();
  return out;
}

}  // namespace vintrel
