// Small text helpers for protocol tokens, header names, file extensions and
// identifiers: ASCII case mapping and comparison (bytes outside ASCII, such
// as the parts of a UTF-8 character, are never changed or folded), trimming
// blanks, splitting at a separator, whole numbers, LIKE patterns and
// percent-encoding.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `s` with the ASCII letters A-Z in lower case.
inline std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// True when `a` and `b` are equal once ASCII letters are folded to one case.
inline bool EqualFoldAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// True when `s` begins with `prefix`, ASCII letters folded as in EqualFoldAscii.
inline bool StartsWithFoldAscii(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualFoldAscii(s.substr(0, prefix.size()), prefix);
}

// `s` without leading and trailing spaces and tabs (the optional white space
// around HTTP header values and parameters). For Unicode white space see
// TrimSpace in core/config.h.
inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The pieces of `text` between every `sep`: not trimmed, empty pieces kept,
// so "a,,b" gives {"a", "", "b"} and "" gives {""}.
inline std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Whole decimal number with an optional sign ("+" or "-"), nothing else:
// no blanks, no fraction, within int64. Empty on failure.
inline std::optional<int64_t> ParseWholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// `text` as a whole number (ParseWholeNumber), 0 when it is none: a record
// id as a client sends it (no record has id 0), or a count in catalogue text.
inline int64_t WholeNumberOrZero(std::string_view text) { return ParseWholeNumber(text).value_or(0); }

// The escape character of the patterns made by LikeContaining; the SQL says
// "LIKE ? ESCAPE '!'". Neither SQLite nor MySQL gives it a meaning of its own
// inside a quoted literal, whatever the SQL mode.
inline constexpr char kLikeEscape = '!';

// The LIKE pattern (with ESCAPE '!') of values containing `text` as it is
// typed: "%" + text + "%", with "%", "_" and "!" inside made literal.
inline std::string LikeContaining(std::string_view text) {
  std::string out = "%";
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '%' || c == '_' || c == kLikeEscape) out += kLikeEscape;
    out += c;
  }
  out += '%';
  return out;
}

// `s` with every byte other than ASCII letters, digits, "-", ".", "_", "~"
// and those in `alsoKept` written as "%" and two hex digits, in upper case
// unless `lowerHex`.
inline std::string PercentEncode(std::string_view s, std::string_view alsoKept = {}, bool lowerHex = false) {
  const char* hex = lowerHex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char ch : s) {
    bool kept = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                ch == '.' || ch == '_' || ch == '~' || (ch != 0 && alsoKept.find(static_cast<char>(ch)) != std::string_view::npos);
    if (kept) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

}  // namespace vintrel
