#!/usr/bin/env python3
"""Packs the Word package tpl/docx/db.docx from its parts in tpl/docx/package.

The program carries db.docx and replaces only its word/document.xml with the
rendered body (tpl/docx/document.xml); every other part is used as it is
here. Run this after changing a part and commit both:

    python3 tpl/docx/build_docx.py            # writes tpl/docx/db.docx
    python3 tpl/docx/build_docx.py -o X.docx  # writes elsewhere (tests compare)

The archive is reproducible: parts in a fixed order ([Content_Types].xml
first, then by name), a fixed time stamp and fixed permission bits, so an
unchanged package packs to the same entries.
"""
import argparse
import os
import sys
import zipfile
from xml.dom import minidom

HERE = os.path.dirname(os.path.abspath(__file__))
PARTS = os.path.join(HERE, "package")
STAMP = (2024, 1, 1, 0, 0, 0)


def part_names():
    names = []
    for root, _, files in os.walk(PARTS):
        for f in files:
            full = os.path.join(root, f)
            names.append(os.path.relpath(full, PARTS).replace(os.sep, "/"))
    first = "[Content_Types].xml"
    if first not in names:
        sys.exit("package has no [Content_Types].xml")
    return [first] + sorted(n for n in names if n != first)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("-o", "--output", default=os.path.join(HERE, "db.docx"))
    args = ap.parse_args()
    names = part_names()
    with zipfile.ZipFile(args.output, "w") as z:
        for name in names:
            with open(os.path.join(PARTS, name), "rb") as f:
                data = f.read()
            minidom.parseString(data)  # refuse to pack a part that is not well-formed XML
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o644 << 16
            z.writestr(info, data, compresslevel=9)
    print(f"{args.output}: {len(names)} parts")


if __name__ == "__main__":
    main()
