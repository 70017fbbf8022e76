#!/usr/bin/env python3
"""Checks the text tools' copied tables against the document they were copied from.

Usage: check_text_tool_tables.py <document.md>

Compares the symbol table and categories of app/dialogs/SymbolGrid.cpp, the types of text
of app/dialogs/FontDlg.cpp and the page sets of app/tools/PageTextTool.cpp with the
document's text. Run by hand while building; nothing in the build reads the document.
"""
import re
import sys
from pathlib import Path

root = Path(__file__).resolve().parent.parent


def expand(codes):
    out = []
    for part in re.split(r",\s*(?:then\s+)?", codes.strip()):
        m = re.match(r"(\d+) to (\d+)", part.strip())
        if m:
            out += list(range(int(m.group(1)), int(m.group(2)) + 1))
        elif part.strip():
            out.append(int(part.strip()))
    return out


def main():
    doc = Path(sys.argv[1]).read_text(encoding="utf-8")
    failures = 0
    # Symbols: "- n Name: codes" lines under the symbol table.
    start = doc.index("Symbol table: 110 music-font glyph codes")
    block = doc[start:doc.index("Category 0 shows", start)]
    expected = []
    for m in re.finditer(r"^- (\d+) [^:]+: (.+)$", block, re.M):
        expected += [(c, int(m.group(1))) for c in expand(m.group(2))]
    source = (root / "app/dialogs/SymbolGrid.cpp").read_text()
    table = source[source.index("kSymbols[kSymbolCount]"):source.index("kCategoryNames")]
    actual = [(int(a), int(b)) for a, b in re.findall(r"\{(\d+),\s*(\d+)\}", table)]
    if actual != expected:
        print("symbol table differs"); failures += 1
    cats = re.findall(r'(\d+) "([^"]+)"', doc[doc.index("Symbol category table"):start])
    names = re.findall(r'"([^"]+)"', source[source.index("kCategoryNames"):source.index("bool InCategory")])
    if [n for _, n in cats] != names:
        print("category names differ"); failures += 1
    # Font types.
    fstart = doc.index("Types of text offered by `CFontsDlg`")
    rows = re.findall(r'^\| "([^"]+)" \| (\d+) \|$', doc[fstart:fstart + 1500], re.M)
    fsrc = (root / "app/dialogs/FontDlg.cpp").read_text()
    ftab = re.findall(r'\{"([^"]+)", (\d+)\}', fsrc[fsrc.index("kFontTypes[kFontTypeCount]"):])
    if [(a, int(b)) for a, b in rows] != [(a, int(b)) for a, b in ftab[:len(rows)]]:
        print("font types differ"); failures += 1
    # Page sets.
    pstart = doc.index("Page-set commands, the flags they give")
    prow = re.findall(r'^\| (\d+) \| [^|]+\| (\d) \| (\d) \| (\d) \| "([^"]+)" \|$', doc[pstart:pstart + 1200], re.M)
    psrc = (root / "app/tools/PageTextTool.cpp").read_text()
    ids = {"ID_PAGES_ALL": 43041, "ID_PAGES_BOTH": 35966, "ID_PAGES_LEFT": 35964,
           "ID_PAGES_RIGHT": 35965, "ID_PAGES_FIRST": 35962}
    ptab = re.findall(r'\{(ID_PAGES_\w+), (\d), (\d), (\d), "([^"]+)"\}', psrc)
    if [(int(a), int(b), int(c), int(d), e) for a, b, c, d, e in prow] != \
            [(ids[a], int(b), int(c), int(d), e) for a, b, c, d, e in ptab]:
        print("page sets differ"); failures += 1
    print("tables checked:", "ok" if failures == 0 else f"{failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
