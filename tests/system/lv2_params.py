"""Compares the parameters an LV2 bundle declares with the product's parameter table
(lines of id, name, minimum, maximum, default on stdin).

    lv2_params.py BUNDLE_DIR LV2INFO_OUTPUT < table

Each parameter is an input control port whose symbol is its id, with its name, range
and default, and nothing else declares it: no patch property, so that hosts that read
both list it once."""

import glob
import re
import sys

bundle, info = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
turtle = "\n".join(open(f, encoding="utf-8").read() for f in glob.glob(bundle + "/*.ttl"))

ports = {}
for block in re.split(r"\n\tPort \d+:\n", info)[1:]:
    field = lambda name: (re.search(r"^\t\t" + name + r":\s+(.*)$", block, re.M) or [None, None])[1]
    if "lv2core#ControlPort" in block and "lv2core#InputPort" in block:
        ports[field("Symbol")] = (field("Name"), field("Minimum"), field("Maximum"), field("Default"))

problems = []
expected = [line.split("\t") for line in sys.stdin.read().splitlines() if line]
for pid, name, lo, hi, default in expected:
    got = ports.get(pid)
    if got is None or None in got:
        problems.append("no input control port %s with a name, range and default" % pid)
        continue
    if got[0] != name or any(abs(float(a) - float(b)) > 1e-6 for a, b in zip(got[1:], (lo, hi, default))):
        problems.append("%s is declared as %s, expected %s" % (pid, got, (name, lo, hi, default)))
for word in ("patch:writable", "patch:readable", "a lv2:Parameter"):
    if word in turtle:
        problems.append("the bundle still declares parameters with %s" % word)

for p in problems:
    print("FAIL:", p, file=sys.stderr)
print("%d parameter ports declared" % sum(1 for e in expected if e[0] in ports))
sys.exit(1 if problems else 0)
