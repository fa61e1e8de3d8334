// Formatting of template values: the print, println and printf functions and
// the way every value prints when it is output. The rules follow the usual
// Go formatting conventions (%v, %d, %s, %q, %x, %t, %f ...), since the
// templates users bring are written against them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tmpl/engine_only.h"
#include "tmpl/tmpl.h"

namespace vintrel::tmpl::detail {

// Appends v as %v does: nil as "<nil>".
void AppendValue(std::string& out, const Value& v);
// print: operands formatted with %v, a space between two operands when
// neither is text.
void Sprint(std::string& out, const Value* args, std::size_t n);
// println: operands with %v separated by spaces, then a newline.
void Sprintln(std::string& out, const Value* args, std::size_t n);
// printf.
void Sprintf(std::string& out, std::string_view format, const Value* args, std::size_t n);

// Type name of a value as error messages and %T show it.
std::string TypeName(const Value& v);

// Double-quoted form with escapes (%q).
void AppendQuoted(std::string& out, std::string_view s, bool ascii_only = false);

// Shortest float forms: 'g' as %v prints, 'e' and 'f' as JSON needs them.
void AppendFloat(std::string& out, double v, char fmt, int prec);

}  // namespace vintrel::tmpl::detail
