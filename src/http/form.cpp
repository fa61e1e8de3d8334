// Form and query parsing (see form.h).
#include "http/form.h"

#include "core/text.h"

namespace vintrel::http {

namespace {

// Maps one hex digit of either case to 0 through 15. Anything else gives -1, which PercentDecode
// treats as a malformed escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Scans in insertion order, so with duplicate keys the first value added wins. A missing key gives
// nothing rather than an empty string.
std::optional<std::string> FormValues::Get(std::string_view key) const {
  for (const auto& [k, v] : items_)
    if (k == key) return v;
  return std::nullopt;
}

std::optional<std::string> PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // An escape needs two characters after the '%'. "a%4" (size 3, i 1) fails here, while "%41"
      // at the end (size 3, i 0) passes.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // For example, hi 4 and lo 1 give byte 65. The loop then skips past the two digits it used.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

FormValues ParseUrlEncoded(std::string_view text) {
  FormValues values;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Empty pairs are skipped, as in "a=1&&b=2" or after a trailing '&'.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view rawKey = pair.substr(0, eq);
    // A pair without '=' makes its whole text the key, with an empty value: "flag&b=2" gives
    // flag="" and b="2".
    std::string_view rawValue = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    auto key = PercentDecode(rawKey, true);
    auto value = PercentDecode(rawValue, true);
    // A malformed escape in either half drops the whole pair, and the later pairs still parse.
    if (key && value) values.Add(std::move(*key), std::move(*value));
  }
  return values;
}

// Only parameters after the first ';' are searched, and names match case-insensitively. One pair
// of surrounding quotes is stripped, so "multipart/form-data; Boundary=\"x\"" with name "boundary"
// gives x. An absent parameter also yields "".
std::string HeaderParam(std::string_view headerValue, std::string_view name) {
  size_t pos = headerValue.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = headerValue.substr(pos + 1);
    size_t next = rest.find(';');
    std::string_view part = TrimBlanks(rest.substr(0, next));
    size_t eq = part.find('=');
    if (eq != std::string_view::npos && EqualFoldAscii(TrimBlanks(part.substr(0, eq)), name)) {
      std::string_view v = TrimBlanks(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
    // next counts from rest, which starts one past pos, so the next ';' sits at pos + 1 + next.
    pos = next == std::string_view::npos ? next : pos + 1 + next;
  }
  return {};
}

std::optional<FormValues> ParseMultipart(std::string_view body, std::string_view boundary) {
  // Any text before the first delimiter is skipped as preamble.
  if (boundary.empty()) return std::nullopt;
  std::string delimiter = "--" + std::string(boundary);
  size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  FormValues values;
  pos += delimiter.size();
  for (;;) {
    // After each delimiter, "--" closes the body and CRLF starts a part. Anything else fails the
    // whole body.
    if (body.substr(pos, 2) == "--") return values;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    size_t headerEnd = body.find("\r\n\r\n", pos);
    if (headerEnd == std::string_view::npos) return std::nullopt;
    std::string_view headers = body.substr(pos, headerEnd - pos);
    size_t dataStart = headerEnd + 4;
    // A part's data ends before the CRLF that precedes the next delimiter, so that CRLF is not in
    // the value.
    size_t next = body.find("\r\n" + delimiter, dataStart);
    if (next == std::string_view::npos) return std::nullopt;
    std::string name;
    size_t lineStart = 0;
    while (lineStart <= headers.size()) {
      size_t lineEnd = headers.find("\r\n", lineStart);
      std::string_view line = headers.substr(lineStart, lineEnd - lineStart);
      size_t colon = line.find(':');
      if (colon != std::string_view::npos && EqualFoldAscii(TrimBlanks(line.substr(0, colon)), "Content-Disposition"))
        name = HeaderParam(line.substr(colon + 1), "name");
      if (lineEnd == std::string_view::npos) break;
      lineStart = lineEnd + 2;
    }
    // Parts without a name are dropped. If several Content-Disposition lines appear, the last one
    // sets the name.
    if (!name.empty()) values.Add(name, std::string(body.substr(dataStart, next - dataStart)));
    // Moves past the CRLF and the delimiter, so pos lands on the "--" or CRLF that follows.
    pos = next + 2 + delimiter.size();
  }
}

}  // namespace vintrel::http
