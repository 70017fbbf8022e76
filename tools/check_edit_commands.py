#!/usr/bin/env python3
"""Checks the score view's editing commands against the design text they were taken from:
every menu item of app/shell/frames/EditMenu.cpp (its command id and its text, the tab
written as \\t) and every undo label of the view's editing commands must appear there, the
id and the quoted text on one line. Run by hand while the commands change:

usage: check_edit_commands.py <design text (markdown)>
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    design = open(sys.argv[1], encoding='utf-8').read().splitlines()
    ids = {}
    for path in ('app/shell/frames/EditCommands.h', 'platform/ui/UiTypes.h'):
        for name, value in re.findall(r'constexpr UINT (ID_\w+) = (\d+);',
                                      open(os.path.join(HERE, path), encoding='utf-8').read()):
            ids[name] = value
    menu = open(os.path.join(HERE, 'app/shell/frames/EditMenu.cpp'), encoding='utf-8').read()
    failures = 0
    items = re.findall(r'AddMenuItem\(\w+, (ID_\w+),\s*"((?:[^"\\]|\\.)*)"\)', menu)
    for name, text in items:
        number = ids.get(name)
        quoted = '"' + text + '"'
        if number is None or not any(number in line and quoted in line for line in design):
            print(f'not found: {name} ({number}) {quoted}')
            failures += 1
    labels = set()
    for source in ('ViewClipboard.cpp', 'ViewSongCommands.cpp', 'ViewStaffCommands.cpp',
                   'ViewSelection.cpp'):
        text = open(os.path.join(HERE, 'app/view', source), encoding='utf-8').read()
        labels.update(re.findall(r'BeginCommand\("([^"]+)"', text))
        labels.update(re.findall(r'\? "([A-Z][^"]+)" : "([A-Z][^"]+)"', text) and
                      [l for pair in re.findall(r'\? "([A-Z][^"]+)" : "([A-Z][^"]+)"', text)
                       for l in pair] or [])
    whole = '\n'.join(design)
    for label in sorted(labels):
        if '"' + label + '"' not in whole:
            print(f'undo label not found: "{label}"')
            failures += 1
    print(f'{len(items)} menu items, {len(labels)} undo labels, {failures} not found')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
