#!/usr/bin/env python3
"""Checks the layout tool's menu in app/tools/MarkToolMenus.cpp against the description it
was copied from. Run by hand: python3 tools/check_layout_tool_menu.py DOC
where DOC is the Markdown file that describes the layout tool."""
import re
import sys
from pathlib import Path

here = Path(__file__).resolve().parent.parent


def doc_menu(text):
    start = text.index("The menu holds the page and system breaks")
    para = text[start:text.index("\n", start)]
    kinds = {}
    for m in re.finditer(r'\| \d [^|]+\| (\d+) \| "([^"]+)" \| "([^"]+)" \|', text):
        kinds[int(m.group(1))] = f"{m.group(3)}\t{m.group(2)}"
    items = [(42770, kinds[42770]), (42771, kinds[42771]), (0, None),
             (42773, kinds[42773]), (42781, kinds[42781])]
    rest = para[para.index("the two keep items") + len("the two keep items"):]
    for m in re.finditer(r'a separator|(\d{5}) "([^"]+)" \((?:"([^"]+)"|no hint)', rest):
        if m.group(0) == "a separator":
            items.append((0, None))
        else:
            text_ = m.group(2) + ("\t" + m.group(3) if m.group(3) else "")
            items.append((int(m.group(1)), text_))
    return items


def code_menu(source):
    body = source[source.index("const MenuItems kLayoutMenu = {"):]
    body = body[: body.index("};")]
    items = []
    for m in re.finditer(r'\{(\d+), (?:"((?:[^"\\]|\\.)*)"|nullptr)\}', body):
        items.append((int(m.group(1)), m.group(2).replace("\\t", "\t") if m.group(2) else None))
    return items


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    doc = doc_menu(Path(sys.argv[1]).read_text())
    code = code_menu((here / "app/tools/MarkToolMenus.cpp").read_text())
    ok = doc == code
    print("layout tool menu:", "same" if ok else f"differs\n doc  {doc}\n code {code}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
