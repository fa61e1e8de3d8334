#!/usr/bin/env python3
"""Reads a Word document the way an independent consumer would and prints
what the tests check, as JSON on standard output:

  parts      the package's part names in archive order
  xmlDecl    the first line of word/document.xml when it is a declaration
  tables     every table as rows of cell texts (python-docx)
  headings   (style name, text) of every heading paragraph
  paragraphs the text of every paragraph of the body outside the tables
  styles     the style ids of word/styles.xml by name
  bookmarks  the names of the bookmarks of the body, in order
  links      (anchor, text) of every internal hyperlink of the body, in order
  pictures   every inline picture python-docx finds, in order: its part name,
             the part's content type, its width and height in EMU and the
             image's own size in pixels (read from the image by python-docx)

Texts include runs inside hyperlinks, which python-docx before 1.0 leaves out
of a paragraph's text.

word/document.xml and every other XML part is parsed with the standard
library's XML parser first, so a part that is not well-formed fails here.
"""
import json
import sys
import zipfile
from xml.dom import minidom

import docx
from docx.text.run import Run

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def paragraph_text(p):
    return "".join(Run(r, p).text for r in p._p.xpath("./w:r | ./w:hyperlink/w:r"))


def cell_text(cell):
    return "\n".join(paragraph_text(p) for p in cell.paragraphs)


def main(path):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        for n in names:
            if n.endswith(".xml") or n.endswith(".rels"):
                minidom.parseString(z.read(n))
        body = z.read("word/document.xml")
        styles = minidom.parseString(z.read("word/styles.xml"))
        numbering = minidom.parseString(z.read("word/numbering.xml"))
    first = body.split(b"\n", 1)[0].decode()
    style_ids = {}
    for s in styles.getElementsByTagNameNS(W, "style"):
        name = s.getElementsByTagNameNS(W, "name")[0].getAttributeNS(W, "val")
        style_ids[name] = s.getAttributeNS(W, "styleId")
    levels = {}
    for num in numbering.getElementsByTagNameNS(W, "abstractNum"):
        for lvl in num.getElementsByTagNameNS(W, "lvl"):
            text = lvl.getElementsByTagNameNS(W, "lvlText")[0].getAttributeNS(W, "val")
            levels[lvl.getAttributeNS(W, "ilvl")] = text
    d = docx.Document(path)
    tables = [[[cell_text(c) for c in row.cells] for row in t.rows] for t in d.tables]
    headings = [[p.style.name, paragraph_text(p)] for p in d.paragraphs if p.style.name.startswith("Heading")]
    body = d.element.body
    bookmarks = [b.get("{%s}name" % W) for b in body.iter("{%s}bookmarkStart" % W)]
    links = [[h.get("{%s}anchor" % W), "".join(t.text or "" for t in h.iter("{%s}t" % W))]
             for h in body.iter("{%s}hyperlink" % W)]
    pictures = []
    for shape in d.inline_shapes:
        rid = shape._inline.graphic.graphicData.pic.blipFill.blip.embed
        part = d.part.related_parts[rid]
        pictures.append([str(part.partname), part.content_type, shape.width, shape.height,
                         part.image.px_width, part.image.px_height])
    section = d.sections[0]
    print(json.dumps({
        "parts": names,
        "xmlDecl": first if first.startswith("<?xml") else "",
        "tables": tables,
        "headings": headings,
        "paragraphs": [paragraph_text(p) for p in d.paragraphs],
        "styles": style_ids,
        "bookmarks": bookmarks,
        "links": links,
        "pictures": pictures,
        "levels": levels,
        "page": [section.page_width.twips, section.page_height.twips,
                 section.top_margin.twips, section.left_margin.twips],
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
