// Contextual autoescaping: walks the template from its start in the HTML
// text context, works out the context at every action, and rewrites the
// trees so that each printed value passes through the escapers for its
// context. Templates called from several contexts are cloned once per
// context. Text is rewritten too: HTML (and script/style) comments are
// removed, and "<" that begins no tag in element content becomes "&lt;".
#pragma once

#include <string>
#include <string_view>

#include "tmpl/ast.h"
#include "tmpl/engine_only.h"

namespace vintrel::tmpl::detail {

// Escapes the template `name` of `trees` (adding derived copies to `trees`).
// Throws PosError when the template cannot be escaped safely.
// `src` is the template source, for error messages.
void EscapeTemplates(TreeSet& trees, const std::string& name, std::string_view src);

}  // namespace vintrel::tmpl::detail
