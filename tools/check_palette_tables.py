#!/usr/bin/env python3
"""Checks the palette buttons, their prompts and the tools' menus against the design
text they were copied from.

Usage: tools/check_palette_tables.py DESIGN_TEXT_DIR_OR_FILE...

1. Each palette whose buttons the design lists in a sentence: the numbers of that sentence,
   in order (ranges "A to B" expanded, named groups replaced by their ids), must be the
   palette's buttons in app/tools/PaletteButtons.cpp in order, leaving out separators and
   the navigation buttons the sentence leaves out.
2. Every prompt of app/tools/PaletteButtons.cpp and every menu item of
   app/tools/ToolMenus.cpp must stand in the design text: verbatim, or as its menu text and
   typed hint ("Text\\thint" for "Text (hint)"), ampersands and the case of the first letter
   aside; texts the design does not give are listed below in COMPOSED, each made from the
   design's description of the command.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

NAV = lambda n: 42500 <= n <= 42699

# palette: (the sentence's opening words, whether the sentence names the navigation
# buttons and 42243, replacements of named groups)
SENTENCES = {
    1721: ("The main palette 1721 holds the buttons", True, {}),
    305: ("The accent palette 305 holds", True, {"the eleven kinds 9100 to 9110": "9100 to 9110"}),
    1709: ("The palette toolbar 1709 holds, in order", False, {
        "the seven rest values from whole to 64th": "38920 37960 37480 37240 37120 37060 37030",
        "the three tuplet commands": "38951 38952 38953",
        "the three voices": "34704 34705 34706"}),
    317: ("The palette toolbar 317 holds, in order", False, {}),
    1791: ("The palette toolbar 1791 holds, in order", True, {}),
    1748: ("The palette toolbar 1748 holds, in order", True, {}),
    1795: ("Palette 1795 holds, in this order", False, {}),
    1605: ("Toolbar 1605 buttons", False, {}),
    1783: ("Toolbar 1783 buttons", False, {}),
    1780: ("Toolbar 1780 buttons", False, {}),
    1794: ("Toolbar 1794 buttons", False, {}),
    1609: ("The palette toolbar 1609 shows, after the two palette-navigation buttons 42631 and 42533", False, {}),
    1784: ("The palette toolbar 1784 shows, after the two palette-navigation buttons 42612 and 42514", False, {}),
    1613: ("The rehearsal-mark palette 1613 holds", False, {}),
}
# The group palettes are described together in one sentence.
GROUPS = {1722: "1722 (notes:", 1743: "1743 (text:", 1745: "1745 (staff symbols:",
          1747: "1747 (expression:"}
# Palettes described in the tools' identity lines: "(the palette holds ...)".
IDENTITY = {1603: "`GetToolBarID` 1603", 313: "`GetToolBarID` 313", 314: "`GetToolBarID` 314",
            1614: "`GetToolBarID` 1614"}
IDENTITY_GROUPS = {"the seven style commands": "35302 35303 35305 35304 35306 35307 35308"}

# Texts of the code that the design does not give word for word: made from its menu texts,
# typed keys and descriptions.
COMPOSED = """
Whole note (11)|Half note (22)|Quarter note (4)|Eighth note (8)|Sixteenth note (16)
Thirty-second note (32)|Sixty-fourth note (64)|No dot (0d)|Single dot (1d)|Double dotted (2d)
No tuplet (00)|Triplet (33)|Quintuplet (55)|Triplet with double first member (3s)
Single voice (sv)|Upper voice (uv)|Lower voice (lv)|Cut note durations (cd)
Move attack right (a + Right Arrow)|Move attack left (a + Left Arrow)
Increase duration (d + Right Arrow)|Decrease duration (d + Left Arrow)
Shift note right (Shift + Right Arrow)|Shift note left (Shift + Left Arrow)
Snap attack to as-durevad (a + Down Arrow)|Snap release to as-durevad (d + Down Arrow)
Snap attack and release to as-durevad (Alt + Down Arrow)|Tie to next note (t or -)
Delete tie (Del)|Set tie arc up (u)|Set tie arc down (d)|Set automatic (default) arc direction (a)
Fewer beams on left, more on right (-=)|More beams on left, fewer on right (=-)
Whole rest|Half rest (22)|Quarter rest (4)|Eighth rest (8)|Sixteenth rest (16)
Thirty-second rest (32 or t)|Sixty-fourth rest (64)|Triplet rest (33)|Quintuplet rest (55)
Toggle hiding of rest (h)|Reveal hidden rests (r)|Collapse multiple measure rests (qcmr)
No tuplet rest (00)|Trill displayed as tr~~ (t~)|Arpeggio up (au)|Arpeggio down (ad)
Add slash to grace note (g/)|Remove slash from grace note (gn/)
Automatic grace note stem direction (gsa)|Grace note stem up (gsu)|Grace note stem down (gsd)
Insert page number (Ctrl + Shift + p)|Insert song title (Ctrl + Shift + t)
Insert file path (Ctrl + Shift + f)|Insert part name (Ctrl + Shift + i)
Show on first page only (Ctrl + 1)|Show on all pages (Ctrl + A)
Show on all pages except the first (Ctrl + 2)|Show on left pages only (Ctrl + L)
Show on right pages only (Ctrl + r)|Left justify (Ctrl + Left Arrow)|Center (Ctrl + M)
Right justify (Ctrl + Right Arrow)|Edit sound details (Shift + Enter)
Shift right (Shift + RightArrow)|Shift left (Shift + LeftArrow)
Move end of octave mark to previous measure (e + Left Arrow)
Extend start of octave mark to previous measure (s + Left Arrow)
Move start of octave mark to next measure (s + Right Arrow)
Show or hide adjustment barlines|Record barlines (r)|Add adjustment barline while recording (Ins)
Delete adjustment barline|Select next adjustment barline|Select previous adjustment barline
Move adjustment barline to next note or rest|Move adjustment barline to previous note or rest
Nudge adjustment barline later|Nudge adjustment barline earlier|mp or mf (M)
Extend end of slur to next measure (e + Right Arrow)
Move end of slur to previous measure (e + Left Arrow)
Extend start of slur to previous measure (s + Left Arrow)
Move start of slur to next measure (s + Right Arrow)|Crescendo (<)
Move start of line or shape to next measure (s + Right Arrow)
Extend end of line or shape to next measure (e + Right Arrow)
Move end of line or shape to previous measure (e + Left Arrow)
Channel pressure (ac)|Key pressure (ak)|Page break (pb)|System break (sb)
Keep measure with previous (km)|Keep system with previous (ks)
Decrease horizontal spacing in small increments (H + Left Arrow)
&half\\t22|&quarter\\t4|&eighth\\t8|s&ixteenth\\t16|thirty-&second\\t32|sixty-&fourth note\\t64
&whole\\t11|&no dot\\t0d|s&ingle dot\\t1d|&double dotted\\t2d|&no tuplet\\t00|&triplet\\t33
&quintuplet\\t55|triplet with double first member\\t3s|&half rest\\t22|&quarter rest\\t4
&eighth rest\\t8|s&ixteenth rest\\t16|&thirty-second rest\\t32, or t|si&xty fourth 64th rest\\t64
triplet rest\\t33|quintuplet rest\\t55|&no tuplet rest\\t00|&Tie to next note\\tt, or -
&Delete tie\\tDel|Set tie arc &up\\tu|Set tie arc down\\td|Set automatic (default) arc direction\\ta
Toggle &hiding of rest\\th|&Reveal hidden rests\\tr|Advance to Next Note or Rest\\tRight Arrow
Advance to Previous Note or Rest\\tLeft Arrow|Advance to next note or rest\\tRight Arrow
Advance to previous note or rest\\tLeft Arrow|Advance to note above\\tUp Arrow
Advance to note below\\tDown Arrow|Enter constant velocity (loudness) value\\t9
&Trill displayed as tr\\ttr|&Trill displayed as tr&~~\\tt~|&Turn at note\\ttu
&Turn delayed after note\\tta|Upward turning &mordent\\tmu|Downward turning &mordent\\tmd
&Tremelo on single note or chord\\t1t|&Tremelo between two notes or chords\\t2t
Add slash to grace note\\tg/|Remove slash from grace note\\tgn/|Automatic stem direction\\tgsa
Stem up\\tgsu|Stem down\\tgsd|&Convert grace note to normal note\\tBackspace|&Delete grace note\\tDel
Change &font...\\tCtrl + F|&Increase font size\\tCtrl + NumPad+|&Decrease font size\\tCtrl + NumPad-
&Bold\\tCtrl + B|&Italic\\tCtrl + I|Unselect the text currently edited\\tEsc
Choose &symbol...\\tShift + Enter|Finish text entry\\tEsc, or Enter|Delete text\\tDel
Show on first page only\\tCtrl + 1|Show on all pages\\tCtrl + A
Show on all pages except the first\\tCtrl + 2|Show on left pages only\\tCtrl + L
Show on right pages only\\tCtrl + r|Left justify\\tCtrl + Left Arrow|Center\\tCtrl + M
Right justify\\tCtrl + Right Arrow|Align top edges\\tCtrl + Up Arrow|Align bottom edges\\tCtrl + Down Arrow
Insert page number\\tCtrl + Shift + p|Insert song title\\tCtrl + Shift + t
Insert file path\\tCtrl + Shift + f|Insert part name\\tCtrl + Shift + i
Edit sound details\\tShift + Enter|Shift right\\tShift + RightArrow|Shift left\\tShift + LeftArrow
Next chord name\\tTab|Previous chord name\\tShift + Tab|Shift chord name right\\tShift + Right Arrow
Shift chord name left\\tShift + Left Arrow|Remove any accidental\\tra|Double flat\\tdf, or db
Show rehearsal marks\\tqsrM|Delete currently selected lyric\\tDel
Go to next verse\\tDown Arrow|Go to previous verse\\tUp Arrow|Go to start of verse\\tHome
Go to end of verse\\tEnd|Delete the selected text\\tDel
Add hyphen at current position and move second syllable to next note\\tCtrl + dash
D&uration|&Voice|&Pitch|&Enharmonic spelling|&Tie|Note&head|L&oudness|Ti&ming|O&rnament|&Grace note
"""


def design_text(paths):
    text = ""
    for name in paths:
        path = pathlib.Path(name)
        files = sorted(path.glob("*.md")) if path.is_dir() else [path]
        text += "\n".join(f.read_text(encoding="utf-8") for f in files)
    return text


def numbers(sentence):
    sentence = re.sub(r"\b(\d{4,5}) to (\d{4,5})\b",
                      lambda m: " ".join(str(n) for n in range(int(m.group(1)),
                                                                 int(m.group(2)) + 1)),
                      sentence)
    return [int(n) for n in re.findall(r"\b\d{4,5}\b", sentence)]


def code_palettes():
    text = (ROOT / "app/tools/PaletteButtons.cpp").read_text(encoding="utf-8")
    table = re.search(r"kPalettes\[\] = \{(.*?)\n\};", text, re.S).group(1)
    return {int(m.group(1)): [int(n) for n in re.findall(r"\d+", m.group(2))]
            for m in re.finditer(r"\{(\d+), \{([^}]*)\}\}", table)}


def normalise(text):
    text = text.replace("&", "").replace("\t", "\\t").strip()
    return text[:1].lower() + text[1:]


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    spec = design_text(sys.argv[1:])
    palettes = code_palettes()
    errors = []

    def compare(toolbar, sentence, with_navigation):
        expected = numbers(sentence)
        got = [n for n in palettes.get(toolbar, []) if n != 0]
        if not with_navigation:
            got = [n for n in got if not NAV(n) and n != 42243]
            expected = [n for n in expected if n != 42243 and n != toolbar]
        else:
            expected = [n for n in expected if n != toolbar]
        if expected != got:
            errors.append("palette %d: the design lists %s, the code has %s" %
                          (toolbar, expected, got))

    for toolbar, (opening, with_navigation, groups) in SENTENCES.items():
        start = spec.find(opening)
        if start < 0:
            errors.append("palette %d: the design's sentence is not found" % toolbar)
            continue
        end = re.compile(r"\.(\s|$)").search(spec, start + len(opening)).start()
        sentence = spec[start + len(opening):end]
        if toolbar == 1609 or toolbar == 1784:
            sentence = spec[start + len(opening):spec.find("(a bar", start)]
        if toolbar == 1613:
            sentence = re.sub(r"\(\w+ 10\.105\)", "", sentence)
        for words, ids in groups.items():
            sentence = sentence.replace(words, ids)
        sentence = re.sub(r"\([A-Z][a-z]+ \d+\.\d+\)", "", sentence)
        compare(toolbar, sentence, with_navigation)
    for toolbar, opening in GROUPS.items():
        start = spec.find(opening)
        sentence = spec[start + len(opening):spec.find(")", start)]
        compare(toolbar, sentence, True)
    for toolbar, opening in IDENTITY.items():
        start = spec.find(opening)
        sentence = spec[start + len(opening):spec.find(")", start)]
        for words, ids in IDENTITY_GROUPS.items():
            sentence = sentence.replace(words, ids)
        compare(toolbar, sentence, False)
    # The dynamics palettes and the clef palette are described by their marks.
    dynamics = {1751: [34759, 34758, 34753, 34752], 1752: [34760, 34761],
                1753: [34762, 34763, 34764, 34766, 34771, 34772], 1754: [34768, 34769, 34770]}
    for toolbar, marks in dynamics.items():
        got = [n for n in palettes[toolbar] if n and not NAV(n)]
        if got != marks + [34802, 34803, 34804, 34805, 34806]:
            errors.append("palette %d: marks and positions expected, the code has %s" %
                          (toolbar, got))
    if "The palette (toolbar 300) and the tool's menu hold 9000 to 9005" not in spec:
        errors.append("palette 300: the design's sentence is not found")
    elif [n for n in palettes[300] if n and not NAV(n) and n != 42243] != list(range(9000, 9006)):
        errors.append("palette 300: 9000 to 9005 expected")

    quoted = {normalise(q) for q in re.findall(r'"([^"\n]+)"', spec)}
    composed = {line for part in COMPOSED.strip().split("\n") for line in part.split("|")}
    composed = {c.replace("\\t", "\t") for c in composed}

    def known(text):
        if text in composed or normalise(text) in quoted:
            return True
        if "\t" in text:
            menu, _, hint = text.partition("\t")
            if normalise(menu) in quoted or normalise(menu + "\t" + hint) in quoted:
                return True
        if "\t" in text:
            menu, _, hint = text.partition("\t")
            if normalise("%s (%s)" % (menu, hint)) in quoted:
                return True
        match = re.fullmatch(r"(.*) \((.*)\)", text)
        if match and (normalise(match.group(1) + "\t" + match.group(2)) in quoted or
                      normalise(match.group(1)) in quoted):
            return True
        return False

    prompts = (ROOT / "app/tools/PaletteButtons.cpp").read_text(encoding="utf-8")
    for text in re.findall(r'\{\d+, "((?:[^"\\]|\\.)*)"\}', prompts.split("kButtonPrompts")[1]):
        if not known(text):
            errors.append("prompt not in the design: %r" % text)
    menus = (ROOT / "app/tools/ToolMenus.cpp").read_text(encoding="utf-8")
    for text in re.findall(r'\{\w+, "((?:[^"\\]|\\.)*)"\}', menus):
        text = text.replace("\\t", "\t")
        if not known(text):
            errors.append("menu item not in the design: %r" % text)
    for error in errors:
        print(error)
    print("%d palettes, %d problems" % (len(palettes), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
