#!/usr/bin/env python3
"""Checks the typed-key tables and the command tables of the barline, beam, clef, ornament
and grace-note tools in app/tools against the text they were copied from,
given as the first argument (run by hand while building)."""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def code_pairs(path, name):
    text = (ROOT / path).read_text()
    m = re.search(name + r"\[\] = \{(.*?)\};", text, re.S)
    if not m:
        return None
    return [(k, int(v)) for k, v in re.findall(r'\{"((?:[^"\\]|\\.)*)",\s*(\d+)\}', m.group(1))]


def code_numbers(path, name):
    text = (ROOT / path).read_text()
    m = re.search(name + r"\[\] = \{(.*?)\};", text, re.S)
    return [tuple(int(x) for x in t) for t in re.findall(r"\{(\d+),\s*(\d+)\}", m.group(1))]


def between(text, start, end):
    part = text[text.index(start):]
    return part[:part.index(end)]


def source_pairs(part):
    return [(k, int(v)) for k, v in re.findall(r'"([^"]+)" (\d+)', part)]


def report(what, ours, theirs):
    if ours == theirs:
        print(f"{what}: {len(ours)} rows, as stated")
        return 0
    print(f"{what}: {len(ours)} rows against {len(theirs)}")
    for a, b in zip(ours, theirs):
        if a != b:
            print("  ", a, "!=", b)
    return 1


def main():
    if len(sys.argv) != 2:
        print("usage: check_structure_tool_tables.py SOURCE.md")
        return 2
    text = Path(sys.argv[1]).read_text()
    failures = 0
    keyed = [
        ("barline keys", "app/tools/BarlineTool.cpp", "kBarlineKeyCommands",
         "has 15 rows, in this order", "Positions of"),
        ("ornament keys", "app/tools/OrnamentTool.cpp", "kOrnamentKeyCommands",
         "Typed-key table (`GetKeyCommandTable`), in order: \"tr\"", "The palette toolbar 1748"),
        ("beam keys", "app/tools/BeamTool.cpp", "kBeamKeyCommands",
         "The key-command table has eight rows, in this order: \"r\"", "Identity: `GetName` \"&Beam\""),
        ("grace keys", "app/tools/GraceNoteTool.cpp", "kGraceKeyCommands",
         "The typed-key table (`GetKeyCommandTable`), in order: \"tgn\"",
         "The palette toolbar 1791"),
    ]
    for what, path, name, start, end in keyed:
        failures += report(what, code_pairs(path, name), source_pairs(between(text, start, end)))

    # The clef table: command, code and typed key per row.
    part = between(text, "| command | clef | code | typed key |", "The menu ends")
    rows = re.findall(r"\| (\d+) \| [^|]+ \| (\d+) \| \"([^\"]+)\" \|", part)
    failures += report("clef codes", code_numbers("app/tools/ClefTool.cpp", "kClefRows"),
                       [(int(c), int(k)) for c, k, _ in rows])
    failures += report("clef keys", code_pairs("app/tools/ClefTool.cpp", "kClefKeyCommands"),
                       [(key, int(c)) for c, _, key in rows])

    # The barline styles: style code and command.
    part = between(text, "| style | meaning | command |", "The style-to-command lookup")
    styles = sorted((int(s), int(c)) for s, c in re.findall(r"\| (\d) \| [^|]+ \| (\d+) \|", part))
    src = (ROOT / "app/tools/BarlineTool.cpp").read_text()
    m = re.search(r"kBarlineStyleCommands\[\] = \{([^}]*)\}", src)
    ours = list(enumerate(int(x) for x in m.group(1).split(",")))
    failures += report("barline styles", ours, styles)

    # The ornament kinds: command, name and code.
    part = between(text, "| Id | Menu text | Typed | Name | Code |", "Other ids of")
    kinds = [(int(i), n, int(c)) for i, n, c in
             re.findall(r"\| (\d+) \| [^|]+ \| \"[^\"]+\" \| \"([^\"]+)\" \| (\d+) \|", part)]
    src = (ROOT / "app/tools/OrnamentTool.cpp").read_text()
    m = re.search(r"kOrnamentKinds\[\] = \{(.*?)\};", src, re.S)
    ours = [(int(i), n, int(c)) for i, n, c in
            re.findall(r'\{(\d+), "([^"]+)", (\d+)\}', m.group(1))]
    failures += report("ornament kinds", sorted(ours), sorted(kinds))
    # The barline tool's menu: command, text and typed hint.
    part = between(text, "The tool's menu (314) holds", "Prompts of the commands")
    theirs = [(int(c), f"{t}\\t{h}") for c, t, h in
              re.findall(r'(\d+) "([^"]+)" \("([^"]+)"', part)]
    src = (ROOT / "app/tools/ToolMenus.cpp").read_text()
    m = re.search(r"kBarlineMenu\[\] = \{(.*?)\};", src, re.S)
    ours = [(int(c), t) for c, t in re.findall(r'\{(\d+), "((?:[^"\\]|\\.)*)"\}', m.group(1))]
    failures += report("barline menu", ours, theirs)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
