#!/usr/bin/env python3
"""Checks the slur anchor table and the octave-line labels in the code against the
description they were copied from. Run by hand: python3 tools/check_spanner_tables.py DOC
where DOC is the Markdown file that describes slurs and octave lines."""
import re
import sys
from pathlib import Path

here = Path(__file__).resolve().parent.parent


def doc_anchor_rows(text):
    rows = {}
    for line in text.splitlines():
        m = re.match(r"\|\s*(\d+)\s*\|\s*(\d), (\d)\s*\|\s*(\d), (\d)\s*\|\s*(\d+)\s*\|\s*(\d), (\d)\s*\|\s*(\d), (\d)\s*\|", line)
        if m:
            g = [int(x) for x in m.groups()]
            rows[g[0]] = g[1:5]
            rows[g[5]] = g[6:10]
    return rows


def code_anchor_rows(source):
    body = source[source.index("kCodes[16][4] = {"):]
    body = body[: body.index("};")]
    return {i: [int(x) for x in row] for i, row in
            enumerate(re.findall(r"\{(\d), (\d), (\d), (\d)\}", body))}


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    text = Path(sys.argv[1]).read_text()
    doc = doc_anchor_rows(text)
    code = code_anchor_rows((here / "engine/notation/elements/Slur.cpp").read_text())
    ok = len(doc) == 16 and doc == code
    print("slur anchor table:", "same" if ok else f"differs\n doc {doc}\n code {code}")
    octave = (here / "engine/notation/elements/Octave.cpp").read_text()
    for label in re.findall(r'\| \d \([^)]*\) \| "([^"]+)" \| "([^"]+)" \|', text):
        for part in label:
            if f'"{part}"' not in octave:
                print("octave label missing:", part)
                ok = False
    print("octave labels:", "same" if ok else "differ")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
