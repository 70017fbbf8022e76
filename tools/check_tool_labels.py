#!/usr/bin/env python3
"""Checks the undo labels and command numbers of the spanning-mark, graph, layout, bracket
and dynamic-mark tools against the design text they were copied from.

Usage: tools/check_tool_labels.py DESIGN_TEXT.md

Each row names the text the code uses and, where the code mends a garbled or borrowed
label, the text of the design that it replaces. The script checks that every design text
stands in the given file and every code text in app/tools."""
import pathlib
import sys

# (tool, code text, design text or None when the same)
ROWS = [
    ("hairpin", "Add Hairpin", None),
    ("hairpin", "Move Cresc End to ", None),
    ("hairpin", "Move Cresc Start to ", None),
    ("hairpin", "Change Cresc or Decresc", None),
    ("hairpin", "Center Hairpin Cresc", None),
    ("octave", "Add 8va", None),
    ("octave", "Move 8va End to ", None),
    ("octave", "Move 8va Start to ", None),
    ("octave", "Change 8va Type", None),
    ("pedal", "Add Pedal", None),
    ("pedal", "Move Pedal End to ", "Move Cresc End to "),
    ("pedal", "Move Pedal Start to ", "Move Cresc Start to "),
    ("pedal", "Create Pedal Performance", "Create Perdal Performance"),
    ("pedal", "Convert Pedal Performance to Marks", None),
    ("pedal", "Change Pedal Mark Style", None),
    ("line", "Add Line", "Add 8va"),
    ("line", "Move Line End to ", "Move 8va End to "),
    ("line", "Move Line Start to ", "Move 8va Start to "),
    ("line", "Change Line Style", "Change 8va Type"),
    ("line", "Set Line Between Dynamic Marks", None),
    ("line", "Unset Line Between Dynamic Marks", None),
    ("line", "Center Shape Horizontally", None),
    ("line", "Center Shape Vertically", None),
    ("slur", "Add Slur", None),
    ("slur", "Move Phrase Mark End to ", None),
    ("slur", "Move Phrase Mark Start to ", None),
    ("slur", "Fit Slur Above Notes", None),
    ("slur", "Fit Slur Below Notes", None),
    ("slur", "Move Slur ", None),
    ("slur", "Bow Slur Out", None),
    ("slur", "Bow Slur In", "Bow Slur End"),
    ("graph", " LINE", None),
    ("graph", " Constant Value", None),
    ("graph", " Curve", None),
    ("graph", "Erase ", None),
    ("graph", "Edit Clear", None),
    ("layout", "Add Page Break", None),
    ("layout", "Add System Break", None),
    ("layout", "Keep Measure With Previous", None),
    ("layout", "Keep System With Previous", None),
    ("layout", "Delete Page Break", None),
    ("layout", "Delete System Break", None),
    ("layout", "Do Not Keep Measure With Previous", None),
    ("layout", "Do Not Keep System With Previous", None),
    ("layout", "Set Layout Objects to Default", None),
    ("layout", "Set Layout Default for Score", None),
    ("layout", "Set Layout Default for Page", None),
    ("bracket", "Add bracket or brace", None),
    ("bracket", "Change Bracket Type", None),
    ("dynamic", "Add Dynamic Mark", None),
    ("dynamic", "Set Dynamic", None),
    ("dynamic", "Set Dynamic Position", None),
]

# Move-end commands: tool, end next, end previous, start next, start previous.
MOVES = [
    ("hairpin", "| hairpin | 42434 | 42437 | 42438 | 42436 |"),
    ("octave", "| octave | 42731 | 42732 | 42734 | 42733 |"),
    ("pedal", "| pedal | 42441 | 42442 | 42444 | 42443 |"),
    ("line", "| line | 43732 | 43733 | 43731 | 43730 |"),
    ("slur", "| slur | 42736 | 42737 | 42739 | 42738 |"),
]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    design = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8")
    here = pathlib.Path(__file__).resolve().parent.parent
    code = "\n".join(p.read_text(encoding="utf-8") for p in (here / "app" / "tools").glob("*.cpp"))
    failures = 0
    for tool, ours, theirs in ROWS:
        wanted = theirs if theirs is not None else ours
        if wanted.strip() not in design:
            print(f"{tool}: design text {wanted!r} not found")
            failures += 1
        if f'"{ours}' not in code and f'{ours}"' not in code:
            print(f"{tool}: code text {ours!r} not found in app/tools")
            failures += 1
        if theirs is not None:
            print(f"{tool}: {theirs!r} -> {ours!r} (mended)")
    for tool, row in MOVES:
        if row not in design:
            print(f"{tool}: move commands row {row!r} not found")
            failures += 1
    print("labels checked:", len(ROWS), "failures:", failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
