// Escaping functions applied to printed values: one per HTML context (text,
// attribute, unquoted attribute, URL parts, srcset, JavaScript value,
// string and regexp, CSS value and string, attribute and tag names) and the
// html, js and urlquery functions templates may call themselves. The
// escapers of each language live in escapers/ (see escapers/languages.h).
#pragma once

#include <string>
#include <string_view>

#include "tmpl/ast.h"
#include "tmpl/engine_only.h"
#include "tmpl/tmpl.h"

namespace vintrel::tmpl::detail {

// Applies the text-to-text function f to `in`, appending to `out`.
// (JsValEscaper given text encodes it as a JSON string.)
void ApplyEscaper(Func f, std::string_view in, std::string& out);

// The contextual JavaScript value escaper: v as a JSON value, padded with
// spaces where it could run into neighbouring tokens.
void JsValEscape(const Value& v, std::string& out);

// The text an escaper starts from for a value: the inserted escapers print
// nil as nothing; html, js and urlquery (evaluating their arguments like the
// functions of the same name) print it as "<no value>". Text values are
// returned without copying; others are formatted into `buf`.
std::string_view EscaperInput(Func first, const Value& v, std::string& buf);

}  // namespace vintrel::tmpl::detail
