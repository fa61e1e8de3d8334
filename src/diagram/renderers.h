// The parts of Graphviz that differ between the builds. The Linux build
// uses the installed Graphviz with its plugins, the cairo renderer among
// them, which draws the PNGs. The Windows build links Graphviz's dot layout
// and core renderers (SVG) in statically and has no bitmap renderer: there
// Draw makes SVG only (DrawsPng). Internal to the diagram module; callers
// hold the Graphviz mutex.
#pragma once

#include <graphviz/gvc.h>

#include <string>

namespace vintrel::diagram {

// A new Graphviz context with this build's plugins.
GVC_t* NewGraphvizContext();

// The font the pictures name. Linux: "sans-serif", which the pango plugin
// measures with the fonts installed. Windows: "Arial", which every Windows
// machine has and Graphviz's built-in metrics know (any other name they
// measure as Times, narrower than a browser's sans-serif, so that names
// could run past their boxes; bold is measured as regular).
const char* DiagramFont();

struct PngDrawing {
  std::string png;  // empty when Graphviz failed to render
  int width = 0;    // pixels
  int height = 0;
};

// The laid-out `graph` as a PNG drawn at `dpi` (already set on the graph's
// drawing). Throws DiagramError where the build draws no PNG.
PngDrawing RenderPng(GVC_t* gvc, Agraph_t* graph, double dpi);

}  // namespace vintrel::diagram
