#!/usr/bin/env python3
"""Reads a Word document the way an independent consumer would and prints
what the tests check, as JSON on standard output:

  parts      the package's part names in archive order
  xmlDecl    the first line of word/document.xml when it is a declaration
  tables     every table as rows of cell texts (python-docx)
  headings   (style name, text) of every heading paragraph
  styles     the style ids of word/styles.xml by name

word/document.xml and every other XML part is parsed with the standard
library's XML parser first, so a part that is not well-formed fails here.
"""
import json
import sys
import zipfile
from xml.dom import minidom

import docx

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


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
    tables = [[[c.text for c in row.cells] for row in t.rows] for t in d.tables]
    headings = [[p.style.name, p.text] for p in d.paragraphs if p.style.name.startswith("Heading")]
    section = d.sections[0]
    print(json.dumps({
        "parts": names,
        "xmlDecl": first if first.startswith("<?xml") else "",
        "tables": tables,
        "headings": headings,
        "styles": style_ids,
        "levels": levels,
        "page": [section.page_width.twips, section.page_height.twips,
                 section.top_margin.twips, section.left_margin.twips],
    }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
