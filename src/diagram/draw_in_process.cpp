// Draw in the Windows build: there is no fork, so the drawing happens in the
// program itself, one at a time under the Graphviz mutex, and DrawOptions'
// budget is not kept (see diagram.h).
#include "diagram/diagram.h"
#include "diagram/drawing.h"

namespace vintrel::diagram {

Picture Draw(const Schema& schema, const DrawOptions& options) {
  std::string dot = DotSource(schema);
  std::lock_guard lock(GraphvizMutex());
  Drawing drawing = DrawHere(dot, options);
  if (!drawing.error.empty()) throw DiagramError(drawing.error);
  return std::move(drawing.picture);
}

}  // namespace vintrel::diagram
