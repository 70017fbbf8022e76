#!/usr/bin/env python3
"""Checks that no source includes a header of a layer above its own.

The layers are listed, bottom to top, in scripts/layers.txt. Every #include "..." of every
source under a layer's folder is resolved as the compiler resolves it (beside the including
file first, then from the top of the tree) and compared with the including file's layer.

The upward includes that the tree still holds are listed in scripts/layers_allow.txt, one
"file: header" a line; they are accepted. An upward include that the list does not hold
fails the check, and so does an entry of the list that no longer names an upward include,
so that the list only shrinks. --write-allowlist rewrites the list from the tree.

Prints the number of upward include lines and exits with 1 on any failure.
"""
import argparse
import os
import re
import sys

SOURCE_ENDINGS = ('.cpp', '.cc', '.c', '.h', '.hpp', '.inl')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(path):
    """Returns ({folder: rank}, [free folders]) from the layers file."""
    rank = {}
    free = []
    level = 0
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            if line.startswith('free:'):
                free.extend(line[len('free:'):].split())
                continue
            for folder in line.split():
                rank[folder.rstrip('/')] = level
            level += 1
    return rank, free


def folder_of(path, folders):
    """The longest folder of the list that holds path (a path from the top), or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def resolve(root, including, name):
    """The included file's path from the top of the tree, as the compiler finds it."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    top = os.path.normpath(name)
    if os.path.isfile(os.path.join(root, top)):
        return top
    return None


def sources(root, folders):
    for top in sorted(set(f.split('/', 1)[0] for f in folders)):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, '/')


def upward_includes(root, rank, free):
    """Yields (file, line number, header, file's folder, header's folder) of every include of
    a header of a higher layer."""
    folders = list(rank) + free
    for path in sources(root, folders):
        own = folder_of(path, folders)
        if own is None or own in free:
            continue
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                header = resolve(root, path, m.group(1))
                if header is None:
                    # Not a file of the tree (a generated file); judged by the name written.
                    header = os.path.normpath(m.group(1))
                target = folder_of(header, list(rank))
                if target is not None and rank[target] > rank[own]:
                    yield path, number, header.replace(os.sep, '/'), own, target


def read_allowlist(path):
    entries = set()
    if not os.path.exists(path):
        return entries
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.split('#', 1)[0].strip()
            if line:
                source, header = (part.strip() for part in line.split(':', 1))
                entries.add((source, header))
    return entries


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.dirname(here))
    parser.add_argument('--layers', default=os.path.join(here, 'layers.txt'))
    parser.add_argument('--allowlist', default=os.path.join(here, 'layers_allow.txt'))
    parser.add_argument('--write-allowlist', action='store_true',
                        help='rewrite the allowlist with the upward includes of today')
    parser.add_argument('--summary', action='store_true',
                        help='also print the number of upward includes per pair of folders')
    args = parser.parse_args()

    rank, free = read_layers(args.layers)
    found = list(upward_includes(args.root, rank, free))
    pairs = sorted(set((path, header) for path, _, header, _, _ in found))

    if args.write_allowlist:
        with open(args.allowlist, 'w', encoding='utf-8') as f:
            f.write('# Upward includes that the tree still holds (scripts/check_layers.py).\n'
                    '# The list only shrinks: remove an entry with the include it names.\n')
            for path, header in pairs:
                f.write(f'{path}: {header}\n')
        print(f'wrote {len(pairs)} entries to {args.allowlist}')

    allowed = read_allowlist(args.allowlist)
    failed = False
    for path, number, header, own, target in found:
        if (path, header) not in allowed:
            print(f'{path}:{number}: includes {header}: layer {target} is above {own} '
                  f'(scripts/layers.txt)')
            failed = True
    for path, header in sorted(allowed - set(pairs)):
        print(f'{os.path.relpath(args.allowlist, args.root)}: "{path}: {header}" is no longer '
              f'an upward include: remove the entry')
        failed = True

    if args.summary:
        counts = {}
        for _, _, _, own, target in found:
            counts[(own, target)] = counts.get((own, target), 0) + 1
        for (own, target), count in sorted(counts.items()):
            print(f'  {own} -> {target}: {count}')
    print(f'upward includes (outside {", ".join(free)}): {len(found)} lines, '
          f'{len(pairs)} file-header pairs')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
