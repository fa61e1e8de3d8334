// Making rendered text acceptable to XML 1.0 parsers.
#include <cstdint>
#include <string>

#include "core/utf8.h"
#include "docs/render.h"

namespace vintrel::docs {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the allowed character starting at s[i], or 0 when the bytes
// there must be replaced (one byte is then replaced at a time).
std::size_t AllowedLength(const std::string& s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') ? 1 : 0;
  Utf8Char c = DecodeUtf8At(s, i);
  // The two non-characters XML excludes besides what is no UTF-8.
  return c.code == 0xFFFE || c.code == 0xFFFF ? 0 : c.length;
}

}  // namespace

void SanitizeXmlText(std::string& text) {
  std::size_t i = 0;
  // Fast path: most documents need no change and are not copied; most of
  // their bytes are printable ASCII markup.
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = AllowedLength(text, i);
    if (n == 0) break;
    i += n;
  }
  if (i == text.size()) return;
  std::string out;
  out.reserve(text.size() + 64);
  out.append(text, 0, i);
  while (i < text.size()) {
    std::size_t n = AllowedLength(text, i);
    if (n == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  text.swap(out);
}

}  // namespace vintrel::docs
