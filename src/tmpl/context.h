// The HTML parser state that the escaper tracks through template text: where
// in the document (text, tag, attribute name or value, URL, script, style,
// comment ...) the next byte of output will land. Each action is escaped for
// the context in force where it stands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tmpl/engine_only.h"

namespace vintrel::tmpl::detail {

enum class State : std::uint8_t {
  Text,         // element content
  Tag,          // inside a tag, before an attribute name or the end
  AttrName,     // inside an attribute name
  AfterName,    // after an attribute name, before "="
  BeforeValue,  // after "=", before the value
  HTMLCmt,      // inside <!-- -->
  RCDATA,       // inside <textarea> or <title>
  Attr,         // inside a plain attribute value
  URL,          // inside a URL attribute value
  Srcset,       // inside a srcset attribute value
  JS,           // script element or event handler
  JSDqStr, JSSqStr, JSBqStr, JSRegexp, JSBlockCmt, JSLineCmt,
  JSHTMLOpenCmt,   // after "<!--" in script: a comment to the end of the line
  JSHTMLCloseCmt,  // after "-->" in script: likewise
  CSS,          // style element or style attribute
  CSSDqStr, CSSSqStr, CSSDqURL, CSSSqURL, CSSURL, CSSBlockCmt, CSSLineCmt,
  Error,        // an error was found; it travels with the context
  Dead,         // unreachable, after {{break}} or {{continue}}
};

enum class Delim : std::uint8_t { None, DoubleQuote, SingleQuote, SpaceOrTagEnd };
enum class UrlPart : std::uint8_t { None, PreQuery, QueryOrFrag, Unknown };
enum class JsCtx : std::uint8_t { Regexp, DivOp, Unknown };
enum class Element : std::uint8_t { None, Script, Style, Textarea, Title };
enum class Attr : std::uint8_t { None, Script, ScriptType, Style, URL, Srcset, Srcdoc };

struct EscapeError {
  std::string message;
  std::uint32_t pos;  // byte offset in the template source
};

struct Context {
  State state = State::Text;
  Delim delim = Delim::None;
  UrlPart url_part = UrlPart::None;
  JsCtx js_ctx = JsCtx::Regexp;
  Attr attr = Attr::None;
  Element element = Element::None;
  const void* loop_node = nullptr;  // the break/continue that produced this context
  std::shared_ptr<const EscapeError> err;

  bool Eq(const Context& o) const {
    return state == o.state && delim == o.delim && url_part == o.url_part && js_ctx == o.js_ctx &&
           attr == o.attr && element == o.element && err == o.err;
  }
  std::string ToString() const;
  // Suffix that tells templates derived for different start contexts apart.
  std::string Mangle(const std::string& name) const;
};

inline Context ErrorContext(std::string message, std::uint32_t pos) {
  Context c;
  c.state = State::Error;
  c.err = std::make_shared<const EscapeError>(EscapeError{std::move(message), pos});
  return c;
}

inline constexpr std::uint32_t kNoPos = 0xFFFFFFFFu;

bool IsComment(State s);
bool IsInTag(State s);

// Consumes a prefix of `s` starting in context `c`; returns the context after
// it and the number of bytes consumed (always > 0 for non-empty input unless
// the context changes).
std::pair<Context, std::size_t> ContextAfterText(Context c, std::string_view s);

// Value types of attributes by name.
enum class ContentType : std::uint8_t { Plain, CSS, HTML, HTMLAttr, JS, JSStr, URL, Srcset, Unsafe };
ContentType AttrType(std::string_view lower_name);

// Decodes HTML character references as a browser does inside attribute
// values (numeric references and the named ones that matter to the escaper).
std::string UnescapeHtml(std::string_view s);

// CSS escapes ("\41 ") decoded.
std::string DecodeCss(std::string_view s);
bool IsCssNmchar(std::uint32_t r);

}  // namespace vintrel::tmpl::detail
