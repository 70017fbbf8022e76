#!/usr/bin/python3
"""Builds res/Sonorix.ttf, the program's music font, and its licence file.

Run it again only when this script changes; the build uses the committed font:

    /usr/bin/python3 tools/fontgen/make_sonorix.py [--source DIR] [--out DIR]

The outlines come from LilyPond's Emmentaler font (Debian package lilypond-fonts,
SIL Open Font License 1.1, with Reserved Font Names that a modified version must not
use, hence the new name). Glyphs the source does not have (letter note heads and their
letters, the plus drum heads, chord-symbol signs, the instrument-change sign, the
reference bars) are drawn here from rectangles, ellipses and stroked lines.

How the program reads the font (the drawing context measures everything from it):
- Each symbol sits at a fixed one-byte character code, reached through a Windows
  symbol cmap (platform 3, encoding 0, code 0xF000 + byte).
- A symbol drawn at staff position p has its baseline at y = 32 * (p + 1) in units of
  64 per staff space: half a staff space below the line or space of that position. So
  note heads, accidentals and dots are centred half a staff space above the baseline;
  clefs have their reference line (G, F or C line) on the baseline; time-signature
  digits and the common/cut time signs are centred on the baseline; articulations,
  ornaments and the trill sign sit on it.
- The ink height of '*' is exactly one staff space: the whole unit system of the
  drawing context is derived from it. The ink height of '-' is the staff-line
  thickness, the ink width of '|' the stem thickness, of '{' and '}' the thin and thick
  barlines, of code 203 the bar of a square bracket.
- The OS/2 superscript offset holds the point where an up stem joins the filled note
  head 'G' (x from the left of the cell, y up from the baseline); the OS/2 subscript
  offset holds the down-stem point in the same sense. Note that the subscript y offset
  is read as pointing UP from the baseline (the OpenType field is defined as pointing
  down); the program reads both fields without flipping signs.
- usWinAscent and usWinDescent are the text metrics' ascent and descent: the top of a
  character cell is the baseline minus the ascent. The win ascent is 0, so the cell top is
  the baseline itself: a glyph of the grace-size font drawn at the cell top of the normal
  font then stands on the same baseline, whichever of the two ascents the drawing context
  has in force. Nothing clips glyphs to the cell.

The em: the default music-font size is 9 points. A conventional printed staff is about
7 mm high (four staff spaces of 1.75 mm), and 9 points are 3.175 mm, so a staff space is
0.55 em. With 1000 units per em the staff space is 550 units and the source outlines
(250 units per staff space) are scaled by 2.2.

Two rest glyphs are placed by how the rest routine draws them rather than by their old
labels: the rest routine draws note value -2 (a whole note) with 'X' two staff
positions higher, so 'X' (and 'x' outside the staff) hang from their baseline like a
whole rest, and 'Y' ('y') for note value -1 sit on their baseline like a half rest.
"""

import argparse
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

UPEM = 1000
S = 550  # staff space in font units
K = S / 250.0  # source units to ours
STEM = 60  # stem thickness
LINE = 50  # staff-line thickness
THIN = 77  # thin barline: under a pixel at 100 per cent, under two at 200
THICK = 275  # thick barline
BRACKET_BAR = 275

SOURCE_FONT = "emmentaler-20.otf"
FAMILY = "Sonorix"
VERSION = "Version 1.000"
COPYRIGHT = ("Copyright (c) 1996-2017 The LilyPond authors. Arrangement and added "
             "glyphs copyright (c) 2024 The Quillora authors.")
LICENCE_NOTE = ("This Font Software is licensed under the SIL Open Font License, "
                "Version 1.1. See Sonorix-OFL.txt.")


# ---------------------------------------------------------------------------
# Shapes: recorded pen operations in PostScript orientation (outer contours
# counter-clockwise, y up). The last step reverses them for TrueType.


def transformed(shape, a=1.0, b=0.0, c=0.0, d=1.0, e=0.0, f=0.0):
    out = RecordingPen()
    shape.replay(TransformPen(out, (a, b, c, d, e, f)))
    return out


def moved(shape, dx, dy):
    return transformed(shape, e=dx, f=dy)


def scaled(shape, sx, sy=None, dx=0.0, dy=0.0):
    return transformed(shape, a=sx, d=sx if sy is None else sy, e=dx, f=dy)


def joined(*shapes):
    out = RecordingPen()
    for s in shapes:
        out.value.extend(s.value)
    return out


def bounds(shape):
    bp = BoundsPen(None)
    shape.replay(bp)
    return bp.bounds


def polygon(points):
    """A closed polygon, turned counter-clockwise."""
    area = 0.0
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[(i + 1) % len(points)]
        area += x0 * y1 - x1 * y0
    if area < 0:
        points = list(reversed(points))
    pen = RecordingPen()
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()
    return pen


def hole(points):
    """A closed polygon turned clockwise (cuts a hole in a counter-clockwise one)."""
    pen = polygon(points)
    pts = [v[1][0] for v in pen.value if v[0] in ("moveTo", "lineTo")]
    pts.reverse()
    out = RecordingPen()
    out.moveTo(pts[0])
    for p in pts[1:]:
        out.lineTo(p)
    out.closePath()
    return out


def rect(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def ellipse_points(cx, cy, rx, ry, n=48, a0=0.0, a1=2 * math.pi):
    return [(cx + rx * math.cos(a0 + (a1 - a0) * i / n),
             cy + ry * math.sin(a0 + (a1 - a0) * i / n)) for i in range(n + 1)]


def ellipse(cx, cy, rx, ry, clockwise=False):
    """An ellipse of four cubic arcs."""
    k = 0.5522847498
    pen = RecordingPen()
    if not clockwise:
        pen.moveTo((cx + rx, cy))
        pen.curveTo((cx + rx, cy + k * ry), (cx + k * rx, cy + ry), (cx, cy + ry))
        pen.curveTo((cx - k * rx, cy + ry), (cx - rx, cy + k * ry), (cx - rx, cy))
        pen.curveTo((cx - rx, cy - k * ry), (cx - k * rx, cy - ry), (cx, cy - ry))
        pen.curveTo((cx + k * rx, cy - ry), (cx + rx, cy - k * ry), (cx + rx, cy))
    else:
        pen.moveTo((cx + rx, cy))
        pen.curveTo((cx + rx, cy - k * ry), (cx + k * rx, cy - ry), (cx, cy - ry))
        pen.curveTo((cx - k * rx, cy - ry), (cx - rx, cy - k * ry), (cx - rx, cy))
        pen.curveTo((cx - rx, cy + k * ry), (cx - k * rx, cy + ry), (cx, cy + ry))
        pen.curveTo((cx + k * rx, cy + ry), (cx + rx, cy + k * ry), (cx + rx, cy))
    pen.closePath()
    return pen


def ring(cx, cy, rx, ry, t):
    return joined(ellipse(cx, cy, rx, ry), ellipse(cx, cy, rx - t, ry - t, clockwise=True))


def stroke(points, width, closed=False):
    """A polyline of the given width: one quadrilateral per segment and a round joint
    at every point, all counter-clockwise so that their overlaps fill once."""
    h = width / 2.0
    parts = []
    pts = list(points) + ([points[0]] if closed else [])
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        if length == 0:
            continue
        nx, ny = -dy / length * h, dx / length * h
        parts.append(polygon([(x0 + nx, y0 + ny), (x0 - nx, y0 - ny),
                              (x1 - nx, y1 - ny), (x1 + nx, y1 + ny)]))
    for (x, y) in pts:
        parts.append(polygon(ellipse_points(x, y, h, h, n=12)[:-1]))
    return joined(*parts)


# ---------------------------------------------------------------------------
# The source font


class Source:
    def __init__(self, path):
        self.font = TTFont(path)
        self.glyphs = self.font.getGlyphSet()
        self.hmtx = self.font["hmtx"]

    def shape(self, name):
        pen = RecordingPen()
        self.glyphs[name].draw(pen)
        return scaled(pen, K)

    def advance(self, name):
        return self.hmtx[name][0] * K


def lsb0(shape):
    """Moves the ink to start at x 0."""
    return moved(shape, -bounds(shape)[0], 0)


def ink_width(shape):
    b = bounds(shape)
    return b[2] - b[0]


# ---------------------------------------------------------------------------
# Glyphs drawn here


def letter(ch, cx, cy, h, width):
    """Capital letters A to G as stroked lines in a box of height h centred on
    (cx, cy)."""
    w = 0.78 * h
    x0, y0 = cx - w / 2, cy - h / 2

    def P(u, v):
        return (x0 + u * w, y0 + v * h)

    def arc(uc, vc, ru, rv, a0, a1, n=16):
        return [P(uc + ru * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                  vc + rv * math.sin(math.radians(a0 + (a1 - a0) * i / n)))
                for i in range(n + 1)]

    if ch == "A":
        return joined(stroke([P(0, 0), P(0.5, 1), P(1, 0)], width),
                      stroke([P(0.22, 0.4), P(0.78, 0.4)], width))
    if ch == "B":
        top = [P(0, 1), P(0.55, 1)] + arc(0.55, 0.76, 0.38, 0.24, 90, -90)[1:] + [P(0, 0.52)]
        bottom = [P(0, 0.52), P(0.58, 0.52)] + arc(0.58, 0.26, 0.42, 0.26, 90, -90)[1:] \
            + [P(0, 0)]
        return joined(stroke([P(0, 0), P(0, 1)], width), stroke(top, width),
                      stroke(bottom, width))
    if ch == "C":
        return stroke(arc(0.55, 0.5, 0.5, 0.5, 45, 315, 24), width)
    if ch == "D":
        return joined(stroke([P(0, 0), P(0, 1)], width),
                      stroke([P(0, 1), P(0.4, 1)] + arc(0.4, 0.5, 0.6, 0.5, 90, -90, 20)[1:]
                             + [P(0, 0)], width))
    if ch == "E":
        return joined(stroke([P(0.9, 1), P(0, 1), P(0, 0), P(0.9, 0)], width),
                      stroke([P(0, 0.52), P(0.75, 0.52)], width))
    if ch == "F":
        return joined(stroke([P(0.9, 1), P(0, 1), P(0, 0)], width),
                      stroke([P(0, 0.52), P(0.75, 0.52)], width))
    if ch == "G":
        return joined(stroke(arc(0.55, 0.5, 0.5, 0.5, 45, 340, 24), width),
                      stroke([P(0.62, 0.42), P(1.02, 0.42), P(1.02, 0.12)], width))
    raise ValueError(ch)


# ---------------------------------------------------------------------------


class Glyph:
    def __init__(self, code, name, shape, advance=None, rsb=0.0):
        self.code = code
        self.name = name
        self.shape = shape
        b = bounds(shape)
        if advance is None:
            advance = (b[2] if b else 0) + rsb
        self.advance = int(round(advance))


def build_glyphs(src):
    g = []

    def add(code, name, shape, advance=None, rsb=0.0):
        g.append(Glyph(code, name, shape, advance, rsb))

    def on_position(name):
        """A source glyph centred on its staff position: half a staff space up."""
        return moved(lsb0(src.shape(name)), 0, S / 2)

    def sitting(shape):
        """Ink bottom on the baseline, ink left at x 0."""
        b = bounds(shape)
        return moved(shape, -b[0], -b[1])

    # Reference glyphs: their ink sizes are the unit system.
    add(42, "ref.staffspace", rect(0, 0, 60, S))
    add(45, "ref.staffline", rect(0, 0, S, LINE))
    add(123, "ref.thinbar", rect(0, 0, THIN, 4 * S))
    add(124, "ref.stem", rect(0, 0, STEM, 3.5 * S))
    add(125, "ref.thickbar", rect(0, 0, THICK, 4 * S))
    add(203, "ref.bracketbar", rect(0, 0, BRACKET_BAR, S))

    # Time-signature digits and the plus sign, centred on the baseline.
    digits = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    for i, name in enumerate(digits):
        shape = moved(src.shape(name), 0, -S)
        add(48 + i, "timesig." + name, shape, advance=src.advance(name))
    add(43, "timesig.plus", moved(src.shape("plus"), 0, -S), advance=src.advance("plus"))
    # Tuplet digits: smaller and slanted, sitting on the baseline.
    slant = math.tan(math.radians(12))
    for i, name in enumerate(digits):
        shape = transformed(src.shape(name), a=0.6, c=0.6 * slant, d=0.6)
        add(58 + i, "tuplet." + name, shape, advance=src.advance(name) * 0.6 + 0.1 * S)

    # Dots: the augmentation dot on its position; the repeat-dot pair around the
    # baseline (the barline draws it on a staff's middle line).
    dot = lsb0(src.shape("dots.dot"))
    add(46, "dot", moved(dot, 0, S / 2), advance=ink_width(dot) + 0.3 * S)
    add(47, "repeatdots", joined(moved(dot, 0, S / 2), moved(dot, 0, -S / 2)))

    # Note heads.
    add(68, "head.breve", on_position("noteheads.sM1"))
    add(69, "head.whole", on_position("noteheads.s0"))
    add(70, "head.half", on_position("noteheads.s1"))
    head = on_position("noteheads.s2")
    add(71, "head.filled", head)
    head_w = ink_width(head)

    # Flags: the source's x 0 is the right edge of the stem; ours is the left edge of
    # the stem, where the flag is drawn. A 16th or shorter draws its flags one staff space
    # apart: the eighth flag nearest the head and, for each further flag, the outer flag
    # of the source's 16th flag, stretched so that its underside meets the next flag at
    # the stem one staff space on and its end runs into that flag's curve.
    def flag(name, sy=1.0):
        return transformed(src.shape(name), d=sy, e=STEM)

    def outer_flag(contour, stem_gap):
        pen = RecordingPen()
        pen.moveTo(contour[0])
        for seg in contour[1:]:
            if len(seg) == 3:
                pen.curveTo(*seg)
            else:
                pen.lineTo(seg[0])
        pen.closePath()
        return transformed(scaled(pen, K), d=250.0 / stem_gap, e=STEM)

    # The upper flag of the source's flags.u4, down to where its end meets the flag below.
    up_outer = [(0, 0), ((0, -213),), ((68, -280), (159, -374), (159, -470)),
                ((159, -486), (156, -502), (151, -517)), ((180, -585),),
                ((194, -545), (201, -505), (201, -470)), ((201, -293), (0, -177), (0, 0))]
    # The lower flag of the source's flags.d4 (the one at the stem's end), up to its end.
    down_outer = [(0, 0), ((0, 181), (253, 257), (253, 438)),
                  ((253, 476), (244, 512), (228, 547)), ((197, 508),),
                  ((206, 486), (211, 462), (211, 438)), ((211, 336), (91, 256), (0, 205))]
    add(72, "flag.up", flag("flags.u3"))
    add(73, "flag.up.inner", outer_flag(up_outer, 213))
    add(74, "flag.down", flag("flags.d3"))
    add(75, "flag.down.inner", outer_flag(down_outer, 205))

    # Accidentals, plain and in parentheses.
    accidentals = ["sharp", "doublesharp", "natural", "flat", "flatflat"]
    left = lsb0(src.shape("accidentals.leftparen"))
    right = lsb0(src.shape("accidentals.rightparen"))
    gap = 0.08 * S
    for i, name in enumerate(accidentals):
        acc = lsb0(src.shape("accidentals." + name))
        add(76 + i, "acc." + name, moved(acc, 0, S / 2))
        x = ink_width(left) + gap
        both = joined(left, moved(acc, x, 0), moved(right, x + ink_width(acc) + gap, 0))
        add(81 + i, "acc." + name + ".paren", moved(both, 0, S / 2))

    # Rests. Their source origin is the line the rest stands on or hangs from, which
    # is where the rest routine puts the baseline.
    add(87, "rest.breve", lsb0(src.shape("rests.M1")))
    add(88, "rest.whole", lsb0(src.shape("rests.0")))
    add(120, "rest.whole.ledger", lsb0(src.shape("rests.0o")))
    add(89, "rest.half", lsb0(src.shape("rests.1")))
    add(121, "rest.half.ledger", lsb0(src.shape("rests.1o")))
    add(90, "rest.quarter", lsb0(src.shape("rests.2")))
    add(91, "rest.8th", lsb0(src.shape("rests.3")))
    add(92, "rest.16th", lsb0(src.shape("rests.4")))
    add(93, "rest.32nd", lsb0(src.shape("rests.5")))
    # The two shortest rests stand on the same line as the others: their source origin
    # already is that line, as for the 32nd rest.
    add(94, "rest.64th", lsb0(src.shape("rests.6")))
    add(95, "rest.128th", lsb0(src.shape("rests.7")))

    # Clefs: reference line on the baseline.
    eight = src.shape("eight")

    def with_eight(clef, above, size):
        b = bounds(clef)
        e = scaled(eight, size)
        eb = bounds(e)
        x = (b[0] + b[2]) / 2 - (eb[0] + eb[2]) / 2
        y = b[3] + 0.1 * S - eb[1] if above else b[1] - 0.1 * S - eb[3]
        return lsb0(joined(clef, moved(e, x, y)))

    add(96, "clef.percussion", lsb0(src.shape("clefs.percussion")))
    add(97, "clef.treble", lsb0(src.shape("clefs.G")))
    add(98, "clef.bass", lsb0(src.shape("clefs.F")))
    add(99, "clef.c", lsb0(src.shape("clefs.C")))
    add(100, "clef.treble.8va", with_eight(src.shape("clefs.G"), True, 0.5))
    add(101, "clef.treble.8vb", with_eight(src.shape("clefs.G"), False, 0.5))
    add(206, "clef.treble.small", lsb0(src.shape("clefs.G_change")))
    add(207, "clef.bass.small", lsb0(src.shape("clefs.F_change")))
    add(208, "clef.c.small", lsb0(src.shape("clefs.C_change")))
    add(209, "clef.treble.8va.small", with_eight(src.shape("clefs.G_change"), True, 0.4))
    add(210, "clef.treble.8vb.small", with_eight(src.shape("clefs.G_change"), False, 0.4))

    # Dynamics letters, moved right together so that their interlocking is kept.
    shift = 133 * K
    for code, name in [(102, "f"), (109, "m"), (112, "p"), (115, "s"), (122, "z")]:
        add(code, "dyn." + name, moved(src.shape(name), shift, 0), advance=src.advance(name))

    # Instrument sound change: a small keyboard.
    kb = [ring_rect(0, 0, 1.2 * S, 0.8 * S, 0.07 * S)]
    for i in range(1, 4):
        x = i * 0.3 * S
        kb.append(rect(x - 0.05 * S, 0.3 * S, x + 0.05 * S, 0.8 * S))
    add(103, "instrumentchange", joined(*kb))

    # Common and cut time, centred on the baseline.
    add(116, "timesig.cut", lsb0(src.shape("timesig.C22")))
    add(117, "timesig.common", lsb0(src.shape("timesig.C44")))

    # Pedal marks.
    add(113, "pedal.down", lsb0(src.shape("pedal.Ped")))
    add(114, "pedal.up", lsb0(src.shape("pedal.*")))

    # Articulations (sitting on the baseline; the drawing centres them by ink).
    for code, name in [(163, "staccato"), (164, "tenuto"), (165, "ufermata"),
                       (166, "dfermata"), (167, "umarcato"), (168, "dmarcato"),
                       (169, "sforzato"), (170, "ustaccatissimo"), (171, "dstaccatissimo"),
                       (172, "flageolet"), (174, "snappizzicato"), (175, "downbow"),
                       (176, "upbow"), (177, "ulongfermata"), (178, "dlongfermata"),
                       (179, "trill"), (180, "turn"), (181, "mordent"), (182, "prall")]:
        add(code, "script." + name, sitting(src.shape("scripts." + name)))

    # Letters inside letter note heads, and the letter heads (as wide as 'G', so the
    # stems meet them like ordinary heads, and a little taller).
    hx, hy, rx, ry = head_w / 2, S / 2, head_w / 2, 0.62 * S
    add(229, "head.letter.open", ring(hx, hy, rx, ry, 0.09 * S), advance=head_w)
    add(230, "head.letter.filled", ellipse(hx, hy, rx, ry), advance=head_w)
    for i, ch in enumerate("ABCDEFG"):
        add(188 + i, "head.letter." + ch, letter(ch, hx, hy, 0.62 * S, 0.1 * S),
            advance=head_w)

    # Drum heads: the even code is the head of filled notes, the code below it the open
    # head of half and longer notes. All are as wide as 'G' and centred on their position,
    # so stems and ledger lines meet them like ordinary heads. The triangle is the
    # source's upright triangle (its shape-note head), not its sideways one.
    def drum_head(shape):
        b = bounds(shape)
        z = head_w / (b[2] - b[0])
        shape = scaled(shape, z)
        b = bounds(shape)
        return moved(shape, -b[0], S / 2 - (b[1] + b[3]) / 2)

    arm = 0.5 * S
    t = 0.16 * S
    plus_outline = [(hx - t, hy - arm), (hx + t, hy - arm), (hx + t, hy - t), (hx + arm, hy - t),
                    (hx + arm, hy + t), (hx + t, hy + t), (hx + t, hy + arm), (hx - t, hy + arm),
                    (hx - t, hy + t), (hx - arm, hy + t), (hx - arm, hy - t), (hx - t, hy - t)]
    w = 0.06 * S
    plus_inner = [(hx - t + w, hy - arm + w), (hx + t - w, hy - arm + w),
                  (hx + t - w, hy - t + w), (hx + arm - w, hy - t + w),
                  (hx + arm - w, hy + t - w), (hx + t - w, hy + t - w),
                  (hx + t - w, hy + arm - w), (hx - t + w, hy + arm - w),
                  (hx - t + w, hy + t - w), (hx - arm + w, hy + t - w),
                  (hx - arm + w, hy - t + w), (hx - t + w, hy - t + w)]
    plus_filled = joined(stroke([(hx - arm + t / 2, hy), (hx + arm - t / 2, hy)], t),
                         stroke([(hx, hy - arm + t / 2), (hx, hy + arm - t / 2)], t))
    plus_open = joined(polygon(plus_outline), hole(plus_inner))
    for code, name, shape in [
            (219, "head.drum.x.open", drum_head(src.shape("noteheads.s1cross"))),
            (220, "head.drum.x", drum_head(src.shape("noteheads.s2cross"))),
            (221, "head.drum.plus.open", drum_head(plus_open)),
            (222, "head.drum.plus", drum_head(plus_filled)),
            (223, "head.drum.triangle.open", drum_head(src.shape("noteheads.s1do"))),
            (224, "head.drum.triangle", drum_head(src.shape("noteheads.s2do"))),
            (225, "head.drum.square.open", drum_head(src.shape("noteheads.s1la"))),
            (226, "head.drum.square", drum_head(src.shape("noteheads.s2la"))),
            (227, "head.drum.diamond.open", drum_head(src.shape("noteheads.s1diamond"))),
            (228, "head.drum.diamond", drum_head(src.shape("noteheads.s2diamond")))]:
        add(code, name, shape, advance=head_w)

    # Square bracket ends: the top end stands on its baseline, the bottom end hangs.
    add(204, "bracket.top", lsb0(src.shape("brackettips.up")))
    add(205, "bracket.bottom", lsb0(src.shape("brackettips.down")))

    # Chord-symbol signs, centred on their baseline (text drawing raises them).
    t = 0.09 * S
    add(106, "chord.major7", stroke([(0, 0), (0.9 * S, 0), (0.45 * S, 0.85 * S)], t,
                                    closed=True))
    add(107, "chord.dim7", moved(ring(0.4 * S, 0, 0.4 * S, 0.4 * S, t), t, 0))
    add(110, "chord.dim", moved(ring(0.3 * S, 0, 0.3 * S, 0.3 * S, t), t, 0))
    add(108, "chord.halfdim",
        moved(joined(ring(0.4 * S, 0, 0.4 * S, 0.4 * S, t),
                     stroke([(-0.05 * S, -0.5 * S), (0.85 * S, 0.5 * S)], t)), 0.05 * S + t, 0))
    add(111, "chord.aug", moved(joined(stroke([(0, 0), (0.7 * S, 0)], t),
                                       stroke([(0.35 * S, -0.35 * S), (0.35 * S, 0.35 * S)], t)),
                                t, 0))

    # Tempo notes at three quarters of the size, for texts: the head's bottom lies two
    # staff spaces below the baseline, so a glyph raised by the text drawing and drawn
    # at three quarters of the size stands on the text's baseline.
    def tempo(head_name, stem, flags=None, dot=False):
        z = 0.75
        h = scaled(src.shape(head_name), z)
        hb = bounds(h)
        h = moved(h, -hb[0], -hb[1] - 2 * S)
        hb = bounds(h)
        parts = [h]
        cy = (hb[1] + hb[3]) / 2
        sw = STEM * z
        if stem:
            top = cy + 3 * S * z
            parts.append(rect(hb[2] - sw, cy + 0.1 * S * z, hb[2], top))
            if flags:
                f = scaled(src.shape(flags), z, z, hb[2], top)
                parts.append(f)
        if dot:
            d = scaled(src.shape("dots.dot"), z)
            db = bounds(d)
            x = hb[2] + (0.3 * S + (0.3 * S if flags else 0)) * z - db[0]
            parts.append(moved(d, x, cy + 0.25 * S * z - (db[1] + db[3]) / 2))
        return joined(*parts)

    add(211, "tempo.half", tempo("noteheads.s1", True))
    add(212, "tempo.quarter.dotted", tempo("noteheads.s2", True, dot=True))
    add(213, "tempo.quarter", tempo("noteheads.s2", True))
    add(214, "tempo.8th.dotted", tempo("noteheads.s2", True, "flags.u3", dot=True))
    add(215, "tempo.8th", tempo("noteheads.s2", True, "flags.u3"))
    add(216, "tempo.16th", tempo("noteheads.s2", True, "flags.u4"))
    add(37, "tempo.whole", tempo("noteheads.s0", False))
    add(38, "tempo.half.dotted", tempo("noteheads.s1", True, dot=True))

    return g


def ring_rect(x0, y0, x1, y1, t):
    return joined(rect(x0, y0, x1, y1), hole([(x0 + t, y0 + t), (x1 - t, y0 + t),
                                              (x1 - t, y1 - t), (x0 + t, y1 - t)]))


# ---------------------------------------------------------------------------


def to_truetype(shape):
    pen = TTGlyphPen(None)
    shape.replay(Cu2QuPen(pen, max_err=0.8, reverse_direction=True))
    return pen.glyph()


def build_font(glyphs, out_path):
    codes = {}
    for gl in glyphs:
        if gl.code in codes:
            raise SystemExit("code %d twice" % gl.code)
        codes[gl.code] = gl
    order = [".notdef"] + [codes[c].name for c in sorted(codes)]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)

    glyf = {".notdef": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (S // 2, 0)}
    y_max, y_min = 0, 0
    for gl in glyphs:
        tt = to_truetype(gl.shape)
        glyf[gl.name] = tt
        b = bounds(gl.shape)
        y_min = min(y_min, b[1])
        y_max = max(y_max, b[3])
        metrics[gl.name] = (gl.advance, int(math.floor(b[0])))
    fb.setupGlyf(glyf)
    # TrueType left side bearings must match the glyf bounding boxes.
    for name in order:
        g = fb.font["glyf"][name]
        g.recalcBounds(fb.font["glyf"])
        xmin = getattr(g, "xMin", 0)
        metrics[name] = (metrics[name][0], xmin)
    fb.setupHorizontalMetrics(metrics)

    ascent = int(math.ceil(y_max)) + 10
    descent = int(math.ceil(-y_min)) + 10
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent)

    cmap = cmap_format_4(4)
    cmap.platformID = 3
    cmap.platEncID = 0
    cmap.language = 0
    cmap.cmap = {0xF000 + c: codes[c].name for c in codes}
    fb.setupCharacterMap({})
    fb.font["cmap"].tables = [cmap]

    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " " + VERSION,
        "fullName": FAMILY,
        "version": VERSION,
        "psName": FAMILY,
        "licenseDescription": LICENCE_NOTE,
    }, mac=False)

    head = codes[71]
    hb = bounds(head.shape)
    head_w = hb[2] - hb[0]
    head_cy = (hb[1] + hb[3]) / 2
    half = (hb[3] - hb[1]) / 2
    up_stem = (int(round(head_w - STEM)), int(round(head_cy + 0.38 * half)))
    down_stem = (0, int(round(head_cy - 0.38 * half)))
    fb.setupOS2(
        version=4,
        usWeightClass=400,
        usWidthClass=5,
        fsType=0,
        achVendID="QLRA",
        fsSelection=0x40,
        usWinAscent=0,
        usWinDescent=descent,
        sTypoAscender=ascent,
        sTypoDescender=-descent,
        sTypoLineGap=0,
        ySubscriptXSize=S,
        ySubscriptYSize=S,
        ySubscriptXOffset=down_stem[0],
        ySubscriptYOffset=down_stem[1],
        ySuperscriptXSize=S,
        ySuperscriptYSize=S,
        ySuperscriptXOffset=up_stem[0],
        ySuperscriptYOffset=up_stem[1],
        yStrikeoutSize=LINE,
        yStrikeoutPosition=S // 2,
        sxHeight=S,
        sCapHeight=2 * S,
        usDefaultChar=0,
        usBreakChar=0xF020,
        usMaxContext=0,
        usFirstCharIndex=0xF000 + min(codes),
        usLastCharIndex=0xF000 + max(codes),
        ulCodePageRange1=1 << 31,
        ulCodePageRange2=0,
    )
    fb.setupPost(keepGlyphNames=True)
    fb.font["head"].fontRevision = 1.0
    fb.font["head"].created = fb.font["head"].modified = 0x0000_0000_E000_0000
    fb.font.recalcTimestamp = False
    fb.save(out_path)


def write_licence(copyright_file, out_path):
    """The OFL text from the Debian copyright file of the source fonts."""
    lines = open(copyright_file, encoding="utf-8").read().split("\n")
    start = None
    for i, line in enumerate(lines):
        if line.strip() == "License: OFL-1.1" and i + 1 < len(lines) and \
                lines[i + 1].startswith(" "):
            start = i + 1
            break
    if start is None:
        raise SystemExit("no OFL text in " + copyright_file)
    body = []
    for line in lines[start:]:
        if not line.startswith(" "):
            break
        text = line[1:]
        body.append("" if text == "." else text)
    while body and not body[-1]:
        body.pop()
    header = [
        "Sonorix, the music font of Quillora.",
        "",
        "Copyright (c) 1996-2017 The LilyPond authors (lilypond.org),",
        "with Reserved Font Names \"Emmentaler\" and \"Feta\".",
        "",
        "Sonorix is a Modified Version of that Font Software: its outlines are taken",
        "from Emmentaler, rescaled and rearranged, with glyphs added.",
        "Copyright (c) 2024 The Quillora authors for the arrangement and the added glyphs.",
        "",
    ]
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(header + body) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source", default="/usr/share/lilypond/2.24.1/fonts/otf")
    ap.add_argument("--copyright", default="/usr/share/doc/lilypond-fonts/copyright")
    ap.add_argument("--out", default=os.path.join(root, "res"))
    args = ap.parse_args()
    src = Source(os.path.join(args.source, SOURCE_FONT))
    glyphs = build_glyphs(src)
    os.makedirs(args.out, exist_ok=True)
    build_font(glyphs, os.path.join(args.out, "Sonorix.ttf"))
    write_licence(args.copyright, os.path.join(args.out, "Sonorix-OFL.txt"))
    print("wrote %d glyphs to %s" % (len(glyphs), os.path.join(args.out, "Sonorix.ttf")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
