#!/usr/bin/env python3
"""Builds the program's string table from res/strings/*.txt.

Each line of an input file is "ID<TAB>text"; blank lines and lines starting with '#' are
ignored. The text may use the escapes \\n \\t \\\\ \\" and \\xHH (one Windows-1252 byte).
The files are UTF-8; the texts are stored in Windows-1252. An id given twice, in one file
or in two, a text that Windows-1252 cannot hold or a malformed line stops the build.

  gen_strings.py -o StringTableData.cpp core.txt undo.txt ...
  gen_strings.py --dump core.txt ...     (prints "id<TAB>hex bytes" per entry, for tests)
"""

import argparse
import sys

# The bytes that Windows-1252 leaves undefined stand for the C1 code points of their value.
UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
MAX_ID = 65535


class TableError(Exception):
    pass


def encode_char(ch, where):
    cp = ord(ch)
    if cp in UNDEFINED:
        return bytes([cp])
    try:
        return ch.encode("cp1252")
    except UnicodeEncodeError:
        raise TableError(f"{where}: U+{cp:04X} has no Windows-1252 form")


def parse_text(text, where):
    out = bytearray()
    i = 0
    while i < len(text):
        ch = text[i]
        if ch != "\\":
            out += encode_char(ch, where)
            i += 1
            continue
        if i + 1 >= len(text):
            raise TableError(f"{where}: a backslash ends the text")
        esc = text[i + 1]
        if esc == "n":
            out.append(0x0A)
            i += 2
        elif esc == "t":
            out.append(0x09)
            i += 2
        elif esc == "\\":
            out.append(0x5C)
            i += 2
        elif esc == '"':
            out.append(0x22)
            i += 2
        elif esc == "x":
            digits = text[i + 2:i + 4]
            if len(digits) != 2 or any(c not in "0123456789abcdefABCDEF" for c in digits):
                raise TableError(f"{where}: \\x needs two hexadecimal digits")
            out.append(int(digits, 16))
            i += 4
        else:
            raise TableError(f"{where}: unknown escape \\{esc}")
    if 0 in out:
        raise TableError(f"{where}: a text cannot hold a zero byte")
    return bytes(out)


def read_tables(paths):
    entries = {}
    for path in paths:
        try:
            with open(path, encoding="utf-8", newline="") as f:
                lines = f.read().split("\n")
        except UnicodeDecodeError as e:
            raise TableError(f"{path}: not UTF-8 ({e})")
        for number, line in enumerate(lines, 1):
            if line.endswith("\r"):
                line = line[:-1]
            where = f"{path}:{number}"
            if line.strip() == "" or line.startswith("#"):
                continue
            ident, tab, text = line.partition("\t")
            if not tab or not ident.isdigit():
                raise TableError(f"{where}: expected a decimal id, a tab and the text")
            value = int(ident)
            if value < 1 or value > MAX_ID:
                raise TableError(f"{where}: id {value} outside 1..{MAX_ID}")
            if value in entries:
                raise TableError(f"{where}: id {value} already given at {entries[value][1]}")
            entries[value] = (parse_text(text, where), where)
    return entries


def c_literal(data):
    parts = []
    for b in data:
        if b == 0x5C:
            parts.append("\\\\")
        elif b == 0x22:
            parts.append('\\"')
        elif 0x20 <= b < 0x7F and b != 0x3F:
            parts.append(chr(b))
        else:
            parts.append(f"\\{b:03o}")
    return '"' + "".join(parts) + '"'


def write_cpp(entries, out_path):
    rows = []
    for ident in sorted(entries):
        data, where = entries[ident]
        rows.append(f"    {{{ident}u, {len(data)}u, {c_literal(data)}}}, // {where}")
    text = (
        "// Generated from res/strings by tools/gen_strings.py. Do not edit.\n"
        '#include "platform/core/StringTable.h"\n\n'
        "namespace {\n"
        "const StringTableEntry kEntries[] = {\n"
        + "\n".join(rows + ["    {0u, 0u, nullptr}, // end"])
        + "\n};\n"
        "} // namespace\n\n"
        "const StringTableEntry* const g_stringTable = kEntries;\n"
        f"const unsigned g_stringTableSize = {len(entries)}u;\n"
    )
    # Leave an unchanged file alone so that nothing is rebuilt for nothing.
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", "--output")
    parser.add_argument("--dump", action="store_true")
    parser.add_argument("inputs", nargs="*")
    args = parser.parse_args()
    try:
        entries = read_tables(args.inputs)
    except TableError as e:
        print(f"error: {e}", file=sys.stderr)
        return 1
    if args.dump:
        for ident in sorted(entries):
            print(f"{ident}\t{entries[ident][0].hex()}")
    if args.output:
        write_cpp(entries, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
