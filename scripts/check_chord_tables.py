#!/usr/bin/env python3
"""Checks the chord-name tables of the code against the Markdown documents they were
copied from: the extension masks of the chord templates, the chord tones of the triads and
extensions, the suffix texts and display choices, and the rows of the built-in chord style.

    python3 scripts/check_chord_tables.py DOCUMENT.md [DOCUMENT.md ...]

Each table is found by its header row in any of the documents. Prints one line per table
and exits with 1 when any differs or is missing."""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def tables(text):
    """Every Markdown table: its header cells and rows of cells."""
    found = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith('|') and i + 1 < len(lines) and lines[i + 1].startswith('|---'):
            head = [c.strip() for c in lines[i].strip('|').split('|')]
            rows = []
            j = i + 2
            while j < len(lines) and lines[j].startswith('|'):
                rows.append([c.strip() for c in lines[j].strip('|').split('|')])
                j += 1
            found.append((head, rows))
            i = j
        else:
            i += 1
    return found


def find(all_tables, head):
    for h, rows in all_tables:
        if h[:len(head)] == head:
            return rows
    return None


def pairs(cell):
    return [(int(a), int(b)) for a, b in re.findall(r'\((-?\d+), ([+-]?\d+)\)', cell)]


def main(paths):
    text = '\n'.join(Path(p).read_text(encoding='utf-8') for p in paths)
    all_tables = tables(text)
    failures = 0

    def report(name, ok, detail=''):
        nonlocal failures
        print(f'{"ok  " if ok else "DIFF"} {name} {detail}')
        failures += 0 if ok else 1

    # The extension masks of the chord templates.
    src = (ROOT / 'engine/transcribe/ChordNameTranscription.cpp').read_text()
    body = re.search(r'kExtensionMasks\[kChordExtensionCount\] = \{(.*?)\};', src, re.S).group(1)
    code = [sorted(int(n) for n in re.findall(r'1 << (\d+)', item)) for item in
            re.split(r',\s*\n', body.strip().rstrip(','))]
    rows = find(all_tables, ['extension', 'added intervals'])
    doc = [sorted(int(n) for n in re.findall(r'\d+', r[1])) if r[1] != 'none' else [] for r in rows] if rows else None
    report('template extension masks', doc == code, '' if doc == code else f'{doc} vs {code}')

    # The chord tones.
    src = (ROOT / 'engine/song/music/Chordnam.cpp').read_text()
    triads = re.search(r'kTriadTones\[kChordTriadCount\]\[3\] = \{(.*?)\};', src, re.S).group(1)
    code = [pairs(row.replace('{', '(').replace('}', ')')) for row in
            re.findall(r'\{(\{[^;]*?\}\s*,\s*\{[^;]*?\}\s*,\s*\{[^;]*?\})\}', triads)]
    rows = find(all_tables, ['triad', 'tones'])
    doc = [pairs(r[1]) for r in rows] if rows else None
    report('triad tones', doc == code, '' if doc == code else f'{doc} vs {code}')
    ext = re.search(r'kExtensionTones\[kChordExtensionCount\]\[3\] = \{(.*?)\};', src, re.S).group(1)
    code = [[p for p in pairs(row.replace('{', '(').replace('}', ')')) if p[0] >= 0] for row in
            re.findall(r'\{(\{-?\d+, -?\d+\}, \{-?\d+, -?\d+\}, \{-?\d+, -?\d+\})\}', ext)]
    rows = find(all_tables, ['extension', 'further tones'])
    # The row of extension 1 names the diminished triad's further tone after ';', which
    # the code adds on its own.
    doc = [[]] + [pairs(r[1].split(';')[0]) for r in rows] if rows else None
    ok = doc == code and rows is not None and pairs(rows[0][1].split(';')[1]) == [(5, 0)] \
        and '{5, 0}' in src.split('return triad == kTriadDiminished')[1][:200]
    report('extension tones', ok, '' if ok else f'{doc} vs {code}')

    # The suffix texts and the display choices.
    rows = find(all_tables, ['extension code', 'meaning'])
    texts = re.search(r'kExtension\[kChordExtensionCount\] = \{(.*?)\};', src, re.S).group(1)
    code = re.findall(r'"([^"]*)"', texts)
    doc = []
    for r in rows or []:
        quoted = re.findall(r'"([^"]*)"', r[2])
        doc.append(quoted[0] if quoted else '')
    # maj7 and maj79 are written by the major-seventh choice.
    doc_plain = [t if i not in (3, 6) else '' for i, t in enumerate(doc)]
    report('extension texts', doc_plain == code, '' if doc_plain == code else f'{doc_plain} vs {code}')
    rows = find(all_tables, ['choice', 'symbol', '0', '1', '2'])
    arrays = {
        1: 'kDiminished[]', 2: 'kDiminishedSeventh[]', 3: 'kHalfDiminished[]', 4: 'kAugmented[]'}
    ok = rows is not None
    for r in rows or []:
        want = [re.sub(r'^"|"$', '', c) for c in r[2:] if c]
        n = int(r[0])
        if n in arrays:
            got = re.findall(r'"([^"]*)"', re.search(re.escape(arrays[n]) + r' = \{(.*?)\};', src).group(1))
        else:
            got = ['maj7', 'ma7'] if '"maj7" : "ma7"' in src else []
        if want != got:
            ok = False
            print(f'     choice {n}: {want} vs {got}')
    report('display choices', ok)

    # The built-in chord style.
    rows = find(all_tables, ['row', 'enabled columns'])
    strings = (ROOT / 'res/strings/music.txt').read_text()
    code = [re.search(rf'^{63300 + i}\t(.*)$', strings, re.M).group(1).split(',') for i in range(4)]
    doc = [[c.strip() for c in r[1].replace('all eleven:', '').split(',')] for r in rows] if rows else None
    report('built-in chord style', doc == code, '' if doc == code else f'{doc} vs {code}')
    return 1 if failures else 0


if __name__ == '__main__':
    if len(sys.argv) < 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1:]))
