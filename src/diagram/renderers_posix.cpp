// Graphviz on Linux: the installed library and its plugins, loaded on the
// first drawing (graphviz_library.h), and PNGs drawn by Graphviz's cairo
// renderer into a device of our own ("vintrel_png"), which receives the
// drawn pixels and encodes them with EncodePng: Graphviz's own PNG device
// compresses hard and spends three quarters of a small diagram's time in zlib.
#include <graphviz/gvc.h>
#include <graphviz/gvcjob.h>
#include <graphviz/gvplugin.h>
#include <graphviz/gvplugin_device.h>

#include "diagram/diagram.h"
#include "diagram/graphviz_library.h"
#include "diagram/png.h"
#include "diagram/renderers.h"

namespace vintrel::diagram {

namespace {

// Where the vintrel_png device puts the PNG of the drawing being rendered
// (set only while the Graphviz mutex is held), and at what resolution.
struct RasterTarget {
  PngDrawing drawing;
  double dpi = 96;
};
RasterTarget* gRaster = nullptr;

// The device's "format" step: the cairo renderer has drawn the page into an
// ARGB32 image of job->width by job->height pixels at job->imagedata.
void FormatRaster(GVJ_t* job) {
  if (!gRaster || !job->imagedata) return;
  int width = static_cast<int>(job->width);
  int height = static_cast<int>(job->height);
  gRaster->drawing.png = EncodePng(reinterpret_cast<const unsigned char*>(job->imagedata), width, height,
                                   width * 4, gRaster->dpi);
  gRaster->drawing.width = width;
  gRaster->drawing.height = height;
}

gvdevice_engine_t gRasterEngine = {nullptr, FormatRaster, nullptr};
gvdevice_features_t gRasterFeatures = {GVDEVICE_DOES_TRUECOLOR, {0., 0.}, {0., 0.}, {96., 96.}};
// ":cairo": the device draws with the cairo renderer of Graphviz's pango
// plugin; having an engine of its own makes that renderer hand over the
// pixels instead of writing a PNG itself.
gvplugin_installed_t gRasterDevices[] = {{0, "vintrel_png:cairo", 0, &gRasterEngine, &gRasterFeatures},
                                         {0, nullptr, 0, nullptr, nullptr}};
gvplugin_api_t gRasterApis[] = {{API_device, gRasterDevices}, {static_cast<api_t>(0), nullptr}};
char gPackageName[] = "vintrel";
gvplugin_library_t gRasterLibrary = {gPackageName, gRasterApis};

}  // namespace

bool DrawsPng() { return true; }

const char* DiagramFont() { return "sans-serif"; }

GVC_t* NewGraphvizContext() {
  const GraphvizLibrary& gv = Graphviz();
  GVC_t* gvc = gv.gvContext();
  gv.gvAddLibrary(gvc, &gRasterLibrary);
  return gvc;
}

PngDrawing RenderPng(GVC_t* gvc, Agraph_t* graph, double dpi) {
  RasterTarget raster;
  raster.dpi = dpi;
  gRaster = &raster;
  struct Unhook {
    ~Unhook() { gRaster = nullptr; }
  } unhook;
  char* data = nullptr;
  unsigned int length = 0;
  const GraphvizLibrary& gv = Graphviz();
  gv.gvRenderData(gvc, graph, "vintrel_png", &data, &length);
  if (data) gv.gvFreeRenderData(data);
  return std::move(raster.drawing);
}

}  // namespace vintrel::diagram
