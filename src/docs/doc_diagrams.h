// The entity-relationship diagrams of a document: the whole schema after
// the table list, when it has a foreign key at all, and after each table's
// key sections the table with its neighbours one foreign key away, for a
// table with a foreign key in or out (a lone box would tell a reader
// nothing).
//
// A short note stands in place of a diagram that is not drawn, and the export
// goes on: the whole schema beyond the size rule
// (diagram::FitsWholeSchemaDiagram, in every format), or a drawing that ran
// over its budget (diagram::DrawBudget, in HTML and Word). The note says why
// and points to the diagrams of the tables, or, for a table's own diagram,
// to its key sections.
//
// The template engine escapes every value it prints, so a template cannot
// print a picture. A rendering prints a mark where each diagram goes (the
// record's SchemaDiagram and each table's Diagram, empty when there is no
// diagram), and each format's export then replaces the marks with its
// picture: inline SVG in HTML, a Mermaid erDiagram block in Markdown, a PNG
// drawing in Word (none in a build that draws no PNG, see ExportDocx). The
// marks carry a token made afresh for each export, so no text of the schema
// can pass for one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "diagram/diagram.h"
#include "docs/docs.h"

namespace vintrel::docs {

// The document's tables as a diagram: every table in document order, its box
// showing its key and foreign-key columns and linking to its section
// ("#<Fragment>"), and every foreign key of the document's tables (towards
// "schema.table" when it refers to another schema).
diagram::Schema DiagramSchemaOf(const DBTablesDTO& doc);

// Which diagram a mark stands for: the whole schema, or the neighbourhood of
// the document's table at `table`.
struct DiagramRef {
  bool whole = false;
  std::size_t table = 0;
};

// A diagram drawn for a document, or the note in its place.
struct DocPicture {
  diagram::Picture picture;
  std::string note;  // not empty: there is no picture, for the reason it gives
};

class DocDiagrams {
 public:
  // The diagrams `doc` has; with `enabled` false it has none (a document
  // without pictures, as the benchmark measures it). Each is drawn within
  // `budget`.
  explicit DocDiagrams(const DBTablesDTO& doc, bool enabled = true, diagram::DrawBudget budget = {});

  // The mark of the whole-schema diagram, or "" when there is none.
  std::string SchemaMark() const;
  // The mark of the diagram of the table at `table`, or "" when there is none.
  std::string TableMark(std::size_t table) const;

  // What the diagram of `ref` shows.
  diagram::Schema SchemaOf(const DiagramRef& ref) const;

  // The note in place of the diagram of `ref` when the size rule leaves it
  // out (the whole schema only), or "".
  std::string SizeNote(const DiagramRef& ref) const;

  // The diagram of `ref` drawn as `options` asks within the document's
  // budget, or the note in its place (SizeNote, or a drawing over its
  // budget). Throws diagram::DiagramError when it cannot be drawn otherwise.
  DocPicture Draw(const DiagramRef& ref, diagram::DrawOptions options) const;

  // Walks `rendered` in order, handing each stretch between marks to `text`
  // and each mark's diagram to `picture`.
  void Expand(std::string_view rendered, const std::function<void(std::string_view)>& text,
              const std::function<void(const DiagramRef&)>& picture) const;

 private:
  diagram::Schema schema_;
  std::vector<bool> linked_;  // per table: some foreign key has it at one end
  bool whole_ = false;
  diagram::DrawBudget budget_;
  std::string prefix_;  // the start of every mark of this export
};

// The diagram pictures of each format, replacing the mark of `ref`, or the
// note in their place.
// HTML: the SVG element (Graphviz layout), or the note as a paragraph.
void AppendHtmlDiagram(const DocDiagrams& diagrams, const DiagramRef& ref, std::string& out);
// Markdown: a fenced "mermaid" erDiagram block, with the document's CR LF
// line ends, or the note as a quoted paragraph.
void AppendMarkdownDiagram(const DocDiagrams& diagrams, const DiagramRef& ref, std::string& out);

// Word: each diagram a PNG part "word/media/diagram<n>.png" of the unpacked
// package in `partsDir`, with a relationship "rIdDiagram<n>" of the body part
// and a centred paragraph holding its inline drawing.
class WordPictures {
 public:
  explicit WordPictures(std::string partsDir);
  // Draws the diagram of `ref`, writes its PNG part and appends the
  // paragraph showing it to `out`, or appends a paragraph with the note in
  // its place. Throws DocError (Failed) when the part cannot be written and
  // diagram::DiagramError when it cannot be drawn.
  void Append(const DocDiagrams& diagrams, const DiagramRef& ref, std::string& out);
  // Adds the relationships of the pictures appended so far to the body
  // part's relationships. Throws DocError (Failed) when that part cannot be
  // read or written.
  void WriteRelationships() const;

 private:
  std::string parts_;
  int count_ = 0;
};

}  // namespace vintrel::docs
