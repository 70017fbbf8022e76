#!/usr/bin/env python3
"""Checks the note, rest and tie tools' typed-key tables in app/tools against the text they
were copied from, given as the first argument (run by hand while building)."""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def code_table(path, name):
    text = (ROOT / path).read_text()
    m = re.search(name + r"\[\] = \{(.*?)\};", text, re.S)
    if not m:
        return None
    return re.findall(r'\{"((?:[^"\\]|\\.)*)",\s*(\d+)\}', m.group(1))


def source_pairs(text, start, end):
    part = text[text.index(start):]
    part = part[:part.index(end)]
    return re.findall(r'"([^"]+)" (\d+)', part)


def main():
    if len(sys.argv) != 2:
        print("usage: check_note_tool_tables.py SOURCE.md")
        return 2
    text = Path(sys.argv[1]).read_text()
    failures = 0
    checks = [
        ("note tool", "app/tools/NoteToolCommands.cpp", "kNoteKeyCommands",
         "4. Typed commands (`CTool::GetKeyCommandTable`): 99 pairs", "Commands that the note tool"),
        ("rest tool", "app/tools/RestTool.cpp", "kRestKeyCommands",
         "Typed-key table (`GetKeyCommandTable`, 22 rows", "There is no typed key"),
        ("tie tool", "app/tools/TieTool.cpp", "kTieKeyCommands",
         "Typed-key table (`GetKeyCommandTable`), in order: \"t\"", "The palette toolbar 317"),
    ]
    for what, path, name, start, end in checks:
        if not (ROOT / path).exists():
            print(f"{what}: {path} not built yet")
            continue
        ours = [(k.replace('\\\\', '\\'), int(v)) for k, v in code_table(path, name) or []]
        theirs = [(k, int(v)) for k, v in source_pairs(text, start, end)]
        if what == "tie tool":
            theirs = [(k, int(v)) for k, v in source_pairs(text, start[:-4], end)]
        if ours != theirs:
            failures += 1
            print(f"{what}: {len(ours)} rows against {len(theirs)}")
            for a, b in zip(ours, theirs):
                if a != b:
                    print("  ", a, "!=", b)
        else:
            print(f"{what}: {len(ours)} rows, as stated")
    failures += check_timing_texts(text)
    failures += check_structure_prompts(text)
    return 1 if failures else 0


def check_timing_texts(text):
    """The timing moves' menu texts per piano-roll mode, against the table of the source."""
    code = (ROOT / "app/tools/NoteToolCommands.cpp").read_text()
    m = re.search(r"kTimingMenuTexts\[\] = \{(.*?)\n\};", code, re.S)
    if not m:
        print("timing texts: not built yet")
        return 0
    ours = {}
    for nid, body in re.findall(r"\{(\d+),\s*\{(.*?)\}\}", m.group(1), re.S):
        ours[int(nid)] = [t for t in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]
    theirs = {}
    for line in text.splitlines():
        row = re.match(r'\| (\d{5}) \| "([^"]+)" \| "([^"]+)" \| "([^"]+)" \|$', line)
        if row and int(row.group(1)) in ours:
            theirs[int(row.group(1))] = [row.group(2), row.group(3), row.group(4)]
    if ours != theirs:
        print(f"timing texts: {len(ours)} rows against {len(theirs)}")
        for k in sorted(set(ours) | set(theirs)):
            if ours.get(k) != theirs.get(k):
                print("  ", k, ours.get(k), "!=", theirs.get(k))
        return 1
    print(f"timing texts: {len(ours)} rows, as stated")
    return 0


def check_structure_prompts(text):
    """Each structure-tool prompt of the tool tables stands with its command in the source."""
    code = (ROOT / "app/tools/ToolTables.cpp").read_text()
    part = code[code.index("// The structure tools' commands"):]
    part = part[:part.index("};")]
    pairs = re.findall(r'\{(\d+), "((?:[^"\\]|\\.)*)"\}', part)
    lines = text.splitlines()
    missing = [(n, t) for n, t in pairs
               if not any(n in line and f'"{t}"' in line for line in lines)]
    for n, t in missing:
        print("   prompt not found:", n, t)
    print(f"structure prompts: {len(pairs) - len(missing)} of {len(pairs)} found")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
