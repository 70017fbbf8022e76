#!/usr/bin/env python3
"""Checks the transposition wizard's tables in the code against the Markdown document they
were copied from: the transposing instruments (names and semitones, in order), the note
names of the grid and the grid's column weights.

    python3 scripts/check_transpose_tables.py DOCUMENT.md [DOCUMENT.md ...]

Prints one line per table and exits with 1 when any differs or is missing."""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE = ROOT / 'app' / 'dialogs' / 'TransposeWizard.cpp'


def main(paths):
    text = '\n'.join(Path(p).read_text(encoding='utf-8') for p in paths)
    code = SOURCE.read_text(encoding='utf-8')
    failed = False

    line = next((l for l in text.splitlines() if 'Transposing instrument table' in l), '')
    documented = re.findall(r'"([^"]+)" (-?\d+)', line)
    coded = re.findall(r'\{"([^"]+)", (-?\d+)\}', code)
    ok = bool(documented) and [(n, int(t)) for n, t in documented] == [(n, int(t)) for n, t in coded]
    print(f'transposing instruments ({len(documented)} rows): {"same" if ok else "DIFFERENT"}')
    failed |= not ok

    row = next((l for l in text.splitlines() if 'MFC DropDownList | note name:' in l), '')
    notes = re.findall(r'"([A-G][b#]?)"', row)
    m = re.search(r'kTransposeNoteNames\[12\] = \{([^}]*)\}', code)
    coded_notes = re.findall(r'"([^"]+)"', m.group(1)) if m else []
    ok = bool(notes) and notes == coded_notes
    print(f'note names: {"same" if ok else "DIFFERENT"}')
    failed |= not ok

    weights = []
    lines = text.splitlines()
    start = next((i for i, l in enumerate(lines) if 'Header (row 0)' in l), len(lines))
    for l in lines[start + 2:start + 10]:
        cells = [c.strip() for c in l.strip().strip('|').split('|')]
        if len(cells) == 5 and re.fullmatch(r'[0-7]', cells[0]) and ('width 1' in cells[4] or cells[4].isdigit()):
            weights.append(1 if 'width' in cells[4] else int(cells[4]))
    m = re.search(r'kTransposeGridWeights\[8\] = \{([^}]*)\}', code)
    coded_weights = [int(x) for x in m.group(1).split(',')] if m else []
    ok = weights[:8] == coded_weights and sum(coded_weights) + 8 == 480
    print(f'grid column weights: {"same" if ok else "DIFFERENT"}')
    failed |= not ok
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
