#!/usr/bin/env python3
"""Checks the typed quick-command table in app/shell/frames/QuickCommands.cpp against the
table of the design document given on the command line (its rows "| name | id | ... |"
under the heading of typed quick commands). Run by hand:

    python3 tools/check_quick_command_table.py path/to/document.md
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def document_rows(path):
    text = Path(path).read_text(encoding="utf-8")
    start = text.index("Typed quick commands\n")
    end = text.index("\n# Part", start)
    return re.findall(r"^\| (q\S+) \| (\d+) \|", text[start:end], re.M)


def code_rows():
    text = (ROOT / "app/shell/frames/QuickCommands.cpp").read_text(encoding="utf-8")
    body = text[text.index("kQuickCommands[] = {"):text.index('{" ", 0}')]
    return re.findall(r'\{"([^"]+)", (\d+)\}', body)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    doc, code = document_rows(sys.argv[1]), code_rows()
    print(f"document: {len(doc)} rows, code: {len(code)} rows")
    if doc == code:
        print("identical, in the same order")
        return 0
    for i, (a, b) in enumerate(zip(doc, code)):
        if a != b:
            print(f"row {i + 1}: document {a}, code {b}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
