// A PNG encoder for the diagrams' drawings: fast rather than small, since
// a document may carry a thousand of them. Internal to the diagram module.
#pragma once

#include <string>

namespace vintrel::diagram {

// The PNG (8-bit RGB, with the resolution `dpi` recorded) of a drawing in
// cairo's ARGB32 layout, set on white: `height` rows of `stride` bytes, each
// pixel a native-endian 32-bit word 0xAARRGGBB with premultiplied colour.
std::string EncodePng(const unsigned char* pixels, int width, int height, int stride, double dpi);

}  // namespace vintrel::diagram
