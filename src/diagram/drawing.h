// Drawing a dot graph with Graphviz in the calling process, for the two ways
// Draw runs it (internal to the diagram module): on Linux inside a drawing
// process (drawing_process.cpp), on Windows in the program itself under
// GraphvizMutex (draw_in_process.cpp).
#pragma once

#include <mutex>
#include <string>

#include "diagram/diagram.h"

namespace vintrel::diagram {

// A picture, or why there is none.
struct Drawing {
  Picture picture;
  std::string error;  // empty when the picture was drawn
};

// Held by whoever calls Graphviz in this process: its error hook, plugin
// state and layout code use globals.
std::mutex& GraphvizMutex();

// Lays out `dot` with the dot engine and renders the formats `options` asks
// for (its budget is the caller's business). Graphviz's refusals and
// failures come back in Drawing::error: nothing is thrown but DiagramError
// when the Graphviz library cannot be loaded and std::bad_alloc, which the
// drawing process relies on (see drawing_process.cpp). The caller holds
// GraphvizMutex(), or is a drawing process, which has Graphviz to itself.
Drawing DrawHere(const std::string& dot, const DrawOptions& options);

}  // namespace vintrel::diagram
