// Cleaning and escaping names for the diagram formats.
#include "diagram/text.h"

#include "core/utf8.h"

namespace vintrel::diagram {

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = DecodeUtf8At(text, i).length;
    // A length of zero gets U+FFFD for that one byte, and the scan moves one byte on, so the
    // following byte is tried as a fresh start.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else if (n == 1 && (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F)) {
      out += ' ';
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

std::string LabelText(std::string_view text) {
  std::string out;
  for (char c : CleanText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DotString(std::string_view text) {
  std::string out = "\"";
  for (char c : CleanText(text)) {
    // Escaping the backslash as well keeps sequences such as \N from being read as Graphviz
    // escapes.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace vintrel::diagram
