// Lexer and parser: template text to parse trees, one per named template.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tmpl/ast.h"
#include "tmpl/engine_only.h"

namespace vintrel::tmpl::detail {

// Internal failure carrying the byte offset it refers to; the public API turns
// it into a TemplateError with line and column.
struct PosError {
  std::string message;
  std::uint32_t pos;
};

// Deepest nesting of control structures and parenthesised pipelines accepted,
// so that no input can exhaust the stack of the recursive parser, escaper or
// executor.
inline constexpr int kMaxNesting = 200;

// Parses `text` into `trees`: the top level under `name`, each {{define}} and
// {{block}} under its own name. Names that are no built-in function are
// looked up in `functions` (may be null). Throws PosError.
void ParseTemplates(const std::string& name, std::string_view text, TreeSet& trees,
                    const Functions* functions = nullptr);

}  // namespace vintrel::tmpl::detail
