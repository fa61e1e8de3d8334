// The Graphviz functions the diagrams call, through one table.
//
// On Linux libgvc (and with it libcgraph and the libraries they need) is
// loaded when the first diagram is drawn: linked to the program, it would
// be loaded at every start and keep about half a megabyte resident in runs
// that draw none. A build that links Graphviz statically fills the table
// from the linked functions.
#pragma once

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

namespace vintrel::diagram {

// Every function of the table, each named once.
#define VINTREL_GRAPHVIZ_FUNCTIONS(F)                                                                    \
  F(agseterrf) F(agseterr) F(agmemread) F(agclose) F(gvContext) F(gvAddLibrary) F(gvLayout) F(gvFreeLayout) \
  F(gvRenderData) F(gvFreeRenderData)

struct GraphvizLibrary {
#define VINTREL_GRAPHVIZ_MEMBER(name) decltype(&::name) name;
  VINTREL_GRAPHVIZ_FUNCTIONS(VINTREL_GRAPHVIZ_MEMBER)
#undef VINTREL_GRAPHVIZ_MEMBER
};

// The table, the library loaded on the first call. Throws DiagramError
// naming the loader's reason when Graphviz or one of its functions cannot
// be found; a later call tries again.
const GraphvizLibrary& Graphviz();

}  // namespace vintrel::diagram
