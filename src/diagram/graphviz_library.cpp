// The Graphviz table (see graphviz_library.h).
#include "diagram/graphviz_library.h"

#include "diagram/diagram.h"

#ifndef _WIN32
#include "core/shared_library.h"
#endif

namespace vintrel::diagram {

namespace {

// libgvc needs libcgraph: functions of both are found through its handle.
constexpr const char* kGvcName = "libgvc.so.6";

GraphvizLibrary Load() {
  GraphvizLibrary table;
#ifdef _WIN32
#define VINTREL_GRAPHVIZ_LINKED(name) table.name = &::name;
  VINTREL_GRAPHVIZ_FUNCTIONS(VINTREL_GRAPHVIZ_LINKED)
#undef VINTREL_GRAPHVIZ_LINKED
#else
  try {
    SharedLibrary library(kGvcName);
#define VINTREL_GRAPHVIZ_LOADED(name) table.name = library.Get<decltype(&::name)>(#name);
    VINTREL_GRAPHVIZ_FUNCTIONS(VINTREL_GRAPHVIZ_LOADED)
#undef VINTREL_GRAPHVIZ_LOADED
  } catch (const SharedLibraryError& e) {
    throw DiagramError(std::string("graphviz cannot be loaded: ") + e.what());
  }
#endif
  return table;
}

}  // namespace

const GraphvizLibrary& Graphviz() {
  // A failed load leaves the static unset, so the next call tries again.
  static const GraphvizLibrary table = Load();
  return table;
}

}  // namespace vintrel::diagram
