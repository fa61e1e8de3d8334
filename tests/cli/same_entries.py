#!/usr/bin/env python3
"""Compares two ZIP archives entry by entry: the same names in the same order
with the same bytes (timestamps aside). Exits 0 when they match; otherwise
prints the first difference and exits 1.

usage: same_entries.py A.zip B.zip
"""
import sys
import zipfile


def main(a, b):
    with zipfile.ZipFile(a) as za, zipfile.ZipFile(b) as zb:
        if za.namelist() != zb.namelist():
            print("entries differ:", za.namelist(), zb.namelist())
            return 1
        for name in za.namelist():
            if za.read(name) != zb.read(name):
                print("entry differs:", name)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
