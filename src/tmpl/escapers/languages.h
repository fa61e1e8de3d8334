// The escapers of each language, one file per language or family: HTML
// (html.cpp), URLs and srcset (url.cpp), JavaScript and JSON (js.cpp), CSS
// (css.cpp). Each writes straight into the output buffer and copies runs of
// harmless bytes in one piece. The replacement tables match those of the
// contextual autoescaping model byte for byte (for example "&#34;" and
// "&#43;" in HTML, "\u0022" in JavaScript strings, "\22" in CSS). Only
// escapers.cpp, which dispatches to them by function, and these files
// include this header.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "tmpl/engine_only.h"

namespace vintrel::tmpl::detail {

// What a filter writes instead of a value it refuses (after "#" in URLs).
inline constexpr std::string_view kFilterFailsafe = "ZgotmplZ";

// Replacement text for each ASCII byte; empty where the byte is kept.
using AsciiTable = std::array<std::string_view, 128>;

inline bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// HTML (html.cpp).
// Element content, RCDATA and quoted attribute values.
void HtmlEscape(std::string_view s, std::string& out);
// Unquoted attribute values.
void NospaceEscape(std::string_view s, std::string& out);
// A value printed as (part of) an attribute name: lower-cased ASCII letters
// and digits naming a plain attribute, else the failsafe.
void HtmlNameFilter(std::string_view s, std::string& out);
// The html function: HTML-escapes without touching "+".
void BuiltinHtml(std::string_view s, std::string& out);

// URLs (url.cpp).
// Passes relative URLs and the http, https and mailto schemes; anything else
// becomes "#ZgotmplZ".
void UrlFilter(std::string_view s, std::string& out);
// Percent-encodes what a URL may not hold as it is. With `norm`, reserved
// characters and existing %xx escapes are kept (the value is a whole URL or
// its path); without, everything but unreserved characters is encoded (the
// value is a query or fragment part).
void ProcessUrl(std::string_view s, bool norm, std::string& out);
// A srcset attribute value: a comma-separated list of URL and descriptor.
void SrcsetEscape(std::string_view s, std::string& out);
// The urlquery function: form encoding of a query component.
void BuiltinUrlquery(std::string_view s, std::string& out);

// JavaScript (js.cpp; the value escaper, JsValEscape, is in escapers.h).
// The body of a quoted or template string.
void JsStrEscape(std::string_view s, std::string& out);
// The body of a regular-expression literal.
void JsRegexpEscape(std::string_view s, std::string& out);
// The js function.
void BuiltinJs(std::string_view s, std::string& out);

// CSS (css.cpp).
// The body of a CSS string or url().
void CssEscape(std::string_view s, std::string& out);
// A value standing as a property value, keyword or identifier.
void CssValueFilter(std::string_view s, std::string& out);

}  // namespace vintrel::tmpl::detail
