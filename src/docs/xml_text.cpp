// Making rendered text acceptable to XML 1.0 parsers.
#include <cstdint>
#include <string>

#include "docs/render.h"

namespace vintrel::docs {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the allowed character starting at s[i], or 0 when the bytes
// there must be replaced (one byte is then replaced at a time).
std::size_t AllowedLength(const std::string& s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return (b >= 0x20 || b == '\t' || b == '\n' || b == '\r') ? 1 : 0;
  std::size_t len;
  std::uint32_t cp;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates, beyond U+10FFFF, and the two non-characters
  // XML excludes.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF) return 0;
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return len;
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
