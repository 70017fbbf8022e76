#!/usr/bin/env python3
"""Checks what printing and the page setup copied from their source text against it: the
menu items and their ids, the undo labels, the messages, the dialogs' control ids and texts,
and the part's default margins. The two texts the tables came from (the score view's and
the dialogs') are the arguments; run by hand while building."""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def section(text, heading):
    start = text.index(heading)
    end = text.find("\n# ", start + len(heading))
    return text[start:end if end >= 0 else len(text)]


def c_string(s):
    """A C++ string literal's text as the program shows it."""
    return s.encode().decode("unicode_escape")


def main():
    if len(sys.argv) != 3:
        print("usage: check_print_tables.py VIEW.md DIALOGS.md")
        return 2
    view = Path(sys.argv[1]).read_text()
    printing = section(view, "Printing and page setup\n")
    pages = section(view, "Page navigation, page view and zoom\n")
    dialogs = section(Path(sys.argv[2]).read_text(), "Page setup and printing dialogs\n")
    source = {p: (ROOT / p).read_text() for p in [
        "app/shell/frames/MainFrm.cpp", "app/view/ViewPrinting.cpp",
        "app/view/PrinterPageSetup.cpp", "app/view/PrinterPageSetup.h",
        "app/dialogs/PageSetupDlg.h", "app/dialogs/PageSetupDlg.cpp",
        "app/dialogs/PrintDlgs.h", "app/dialogs/PrintDlgs.cpp",
        "app/dialogs/PageTurnDlgs.h", "app/dialogs/PageTurnDlgs.cpp", "engine/song/Staffarr.h",
        "app/shell/frames/ViewCommands.h", "platform/ui/UiTypes.h"]}
    failures = 0
    checks = 0

    def check(ok, what):
        nonlocal failures, checks
        checks += 1
        if not ok:
            failures += 1
            print("MISMATCH:", what)

    # The menu items: the id's constant and the text in the score menu.
    ids = {}
    for path in ("app/shell/frames/ViewCommands.h", "platform/ui/UiTypes.h"):
        for name, value in re.findall(r"constexpr UINT (ID_\w+) = (\d+);", source[path]):
            ids[name] = int(value)
    menu = {ids[name]: c_string(text) for name, text in re.findall(
        r'AddMenuItem\(file, (ID_\w+), "((?:[^"\\]|\\.)*)"\)', source["app/shell/frames/MainFrm.cpp"])
        if name in ids}
    for number, text in re.findall(r'\| (\d+) \| "([^"]+)"', printing + pages):
        number = int(number)
        if number in (43046, 57605, 57606):
            shown = menu.get(number)
            check(shown is not None and shown.replace("\t", "\\t") == text,
                  f"menu item {number}: {shown!r} against {text!r}")
    check(menu.get(57607, "").replace("\t", "\\t") == "&Print...\\tCtrl + P", "menu item 57607")

    # Undo labels and messages.
    code = "".join(source.values())
    for label in re.findall(r'\| "([^"]+)"(?: \(always undone\))? \|\n', printing):
        check('"' + label + '"' in code, f"undo label {label!r}")
    for message in re.findall(r'"(Setup for the printed page[^"]+)"', printing):
        check(message in code, f"message {message!r}")
    no_printer = re.search(r'the message box "(Page View shows you[^"]+)"', pages).group(1)
    shown = re.search(r'kNoPrinterPageMessage =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);',
                      (ROOT / "app/view/ViewPages.cpp").read_text()).group(1)
    check("".join(re.findall(r'"((?:[^"\\]|\\.)*)"', shown)) == no_printer,
          "the page view's message without a printer page")
    question = re.search(r'the question "(The song has more.*?)" is asked', dialogs, re.S).group(1)
    shown = re.search(r'kOnePartQuestion =\s*((?:"(?:[^"\\]|\\.)*"\s*)+);',
                      source["app/dialogs/PageSetupDlg.h"]).group(1)
    shown = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', shown))
    check(shown == question, "the one-part question")

    # The dialogs' control ids and texts.
    enums = {}
    for path in ("app/dialogs/PageSetupDlg.h", "app/dialogs/PrintDlgs.h",
                 "app/dialogs/PageTurnDlgs.h"):
        for name, value in re.findall(r"(IDC_\w+|IDD_\w+) = (\d+)", source[path]):
            enums.setdefault(int(value), name)
    table = re.findall(r'\| (.+?) \| (?:radio )?([\d /,]+) \|', dialogs)
    for texts, numbers in table:
        for number in re.findall(r"\d+", numbers):
            if int(number) != 1138:  # the paper source is the printer's own setting
                check(int(number) in enums, f"control {number} ({texts.strip()})")
        for text in re.findall(r'"([^"]+)"', texts):
            if text not in ("&Source:",):
                check('"' + text + '"' in code, f"control text {text!r}")
    for number in re.findall(r"(?:radio|dialog|\() ?(\d{4})", dialogs):
        if number in ("1477", "1580", "1561", "1562", "2133", "1547"):
            check(int(number) in enums, f"id {number}")
    for text in ["Print odd or even numbered pages", "All", "Odd-numbered pages only",
                 "Even-numbers pages only", "Select All Parts", "Unselect All Parts",
                 "Print Parts", "Page Setup", "Anticipate Page Turn", "Page Turn Anticipation:",
                 "Set current page layout to default", "Set Page Layout to Default",
                 "Set layout of all pages (entire score part) to default"]:
        check('"' + text + '"' in dialogs and '"' + text + '"' in code, f"text {text!r}")

    for number in ("2129", "1804", "1805", "1806", "2008", "1470"):
        check(number in dialogs and int(number) in enums, f"id {number}")
    # The page turn spin's ticks.
    steps = re.search(r"its positions hold ([\d, and]+) ticks", dialogs).group(1)
    shown = re.search(r"kSteps\[10\] = \{([^}]*)\}", source["app/dialogs/PageTurnDlgs.h"]).group(1)
    check(re.findall(r"\d+", steps) == re.findall(r"\d+", shown), "page turn steps")

    # The part's default margins: first-page top, top, bottom, left, right, gutter.
    defaults = re.search(r"defaults (\d+), (\d+), (\d+), (\d+), (\d+) and (\d+)", printing).groups()
    stored = re.search(r"m_nMargins\[6\] = \{([^}]*)\}", source["engine/song/Staffarr.h"]).group(1)
    check([int(v) for v in defaults] == [int(v) for v in stored.split(",")], "default margins")
    print(f"print tables: {checks} checks,", "OK" if failures == 0 else f"{failures} mismatches")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
