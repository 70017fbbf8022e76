#!/usr/bin/env python3
"""Checks that every command with a handler can be reached by a user.

Usage: scripts/check_reachable.py [--list]

A command is handled when some command target of app/ or platform/ registers it
(OnCommand, or OnCommandRange for a range of ids). It is reachable when it stands on a
menu (AddMenuItem, or a row {id, "text"} of a menu table), on a palette (the palette
tables), on the main tool bar (its buttons), in an accelerator table ({Key(...), id}) or
in a typed-command table ({"keys", id}: the tools' typed keys and the quick commands). A
handled range counts as reachable when one of its ids is.

The commands that no user reaches on purpose are listed, each with its reason, in
scripts/unreachable_commands.txt ("id reason" per line; "first-last reason" for a range).
The script prints every handled command that is neither reachable nor listed, and fails
when there is one; it also names listed commands that are reachable now or have no
handler any more, so that the list stays true. With --list it prints the counts only.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCES = ["app", "platform"]
EXCEPTIONS = ROOT / "scripts" / "unreachable_commands.txt"

CONSTANT = re.compile(
    r"(?:constexpr|const)\s+(?:UINT|unsigned|int|unsigned int|DWORD|WORD)\s+"
    r"(\w+)\s*=\s*([^;{}]+);")
ENUM_ITEM = re.compile(r"\b((?:ID|IDC|IDM|IDR)_\w+)\s*=\s*([0-9x+\-\sA-Za-z_]+?)\s*[,}]")
ON_COMMAND = re.compile(r"\bOnCommand\(\s*([^,()]+(?:\([^()]*\))?[^,()]*)\s*,")
ON_RANGE = re.compile(r"\bOnCommandRange\(\s*([^,]+?)\s*,\s*([^,]+?)\s*,")
ADD_MENU = re.compile(r"\bAddMenuItem\(\s*[^,]+,\s*([^,]+?)\s*,")
MENU_ROW = re.compile(r"\{\s*([A-Za-z_][\w:]*|\d+)\s*,\s*\"")
# A row {id, "text"} whose text has a mnemonic is a menu item wherever its table is.
MNEMONIC_ROW = re.compile(r"\{\s*([A-Za-z_][\w:]*|\d+)\s*,\s*\"[^\"\n]*&[^\"\n]*\"")
TOOLBAR_ACTION = re.compile(r"addAction\([^;]*?\bAction\(\s*([\w:]+)\s*\)")
ACCEL_ROW = re.compile(r"\{\s*Key\([^()]*\)\s*,\s*([\w:]+)\s*\}")
TYPED_ROW = re.compile(r"\{\s*\"[^\"\n]*\"\s*,\s*([\w:]+)\s*\}")
TOOLBAR_BUTTON = re.compile(r"\bbutton\(\s*([\w:]+)\s*,")
PALETTE_TABLE = re.compile(r"const CPaletteButtons kPalettes\[\] = \{(.*?)\n\};", re.S)


def sources():
    for top in SOURCES:
        for path in sorted((ROOT / top).rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                yield path, path.read_text(encoding="utf-8", errors="replace")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def constants(files):
    names = {}
    for _, text in files:
        for match in CONSTANT.finditer(text):
            names.setdefault(match.group(1), match.group(2).strip())
        for match in ENUM_ITEM.finditer(text):
            names.setdefault(match.group(1), match.group(2).strip())
    values = {}

    def value(expr, depth=0):
        expr = expr.strip()
        if depth > 20:
            return None
        expr = re.sub(r"\bstatic_cast<\w+>\(([^()]*)\)", r"\1", expr)
        expr = re.sub(r"\b\w+::", "", expr)
        expr = re.sub(r"\b(\d+)[uU]\b", r"\1", expr)
        tokens = re.findall(r"[A-Za-z_]\w*", expr)
        for token in set(tokens):
            if token in values:
                resolved = values[token]
            elif token in names:
                resolved = value(names[token], depth + 1)
                if resolved is None:
                    return None
                values[token] = resolved
            else:
                if re.fullmatch(r"0x[0-9A-Fa-f]+|\d+u?", token):
                    continue
                return None
            expr = re.sub(r"\b%s\b" % token, str(resolved), expr)
        expr = re.sub(r"(\d)u\b", r"\1", expr)
        if not re.fullmatch(r"[0-9xA-Fa-f+\-*() ]+", expr):
            return None
        try:
            return int(eval(expr, {"__builtins__": {}}))
        except Exception:
            return None

    return value


def main():
    files = [(path, strip_comments(text)) for path, text in sources()]
    value = constants(files)
    handled = {}  # id or (first, last) -> "file:line"
    reachable = set()
    unresolved = []

    def where(path, text, pos):
        return "%s:%d" % (path.relative_to(ROOT), text.count("\n", 0, pos) + 1)

    def reach(expr):
        v = value(expr)
        if v is not None:
            reachable.add(v)

    def loop_values(text, pos):
        """The ids a loop variable takes: `for (x : {a, b})` or `for (x : table)` just
        before the registration; the first value of each row of a table."""
        head = text[max(0, pos - 700):pos]
        loops = list(re.finditer(r"for\s*\(([^;{}]*?):\s*(\{[^{}]*\}|\w+)\s*\)", head))
        if not loops:
            return None
        source = loops[-1].group(2)
        if source.startswith("{"):
            items = [item for item in source.strip("{}").split(",") if item.strip()]
        else:
            table = re.search(r"\b%s\b[^;=()]*=\s*\{" % re.escape(source), text)
            if not table:
                return None
            depth, start, items = 1, table.end(), []
            i = start
            while i < len(text) and depth > 0:
                if text[i] == "{":
                    depth += 1
                    if depth == 2:
                        row = re.match(r"\{\s*([^,{}]+)", text[i:])
                        if row:
                            items.append(row.group(1))
                elif text[i] == "}":
                    depth -= 1
                i += 1
        values = [value(item) for item in items]
        return None if not values or None in values else values

    for path, text in files:
        if path.parts[-3:-1] == ("platform", "ui") and path.stem == "CmdTarget":
            continue
        for match in ON_COMMAND.finditer(text):
            v = value(match.group(1))
            values = [v] if v is not None else loop_values(text, match.start())
            if values is None:
                unresolved.append((where(path, text, match.start()), match.group(1)))
                continue
            for v in values:
                if v != 0:
                    handled.setdefault(v, where(path, text, match.start()))
        for match in ON_RANGE.finditer(text):
            first, last = value(match.group(1)), value(match.group(2))
            if first is None or last is None:
                unresolved.append((where(path, text, match.start()),
                                   match.group(1) + ", " + match.group(2)))
            else:
                handled.setdefault((first, last), where(path, text, match.start()))
        for match in ADD_MENU.finditer(text):
            reach(match.group(1))
        if "Menu" in path.name:
            for match in MENU_ROW.finditer(text):
                reach(match.group(1))
        for match in MNEMONIC_ROW.finditer(text):
            reach(match.group(1))
        for match in TOOLBAR_ACTION.finditer(text):
            reach(match.group(1))
        for match in ACCEL_ROW.finditer(text):
            reach(match.group(1))
        for match in TYPED_ROW.finditer(text):
            reach(match.group(1))
        if path.name == "MainToolBar.cpp":
            for match in TOOLBAR_BUTTON.finditer(text):
                reach(match.group(1))
        table = PALETTE_TABLE.search(text)
        if table:
            for number in re.findall(r"\b\d+\b", table.group(1)):
                reachable.add(int(number))

    listed = {}
    for line in EXCEPTIONS.read_text(encoding="utf-8").splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        key, _, reason = line.partition(" ")
        if not reason.strip():
            print("%s: no reason given for %s" % (EXCEPTIONS.name, key))
            return 1
        if "-" in key:
            first, last = key.split("-")
            listed[(int(first), int(last))] = reason.strip()
        else:
            listed[int(key)] = reason.strip()

    def is_reachable(key):
        if isinstance(key, tuple):
            return any(key[0] <= r <= key[1] for r in reachable)
        if key in reachable:
            return True
        # A single id inside a handled range that a user reaches counts for the range.
        return False

    def covered_by_range(key):
        return any(isinstance(k, tuple) and k[0] <= key <= k[1] for k in handled)

    missing = []
    for key in sorted(handled, key=lambda k: k if isinstance(k, tuple) else (k, k)):
        if is_reachable(key) or key in listed:
            continue
        if not isinstance(key, tuple) and any(
                isinstance(k, tuple) and k[0] <= key <= k[1] for k in listed):
            continue
        missing.append(key)

    stale = [key for key in listed if key not in handled and not (
        not isinstance(key, tuple) and covered_by_range(key))]
    now_reachable = [key for key in listed if key in handled and is_reachable(key)]

    def name(key):
        return "%d-%d" % key if isinstance(key, tuple) else str(key)

    print("handled commands: %d (ranges counted once); reachable: %d; listed with a reason: "
          "%d; unreachable: %d" % (len(handled), len(handled) - len(missing) - len(
              [k for k in listed if k in handled and not is_reachable(k)]), len(listed),
              len(missing)))
    if "--list" in sys.argv:
        return 0
    for key in missing:
        print("unreachable: command %s, handled at %s" % (name(key), handled[key]))
    for key in stale:
        print("%s: %s has no handler any more" % (EXCEPTIONS.name, name(key)))
    for key in now_reachable:
        print("%s: %s is reachable now" % (EXCEPTIONS.name, name(key)))
    for site, expr in unresolved:
        print("note: the command id %r at %s is not a constant; not checked" % (expr, site))
    return 1 if missing or stale or now_reachable else 0


if __name__ == "__main__":
    sys.exit(main())
