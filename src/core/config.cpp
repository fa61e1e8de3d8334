// INI-style settings reader (see config.h).
//
// Lines are read through a 4096-byte buffer: a longer line arrives in pieces
// of at most 4096 bytes and each piece is handled as a line of its own, except
// that the pieces of a comment line stay comment (a long comment must not
// hide a live setting in its tail). A setting whose line the limit cuts is
// kept as far as it was read, and reported with its line.
#include "core/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vintrel {

namespace {

constexpr size_t kLineBuffer = 4096;
constexpr std::string_view kKeyJoin = "=========";

// Decodes one UTF-8 code point at s[i]; returns its length (1 for bad bytes).
size_t DecodeAt(std::string_view s, size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

bool IsUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the white-space code point that ends at s[end-1], or 0.
size_t SpaceEndingAt(std::string_view s, size_t end) {
  for (size_t len = 1; len <= 4 && len <= end; ++len) {
    char32_t cp;
    size_t start = end - len;
    if (DecodeAt(s, start, cp) == len && IsUnicodeSpace(cp)) return len;
  }
  return 0;
}

}  // namespace

std::string_view TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    size_t len = DecodeAt(s, begin, cp);
    if (!IsUnicodeSpace(cp) || cp == 0xFFFD) break;
    begin += len;
  }
  size_t end = s.size();
  while (end > begin) {
    size_t len = SpaceEndingAt(s, end);
    if (len == 0) break;
    end -= len;
  }
  return s.substr(begin, end - begin);
}

std::string Config::CompositeKey(std::string_view section, std::string_view key) {
  std::string k(section);
  k += kKeyJoin;
  k += key;
  return k;
}

std::string Config::Read(std::string_view section, std::string_view key) const {
  auto it = Mymap.find(CompositeKey(section, key));
  return it == Mymap.end() ? std::string() : it->second;
}

bool Config::HandleLine(std::string_view raw, size_t lineNumber, bool cut) {
  std::string_view line = TrimSpace(raw);
  if (line.starts_with('#')) return true;

  size_t open = line.find('[');
  size_t close = line.rfind(']');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1) {
    section_ = std::string(TrimSpace(line.substr(open + 1, close - open - 1)));
    return false;
  }
  if (section_.empty()) return false;

  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view key = TrimSpace(line.substr(0, eq));
  if (key.empty()) return false;
  std::string_view value = TrimSpace(line.substr(eq + 1));
  // Trailing comments need a blank before them, so "a#b" and "http://x" survive.
  for (std::string_view marker : {"\t#", " #", "\t//", " //"}) {
    size_t at = value.find(marker);
    if (at != std::string_view::npos) value = value.substr(0, at);
  }
  value = TrimSpace(value);
  if (cut)
    warnings_.push_back(std::to_string(lineNumber) + ": the line is longer than " + std::to_string(kLineBuffer) +
                        " bytes: setting \"" + std::string(key) + "\" of [" + section_ + "] is cut there");
  if (value.empty()) return false;
  Mymap[CompositeKey(section_, key)] = std::string(value);
  return false;
}

void Config::LoadText(std::string_view text) {
  Mymap.clear();
  section_.clear();
  warnings_.clear();
  size_t pos = 0;
  size_t lineNumber = 1;
  bool inComment = false;  // the pieces before this one were a comment line's
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t avail = (nl == std::string_view::npos ? text.size() : nl) - pos;
    if (nl != std::string_view::npos && avail + 1 <= kLineBuffer) {
      std::string_view line = text.substr(pos, avail);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!inComment) HandleLine(line, lineNumber, false);
      inComment = false;
      ++lineNumber;
      pos = nl + 1;
    } else if (avail >= kLineBuffer) {
      // The buffer filled without a line end: hand over a full piece, but keep
      // a final "\r" back so a "\r\n" split across pieces is still one line end.
      std::string_view piece = text.substr(pos, kLineBuffer);
      if (piece.ends_with('\r')) piece.remove_suffix(1);
      if (!inComment) inComment = HandleLine(piece, lineNumber, true);
      pos += piece.size();
    } else {
      std::string_view line = text.substr(pos, avail);  // last line, no line end
      if (!inComment) HandleLine(line, lineNumber, false);
      pos = text.size();
    }
  }
}

void Config::InitConfig(const std::string& path) {
  Mymap.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("open " + path + ": " + std::strerror(errno));
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool failed = std::ferror(f);
  int err = errno;
  std::fclose(f);
  if (failed) throw std::runtime_error("read " + path + ": " + std::strerror(err));
  LoadText(text);
  for (auto& w : warnings_) w = path + ":" + w;
}

}  // namespace vintrel
