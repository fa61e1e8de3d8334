// Names and comments in a Markdown document stay text.
//
// The document's values come from databases and users: a line feed in a
// comment would end a table row and could start a heading or a code fence
// that swallows the rest of the document, "|" would split a cell, and
// "[x](javascript:...)" would stay a live link. The Markdown template is
// rendered in the engine's HTML mode, which already writes "<", ">", "&" and
// quotes as entities; what is left is Markdown's own syntax. Names made of
// letters, digits, "_", "-", "." and blanks print exactly as before.
#pragma once

#include <string>
#include <string_view>

#include "tmpl/tmpl.h"

namespace vintrel::docs {

// `text` for a place in a line of a Markdown document: line ends become one
// blank each, and "\", "|", "[", "]" and "`" are escaped with "\".
std::string MarkdownInline(std::string_view text);

// `data` as the Markdown template sees it: every text in it, at any depth,
// through MarkdownInline, except the fields that carry the document's own
// marks and link targets (Bookmark, Fragment, RefBookmark, RefFragment,
// Diagram, SchemaDiagram). Borrows what `data` borrows.
tmpl::Value MarkdownSafe(tmpl::Value data);

}  // namespace vintrel::docs
