// URL escapers: the scheme filter (only relative URLs and http, https and
// mailto pass), percent-encoding of whole URLs and of their query and
// fragment parts, srcset lists (each URL filtered and normalised, its
// descriptor checked), and the urlquery function.
#include "tmpl/escapers/languages.h"

namespace vintrel::tmpl::detail {
namespace {

// Compares byte by byte after folding only A-Z, so non-ASCII bytes must match exactly.
bool EqualFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Relative URLs and the http, https and mailto schemes are safe.
bool IsSafeUrl(std::string_view s) {
  std::size_t colon = s.find(':');
  // No colon means no scheme, so the URL is relative.
  if (colon == std::string_view::npos) return true;
  std::string_view protocol = s.substr(0, colon);
  if (protocol.find('/') != std::string_view::npos) return true;
  return EqualFoldAscii(protocol, "http") || EqualFoldAscii(protocol, "https") || EqualFoldAscii(protocol, "mailto");
}

bool IsHtmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsHtmlSpaceOrAsciiAlnum(unsigned char c) {
  return IsHtmlSpace(c) || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Handles s[left, right). Leading HTML spaces are skipped, the URL runs to the next space, and the
// rest is a descriptor that may hold only spaces, ASCII letters and digits. " a.png 2x" passes,
// but "a.png 1.5x" holds a '.' in its descriptor and fails.
void FilterSrcsetElement(std::string_view s, std::size_t left, std::size_t right, std::string& out) {
  std::size_t start = left;
  while (start < right && IsHtmlSpace(static_cast<unsigned char>(s[start]))) ++start;
  std::size_t end = right;
  for (std::size_t i = start; i < right; ++i) {
    if (IsHtmlSpace(static_cast<unsigned char>(s[i]))) {
      end = i;
      break;
    }
  }
  std::string_view url = s.substr(start, end - start);
  if (IsSafeUrl(url)) {
    bool metadata_ok = true;
    for (std::size_t i = end; i < right; ++i) {
      if (!IsHtmlSpaceOrAsciiAlnum(static_cast<unsigned char>(s[i]))) {
        metadata_ok = false;
        break;
      }
    }
    if (metadata_ok) {
      // Leading spaces and the descriptor are copied as they were; only the URL is
      // percent-normalised.
      out.append(s.substr(left, start - left));
      ProcessUrl(url, true, out);
      out.append(s.substr(end, right - end));
      return;
    }
  }
  // Only this element is replaced; the other elements of the list are still written.
  out += "#";
  out += kFilterFailsafe;
}

}  // namespace

void UrlFilter(std::string_view s, std::string& out) {
  if (!IsSafeUrl(s)) {
    out += "#";
    out += kFilterFailsafe;
    return;
  }
  out.append(s);
}

void ProcessUrl(std::string_view s, bool norm, std::string& out) {
  // Lower-case hex. Each byte of a multi-byte character is encoded on its own, so "é" becomes
  // %c3%a9.
  static const char kHex[] = "0123456789abcdef";
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      // Reserved characters are kept only with norm; without it "a=b" becomes a%3db.
      case '!': case '#': case '$': case '&': case '*': case '+': case ',': case '/': case ':': case ';': case '=':
      case '?': case '@': case '[': case ']':
        if (norm) continue;
        break;
      case '-': case '.': case '_': case '~':
        continue;
      case '%':
        // With norm, a complete existing escape is kept and a stray '%' is encoded, so "%41%zz"
        // becomes "%41%25zz".
        if (norm && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) continue;
        break;
      default:
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    }
    out.append(s.data() + written, i - written);
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
    written = i + 1;
  }
  out.append(s.data() + written, s.size() - written);
}

void SrcsetEscape(std::string_view s, std::string& out) {
  std::size_t written = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Every comma splits, including one inside a URL.
    if (s[i] == ',') {
      FilterSrcsetElement(s, written, i, out);
      out.push_back(',');
      written = i + 1;
    }
  }
  FilterSrcsetElement(s, written, s.size(), out);
}

void BuiltinUrlquery(std::string_view s, std::string& out) {
  // Form encoding: upper-case hex and a space as '+', so "a b&c" becomes a+b%26c.
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
}

}  // namespace vintrel::tmpl::detail
