// The diagrams of the Word document: each one a PNG part in word/media,
// referred to by a relationship of the body part and shown by an inline
// drawing in a paragraph of its own, at its drawn size unless that is larger
// than the page's text area; or, for a diagram not drawn, a paragraph with
// the note in its place.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "docs/doc_diagrams.h"
#include "docs/error.h"
#include "docs/word_layout.h"
#include "render/files.h"

namespace vintrel::docs {

namespace {

// Word measures drawings in English Metric Units: 914400 an inch, 12700 a
// point, 635 a twip.
constexpr double kEmuPerInch = 914400;
constexpr long long kEmuPerTwip = 635;
// The most a picture takes: the text width, and most of the text height of
// the A4 page (its heading and label stay on the page above it).
constexpr long long kMostWidthEmu = kTableListTwips * kEmuPerTwip;
constexpr long long kMostHeightEmu = 12000 * kEmuPerTwip;
// A table's diagram is printed at this resolution, also when shrunk to fit
// the page (it is drawn with fewer pixels then): sharp enough on paper, and
// each takes half the time of one at 144 dpi (bench/diagram).
constexpr double kPngDpi = 96;
// The whole-schema diagram, at most one a document and usually shrunk to
// the page, keeps more (within diagram::DrawOptions' pixel budget).
constexpr double kWholeSchemaDpi = 144;

constexpr std::string_view kRelationshipsPart = "/word/_rels/document.xml.rels";

std::string RelationshipId(int n) { return "rIdDiagram" + std::to_string(n); }
std::string MediaName(int n) { return "diagram" + std::to_string(n) + ".png"; }

}  // namespace

WordPictures::WordPictures(std::string partsDir) : parts_(std::move(partsDir)) {}

void WordPictures::Append(const DocDiagrams& diagrams, const DiagramRef& ref, std::string& out) {
  diagram::DrawOptions options{.svg = false, .png = true, .pngDpi = kPngDpi};
  if (ref.whole) {
    // One picture, shrunk to the page: drawn at its own size, with the
    // pixels to read its names when the reader zooms in.
    options.pngDpi = kWholeSchemaDpi;
  } else {
    options.pngMostWidthInches = kMostWidthEmu / kEmuPerInch;
    options.pngMostHeightInches = kMostHeightEmu / kEmuPerInch;
  }
  DocPicture drawn = diagrams.Draw(ref, options);
  if (!drawn.note.empty()) {
    // The note holds no text of the schema: nothing to escape.
    out.append("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>").append(drawn.note).append("</w:t></w:r></w:p>");
    return;
  }
  const diagram::Picture& picture = drawn.picture;
  int n = count_ + 1;
  try {
    // The media folder only when there are pictures: a document without
    // them holds exactly the parts it held before diagrams existed.
    if (n == 1) render::PathCreateIfNotExist(parts_ + "/word/media");
    render::FileCreate(picture.png, parts_ + "/word/media/" + MediaName(n));
  } catch (const render::FileError& e) {
    throw DocError(DocError::Kind::Failed, e.what());
  }
  count_ = n;

  double dpi = picture.pngDpi > 0 ? picture.pngDpi : kPngDpi;
  double cx = picture.pngWidth / dpi * kEmuPerInch, cy = picture.pngHeight / dpi * kEmuPerInch;
  double scale = std::min({1.0, kMostWidthEmu / std::max(cx, 1.0), kMostHeightEmu / std::max(cy, 1.0)});
  std::string size = "cx=\"" + std::to_string(std::llround(cx * scale)) + "\" cy=\"" +
                     std::to_string(std::llround(cy * scale)) + "\"";
  std::string id = std::to_string(n);
  out.append("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"
             "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent ")
      .append(size)
      .append("/><wp:docPr id=\"").append(id).append("\" name=\"diagram ").append(id).append("\"/>")
      .append("<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
              "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
              "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
              "<pic:nvPicPr><pic:cNvPr id=\"")
      .append(id).append("\" name=\"").append(MediaName(n)).append("\"/><pic:cNvPicPr/></pic:nvPicPr>")
      .append("<pic:blipFill><a:blip r:embed=\"").append(RelationshipId(n))
      .append("\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
              "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext ")
      .append(size)
      .append("/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
              "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>");
}

void WordPictures::WriteRelationships() const {
  if (count_ == 0) return;
  std::string path = parts_ + std::string(kRelationshipsPart);
  std::ifstream in(path, std::ios::binary);
  std::string rels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in) throw DocError(DocError::Kind::Failed, "read " + path);
  std::size_t end = rels.rfind("</Relationships>");
  if (end == std::string::npos) throw DocError(DocError::Kind::Failed, path + ": no relationships element");
  std::string added;
  for (int n = 1; n <= count_; ++n)
    added.append("<Relationship Id=\"").append(RelationshipId(n))
        .append("\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"media/")
        .append(MediaName(n)).append("\"/>");
  rels.insert(end, added);
  try {
    render::FileCreate(rels, path);
  } catch (const render::FileError& e) {
    throw DocError(DocError::Kind::Failed, e.what());
  }
}

}  // namespace vintrel::docs
