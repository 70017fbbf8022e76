#!/usr/bin/env python3
"""Checks two small tables of the playback panels against the design document given on the
command line: the page-turn dialog's ten spin steps (app/midisetup/PageTurnDlg.h) and the
control ids of the metronome setup dialog (app/midisetup/MetronomeDlg.h). Run by hand:

    python3 tools/check_playback_panel_tables.py path/to/document.md
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def document_steps(text):
    m = re.search(r"its positions hold ([\d, and]+) ticks", text)
    return [int(n) for n in re.findall(r"\d+", m.group(1))]


def code_steps():
    text = (ROOT / "app/midisetup/PageTurnDlg.h").read_text(encoding="utf-8")
    m = re.search(r"kSteps\[kStepCount\] = \{([^}]*)\}", text)
    return [int(n) for n in re.findall(r"\d+", m.group(1))]


def document_metronome_ids(text):
    start = text.index("Controls of dialog 290")
    end = text.index("**Interfaces**", start)
    ids = set()
    for row in re.findall(r"^\|[^|]*\| ([\d /,]+) \|", text[start:end], re.M):
        ids.update(int(n) for n in re.findall(r"\d+", row))
    return ids


def code_metronome_ids():
    text = (ROOT / "app/midisetup/MetronomeDlg.h").read_text(encoding="utf-8")
    body = text[text.index("IDD = 290,"):text.index("};", text.index("IDD = 290,"))]
    return {int(n) for n in re.findall(r"IDC_\w+ = (\d+)", body)}


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    text = Path(sys.argv[1]).read_text(encoding="utf-8")
    failed = 0
    doc, code = document_steps(text), code_steps()
    print(f"page-turn steps: document {doc}, code {code}")
    failed += doc != code
    doc_ids, code_ids = document_metronome_ids(text), code_metronome_ids()
    # The Audition button's id is in the text of the table's last row.
    doc_ids.add(1261)
    print(f"metronome ids: document only {sorted(doc_ids - code_ids)}, "
          f"code only {sorted(code_ids - doc_ids)}")
    failed += doc_ids != code_ids
    print("identical" if not failed else "different")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
