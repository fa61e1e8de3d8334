// Graphviz pictures: the schema written as a dot graph (each table one node
// whose HTML-like label is a small table of its key and foreign-key columns,
// each foreign key one edge between the column rows), laid out by the dot
// engine and rendered to SVG and to PNG.
//
// The Graphviz context and the PNG renderer differ between the builds
// (renderers.h); where DrawHere runs differs too (drawing.h).
//
// Graphviz is called through its library (graphviz_library.h, loaded on
// the first drawing). DrawHere throws nothing of its own: a drawing process
// reports its failures as values (see drawing_process.cpp).
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "diagram/diagram.h"
#include "diagram/drawing.h"
#include "diagram/graphviz_library.h"
#include "diagram/renderers.h"
#include "diagram/text.h"

namespace vintrel::diagram {

namespace {

constexpr std::string_view kLineColour = "#5B6B7F";
constexpr std::string_view kHeaderColour = "#DCE6F2";
// The margin around the drawing, in inches (Graphviz's "pad").
constexpr double kPadInches = 0.2;

// Node names are "t<index>" (tables) and "m<index>" (tables the schema does
// not hold but a foreign key names), so that no table name needs escaping
// outside the labels.
struct NodeIds {
  std::map<std::string, std::string, std::less<>> byName;
  std::vector<std::string> missing;  // names of referenced tables not in the schema

  std::string IdOf(std::string_view name) {
    auto it = byName.find(name);
    if (it != byName.end()) return it->second;
    std::string id = "m" + std::to_string(missing.size());
    missing.emplace_back(name);
    byName.emplace(std::string(name), id);
    return id;
  }
};

std::string KeyMarks(const Column& c) {
  if (c.key && c.foreignKey) return "PK FK";
  return c.key ? "PK" : c.foreignKey ? "FK" : "";
}

std::string TableLabel(const Table& t) {
  std::string label = "<<TABLE BORDER=\"1\" CELLBORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"3\" COLOR=\"";
  label.append(kLineColour).append("\">");
  label.append("<TR><TD COLSPAN=\"2\" BGCOLOR=\"").append(kHeaderColour).append("\"><B>");
  label.append(LabelText(t.name)).append("</B></TD></TR>");
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const Column& c = t.columns[i];
    // Edges arrive at the name's cell from the left ("w<i>") and leave the
    // marks' cell to the right ("e<i>").
    label.append("<TR><TD ALIGN=\"LEFT\" PORT=\"w").append(std::to_string(i)).append("\">");
    label.append(LabelText(c.name)).append("</TD><TD ALIGN=\"RIGHT\" PORT=\"e").append(std::to_string(i));
    label.append("\"><FONT COLOR=\"");
    label.append(kLineColour).append("\">").append(KeyMarks(c)).append("</FONT></TD></TR>");
  }
  return label + "</TABLE>>";
}

// The port of the row of the first of `columns` in the box of `table` on
// its `side` ("e" or "w"), or "" (the box as a whole) when the box does not
// show that column. Edges run from the right side of the referring row to
// the left side of the referred row, as dot places referred tables to the
// right.
std::string PortOf(const Schema& s, const std::map<std::string, std::size_t, std::less<>>& index,
                   std::string_view table, const std::vector<std::string>& columns, std::string_view side) {
  auto it = index.find(table);
  if (it == index.end() || columns.empty()) return "";
  const auto& cols = s.tables[it->second].columns;
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (cols[i].name == columns.front()) return ":" + std::string(side) + std::to_string(i) + ":" + std::string(side);
  return "";
}

// Messages Graphviz reports during the current drawing.
std::string* gMessages = nullptr;

int CollectMessage(char* message) {
  if (gMessages && message) gMessages->append(message);
  return 0;
}

// The one Graphviz context of the process, made on first use and kept:
// making one loads the plugin configuration each time. A drawing process
// inherits the context of the program it was forked from.
GVC_t* Context() {
  static GVC_t* context = [] {
    const GraphvizLibrary& gv = Graphviz();
    gv.agseterrf(CollectMessage);
    gv.agseterr(AGERR);  // warnings (a font not found, say) are not failures
    return NewGraphvizContext();
  }();
  return context;
}

// A graph read and laid out; freed (layout, then graph) on every path.
class Layout {
 public:
  Layout(GVC_t* gvc, const std::string& dot) : gvc_(gvc), graph_(gv_.agmemread(dot.c_str())) {}
  ~Layout() {
    if (!graph_) return;
    if (laidOut_) gv_.gvFreeLayout(gvc_, graph_);
    gv_.agclose(graph_);
  }
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  Agraph_t* graph() const { return graph_; }
  bool Run() { return laidOut_ = graph_ && gv_.gvLayout(gvc_, graph_, "dot") == 0; }

  std::string Render(const char* format) {
    char* data = nullptr;
    unsigned int length = 0;
    if (gv_.gvRenderData(gvc_, graph_, format, &data, &length) != 0 || !data) {
      if (data) gv_.gvFreeRenderData(data);
      return {};
    }
    std::string out(data, length);
    gv_.gvFreeRenderData(data);
    return out;
  }

 private:
  const GraphvizLibrary& gv_ = Graphviz();  // loaded by Context() before any Layout
  GVC_t* gvc_;
  Agraph_t* graph_;
  bool laidOut_ = false;
};


}  // namespace

std::mutex& GraphvizMutex() {
  static std::mutex m;
  return m;
}

std::string DotSource(const Schema& schema) {
  std::string dot =
      "digraph schema {\n"
      "graph [rankdir=LR, charset=\"UTF-8\", bgcolor=\"white\", nodesep=0.25, ranksep=0.7, pad=" +
      std::to_string(kPadInches) + "];\n"
      "node [shape=plain, fontname=\"" + std::string(DiagramFont()) + "\", fontsize=10];\n"
      "edge [dir=both, arrowtail=crow, arrowhead=tee, arrowsize=0.7, color=\"";
  dot.append(kLineColour).append("\"];\n");

  NodeIds ids;
  std::map<std::string, std::size_t, std::less<>> index;
  for (std::size_t i = 0; i < schema.tables.size(); ++i) {
    const Table& t = schema.tables[i];
    std::string id = "t" + std::to_string(i);
    // The first table of a name is the one foreign keys point at.
    ids.byName.emplace(t.name, id);
    index.emplace(t.name, i);
    dot.append(id).append(" [label=").append(TableLabel(t));
    if (!t.link.empty()) dot.append(", href=").append(DotString(t.link));
    dot.append("];\n");
  }
  std::string edges;
  for (const auto& fk : schema.foreignKeys) {
    std::string from = ids.IdOf(fk.fromTable) + PortOf(schema, index, fk.fromTable, fk.fromColumns, "e");
    std::string to = ids.IdOf(fk.toTable) + PortOf(schema, index, fk.toTable, fk.toColumns, "w");
    edges.append(from).append(" -> ").append(to);
    if (!fk.name.empty()) edges.append(" [tooltip=").append(DotString(fk.name)).append("]");
    edges.append(";\n");
  }
  for (std::size_t i = 0; i < ids.missing.size(); ++i)
    dot.append("m").append(std::to_string(i)).append(" [shape=box, style=dashed, color=\"")
        .append(kLineColour).append("\", label=").append(DotString(ids.missing[i])).append("];\n");
  return dot + edges + "}\n";
}

Drawing DrawHere(const std::string& dot, const DrawOptions& options) {
  Drawing out;
  if (options.png && !DrawsPng()) {
    out.error = "this build draws no PNG pictures (no bitmap renderer in its Graphviz)";
    return out;
  }
  std::string messages;
  gMessages = &messages;
  struct Unhook {
    ~Unhook() { gMessages = nullptr; }
  } unhook;

  GVC_t* gvc = Context();
  Layout layout(gvc, dot);
  if (!layout.graph()) {
    out.error = "graphviz cannot read the diagram: " + messages;
    return out;
  }
  if (!layout.Run()) {
    out.error = "graphviz cannot lay out the diagram: " + messages;
    return out;
  }

  Picture& picture = out.picture;
  boxf bb = GD_bb(layout.graph());
  picture.widthPoints = bb.UR.x - bb.LL.x;
  picture.heightPoints = bb.UR.y - bb.LL.y;
  if (options.svg) {
    picture.svg = layout.Render("svg");
    if (picture.svg.empty()) {
      out.error = "graphviz cannot render SVG: " + messages;
      return out;
    }
  }
  if (options.png) {
    // Lower the resolution of a large picture so that its pixels stay
    // within the budget, and of one that will be printed smaller than its
    // size; the layout itself does not change.
    double width = picture.widthPoints / 72.0 + 2 * kPadInches, height = picture.heightPoints / 72.0 + 2 * kPadInches;
    double shrink = 1;
    if (options.pngMostWidthInches > 0) shrink = std::min(shrink, options.pngMostWidthInches / width);
    if (options.pngMostHeightInches > 0) shrink = std::min(shrink, options.pngMostHeightInches / height);
    double dpi = std::max(1.0, std::min(options.pngDpi * shrink,
                                        std::sqrt(static_cast<double>(options.pngMaxPixels) / (width * height))));
    GD_drawing(layout.graph())->dpi = dpi;
    PngDrawing drawing = RenderPng(gvc, layout.graph(), dpi);
    if (drawing.png.empty()) {
      out.error = "graphviz cannot render PNG: " + messages;
      return out;
    }
    picture.png = std::move(drawing.png);
    picture.pngWidth = drawing.width;
    picture.pngHeight = drawing.height;
    picture.pngDpi = dpi;
  }
  return out;
}

std::string_view InlineSvg(std::string_view svgDocument) {
  std::size_t at = svgDocument.find("<svg");
  return at == std::string_view::npos ? std::string_view() : svgDocument.substr(at);
}

}  // namespace vintrel::diagram
