// Pieces of the document exports below the DocGenService operations: the
// embedded templates, rendering a record, XML-safe text, replacing a file as
// a whole, and the Word export from given sources. Tests and benchmarks use
// them to drive one step with their own inputs.
#pragma once

#include <string>
#include <string_view>

#include "diagram/diagram.h"
#include "docs/docs.h"
#include "tmpl/tmpl.h"

namespace vintrel::docs {

inline constexpr std::string_view kHtmlTemplatePath = "tpl/single_doc/database.html";
inline constexpr std::string_view kMarkdownTemplatePath = "tpl/single_doc/db.md";
inline constexpr std::string_view kWordBodyTemplatePath = "tpl/docx/document.xml";
inline constexpr std::string_view kWordPackagePath = "tpl/docx/db.docx";

// Throws DocError (Refused, kNotAFileName) when `dbName` is not a plain
// file-name part (IsPlainFileNamePart), before anything is written.
inline constexpr std::string_view kNotAFileName = "数据库名含路径分隔符，不能用作文件名！";
void RequirePlainFileName(std::string_view dbName);

// The bytes of an embedded document template or package. Throws DocError
// (Template) when the program does not carry it.
std::string_view EmbeddedDocFile(std::string_view path);

// Parses a document template in the engine's HTML mode, with `functions`
// besides the built-in ones. Throws DocError (Template, the engine's
// message) when it cannot be parsed.
tmpl::Template ParseDocTemplate(std::string_view name, std::string_view text, tmpl::Functions functions = {});

class DocDiagrams;

// The document's tables as template data: each SysTables with what a
// section shows beside its fields (Bookmark, Fragment, Indexes, ForeignKeys,
// ReferencedBy, Diagram; see doc_tables.cpp). Borrows `doc` and `diagrams`;
// without `diagrams` no table has a diagram.
tmpl::Value DocTablesValue(const DBTablesDTO& doc, const DocDiagrams* diagrams = nullptr);

// Renders `doc` with `tpl`, appending to `out`, with the marks of
// `diagrams` where its diagrams go (the record's SchemaDiagram, each table's
// Diagram; none without `diagrams`). Throws the engine's tmpl::TemplateError
// when execution fails (`out` then holds the output up to the failure): a
// step of the Word export, the document itself for a page, so the export
// names the kind. `markdown` passes every name and comment through
// MarkdownSafe (markdown_text.h).
void RenderDoc(const tmpl::Template& tpl, const DBTablesDTO& doc, std::string& out,
               const DocDiagrams* diagrams = nullptr, bool markdown = false);

// Replaces, in place, everything XML 1.0 does not allow in a document with
// U+FFFD: control characters other than tab, line feed and carriage return,
// bytes that are not UTF-8, surrogates, and U+FFFE / U+FFFF. Text that is
// already allowed is left untouched (and not copied).
void SanitizeXmlText(std::string& text);

// Writes `content` as the file `dir`/`name`: first to a temporary file in
// `dir`, then renamed over the name, so the name never holds a partial file.
// Throws DocError (Output) with the file operation's text; the temporary
// file is removed on failure.
void WriteReplacing(std::string_view content, const std::string& dir, const std::string& name);

// Makes the output directory `dir` when it is missing. One that cannot be
// made is not reported here: writing the document into it fails next, and
// that failure, naming the file, is the one the user sees.
void MakeOutputDir(const std::string& dir);

// What an export puts in besides the record: the diagrams (doc_diagrams.h),
// which the benchmark also measures without, each drawn within `drawBudget`.
struct ExportOptions {
  bool diagrams = true;
  diagram::DrawBudget drawBudget{};
};

// Writes the HTML page or the Markdown file `fileName` for `doc` into
// `outDir` (see DocGenService::GenHtmlDoc and GenMD; the file-name rule and
// the record are the caller's). A diagram that cannot be drawn fails the
// export as a rendering does (DocError Output, nothing written); one left
// out by the size rule or stopped at its budget has a note in its place
// instead (doc_diagrams.h).
void ExportHtml(const DBTablesDTO& doc, const std::string& outDir, const std::string& fileName,
                const ExportOptions& options = {});
void ExportMarkdown(const DBTablesDTO& doc, const std::string& outDir, const std::string& fileName,
                    const ExportOptions& options = {});

// What a Word document is made from: a complete package and the template of
// its body part "word/document.xml".
struct WordSources {
  std::string_view package;
  std::string_view bodyTemplate;
};

// Writes the Word document `fileName` for `doc` into `outDir` (see
// DocGenService::GenFileDocx; the file-name rule and the record are the
// caller's). The working directory "<outDir>/tmp-<uuid>" is removed on
// every path, thrown DocError included.
void ExportDocx(const DBTablesDTO& doc, const std::string& outDir, const std::string& fileName,
                const WordSources& sources, const ExportOptions& options = {});

}  // namespace vintrel::docs
