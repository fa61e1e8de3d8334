// The escaping functions by name: ApplyEscaper hands each one to the escaper
// of its language (escapers/html.cpp, url.cpp, js.cpp, css.cpp).
#include "tmpl/escapers.h"

#include "tmpl/escapers/languages.h"
#include "tmpl/format.h"

namespace vintrel::tmpl::detail {

// The HTML, RCDATA and attribute escapers all share HtmlEscape; the two URL escapers differ only
// in the flag passed to ProcessUrl, which is true for the normalizer.
void ApplyEscaper(Func f, std::string_view in, std::string& out) {
  switch (f) {
    case Func::HtmlEscaper:
    case Func::RcdataEscaper:
    case Func::AttrEscaper: HtmlEscape(in, out); return;
    case Func::NospaceEscaper: NospaceEscape(in, out); return;
    // Appending nothing drops a value printed inside a comment from the output.
    case Func::CommentEscaper: return;
    case Func::HtmlNameFilter: HtmlNameFilter(in, out); return;
    case Func::UrlFilter: UrlFilter(in, out); return;
    case Func::UrlEscaper: ProcessUrl(in, false, out); return;
    case Func::UrlNormalizer: ProcessUrl(in, true, out); return;
    case Func::SrcsetEscaper: SrcsetEscape(in, out); return;
    case Func::JsStrEscaper: JsStrEscape(in, out); return;
    case Func::JsRegexpEscaper: JsRegexpEscape(in, out); return;
    case Func::JsValEscaper: JsValEscape(Value::TextRef(in), out); return;
    case Func::CssEscaper: CssEscape(in, out); return;
    case Func::CssValueFilter: CssValueFilter(in, out); return;
    case Func::Html: BuiltinHtml(in, out); return;
    case Func::Js: BuiltinJs(in, out); return;
    case Func::Urlquery: BuiltinUrlquery(in, out); return;
    // Any function not listed copies the text unchanged.
    default: out.append(in); return;
  }
}

std::string_view EscaperInput(Func first, const Value& v, std::string& buf) {
  if (v.kind() == Value::Kind::Text) return v.AsText();
  if (v.IsNil()) {
    // Nil prints as "<no value>" only when the pipeline starts with html, js or urlquery; any
    // other first function gets empty text.
    bool evaluates_args = first == Func::Html || first == Func::Js || first == Func::Urlquery;
    return evaluates_args ? std::string_view("<no value>") : std::string_view();
  }
  // Clearing buf first means the returned view covers only this value, and it stays valid only
  // until buf is next changed.
  buf.clear();
  AppendValue(buf, v);
  return buf;
}

}  // namespace vintrel::tmpl::detail
