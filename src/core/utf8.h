// Decoding UTF-8 one character at a time, for code that checks or measures
// text byte by byte (XML-safe document text, diagram labels, printed
// widths). Header-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vintrel {

struct Utf8Char {
  std::uint32_t code = 0;
  std::size_t length = 0;  // bytes; 0 when the bytes are no valid UTF-8
};

// The character starting at s[i] (i < s.size()). Its length is 0 when the
// bytes there are not valid UTF-8: a stray continuation byte, a truncated
// sequence, an overlong form, a surrogate or a value beyond U+10FFFF.
inline Utf8Char DecodeUtf8At(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  std::size_t length;
  std::uint32_t code;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    code = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    code = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    code = b & 0x07;
  } else {
    return {};
  }
  if (i + length > s.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return {};
    code = (code << 6) | (c & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF) return {};
  if (code >= 0xD800 && code <= 0xDFFF) return {};
  return {code, length};
}

}  // namespace vintrel
