#!/usr/bin/env python3
"""Checks that every source of the tree compiles on its own, as in the plain build without
unity batches: runs the compiler of each entry of a build folder's compile_commands.json
with -fsyntax-only (no code is generated), side by side, and lists the sources that fail.

usage: check_plain.py <build folder> [jobs]

The build folder is configured with -DQUILLORA_UNITY=OFF; files that the build writes
(the moc output, the embedded tables) are left out, as they need the build's steps.
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import time

LAUNCHERS = ('ccache', 'sccache')


def syntax_command(entry):
    words = shlex.split(entry['command'])
    while words and os.path.basename(words[0]) in LAUNCHERS:
        words = words[1:]
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
            continue
        if word in ('-MD', '-MMD', '-c'):
            continue
        out.append(word)
    return out + ['-fsyntax-only']


def check(entry):
    result = subprocess.run(syntax_command(entry), cwd=entry['directory'],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return entry['file'], result.returncode, result.stdout


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        entries = json.load(f)
    entries = [e for e in entries if not os.path.abspath(e['file']).startswith(build + os.sep)]
    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, code, output in pool.map(check, entries):
            if code != 0:
                failed.append(path)
                sys.stdout.write(output)
    seconds = time.monotonic() - start
    print(f'{len(entries)} sources compiled on their own in {seconds:.0f} s, '
          f'{len(failed)} failed')
    for path in failed:
        print(f'  does not compile on its own: {os.path.relpath(path)}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
