#!/usr/bin/env python3
"""Checks that every source of the tree compiles on its own, as in the plain build without
unity batches: takes the compile commands of a build folder configured with
-DQUILLORA_UNITY=OFF and runs each one with -fsyntax-only (the source is parsed and checked,
templates instantiated and the warnings that are errors reported, but no code is made and
nothing is written or linked), keeping on after a failure, and lists the sources that fail.
The generated sources of the build folder (string table, embedded files, Qt's meta-object
code) are left out: none of the tree's own sources includes them. The checks go through
ccache like every build's compiles, so a run after an earlier one checks only the sources
that changed.

usage: check_plain.py <build folder> [jobs]
"""
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import time


MOC_INCLUDE = re.compile(r'^\s*#\s*include\s+"[^"]+\.moc"', re.MULTILINE)


def syntax_command(entry, launcher):
    """The entry's compile command without its output file, checking syntax only."""
    if 'arguments' in entry:
        args = list(entry['arguments'])
    else:
        args = shlex.split(entry['command'])
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ('-o', '-MF', '-MT', '-MQ'):
            skip = True
            continue
        if arg in ('-MD', '-MMD'):
            continue
        out.append(arg)
    out.append('-fsyntax-only')
    if launcher and os.path.basename(out[0]) != 'ccache':
        out.insert(0, launcher)
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else (os.cpu_count() or 2)
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        entries = json.load(f)
    sources = [e for e in entries
               if not os.path.abspath(os.path.join(e['directory'], e['file'])).startswith(
                   build + os.sep)]
    # A source that includes the meta-object code Qt's moc writes for it needs that code
    # made first; such sources are checked by the unity build's compile alone.
    with_moc = [e for e in sources if MOC_INCLUDE.search(
        open(os.path.join(e['directory'], e['file']), encoding='utf-8', errors='replace').read())]
    sources = [e for e in sources if e not in with_moc]
    launcher = shutil.which('ccache')

    def check(entry):
        result = subprocess.run(syntax_command(entry, launcher), cwd=entry['directory'],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return entry['file'], result.returncode, result.stdout

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        for source, code, output in pool.map(check, sources):
            if code != 0:
                failed.append(source)
                sys.stdout.write(output)
    seconds = time.monotonic() - start
    print(f'{len(sources)} sources checked on their own in {seconds:.0f} s, '
          f'{len(failed)} failed ({len(with_moc)} that include their moc code left to the '
          f'unity build)')
    for source in failed:
        print(f'  does not compile on its own: {os.path.relpath(source, os.getcwd())}')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
