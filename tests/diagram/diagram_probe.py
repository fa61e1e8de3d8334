#!/usr/bin/env python3
"""Reads a diagram's SVG and PNG the way an independent consumer would and
prints what the tests check, as JSON on standard output:

  svg.nodes   per node group (class "node"): the texts it shows
  svg.edges   the number of edge groups (class "edge")
  svg.links   the link targets in the picture
  png.width, png.height   from the image header
  png.inked   the share of pixels that are not (nearly) white
  png.corners the colours of the four corner pixels, [r, g, b] each

The SVG is parsed with the standard library's XML parser, so a picture that
is not well-formed fails here; the PNG is decoded (zlib, row filters), so a
broken image fails here too.

  diagram_probe.py SVG_FILE PNG_FILE   (either may be "-" to skip it)
"""
import json
import struct
import sys
import zlib
from xml.dom import minidom

XLINK = "http://www.w3.org/1999/xlink"


def texts(node):
    return ["".join(c.data for c in t.childNodes if c.nodeType == c.TEXT_NODE)
            for t in node.getElementsByTagName("text")]


def probe_svg(path):
    doc = minidom.parse(path)
    nodes, edges = [], 0
    for g in doc.getElementsByTagName("g"):
        cls = g.getAttribute("class")
        if cls == "node":
            nodes.append(texts(g))
        elif cls == "edge":
            edges += 1
    links = [a.getAttributeNS(XLINK, "href") or a.getAttribute("xlink:href")
             for a in doc.getElementsByTagName("a")]
    return {"nodes": nodes, "edges": edges, "links": [l for l in links if l]}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def probe_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("no PNG signature")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise SystemExit(f"unexpected PNG format depth={depth} colour={colour} interlace={interlace}")
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    inked = 0
    corners = []
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
        for x in range(0, stride, bpp):
            if bpp == 4 and line[x + 3] < 128:
                continue
            if min(line[x], line[x + 1], line[x + 2]) < 200:
                inked += 1
        if y in (0, height - 1):
            corners += [list(line[0:3]), list(line[stride - bpp:stride - bpp + 3])]
        prev = line
    return {"width": width, "height": height, "inked": inked / float(width * height), "corners": corners}


def main(svg, png):
    out = {}
    if svg != "-":
        out["svg"] = probe_svg(svg)
    if png != "-":
        out["png"] = probe_png(png)
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
