// Graphviz on Windows: the static libraries of scripts/build-win-deps.sh,
// whose two plugins (the dot layout, the core renderers with SVG) are linked
// in and registered here, as there is no plugin folder to load them from.
// No cairo, hence no PNG.
#include <graphviz/gvplugin.h>

#include "diagram/diagram.h"
#include "diagram/renderers.h"

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

namespace vintrel::diagram {

namespace {

const lt_symlist_t kBuiltins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {nullptr, nullptr},
};

}  // namespace

bool DrawsPng() { return false; }

const char* DiagramFont() { return "Arial"; }

GVC_t* NewGraphvizContext() { return gvContextPlugins(kBuiltins, 0); }

PngDrawing RenderPng(GVC_t*, Agraph_t*, double) {
  throw DiagramError("this build draws no PNG pictures (no bitmap renderer in its Graphviz)");
}

}  // namespace vintrel::diagram
