#!/usr/bin/env python3
"""Writes scorefile.dict (next to this script): the libFuzzer dictionary of the score file.

Its words are the archive's new-class records, one for each class the engine can store:
the tag 0xFFFF, the schema word, the name length word and the name, as the archive writes
them (little-endian). A mutation that splices one in makes an object of that class where
the file had another, which random bytes hardly ever do. Run it again when a stored class
is added or renamed."""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FOLDERS = ("engine", "platform", "Undo")
# IMPLEMENT_SERIAL(class, base, schema) and IMPLEMENT_SERIAL_NAMED(class, "stored", base, schema)
SERIAL = re.compile(r"IMPLEMENT_SERIAL\(\s*(\w+)\s*,\s*\w+\s*,\s*([^)]*)\)")
NAMED = re.compile(r"IMPLEMENT_SERIAL_NAMED\(\s*\w+\s*,\s*\"([^\"]+)\"\s*,\s*\w+\s*,\s*([^)]*)\)")
VERSIONABLE_SCHEMA = 0x80000000


def schema_word(text):
    value = eval(text, {"__builtins__": {}}, {"VERSIONABLE_SCHEMA": VERSIONABLE_SCHEMA})
    return value & 0xFFFF


def stored_classes():
    classes = {}
    for folder in FOLDERS:
        for base, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if not name.endswith(".cpp"):
                    continue
                with open(os.path.join(base, name), encoding="utf-8") as f:
                    text = f.read()
                for line in text.splitlines():
                    if line.lstrip().startswith("#define"):
                        continue
                    for pattern in (SERIAL, NAMED):
                        for match in pattern.finditer(line):
                            classes[match.group(1)] = schema_word(match.group(2))
    return classes


def escaped(data):
    return "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\' else "\\x%02X" % b
                   for b in data)


def main():
    lines = ["# The score file's new-class records (written by make_scorefile_dict.py)."]
    for name, schema in sorted(stored_classes().items()):
        record = struct.pack("<HHH", 0xFFFF, schema, len(name)) + name.encode("ascii")
        lines.append('class_%s="%s"' % (name, escaped(record)))
    with open(os.path.join(HERE, "scorefile.dict"), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
