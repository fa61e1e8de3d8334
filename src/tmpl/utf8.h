// UTF-8 helpers shared by the lexer, the escapers and the formatter. Invalid
// input decodes as U+FFFD with width 1, so every byte of a broken sequence is
// seen once and none is lost.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "tmpl/engine_only.h"

namespace vintrel::tmpl::detail {

inline constexpr std::uint32_t kRuneError = 0xFFFD;

// First character of `s` and its width in bytes; (U+FFFD, 1) for invalid or
// truncated sequences, overlong forms and surrogates; (U+FFFD, 0) for empty input.
inline std::pair<std::uint32_t, std::size_t> DecodeRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1};
  auto cont = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return {kRuneError, 1};
    return {((c0 & 0x1Fu) << 6) | (b(1) & 0x3Fu), 2};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return {kRuneError, 1};
    std::uint32_t r = ((c0 & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return {kRuneError, 1};
    return {r, 3};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return {kRuneError, 1};
    std::uint32_t r = ((c0 & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    if (r < 0x10000 || r > 0x10FFFF) return {kRuneError, 1};
    return {r, 4};
  }
  return {kRuneError, 1};
}

// Last character of `s` and its width; same conventions as DecodeRune.
inline std::pair<std::uint32_t, std::size_t> DecodeLastRune(std::string_view s) {
  if (s.empty()) return {kRuneError, 0};
  std::size_t start = s.size() - 1;
  std::size_t lim = s.size() >= 4 ? s.size() - 4 : 0;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  auto [r, w] = DecodeRune(s.substr(start));
  if (start + w != s.size()) return {kRuneError, 1};
  return {r, w};
}

inline void AppendRune(std::string& out, std::uint32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

// Whether a character is shown as itself when text is quoted for JavaScript
// or with %q: letters, marks, numbers, punctuation, symbols and the ASCII
// space. Controls, other spaces, format characters, private-use characters,
// surrogates and noncharacters are not. (Unassigned code points are treated as
// printable; telling them apart would need the whole character database.)
inline bool IsPrintRune(std::uint32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r >= 0x80 && r <= 0xA0) return false;
  if (r == 0xAD) return false;
  switch (r) {
    case 0x061C: case 0x06DD: case 0x070F: case 0x08E2: case 0x1680: case 0x180E: case 0x202F:
    case 0x205F: case 0x3000: case 0xFEFF: case 0x110BD: case 0x110CD: case 0xE0001:
      return false;
  }
  if (r >= 0x0600 && r <= 0x0605) return false;
  if (r >= 0x2000 && r <= 0x200F) return false;
  if (r >= 0x2028 && r <= 0x202E) return false;
  if (r >= 0x2060 && r <= 0x206F) return false;
  if (r >= 0xD800 && r <= 0xF8FF) return false;  // surrogates and private use
  if (r >= 0xFDD0 && r <= 0xFDEF) return false;
  if (r >= 0xFFF9 && r <= 0xFFFB) return false;
  if ((r & 0xFFFE) == 0xFFFE) return false;
  if (r >= 0xE0020 && r <= 0xE007F) return false;
  if (r >= 0xF0000) return false;
  return true;
}

}  // namespace vintrel::tmpl::detail
