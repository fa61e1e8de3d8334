// Context transitions over template text: given the context at the start of
// a run of literal text, find the context at its end. This is a small HTML
// tokenizer that also follows attribute values, URLs, JavaScript (strings,
// regular expressions, comments) and CSS (strings, url(...), comments) as far
// as an escaper needs to.
#include <algorithm>
#include <cstring>
#include <string>

#include "tmpl/context.h"
#include "tmpl/utf8.h"

namespace vintrel::tmpl::detail {
namespace {

using Result = std::pair<Context, std::size_t>;

Context Err(std::string msg) { return ErrorContext(std::move(msg), kNoPos); }

// Position of the first byte of s that occurs in chars, or npos when none does; callers test
// against npos before using the index.
std::size_t IndexAny(std::string_view s, std::string_view chars) {
  std::size_t i = s.find_first_of(chars);
  return i;
}

bool AsciiAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool AsciiAlphaNum(unsigned char c) { return AsciiAlpha(c) || (c >= '0' && c <= '9'); }

// Lowercases ASCII letters only; every other byte, including each byte of a multi-byte UTF-8
// sequence, is copied unchanged, so the length never changes.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// ASCII case-insensitive equality; strings of different lengths never match, and non-ASCII bytes
// must be identical.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Returns the first index at or after i that is not HTML white space, or s.size() when the rest is
// all space; vertical tab is not treated as space here.
std::size_t EatWhiteSpace(std::string_view s, std::size_t i) {
  for (std::size_t j = i; j < s.size(); ++j) {
    switch (s[j]) {
      case ' ': case '\t': case '\n': case '\f': case '\r': break;
      default: return j;
    }
  }
  return s.size();
}

// Quotes a byte string for error messages.
std::string Q(std::string_view s, std::size_t max = std::string_view::npos) {
  // Escapes only the quote, the backslash and control bytes; bytes of 0x80 and above are copied as
  // they are, and max caps the number of input bytes shown, as in Q(s, 32), with no marker that
  // the text was cut.
  std::string out = "\"";
  std::size_t n = std::min(s.size(), max);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

// Only these four elements have content that is not ordinary HTML text; every other name, in any
// letter case, gives Element::None.
Element ElementByName(std::string_view name) {
  std::string l = Lower(name);
  if (l == "script") return Element::Script;
  if (l == "style") return Element::Style;
  if (l == "textarea") return Element::Textarea;
  if (l == "title") return Element::Title;
  return Element::None;
}

// Largest j such that s[i:j] is a tag name, and the element it names.
std::pair<std::size_t, Element> EatTagName(std::string_view s, std::size_t i) {
  // No tag name unless the first byte is an ASCII letter; returning j == i tells TText that "<"
  // did not open a tag, as in "< b" or "<3".
  if (i == s.size() || !AsciiAlpha(static_cast<unsigned char>(s[i]))) return {i, Element::None};
  std::size_t j = i + 1;
  while (j < s.size()) {
    unsigned char x = static_cast<unsigned char>(s[j]);
    if (AsciiAlphaNum(x)) {
      ++j;
      continue;
    }
    // "x-y" and "x:y" but not "x-", "-y" or "x--y".
    if ((x == ':' || x == '-') && j + 1 < s.size() && AsciiAlphaNum(static_cast<unsigned char>(s[j + 1]))) {
      j += 2;
      continue;
    }
    break;
  }
  return {j, ElementByName(s.substr(i, j - i))};
}

// Largest j such that s[i:j] is an attribute name; an error for characters
// that have no business in one.
bool EatAttrName(std::string_view s, std::size_t i, std::size_t& j, Context& err) {
  // Stops at white space, "=" or ">" with j there; "/" is not a stop byte, so it becomes part of
  // the name. On a quote or "<" it fills err and returns false, with up to 32 bytes of s in the
  // message.
  for (j = i; j < s.size(); ++j) {
    switch (s[j]) {
      case ' ': case '\t': case '\n': case '\f': case '\r': case '=': case '>':
        return true;
      case '\'': case '"': case '<':
        err = Err(Q(s.substr(j, 1)) + " in attribute name: " + Q(s, 32));
        return false;
      default:
        break;
    }
  }
  // The name runs to the end of this text, which may continue it.
  j = s.size();
  return true;
}

// The state used for an element's body once its start tag closes: script gives JS, style gives
// CSS, textarea and title give RCDATA, anything else plain Text.
State ElementContentType(Element e) {
  switch (e) {
    case Element::Script: return State::JS;
    case Element::Style: return State::CSS;
    case Element::Textarea:
    case Element::Title: return State::RCDATA;
    default: return State::Text;
  }
}

// The state at the start of an attribute value; ScriptType, Srcdoc and None values are treated as
// plain Attr text with no inner structure.
State AttrStartState(Attr a) {
  switch (a) {
    case Attr::Script: return State::JS;
    case Attr::Style: return State::CSS;
    case Attr::URL: return State::URL;
    case Attr::Srcset: return State::Srcset;
    default: return State::Attr;
  }
}

Result TText(Context c, std::string_view s) {
  std::size_t k = 0;
  for (;;) {
    // A "<" as the last byte cannot yet be classified, so the whole text is consumed with c
    // unchanged and the next text is read in Text state.
    std::size_t i = s.find('<', k);
    if (i == std::string_view::npos || i + 1 == s.size()) return {c, s.size()};
    if (s.substr(i).starts_with("<!--")) {
      // d is a fresh Context, so no field of c is carried into the comment.
      Context d;
      d.state = State::HTMLCmt;
      return {d, i + 4};
    }
    // Step past "<"; for an end tag also past "/". A "</" at the very end is handled like a lone
    // "<".
    ++i;
    bool end = false;
    if (s[i] == '/') {
      if (i + 1 == s.size()) return {c, s.size()};
      end = true;
      ++i;
    }
    auto [j, e] = EatTagName(s, i);
    // A name follows: the tag is entered just after the name. End tags keep no element, so their
    // ">" leads to Text rather than to special content. Example: "a <b c" gives Tag state with 4
    // bytes consumed.
    if (j != i) {
      Context d;
      d.state = State::Tag;
      d.element = end ? Element::None : e;
      return {d, j};
    }
    // Not a tag, since j == i here; resume the search just after this "<".
    k = j;
  }
}

Result TTag(Context c, std::string_view s) {
  // Text that is all white space leaves the tag state unchanged.
  std::size_t i = EatWhiteSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  // End of the start tag: the element decides whether its body is JS, CSS, RCDATA or Text.
  if (s[i] == '>') {
    Context d;
    d.state = ElementContentType(c.element);
    d.element = c.element;
    return {d, i + 1};
  }
  std::size_t j;
  Context err;
  if (!EatAttrName(s, i, j, err)) return {err, s.size()};
  // EatAttrName stopped at once, for example on "=", so there is no name to read.
  if (i == j) return {Err("expected space, attr name, or end of tag, but got " + Q(s.substr(i))), s.size()};
  std::string name = Lower(s.substr(i, j - i));
  Attr attr = Attr::None;
  // Only a script element's type is tracked specially, so that ContextAfterText can check the
  // value's MIME type; other attribute kinds come from AttrType, and Plain or Unsafe map to
  // Attr::None.
  if (c.element == Element::Script && name == "type") {
    attr = Attr::ScriptType;
  } else {
    switch (AttrType(name)) {
      case ContentType::URL: attr = Attr::URL; break;
      case ContentType::CSS: attr = Attr::Style; break;
      case ContentType::JS: attr = Attr::Script; break;
      case ContentType::Srcset: attr = Attr::Srcset; break;
      case ContentType::HTML: attr = Attr::Srcdoc; break;
      default: break;
    }
  }
  Context d;
  // AttrName when the name may continue in the next text, AfterName when something followed it.
  d.state = j == s.size() ? State::AttrName : State::AfterName;
  d.element = c.element;
  d.attr = attr;
  return {d, j};
}

// Continues a name split across texts; c keeps the attr kind already chosen from the first part of
// the name.
Result TAttrName(Context c, std::string_view s) {
  std::size_t i;
  Context err;
  if (!EatAttrName(s, 0, i, err)) return {err, s.size()};
  if (i != s.size()) c.state = State::AfterName;
  return {c, i};
}

Result TAfterName(Context c, std::string_view s) {
  std::size_t i = EatWhiteSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  // Not "=": a valueless attribute. The byte is left unconsumed so TTag reads it as the next name
  // or the ">".
  if (s[i] != '=') {
    // A valueless attribute, or the end of the tag.
    c.state = State::Tag;
    return {c, i};
  }
  c.state = State::BeforeValue;
  return {c, i + 1};
}

// A leading quote chooses the delimiter and is consumed; for an unquoted value the first byte
// belongs to the value and the value ends at space or ">".
Result TBeforeValue(Context c, std::string_view s) {
  std::size_t i = EatWhiteSpace(s, 0);
  if (i == s.size()) return {c, s.size()};
  Delim delim = Delim::SpaceOrTagEnd;
  if (s[i] == '\'') {
    delim = Delim::SingleQuote;
    ++i;
  } else if (s[i] == '"') {
    delim = Delim::DoubleQuote;
    ++i;
  }
  c.state = AttrStartState(c.attr);
  c.delim = delim;
  return {c, i};
}

Result THTMLCmt(Context c, std::string_view s) {
  std::size_t i = s.find("-->");
  // A default Context follows the comment, and the three bytes of "-->" are consumed.
  if (i != std::string_view::npos) return {Context{}, i + 3};
  return {c, s.size()};
}

// Case-insensitive search for "</tag" followed by a separator; npos if absent.
std::size_t IndexTagEnd(std::string_view s, std::string_view tag) {
  // res counts the bytes removed from the front of s so that the returned index refers to the
  // original text.
  std::size_t res = 0;
  while (!s.empty()) {
    std::size_t i = s.find("</");
    if (i == std::string_view::npos) return std::string_view::npos;
    s.remove_prefix(i + 2);
    // Example: in "a</scripty></script>" the first match fails on "y", res reaches 9, and the
    // second "</" is found at 2 in the rest, giving 11.
    if (tag.size() <= s.size() && EqualFold(tag, s.substr(0, tag.size()))) {
      s.remove_prefix(tag.size());
      // The name must be followed by ">", space or "/"; "</script" at the very end does not match.
      // The '\0' test is needed because strchr also finds the string's terminator.
      if (!s.empty() && std::strchr("> \t\n\f/", s[0]) != nullptr && s[0] != '\0') return res + i;
      res += tag.size();
    }
    res += i + 2;
  }
  return std::string_view::npos;
}

// Names searched for by IndexTagEnd; other elements have no special end tag and give an empty
// name.
std::string_view SpecialTagEndMarker(Element e) {
  switch (e) {
    case Element::Script: return "script";
    case Element::Style: return "style";
    case Element::Textarea: return "textarea";
    case Element::Title: return "title";
    default: return {};
  }
}

// Body text of script, style, textarea or title ends just before the matching end tag; a default
// Context is returned at the "<" so the tag is processed afresh. With no element the whole text
// stays in c.
Result TSpecialTagEnd(Context c, std::string_view s) {
  if (c.element != Element::None) {
    std::size_t i = IndexTagEnd(s, SpecialTagEndMarker(c.element));
    if (i != std::string_view::npos) return {Context{}, i};
  }
  return {c, s.size()};
}

// A plain attribute value has no inner structure, so all of it is consumed with c unchanged.
Result TAttr(Context c, std::string_view s) { return {c, s.size()}; }

// Tracks only how far into a URL the text has gone: "/a?b" gives QueryOrFrag, "/a" after None
// gives PreQuery, and white space alone leaves url_part as it is. Srcset values use the same rule.
Result TURL(Context c, std::string_view s) {
  if (IndexAny(s, "#?") != std::string_view::npos) {
    c.url_part = UrlPart::QueryOrFrag;
  } else if (s.size() != EatWhiteSpace(s, 0) && c.url_part == UrlPart::None) {
    // URLs in attributes may be surrounded by spaces.
    c.url_part = UrlPart::PreQuery;
  }
  return {c, s.size()};
}

// ASCII-only; a non-ASCII identifier character ends the scan in NextJsCtx.
bool IsJSIdentPart(std::uint32_t r) {
  return r == '$' || (r >= '0' && r <= '9') || (r >= 'A' && r <= 'Z') || r == '_' || (r >= 'a' && r <= 'z');
}

// After these keywords an operand is expected, as in "return /x/", so a "/" opens a regular
// expression.
bool IsRegexpPrecederKeyword(std::string_view w) {
  static const char* const kWords[] = {"break", "case", "continue", "delete", "do", "else", "finally",
                                       "in", "instanceof", "return", "throw", "try", "typeof", "void"};
  for (const char* k : kWords)
    if (w == k) return true;
  return false;
}

// Strips trailing JavaScript white space, including U+2028 and U+2029.
std::string_view TrimRightJsSpace(std::string_view s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
      s.remove_suffix(1);
      continue;
    }
    if (s.size() >= 3 && s.ends_with("\xE2\x80\xA8")) {
      s.remove_suffix(3);
      continue;
    }
    if (s.size() >= 3 && s.ends_with("\xE2\x80\xA9")) {
      s.remove_suffix(3);
      continue;
    }
    break;
  }
  return s;
}

// Whether a "/" after these tokens starts a regular expression (rather than
// a division), judged from the last token.
JsCtx NextJsCtx(std::string_view s, JsCtx preceding) {
  // With nothing but space, the context from the previous text still decides.
  s = TrimRightJsSpace(s);
  if (s.empty()) return preceding;
  char c = s.back();
  std::size_t n = s.size();
  switch (c) {
    case '+':
    case '-': {
      // Count the trailing run of the same sign: "x +" has 1 and gives Regexp, "x++" has 2 and
      // gives DivOp, "x+++" has 3, read as "x++ +", and gives Regexp.
      std::size_t start = n - 1;
      while (start > 0 && s[start - 1] == c) --start;
      // "++" and "--" end an operand; a single "+" or "-" starts one.
      return ((n - start) & 1) == 1 ? JsCtx::Regexp : JsCtx::DivOp;
    }
    case '.':
      // A dot after a digit is a decimal point, as in "1.", ending a number; any other dot gives
      // Regexp.
      if (n != 1 && s[n - 2] >= '0' && s[n - 2] <= '9') return JsCtx::DivOp;
      return JsCtx::Regexp;
    case ',': case '<': case '>': case '=': case '*': case '%': case '&': case '|': case '^': case '?':
    case '!': case '~': case '(': case '[': case ':': case ';': case '{': case '}':
      return JsCtx::Regexp;
    default: {
      // Otherwise look at the trailing identifier run: a keyword such as "return" gives Regexp,
      // and any other word gives DivOp. After ")" or "]" the run is empty and not a keyword, so a
      // "/" there is a division.
      std::size_t j = n;
      while (j > 0 && IsJSIdentPart(static_cast<unsigned char>(s[j - 1]))) --j;
      if (IsRegexpPrecederKeyword(s.substr(j))) return JsCtx::Regexp;
      return JsCtx::DivOp;
    }
  }
}

// The comment state and opener length when `s` starts with one of the line
// comment openers JavaScript knows besides "//": the HTML-like "<!--" and
// "-->" that browsers keep for old pages, and the "#!" of a hashbang line;
// length 0 when it starts with none. They are taken anywhere outside
// strings, also where a browser would not: an apostrophe in such a comment
// must not look like the start of a string, and a comment in a script
// element is removed from the output anyway.
std::pair<State, std::size_t> JsLineCommentOpener(std::string_view s) {
  if (s.starts_with("<!--")) return {State::JSHTMLOpenCmt, 4};
  if (s.starts_with("-->")) return {State::JSHTMLCloseCmt, 3};
  if (s.starts_with("#!")) return {State::JSLineCmt, 2};
  return {State::JS, 0};
}

Result TJS(Context c, std::string_view s) {
  std::size_t i = 0;
  for (std::size_t k = 0;; k = i + 1) {
    // Quotes and "/" always change state; "<", "-" and "#" matter only when they open a comment.
    i = IndexAny(s.substr(k), "\"`'/<-#");
    if (i == std::string_view::npos) {
      // No special byte left: stay in JS, but remember what the last token means for a "/" in the
      // next text.
      c.js_ctx = NextJsCtx(s, c.js_ctx);
      return {c, s.size()};
    }
    i += k;
    // A quote or "/" ends the scan; "<", "-" and "#" are tested as comment openers first.
    if (s[i] != '<' && s[i] != '-' && s[i] != '#') break;
    if (auto [state, len] = JsLineCommentOpener(s.substr(i)); len != 0) {
      // What precedes the comment decides the meaning of a later "/".
      c.js_ctx = NextJsCtx(s.substr(0, i), c.js_ctx);
      c.state = state;
      return {c, i + len};
    }
    // Otherwise an operator, read with the text around it: in "a < /re/"
    // the "/" starts a regular expression.
  }
  // The tokens before the special byte decide how a "/" at i is read.
  c.js_ctx = NextJsCtx(s.substr(0, i), c.js_ctx);
  switch (s[i]) {
    // Inside a string the regexp/division question does not arise; TJSDelimited sets DivOp when
    // the string closes.
    case '"': c.state = State::JSDqStr; c.js_ctx = JsCtx::Regexp; break;
    case '\'': c.state = State::JSSqStr; c.js_ctx = JsCtx::Regexp; break;
    case '`': c.state = State::JSBqStr; c.js_ctx = JsCtx::Regexp; break;
    default:  // '/'
      if (i + 1 < s.size() && s[i + 1] == '/') {
        c.state = State::JSLineCmt;
        ++i;
      } else if (i + 1 < s.size() && s[i + 1] == '*') {
        c.state = State::JSBlockCmt;
        ++i;
      } else if (c.js_ctx == JsCtx::Regexp) {
        c.state = State::JSRegexp;
      } else if (c.js_ctx == JsCtx::DivOp) {
        c.js_ctx = JsCtx::Regexp;
      } else {
        // Neither reading is known, for example after a branch of the template that left js_ctx
        // unknown.
        return {Err("'/' could start a division or regexp: " + Q(s.substr(i), 32)), s.size()};
      }
  }
  return {c, i + 1};
}

Result TJSDelimited(Context c, std::string_view s) {
  // Bytes that can end the literal or need care: the backslash plus the closing quote by default,
  // and for a regexp also "[" and "]".
  std::string_view specials = "\\\"";
  switch (c.state) {
    case State::JSSqStr: specials = "\\'"; break;
    case State::JSBqStr: specials = "`\\"; break;
    case State::JSRegexp: specials = "\\/[]"; break;
    default: break;
  }
  std::size_t k = 0;
  bool in_charset = false;
  for (;;) {
    std::size_t i = s.find_first_of(specials, k);
    if (i == std::string_view::npos) break;
    switch (s[i]) {
      // A backslash hides the byte after it from the scan; a backslash as the last byte is an
      // error because what it escapes is not in this text.
      case '\\':
        ++i;
        if (i == s.size()) return {Err("unfinished escape sequence in JS string: " + Q(s)), s.size()};
        break;
      // Only regexps search for brackets; inside a charset, as in "/[/]/", a "/" does not close
      // the literal.
      case '[': in_charset = true; break;
      case ']': in_charset = false; break;
      default:  // the closing delimiter
        if (!in_charset) {
          // A string or regexp literal is an operand, so a following "/" is a division.
          c.state = State::JS;
          c.js_ctx = JsCtx::DivOp;
          return {c, i + 1};
        }
    }
    k = i + 1;
  }
  // The text ended inside a regexp charset, whose state c cannot record.
  if (in_charset) return {Err("unfinished JS regexp charset: " + Q(s)), s.size()};
  return {c, s.size()};
}

Result TBlockCmt(Context c, std::string_view s) {
  std::size_t i = s.find("*/");
  if (i == std::string_view::npos) return {c, s.size()};
  // The same handler serves JS and CSS block comments; the state tells which language to return
  // to.
  c.state = c.state == State::JSBlockCmt ? State::JS : State::CSS;
  return {c, i + 2};
}

Result TLineCmt(Context c, std::string_view s) {
  std::size_t i = std::string_view::npos;
  State end_state;
  // JS comments, including the "<!--", "-->" and "#!" kinds, end at CR, LF or the two Unicode line
  // separators; js_ctx keeps the value set before the comment.
  if (c.state != State::CSSLineCmt) {
    end_state = State::JS;
    for (std::size_t j = 0; j < s.size(); ++j) {
      if (s[j] == '\n' || s[j] == '\r' || s.substr(j).starts_with("\xE2\x80\xA8") || s.substr(j).starts_with("\xE2\x80\xA9")) {
        i = j;
        break;
      }
    }
  } else {
    // CSS line comments are not standard but browsers accept them; they end at a newline.
    end_state = State::CSS;
    i = IndexAny(s, "\n\f\r");
  }
  if (i == std::string_view::npos) return {c, s.size()};
  // The line terminator is not part of the comment.
  c.state = end_state;
  // The returned index points at the terminator, so the next text starts with it in JS or CSS.
  return {c, i};
}

// True when b ends with kw in any case and the character before it is not a CSS name character:
// "url" and " url" match, "myurl" does not. kw must be lowercase.
bool EndsWithCssKeyword(std::string_view b, std::string_view kw) {
  if (b.size() < kw.size()) return false;
  std::size_t i = b.size() - kw.size();
  if (i != 0) {
    auto [r, w] = DecodeLastRune(b.substr(0, i));
    if (IsCssNmchar(r)) return false;
  }
  return Lower(b.substr(i)) == kw;
}

// Removes trailing CSS white space; the '\0' test keeps strchr from matching its terminator.
std::string_view TrimCssSpaceRight(std::string_view s) {
  while (!s.empty() && std::strchr("\t\n\f\r ", s.back()) && s.back() != '\0') s.remove_suffix(1);
  return s;
}
// Removes leading CSS white space in the same way as TrimCssSpaceRight.
std::string_view TrimCssSpaceLeft(std::string_view s) {
  while (!s.empty() && std::strchr("\t\n\f\r ", s.front()) && s.front() != '\0') s.remove_prefix(1);
  return s;
}

Result TCSS(Context c, std::string_view s) {
  std::size_t k = 0;
  for (;;) {
    // Only an opening parenthesis, a quote or a slash can change the CSS state.
    std::size_t i = s.find_first_of("(\"'/", k);
    if (i == std::string_view::npos) return {c, s.size()};
    switch (s[i]) {
      case '(': {
        std::string_view p = TrimCssSpaceRight(s.substr(0, i));
        // Example: for "background: url( 'a.png')" the text before "(" ends with "url", j skips
        // the space to the quote, and the state becomes CSSSqURL just after that quote.
        if (EndsWithCssKeyword(p, "url")) {
          std::size_t j = s.size() - TrimCssSpaceLeft(s.substr(i + 1)).size();
          if (j != s.size() && s[j] == '"') {
            c.state = State::CSSDqURL;
            ++j;
          } else if (j != s.size() && s[j] == '\'') {
            c.state = State::CSSSqURL;
            ++j;
          } else {
            c.state = State::CSSURL;
          }
          return {c, j};
        }
        // Any other "(", such as "rgb(", is ordinary CSS.
        break;
      }
      case '/':
        // A lone "/", or one as the last byte, is not a comment opener and scanning goes on.
        if (i + 1 < s.size()) {
          if (s[i + 1] == '/') {
            c.state = State::CSSLineCmt;
            return {c, i + 2};
          }
          if (s[i + 1] == '*') {
            c.state = State::CSSBlockCmt;
            return {c, i + 2};
          }
        }
        break;
      case '"':
        c.state = State::CSSDqStr;
        return {c, i + 1};
      case '\'':
        c.state = State::CSSSqStr;
        return {c, i + 1};
    }
    k = i + 1;
  }
}

Result TCSSStr(Context c, std::string_view s) {
  // Bytes that close the literal, plus the backslash; an unquoted url(...) ends at white space or
  // ")".
  std::string_view end_and_esc;
  switch (c.state) {
    case State::CSSDqStr:
    case State::CSSDqURL: end_and_esc = "\\\""; break;
    case State::CSSSqStr:
    case State::CSSSqURL: end_and_esc = "\\'"; break;
    default: end_and_esc = "\\\t\n\f\r )"; break;  // unquoted url(...)
  }
  std::size_t k = 0;
  for (;;) {
    std::size_t i = s.find_first_of(end_and_esc, k);
    // No backslash remains after k, so decoding leaves the length unchanged and k + nread equals
    // s.size().
    if (i == std::string_view::npos) {
      std::string decoded = DecodeCss(s.substr(k));
      // TURL changes only url_part, so the string state is kept; this runs in every string state,
      // not only the URL ones.
      auto [c2, nread] = TURL(c, decoded);
      return {c2, k + nread};
    }
    if (s[i] == '\\') {
      ++i;
      // As in JS, the escaped byte must be in this text.
      if (i == s.size()) return {Err("unfinished escape sequence in CSS string: " + Q(s)), s.size()};
    } else {
      c.state = State::CSS;
      return {c, i + 1};
    }
    // Decode escapes so that a query mark written as an escape still counts: "a\3f b" decodes to
    // "a?b" and gives QueryOrFrag.
    c = TURL(c, DecodeCss(s.substr(0, i + 1))).first;
    k = i + 1;
  }
}

// Error and dead contexts absorb any text unchanged.
Result TError(Context c, std::string_view s) { return {c, s.size()}; }

// Each handler returns the new context and how many leading bytes it consumed, which may be fewer
// than s.size(); callers repeat on the rest.
Result Transition(const Context& c, std::string_view s) {
  switch (c.state) {
    case State::Text: return TText(c, s);
    case State::Tag: return TTag(c, s);
    case State::AttrName: return TAttrName(c, s);
    case State::AfterName: return TAfterName(c, s);
    case State::BeforeValue: return TBeforeValue(c, s);
    case State::HTMLCmt: return THTMLCmt(c, s);
    case State::RCDATA: return TSpecialTagEnd(c, s);
    case State::Attr: return TAttr(c, s);
    case State::URL:
    case State::Srcset: return TURL(c, s);
    case State::JS: return TJS(c, s);
    case State::JSDqStr:
    case State::JSSqStr:
    case State::JSBqStr:
    case State::JSRegexp: return TJSDelimited(c, s);
    case State::JSBlockCmt:
    case State::CSSBlockCmt: return TBlockCmt(c, s);
    case State::JSLineCmt:
    case State::JSHTMLOpenCmt:
    case State::JSHTMLCloseCmt:
    case State::CSSLineCmt: return TLineCmt(c, s);
    case State::CSS: return TCSS(c, s);
    case State::CSSDqStr:
    case State::CSSSqStr:
    case State::CSSDqURL:
    case State::CSSSqURL:
    case State::CSSURL: return TCSSStr(c, s);
    case State::Error:
    case State::Dead: return TError(c, s);
  }
  // Reached only for a value outside the enumerators.
  return TError(c, s);
}

// Parameters after ";" are dropped, then the type is lowercased and trimmed: "Text/JavaScript;
// charset=utf-8" matches "text/javascript". An empty or blank type gives an empty string, which is
// not in the list.
bool IsJSType(std::string_view mime) {
  std::size_t semi = mime.find(';');
  if (semi != std::string_view::npos) mime = mime.substr(0, semi);
  std::string m = Lower(mime);
  std::size_t b = m.find_first_not_of(" \t\n\r\v\f");
  std::size_t e = m.find_last_not_of(" \t\n\r\v\f");
  m = b == std::string::npos ? std::string() : m.substr(b, e - b + 1);
  static const char* const kTypes[] = {
      "application/ecmascript", "application/javascript", "application/json", "application/ld+json",
      "application/x-ecmascript", "application/x-javascript", "module", "text/ecmascript", "text/javascript",
      "text/javascript1.0", "text/javascript1.1", "text/javascript1.2", "text/javascript1.3",
      "text/javascript1.4", "text/javascript1.5", "text/jscript", "text/livescript", "text/x-ecmascript",
      "text/x-javascript"};
  for (const char* t : kTypes)
    if (m == t) return true;
  return false;
}

// Bytes that end an attribute value for each delimiter; an unquoted value ends at HTML white space
// or ">".
std::string_view DelimEnds(Delim d) {
  switch (d) {
    case Delim::DoubleQuote: return "\"";
    case Delim::SingleQuote: return "'";
    default: return " \t\n\f\r>";
  }
}

// Indexed by the enumerator's value, so the order must follow the declaration of State; the same
// holds for the name tables below. These names appear in ToString and in Mangle output.
const char* StateName(State s) {
  static const char* const kNames[] = {
      "stateText", "stateTag", "stateAttrName", "stateAfterName", "stateBeforeValue", "stateHTMLCmt",
      "stateRCDATA", "stateAttr", "stateURL", "stateSrcset", "stateJS", "stateJSDqStr", "stateJSSqStr",
      "stateJSBqStr", "stateJSRegexp", "stateJSBlockCmt", "stateJSLineCmt", "stateJSHTMLOpenCmt",
      "stateJSHTMLCloseCmt", "stateCSS", "stateCSSDqStr",
      "stateCSSSqStr", "stateCSSDqURL", "stateCSSSqURL", "stateCSSURL", "stateCSSBlockCmt",
      "stateCSSLineCmt", "stateError", "stateDead"};
  return kNames[static_cast<int>(s)];
}
const char* DelimName(Delim d) {
  static const char* const kNames[] = {"delimNone", "delimDoubleQuote", "delimSingleQuote", "delimSpaceOrTagEnd"};
  return kNames[static_cast<int>(d)];
}
const char* UrlPartName(UrlPart u) {
  static const char* const kNames[] = {"urlPartNone", "urlPartPreQuery", "urlPartQueryOrFrag", "urlPartUnknown"};
  return kNames[static_cast<int>(u)];
}
const char* JsCtxName(JsCtx j) {
  static const char* const kNames[] = {"jsCtxRegexp", "jsCtxDivOp", "jsCtxUnknown"};
  return kNames[static_cast<int>(j)];
}
const char* AttrName(Attr a) {
  static const char* const kNames[] = {"attrNone", "attrScript", "attrScriptType", "attrStyle",
                                       "attrURL",  "attrSrcset", "attrSrcdoc"};
  return kNames[static_cast<int>(a)];
}
const char* ElementName(Element e) {
  static const char* const kNames[] = {"elementNone", "elementScript", "elementStyle", "elementTextarea", "elementTitle"};
  return kNames[static_cast<int>(e)];
}

}  // namespace

// True for the HTML, JS and CSS comment states.
bool IsComment(State s) {
  switch (s) {
    case State::HTMLCmt: case State::JSBlockCmt: case State::JSLineCmt: case State::JSHTMLOpenCmt:
    case State::JSHTMLCloseCmt: case State::CSSBlockCmt: case State::CSSLineCmt:
      return true;
    default:
      return false;
  }
}

// True while inside a start tag; a plain Attr value counts, but values in URL, JS or CSS states do
// not.
bool IsInTag(State s) {
  switch (s) {
    case State::Tag: case State::AttrName: case State::AfterName: case State::BeforeValue: case State::Attr:
      return true;
    default:
      return false;
  }
}

// Debug form listing every field in a fixed order, with the error message or "<nil>" at the end.
std::string Context::ToString() const {
  std::string s = "{";
  s += StateName(state);
  s += " ";
  s += DelimName(delim);
  s += " ";
  s += UrlPartName(url_part);
  s += " ";
  s += JsCtxName(js_ctx);
  s += " ";
  s += AttrName(attr);
  s += " ";
  s += ElementName(element);
  s += err ? " " + err->message : " <nil>";
  return s + "}";
}

std::string Context::Mangle(const std::string& name) const {
  // A Text context leaves the name unchanged; any other context gets a suffix naming the state and
  // each field that differs from its default.
  if (state == State::Text) return name;
  std::string s = name + "$htmltemplate_" + StateName(state);
  if (delim != Delim::None) s += std::string("_") + DelimName(delim);
  if (url_part != UrlPart::None) s += std::string("_") + UrlPartName(url_part);
  // The default js_ctx is Regexp, so it is left out. Example: "t" in JS inside a double-quoted
  // script attribute gives "t$htmltemplate_stateJS_delimDoubleQuote_attrScript".
  if (js_ctx != JsCtx::Regexp) s += std::string("_") + JsCtxName(js_ctx);
  if (attr != Attr::None) s += std::string("_") + AttrName(attr);
  if (element != Element::None) s += std::string("_") + ElementName(element);
  return s;
}

std::pair<Context, std::size_t> ContextAfterText(Context c, std::string_view s) {
  if (c.delim == Delim::None) {
    // Outside attribute values, the text of a special element is cut just before its end tag so
    // that no handler reads past it.
    auto [c1, i] = TSpecialTagEnd(c, s);
    // Returns the default Context with 0 bytes, so the caller reads the end tag next in that
    // context.
    if (i == 0) return {c1, 0};  // an end tag such as </script> follows at once
    return Transition(c, s.substr(0, i));
  }
  // Inside an attribute value.
  std::size_t i = IndexAny(s, DelimEnds(c.delim));
  if (i == std::string_view::npos) i = s.size();
  if (c.delim == Delim::SpaceOrTagEnd) {
    // Characters that HTML parsers treat differently in unquoted values.
    std::size_t j = IndexAny(s.substr(0, i), "\"'<=`");
    // In an unquoted value these bytes are an error when they come before the end of the value.
    if (j != std::string_view::npos)
      return {Err(Q(s.substr(j, 1)) + " in unquoted attr: " + Q(s.substr(0, i))), s.size()};
  }
  if (i == s.size()) {
    // The value continues: follow it with character references decoded, so
    // that onclick="alert(&quot;x&quot;)" is seen as a string in JS.
    std::string u = UnescapeHtml(s);
    // The decoded text is shorter than s, so transitions loop over it until all is read while the
    // raw length is returned.
    std::string_view rest = u;
    while (!rest.empty()) {
      auto [c1, i1] = Transition(c, rest);
      // No progress and no state change would loop forever.
      if (i1 == 0 && c1.state == c.state) break;
      c = c1;
      rest.remove_prefix(i1);
    }
    return {c, s.size()};
  }
  // The value ends in this text: leave it and return to the tag.
  Element element = c.element;
  // A script whose type is not JavaScript holds no script.
  if (c.state == State::Attr && c.element == Element::Script && c.attr == Attr::ScriptType && !IsJSType(s.substr(0, i)))
    element = Element::None;
  // For an unquoted value the space or ">" is not consumed, so TTag reads it.
  if (c.delim != Delim::SpaceOrTagEnd) ++i;  // the closing quote
  // A fresh Context clears attr and delim; only the element is kept.
  Context d;
  d.state = State::Tag;
  d.element = element;
  return {d, i};
}

ContentType AttrType(std::string_view name) {
  // Each entry maps an attribute name to the content type of its value.
  struct E {
    const char* name;
    ContentType type;
  };
  using C = ContentType;
  static const E kAttrs[] = {
      {"accept", C::Plain}, {"accept-charset", C::Unsafe}, {"action", C::URL}, {"alt", C::Plain},
      {"archive", C::URL}, {"async", C::Unsafe}, {"autocomplete", C::Plain}, {"autofocus", C::Plain},
      {"autoplay", C::Plain}, {"background", C::URL}, {"border", C::Plain}, {"checked", C::Plain},
      {"cite", C::URL}, {"challenge", C::Unsafe}, {"charset", C::Unsafe}, {"class", C::Plain},
      {"classid", C::URL}, {"codebase", C::URL}, {"cols", C::Plain}, {"colspan", C::Plain},
      {"content", C::Unsafe}, {"contenteditable", C::Plain}, {"contextmenu", C::Plain}, {"controls", C::Plain},
      {"coords", C::Plain}, {"crossorigin", C::Unsafe}, {"data", C::URL}, {"datetime", C::Plain},
      {"default", C::Plain}, {"defer", C::Unsafe}, {"dir", C::Plain}, {"dirname", C::Plain},
      {"disabled", C::Plain}, {"draggable", C::Plain}, {"dropzone", C::Plain}, {"enctype", C::Unsafe},
      {"for", C::Plain}, {"form", C::Unsafe}, {"formaction", C::URL}, {"formenctype", C::Unsafe},
      {"formmethod", C::Unsafe}, {"formnovalidate", C::Unsafe}, {"formtarget", C::Plain}, {"headers", C::Plain},
      {"height", C::Plain}, {"hidden", C::Plain}, {"high", C::Plain}, {"href", C::URL},
      {"hreflang", C::Plain}, {"http-equiv", C::Unsafe}, {"icon", C::URL}, {"id", C::Plain},
      {"ismap", C::Plain}, {"keytype", C::Unsafe}, {"kind", C::Plain}, {"label", C::Plain},
      {"lang", C::Plain}, {"language", C::Unsafe}, {"list", C::Plain}, {"longdesc", C::URL},
      {"loop", C::Plain}, {"low", C::Plain}, {"manifest", C::URL}, {"max", C::Plain},
      {"maxlength", C::Plain}, {"media", C::Plain}, {"mediagroup", C::Plain}, {"method", C::Unsafe},
      {"min", C::Plain}, {"multiple", C::Plain}, {"name", C::Plain}, {"novalidate", C::Unsafe},
      {"open", C::Plain}, {"optimum", C::Plain}, {"pattern", C::Unsafe}, {"placeholder", C::Plain},
      {"poster", C::URL}, {"profile", C::URL}, {"preload", C::Plain}, {"pubdate", C::Plain},
      {"radiogroup", C::Plain}, {"readonly", C::Plain}, {"rel", C::Unsafe}, {"required", C::Plain},
      {"reversed", C::Plain}, {"rows", C::Plain}, {"rowspan", C::Plain}, {"sandbox", C::Unsafe},
      {"spellcheck", C::Plain}, {"scope", C::Plain}, {"scoped", C::Plain}, {"seamless", C::Plain},
      {"selected", C::Plain}, {"shape", C::Plain}, {"size", C::Plain}, {"sizes", C::Plain},
      {"span", C::Plain}, {"src", C::URL}, {"srcdoc", C::HTML}, {"srclang", C::Plain},
      {"srcset", C::Srcset}, {"start", C::Plain}, {"step", C::Plain}, {"style", C::CSS},
      {"tabindex", C::Plain}, {"target", C::Plain}, {"title", C::Plain}, {"type", C::Unsafe},
      {"usemap", C::URL}, {"value", C::Unsafe}, {"width", C::Plain}, {"wrap", C::Plain},
      {"xmlns", C::URL},
  };
  // "data-src" is classified as "src" and so as a URL.
  if (name.starts_with("data-")) {
    name.remove_prefix(5);
  } else if (std::size_t colon = name.find(':'); colon != std::string_view::npos) {
    if (name.substr(0, colon) == "xmlns") return C::URL;
    name.remove_prefix(colon + 1);
  }
  // Exact match, case-sensitive; TTag passes a lowercased name. The table takes priority over the
  // rules below.
  for (const E& e : kAttrs)
    if (name == e.name) return e.type;
  // Unknown names: "on..." holds JS, as in "onclick"; names containing "src", "uri" or "url", as
  // in "imgurl", hold URLs; the rest are Plain.
  if (name.starts_with("on")) return C::JS;
  if (name.find("src") != std::string_view::npos || name.find("uri") != std::string_view::npos ||
      name.find("url") != std::string_view::npos)
    return C::URL;
  return C::Plain;
}

// ASCII letters, digits, "-", "_" and every code point from 0x80 up, except surrogates and U+FFFE
// and U+FFFF.
bool IsCssNmchar(std::uint32_t r) {
  return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9') || r == '-' || r == '_' ||
         (r >= 0x80 && r <= 0xd7ff) || (r >= 0xe000 && r <= 0xfffd) || (r >= 0x10000 && r <= 0x10ffff);
}

namespace {
bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a hex digit; any other byte is treated as an uppercase letter. Also used for decimal
// digits, where the first branch applies.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
}  // namespace

// Undoes CSS backslash escapes; text without a backslash is returned as it is.
std::string DecodeCss(std::string_view s) {
  if (s.find('\\') == std::string_view::npos) return std::string(s);
  std::string b;
  b.reserve(s.size());
  while (!s.empty()) {
    std::size_t i = s.find('\\');
    if (i == std::string_view::npos) i = s.size();
    b.append(s.substr(0, i));
    s.remove_prefix(i);
    // A lone backslash at the end is dropped.
    if (s.size() < 2) break;
    if (IsHexDigit(s[1])) {
      std::size_t j = 2;
      while (j < s.size() && j < 7 && IsHexDigit(s[j])) ++j;
      std::uint32_t r = 0;
      for (std::size_t k = 1; k < j; ++k) r = r * 16 + static_cast<std::uint32_t>(HexDigit(s[k]));
      // Too large: drop the last digit and keep it as text; "\110000" decodes 0x11000 and leaves
      // the final "0".
      if (r > 0x10FFFF) {
        r /= 16;
        --j;
      }
      AppendRune(b, r);
      s.remove_prefix(j);
      // One white-space character after a hex escape belongs to the escape.
      if (!s.empty()) {
        if (s[0] == '\t' || s[0] == '\n' || s[0] == '\f' || s[0] == ' ') {
          s.remove_prefix(1);
        } else if (s[0] == '\r') {
          // CR LF counts as one white-space character.
          s.remove_prefix(s.size() >= 2 && s[1] == '\n' ? 2 : 1);
        }
      }
    } else {
      // Any other escaped character stands for itself: "\)" gives ")", copying all bytes of a
      // multi-byte character.
      auto [r, n] = DecodeRune(s.substr(1));
      b.append(s.substr(1, n));
      s.remove_prefix(1 + n);
    }
  }
  return b;
}

std::string UnescapeHtml(std::string_view s) {
  // With no "&" the text is returned as it is.
  std::size_t amp = s.find('&');
  if (amp == std::string_view::npos) return std::string(s);
  struct Named {
    const char* name;
    const char* value;
  };
  // Named references that decode to characters the escaper cares about
  // (ASCII punctuation and spaces), plus a few common ones.
  static const Named kNamed[] = {
      {"Tab;", "\t"}, {"NewLine;", "\n"}, {"excl;", "!"}, {"quot;", "\""}, {"QUOT;", "\""}, {"num;", "#"},
      {"dollar;", "$"}, {"percnt;", "%"}, {"amp;", "&"}, {"AMP;", "&"}, {"apos;", "'"}, {"lpar;", "("},
      {"rpar;", ")"}, {"ast;", "*"}, {"midast;", "*"}, {"plus;", "+"}, {"comma;", ","}, {"period;", "."},
      {"sol;", "/"}, {"colon;", ":"}, {"semi;", ";"}, {"lt;", "<"}, {"LT;", "<"}, {"equals;", "="},
      {"gt;", ">"}, {"GT;", ">"}, {"quest;", "?"}, {"commat;", "@"}, {"lsqb;", "["}, {"lbrack;", "["},
      {"bsol;", "\\"}, {"rsqb;", "]"}, {"rbrack;", "]"}, {"Hat;", "^"}, {"lowbar;", "_"}, {"UnderBar;", "_"},
      {"grave;", "`"}, {"DiacriticalGrave;", "`"}, {"lcub;", "{"}, {"lbrace;", "{"}, {"verbar;", "|"},
      {"vert;", "|"}, {"VerticalLine;", "|"}, {"rcub;", "}"}, {"rbrace;", "}"}, {"nbsp;", "\xC2\xA0"},
      {"copy;", "\xC2\xA9"}, {"reg;", "\xC2\xAE"}, {"hellip;", "\xE2\x80\xA6"}, {"mdash;", "\xE2\x80\x94"},
      {"ndash;", "\xE2\x80\x93"}, {"middot;", "\xC2\xB7"}, {"times;", "\xC3\x97"},
      // Legacy names that browsers also accept without the semicolon.
      {"amp", "&"}, {"AMP", "&"}, {"lt", "<"}, {"LT", "<"}, {"gt", ">"}, {"GT", ">"}, {"quot", "\""},
      {"QUOT", "\""}, {"nbsp", "\xC2\xA0"}, {"copy", "\xC2\xA9"}, {"reg", "\xC2\xAE"},
  };
  // Windows-1252 code points for numeric references 0x80 to 0x9F, as HTML decoding maps them.
  static const std::uint32_t kWin1252[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out(s.substr(0, amp));
  std::size_t src = amp;
  while (src < s.size()) {
    if (s[src] != '&') {
      out.push_back(s[src++]);
      continue;
    }
    std::string_view e = s.substr(src);
    // A trailing "&" stays literal.
    if (e.size() <= 1) {
      out.push_back('&');
      ++src;
      continue;
    }
    if (e[1] == '#') {
      // "&#" needs at least two more bytes to be a reference; shorter ones stay literal.
      if (e.size() <= 3) {
        out.push_back('&');
        ++src;
        continue;
      }
      std::size_t i = 2;
      bool hex = false;
      if (e[i] == 'x' || e[i] == 'X') {
        hex = true;
        ++i;
      }
      std::uint64_t x = 0;
      // i ends after the digits and after a ";" if one follows; a non-digit other than ";" is not
      // consumed.
      while (i < e.size()) {
        char c = e[i++];
        if (hex ? IsHexDigit(c) : (c >= '0' && c <= '9')) {
          // The value is capped at 0x7FFFFFFF, so long digit runs cannot wrap.
          x = std::min<std::uint64_t>(x * (hex ? 16 : 10) + static_cast<std::uint64_t>(HexDigit(c)), 0x7FFFFFFF);
          continue;
        }
        if (c != ';') --i;
        break;
      }
      // Too few bytes were read to hold digits, so "&" stays literal and the scan goes on after
      // it. Example: "&#39;" reads to i = 5 and decodes to "'".
      if (i <= 3) {
        out.push_back('&');
        ++src;
        continue;
      }
      std::uint32_t r = static_cast<std::uint32_t>(x);
      if (r >= 0x80 && r <= 0x9F) r = kWin1252[r - 0x80];
      else if (r == 0 || (r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) r = 0xFFFD;
      AppendRune(out, r);
      src += i;
      continue;
    }
    std::size_t i = 1;
    // The name runs over ASCII letters and digits; a ";" after it is included in the name.
    while (i < e.size()) {
      char c = e[i++];
      if (AsciiAlphaNum(static_cast<unsigned char>(c))) continue;
      if (c != ';') --i;
      break;
    }
    std::string_view name = e.substr(1, i - 1);
    bool done = false;
    if (!name.empty()) {
      // Table names carry their ";", so "&quot;" matches "quot;" exactly.
      for (const Named& n : kNamed) {
        if (name == n.name) {
          out += n.value;
          src += i;
          done = true;
          break;
        }
      }
      if (!done) {
        // Longest legacy name that prefixes the reference.
        for (std::size_t j = std::min<std::size_t>(name.size() - 1, 6); j > 1 && !done; --j) {
          for (const Named& n : kNamed) {
            if (std::strchr(n.name, ';') == nullptr && name.substr(0, j) == n.name) {
              out += n.value;
              src += j + 1;
              done = true;
              break;
            }
          }
        }
      }
    }
    // Unknown references are copied raw, including any ";".
    if (!done) {
      out.append(e.substr(0, i));
      src += i;
    }
  }
  return out;
}

}  // namespace vintrel::tmpl::detail
