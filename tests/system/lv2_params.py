"""Compares the parameters that an LV2 bundle declares in its Turtle with the
product's parameter table (lines of id, name, minimum, maximum, default on stdin).

    lv2_params.py BUNDLE_DIR < table

The framework writes each parameter as one block:
    plug:ID a lv2:Parameter ; rdfs:label "Name" ; ... lv2:default D ; lv2:minimum A ; lv2:maximum B .
and lists them as the plug-in's patch:writable properties."""

import glob
import re
import sys

bundle = sys.argv[1]
text = "\n".join(open(f, encoding="utf-8").read() for f in glob.glob(bundle + "/*.ttl"))

declared = {}
for block in re.finditer(r"plug:(\w+)\s+a lv2:Parameter\s*;(.*?)\s\.\s", text, re.S):
    body = block.group(2)
    field = lambda name: re.search(name + r"\s+([^;\n]+?)\s*(;|$)", body, re.M).group(1).strip()
    declared[block.group(1)] = (field("rdfs:label").strip('"'), float(field("lv2:minimum")),
                                float(field("lv2:maximum")), float(field("lv2:default")))

writable = re.search(r"patch:writable\s+(.*?)\s[;.]\s", text, re.S)
writable = re.findall(r"plug:(\w+)", writable.group(1)) if writable else []

problems = []
expected = [line.split("\t") for line in sys.stdin.read().splitlines() if line]
for pid, name, lo, hi, default in expected:
    got = declared.get(pid)
    want = (name, float(lo), float(hi), float(default))
    if got is None:
        problems.append("no parameter " + pid)
    elif got[0] != want[0] or any(abs(a - b) > 1e-6 for a, b in zip(got[1:], want[1:])):
        problems.append("%s is declared as %s, expected %s" % (pid, got, want))
if sorted(declared) != sorted(e[0] for e in expected):
    problems.append("declared parameters: %s" % sorted(declared))
if sorted(writable) != sorted(e[0] for e in expected):
    problems.append("writable properties: %s" % sorted(writable))

for p in problems:
    print("FAIL:", p, file=sys.stderr)
print("%d parameters declared" % len(declared))
sys.exit(1 if problems else 0)
