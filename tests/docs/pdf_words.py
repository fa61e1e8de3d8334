#!/usr/bin/env python3
"""Prints the words of a PDF with their places, as JSON on standard output:
one list per page of [text, xMin, yMin, xMax, yMax] in points from the top
left, in the order pdftotext reads them. Zero-width spaces are taken out of
the texts (they only mark where a line may break), and words left empty by
that are dropped.
"""
import json
import subprocess
import sys
from xml.dom import minidom


def main(path):
    xhtml = subprocess.run(["pdftotext", "-bbox", path, "-"], check=True, capture_output=True).stdout
    doc = minidom.parseString(xhtml)
    pages = []
    for page in doc.getElementsByTagName("page"):
        words = []
        for w in page.getElementsByTagName("word"):
            text = "".join(n.data for n in w.childNodes if n.nodeType == n.TEXT_NODE).replace("\u200b", "")
            if text:
                words.append([text] + [float(w.getAttribute(a)) for a in ("xMin", "yMin", "xMax", "yMax")])
        pages.append(words)
    print(json.dumps(pages, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
