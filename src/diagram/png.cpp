// PNG encoding with zlib: rows filtered with "up" (the drawings are mostly
// flat colour, so a row is mostly the one above it) and deflated at the
// fastest level, streamed so that only the compressed image is held.
#include "diagram/png.h"

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vintrel::diagram {

namespace {

void Put32(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// Appends a chunk: length, type, data, and the CRC of type and data.
void Chunk(std::string& out, const char (&type)[5], const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.append(type, 4).append(data);
  Put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start))));
}

class Deflater {
 public:
  Deflater() {
    if (deflateInit(&z_, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("zlib: deflateInit failed");
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Add(const unsigned char* data, std::size_t size, bool last) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    int flush = last ? Z_FINISH : Z_NO_FLUSH;
    do {
      unsigned char buffer[1 << 15];
      z_.next_out = buffer;
      z_.avail_out = sizeof buffer;
      if (deflate(&z_, flush) == Z_STREAM_ERROR) throw std::runtime_error("zlib: deflate failed");
      out_.append(reinterpret_cast<char*>(buffer), sizeof buffer - z_.avail_out);
    } while (z_.avail_out == 0);  // a full buffer may mean more output is waiting
  }

  std::string& out() { return out_; }

 private:
  z_stream z_{};
  std::string out_;
};

}  // namespace

std::string EncodePng(const unsigned char* pixels, int width, int height, int stride, double dpi) {
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no interlace

  std::string physical;
  auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  Put32(physical, perMetre);
  Put32(physical, perMetre);
  physical += '\x01';  // unit: metre

  Deflater deflater;
  std::vector<unsigned char> previous(static_cast<std::size_t>(width) * 3, 0);
  std::vector<unsigned char> current(previous.size());
  std::vector<unsigned char> filtered(previous.size() + 1);
  filtered[0] = 2;  // "up": each byte less the byte above it
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p;
      std::memcpy(&p, row + 4 * x, 4);
      // Premultiplied colour over white: what the drawing left
      // transparent (a fringe the background does not reach) comes out white.
      unsigned blank = 255 - (p >> 24);
      current[3 * x] = static_cast<unsigned char>(((p >> 16) & 0xFF) + blank);
      current[3 * x + 1] = static_cast<unsigned char>(((p >> 8) & 0xFF) + blank);
      current[3 * x + 2] = static_cast<unsigned char>((p & 0xFF) + blank);
    }
    for (std::size_t i = 0; i < current.size(); ++i) filtered[i + 1] = current[i] - previous[i];
    deflater.Add(filtered.data(), filtered.size(), y + 1 == height);
    previous.swap(current);
  }
  if (height == 0) deflater.Add(nullptr, 0, true);

  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "pHYs", physical);
  Chunk(png, "IDAT", deflater.out());
  Chunk(png, "IEND", "");
  return png;
}

}  // namespace vintrel::diagram
