#!/usr/bin/env python3
"""Checks the score view's pitch, display option, clean-up and split commands against the
design text they were taken from: every menu item of app/shell/frames/ScoreOptionMenus.cpp
(its command id and its text, the tab written as \\t) must appear there with the id and the
quoted text on one line, and every quoted undo label, message and menu text of the view's
sources for these commands must appear somewhere in it. Run by hand while the commands
change:

usage: check_view_option_commands.py <design text (markdown)>
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCES = ('app/view/ViewUndoState.cpp', 'app/view/ViewDisplayOptions.cpp',
           'app/view/ViewCleanup.cpp', 'app/view/PianoRollManager.h')
# Texts of the sources that are the program's own wording, not the design's.
OWN = {'Smallest rest kept', 'SetupOptions', 'PlaySelectedNotes', 'Remove rests\\tqrr'}


def literals(code):
    """The string literals of C++ source, adjacent ones joined, comments and character
    literals skipped."""
    out = []
    i = 0
    pending = None
    while i < len(code):
        c = code[i]
        if code.startswith('//', i):
            i = code.find('\n', i)
            i = len(code) if i < 0 else i
            continue
        if c == "'":
            j = i + 1
            while code[j] != "'":
                j += 2 if code[j] == '\\' else 1
            i = j + 1
            continue
        if c == '"':
            j = i + 1
            while code[j] != '"':
                j += 2 if code[j] == '\\' else 1
            text = code[i + 1:j]
            pending = text if pending is None else pending + text
            i = j + 1
            continue
        if not c.isspace() and pending is not None:
            out.append(pending)
            pending = None
        i += 1
    if pending is not None:
        out.append(pending)
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    design_text = open(sys.argv[1], encoding='utf-8').read()
    design = design_text.splitlines()
    # The design writes the tab as \t inside its quotes, as the sources do.
    ids = dict(re.findall(r'constexpr UINT (ID_\w+) = (\d+);',
                          open(os.path.join(HERE, 'app/shell/frames/ScoreOptionCommands.h'),
                               encoding='utf-8').read()))
    menu = open(os.path.join(HERE, 'app/shell/frames/ScoreOptionMenus.cpp'),
                encoding='utf-8').read()
    failures = 0
    for name, text in re.findall(r'AddMenuItem\(\w+, (ID_\w+|\d+),\s*"((?:[^"\\]|\\.)*)"\)',
                                 menu):
        number = ids.get(name, name)
        quoted = '"' + text + '"'
        if text in OWN:
            continue
        if not any(number in line and quoted in line for line in design):
            print(f'menu item not found: {name} ({number}) {quoted}')
            failures += 1
    for source in SOURCES:
        for quoted in literals(open(os.path.join(HERE, source), encoding='utf-8').read()):
            if len(quoted) < 4 or quoted in OWN or quoted.startswith(('app/', 'engine/', 'platform/')):
                continue
            if quoted not in design_text:
                print(f'{source}: text not found: "{quoted}"')
                failures += 1
    print('all found' if failures == 0 else f'{failures} not found')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
