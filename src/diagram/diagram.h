// Entity-relationship diagrams of a schema: tables as boxes with their key
// and foreign-key columns, and one edge per foreign key. Two forms:
//
//  - a picture laid out by Graphviz's "dot" engine (linked as a library),
//    rendered as SVG (for web pages) and PNG (for word processors; not in
//    the Windows build, see DrawsPng);
//  - a Mermaid "erDiagram" text block, which the common Git hosting sites
//    draw inside Markdown.
//
// The input is a plain description of the schema (Schema below); this
// module knows nothing of the store or the documents (of ours it uses only
// core's UTF-8 decoder). Diagrams of the whole schema are meant for schemas
// within kWholeSchemaMaxTables tables and kWholeSchemaMaxForeignKeys foreign
// keys (FitsWholeSchemaDiagram); for every table there is its neighbourhood
// (Neighbourhood), the table and those one foreign key away.
//
// Where the drawing happens. Graphviz keeps global state (its error hooks,
// its plugin and font tables, the layout's statics), is not safe to call
// from two threads at once, leaks a little with every drawing, and on some
// graphs lays out for hours. So on Linux Draw hands the drawing to a drawing
// process: a child forked from this one (after Graphviz is loaded here), which
// draws one picture at a time and is replaced after a number of drawings or
// once its memory has grown, which gives back what Graphviz leaked. Up to
// kDrawingProcesses draw at once, so one long drawing holds up no more than
// its own caller; each drawing has a time and a memory budget (DrawBudget),
// beyond which its process is ended and Draw throws DrawingOverBudget. The
// Windows build has no fork: there Draw lays out in this process, one
// drawing at a time under a process-wide mutex, with no budget (the size rule
// is what keeps its drawings short). The Mermaid text and the schema helpers
// are plain functions, safe anywhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::diagram {

// A column shown in a table's box: one of its key columns or foreign-key
// columns. `type` is the column's type as the catalogue gives it ("int(11)
// unsigned"); it may be empty.
struct Column {
  std::string name;
  std::string type;
  bool key = false;         // part of the primary key
  bool foreignKey = false;  // part of a foreign key
};

// A table: its name, the columns its box shows (in table order), and an
// optional link target for its box in the SVG ("#orders", say).
struct Table {
  std::string name;
  std::vector<Column> columns;
  std::string link;
};

// A foreign key: `fromTable`.`fromColumns` refer to `toTable`.`toColumns`.
// A key whose table is not among the schema's tables is drawn towards a
// box of that name with a dashed border and no columns.
struct ForeignKey {
  std::string name;
  std::string fromTable;
  std::vector<std::string> fromColumns;
  std::string toTable;
  std::vector<std::string> toColumns;
};

struct Schema {
  std::vector<Table> tables;
  std::vector<ForeignKey> foreignKeys;
};

// Graphviz refused the graph or failed to lay it out or render it.
struct DiagramError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A drawing that ran over its budget (DrawBudget): it took longer than its
// time or needed more than its memory, and was stopped.
struct DrawingOverBudget : DiagramError {
  enum class Limit { Time, Memory };
  DrawingOverBudget(Limit limit, const std::string& what) : DiagramError(what), limit(limit) {}
  Limit limit;
};

// The largest schema drawn whole: beyond either bound the picture is too
// large to read on a page, and dot's layout time grows with the foreign keys
// far faster than with the tables. In bench/diagram, 300 tables whose 450
// foreign keys each point at an earlier table (the common shape: child
// tables refer to their parents) lay out in half a second, with 900 keys in
// 11 s; with keys in every direction, 300 tables with 450 keys take 5 to
// 15 s, 200 with 400 and 60 with 300 about 11 s, 60 with 600 45 s. The rule
// admits the common shapes up to 300 tables; the time budget (DrawBudget)
// stops the densely linked schemas it still admits.
inline constexpr std::size_t kWholeSchemaMaxTables = 300;
inline constexpr std::size_t kWholeSchemaMaxForeignKeys = 450;

// True when `schema` has at most kWholeSchemaMaxTables tables and at most
// kWholeSchemaMaxForeignKeys foreign keys.
bool FitsWholeSchemaDiagram(const Schema& schema);

// The table named `table` and every table one foreign key away from it in
// either direction (the first table of a name counts), with the foreign keys
// that have `table` at one end; the table comes first, then its neighbours
// in schema order. Empty when the schema has no such table.
Schema Neighbourhood(const Schema& schema, std::string_view table);

// What one drawing may take before it is stopped (Linux; the Windows build
// draws in process and keeps no budget). The time is the wall-clock time of
// the drawing (after a wait for a free drawing process, if any); the memory
// is how much the drawing process's resident memory may grow during it.
struct DrawBudget {
  std::chrono::milliseconds time = std::chrono::seconds(30);
  std::size_t memoryBytes = std::size_t{1} << 30;
};

// How many drawing processes draw at once (Linux); a further Draw waits for
// one of them to be free.
inline constexpr int kDrawingProcesses = 2;

// What Draw produces.
struct DrawOptions {
  bool svg = true;
  bool png = true;
  // Resolution of the PNG, lowered when the picture would otherwise have
  // more than `pngMaxPixels` pixels (each costs four bytes while it is drawn).
  double pngDpi = 144;
  std::size_t pngMaxPixels = 6'000'000;
  // When above zero, the largest the PNG will be printed, in inches: a
  // larger picture is shrunk to fit there, so it is drawn with pngDpi
  // pixels an inch of that printed size rather than of its own.
  double pngMostWidthInches = 0;
  double pngMostHeightInches = 0;
  DrawBudget budget{};
};

struct Picture {
  std::string svg;  // a whole SVG document, starting with its XML declaration
  std::string png;
  double widthPoints = 0;  // the layout's size in points (1/72 inch)
  double heightPoints = 0;
  int pngWidth = 0;  // pixels
  int pngHeight = 0;
  double pngDpi = 0;  // the resolution the PNG was drawn at (pngWidth / pngDpi inches wide)
};

// Whether this build draws PNGs. The Windows build's Graphviz has no bitmap
// renderer: there Draw makes SVG only, and asking it for a PNG throws
// DiagramError.
bool DrawsPng();

// Lays `schema` out with dot and renders the formats `options` asks for,
// each from the one layout (in a drawing process on Linux, see above).
// Throws DrawingOverBudget when the drawing ran over options.budget, and
// DiagramError when Graphviz cannot be loaded or refuses the graph, or the
// drawing process cannot be started or failed.
Picture Draw(const Schema& schema, const DrawOptions& options = {});

// The Graphviz source Draw lays out (for inspection and tests).
std::string DotSource(const Schema& schema);

// The SVG element of a whole SVG document, without the XML declaration,
// doctype and comments before it, for placing inside an HTML page.
std::string_view InlineSvg(std::string_view svgDocument);

// A Mermaid erDiagram of `schema`, starting with the line "erDiagram" and
// ending with a line feed, without the Markdown fence. Every name comes out
// in a form the Mermaid grammar accepts: plain when it is a plain word,
// quoted otherwise; a column name that is no plain word is written with
// "_" for the characters Mermaid refuses and shown in full as the
// attribute's comment.
std::string MermaidErDiagram(const Schema& schema);

}  // namespace vintrel::diagram
