// The entity-relationship diagrams of a document: the whole schema after
// the table list, when it is small enough to be drawn whole and has a
// foreign key at all, and after each table's key sections the table with its
// neighbours one foreign key away, for a table with a foreign key in or out
// (a lone box would tell a reader nothing).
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

class DocDiagrams {
 public:
  // The diagrams `doc` has; with `enabled` false it has none (a document
  // without pictures, as the benchmark measures it).
  explicit DocDiagrams(const DBTablesDTO& doc, bool enabled = true);

  // The mark of the whole-schema diagram, or "" when there is none.
  std::string SchemaMark() const;
  // The mark of the diagram of the table at `table`, or "" when there is none.
  std::string TableMark(std::size_t table) const;

  // What the diagram of `ref` shows.
  diagram::Schema SchemaOf(const DiagramRef& ref) const;

  // Walks `rendered` in order, handing each stretch between marks to `text`
  // and each mark's diagram to `picture`.
  void Expand(std::string_view rendered, const std::function<void(std::string_view)>& text,
              const std::function<void(const DiagramRef&)>& picture) const;

 private:
  diagram::Schema schema_;
  std::vector<bool> linked_;  // per table: some foreign key has it at one end
  bool whole_ = false;
  std::string prefix_;  // the start of every mark of this export
};

// The diagram pictures of each format, replacing a mark.
// HTML: the SVG element (Graphviz layout).
void AppendHtmlDiagram(const diagram::Schema& schema, std::string& out);
// Markdown: a fenced "mermaid" erDiagram block, with the document's CR LF
// line ends.
void AppendMarkdownDiagram(const diagram::Schema& schema, std::string& out);

// Word: each diagram a PNG part "word/media/diagram<n>.png" of the unpacked
// package in `partsDir`, with a relationship "rIdDiagram<n>" of the body part
// and a centred paragraph holding its inline drawing.
class WordPictures {
 public:
  explicit WordPictures(std::string partsDir);
  // Draws `schema` (the whole schema's diagram when `wholeSchema`, a
  // table's otherwise), writes its PNG part and appends the paragraph
  // showing it to `out`. Throws DocError (Failed) when the part cannot be
  // written and diagram::DiagramError when it cannot be drawn.
  void Append(const diagram::Schema& schema, bool wholeSchema, std::string& out);
  // Adds the relationships of the pictures appended so far to the body
  // part's relationships. Throws DocError (Failed) when that part cannot be
  // read or written.
  void WriteRelationships() const;

 private:
  std::string parts_;
  int count_ = 0;
};

}  // namespace vintrel::docs
