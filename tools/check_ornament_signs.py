#!/usr/bin/env python3
"""Checks the values the ornament signs answer (engine/notation/elements/Ornament.h) against
the design's table of them: a Markdown file holding the table whose rows start with
`GetToolOptionA`, `GetToolOptionB`, `GetSymbolGlyph` and `GetSymbolGap`, one column per
class in the order base, arpeggio, mordent, turn, trill.

usage: check_ornament_signs.py <markdown file with the table>
"""
import os
import re
import sys

CLASSES = ['COrnament', 'CArpeggio', 'CMordent', 'CTurn', 'CTrill']
ROWS = ['GetToolOptionA', 'GetToolOptionB', 'GetSymbolGlyph', 'GetSymbolGap']


def table_values(text):
    values = {}
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip('|').split('|')]
        if len(cells) < 3 + len(CLASSES) - 1:
            continue
        name = cells[0].strip('`')
        if name in ROWS:
            values[name] = cells[2:2 + len(CLASSES)]
    return values


def header_values(text):
    """What each class's getter returns, by class; inherited where a class has none."""
    found = {c: {} for c in CLASSES}
    for cls in CLASSES:
        m = re.search(r'class %s\b[^{]*\{(.*?)\n\};' % cls, text, re.S)
        if not m:
            continue
        for row in ROWS:
            g = re.search(r'int %s\(\) const (?:override )?\{ return ([^;]+); \}' % row, m.group(1))
            if g:
                found[cls][row] = g.group(1)
    for cls in CLASSES[1:]:
        for row in ROWS:
            found[cls].setdefault(row, found['COrnament'].get(row))
    return found


def expected_of(cell):
    # "none (0)", "181 for code 6, else 182", "180", "32", "-" ...
    numbers = re.findall(r'\d+', cell)
    return numbers


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding='utf-8') as f:
        table = table_values(f.read())
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, '..', 'engine', 'notation', 'elements', 'Ornament.h'),
              encoding='utf-8') as f:
        code = header_values(f.read())
    failures = 0
    for row in ROWS:
        if row not in table:
            print(f'{row}: not in the table')
            failures += 1
            continue
        for cls, cell in zip(CLASSES, table[row]):
            answer = code[cls].get(row) or ''
            want = expected_of(cell)
            got = re.findall(r'\d+', answer)
            # The mordent's glyph depends on its code: both numbers must appear.
            if sorted(want) != sorted(got):
                print(f'{cls}.{row}: table {cell!r}, code {answer!r}')
                failures += 1
    print('ornament sign values: %s' % ('all match' if failures == 0 else f'{failures} differ'))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
