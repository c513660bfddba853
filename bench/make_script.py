#!/usr/bin/env python3
"""Writes a generated extraction script of about MB megabytes to stdout.

Usage: make_script.py SHAPE MB. Shapes: "ordinary", the bundled example
script repeated; "many_args", lines "v<n>=args.a<n>;" (millions of distinct
argument reads, each of which becomes a line in three documents and a name
in the result); "dense", lines "args.a<n>;" (even more reads per megabyte).
The last two end with "return 1;".
"""
import os
import sys

shape, mb = sys.argv[1], float(sys.argv[2])
target = int(mb * 1024 * 1024)
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "examples", "product-list.js")) as f:
    example = f.read()
lines = {
    "ordinary": (lambda n: example, ""),
    "many_args": (lambda n: "v%d=args.a%d;\n" % (n, n), "return 1;\n"),
    "dense": (lambda n: "args.a%d;\n" % n, "return 1;\n"),
}
if shape not in lines:
    sys.exit("unknown shape %r; use one of %s" % (shape, ", ".join(lines)))
line_of, ending = lines[shape]
parts, size, n = [], 0, 0
while size < target:
    line = line_of(n)
    parts.append(line)
    size += len(line)
    n += 1
sys.stdout.write("".join(parts) + ending)
