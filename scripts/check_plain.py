#!/usr/bin/env python3
"""Checks that every source of the tree compiles on its own, as in the plain build without
unity batches: builds only the object files of a build folder configured with
-DQUILLORA_UNITY=OFF (nothing is linked), keeping on after a failure, and lists the sources
that fail. The objects go through ccache like every build's, so a run after an earlier one
compiles only the sources that changed.

usage: check_plain.py <build folder> [jobs]
"""
import json
import os
import re
import subprocess
import sys
import time


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    jobs = sys.argv[2] if len(sys.argv) > 2 else str(os.cpu_count())
    with open(os.path.join(build, 'compile_commands.json'), encoding='utf-8') as f:
        entries = json.load(f)
    objects = []
    for entry in entries:
        m = re.search(r'\s-o\s+(\S+)', entry['command'])
        if m:
            objects.append(os.path.relpath(os.path.join(entry['directory'], m.group(1)), build))
    start = time.monotonic()
    result = subprocess.run(['ninja', '-C', build, '-k', '0', '-j', jobs] + objects,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seconds = time.monotonic() - start
    failed = re.findall(r'^FAILED: (\S+)', result.stdout, re.MULTILINE)
    if result.returncode != 0:
        sys.stdout.write(result.stdout)
    print(f'{len(objects)} sources compiled on their own in {seconds:.0f} s, '
          f'{len(failed)} failed')
    for target in failed:
        print(f'  does not compile on its own: {target}')
    return 1 if result.returncode != 0 else 0


if __name__ == '__main__':
    sys.exit(main())
