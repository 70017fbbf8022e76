// Notation symbols of the drawing context: note heads, stems, flags, ledger lines, dots,
// rests, beams and tremolo strokes, staff lines, barlines with repeat dots, clefs, key and
// time signatures, articulations, ornaments, dynamics, fingerings, the instrument-change
// symbol, tuplet brackets, square and ending brackets, and the dialogs' previews. Each
// drawing routine has a rectangle routine answering the logical rectangle it covers.
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/song/fonts/Font.h"
#include "engine/notation/drawing/durevadc.h"

#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#undef QV_ASSERT_SOURCE
// Assertions between here and the end of the code report this path as their source.
#define QV_ASSERT_SOURCE "engine/notation/drawing/durevadc.cpp"

namespace QV {

namespace {

// Either bit is enough to hide a symbol: flags of 4, 8 or 12 hide it, while 0x400 alone does not.
constexpr DWORD kSymbolHiddenBits = 4 | 8;
// A named constant and not a literal, because the glyph routines take flags by address.
constexpr DWORD kWhiteFlags = 0x400;

// Null flags mean a visible symbol, so callers without flags can pass nullptr straight through.
bool IsSymbolHidden(const DWORD* flags) {
    return flags != nullptr && (*flags & kSymbolHiddenBits) != 0;
}

int BoxWidth(const RECT& r) {
    return r.right - r.left;
}
int BoxHeight(const RECT& r) {
    return r.bottom - r.top;
}

// Articulation glyphs by kind: above, below.
struct ArticulationGlyphs {
    // Looked up by value and not used as an index: the kinds run from 0 to 10 and then jump to 99.
    int kind;
    BYTE above;
    BYTE below;
};
constexpr ArticulationGlyphs kArticulations[] = {
    {0, 163, 163}, {1, 170, 171}, {2, 164, 164}, {3, 169, 169}, {4, 167, 168}, {5, 172, 172},
    {6, 174, 174}, {7, 175, 175}, {8, 176, 176}, {9, 165, 166}, {10, 177, 178}, {99, 0, 0},
};

// Key-signature positions: sharps, then flats, per clef.
struct KeyPositions {
    // Positions count half staff spaces downwards from the top line, in the order the accidentals
    // are written. The treble sharps start at 0, the top line, and then 3, the second space from
    // the top.
    int sharps[7];
    int flats[7];
};
constexpr KeyPositions kTrebleKey = {{0, 3, -1, 2, 5, 1, 4}, {4, 1, 5, 2, 6, 3, 7}};
constexpr KeyPositions kBassKey = {{2, 5, 1, 4, 7, 3, 6}, {6, 3, 7, 4, 8, 5, 9}};
constexpr KeyPositions kTenorKey = {{6, 2, 5, 1, 4, 0, 3}, {3, 0, 4, 1, 5, 2, 6}};
constexpr KeyPositions kAltoKey = {{1, 4, 0, 3, 6, 2, 5}, {5, 2, 6, 3, 7, 4, 8}};
// For clef codes 0 and 0x60; every accidental lands at position 0.
constexpr KeyPositions kNoKey = {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}};

// Ledger-line extents (left, right), logical, by [grace][right side][shifted].
constexpr int kLedgerExtents[2][2][2][2] = {
    {{{-30, 98}, {-95, 88}}, {{-100, 40}, {-40, 100}}},
    {{{-35, 76}, {-84, 76}}, {{-64, 42}, {-28, 84}}},
};

// The grace slash through a stem, in percent: x1 and x2 of the note-head width from the
// stem's right edge, y1 and y2 of the staff space from the stem end (plus half a staff
// space per flag, away from the head).
struct SlashShape {
    int x1, x2, y1, y2;
};
// Which of the four shapes DrawStem takes depends on the stem's direction and on whether it has
// flags.
constexpr SlashShape kSlashDownFlags = {-60, 75, -85, -10};
constexpr SlashShape kSlashDownPlain = {-75, 75, -115, -15};
constexpr SlashShape kSlashUpFlags = {-75, 50, 90, -10};
constexpr SlashShape kSlashUpPlain = {-75, 75, 125, 25};

// The index is the mark's kind. Kinds 1 to 15 are letters drawn with the music font, while 16 to
// 19 are words drawn with a text font; DrawDynamicMark and GetDynamicMarkRect both split at 16, so
// a new entry has to respect that border.
constexpr const char* kDynamicStrings[] = {
    "",    "pppp", "ppp", "pp",  "p",  "mp", "mf",    "f",   "ff",         "fff",
    "ffff", "sp",  "sf",  "sfz", "fz", "fp", "cresc", "crescendo", "dim", "diminuendo",
};

} // namespace

// ---------------------------------------------------------------------------
// Tables

BYTE CDurevaDC::GetArticulationGlyph(int kind, BOOL above) {
    // Kind 1 answers 170 above the staff and 171 below it. Kind 99 answers 0, which the
    // articulation routines read as "no second mark".
    for (const ArticulationGlyphs& a : kArticulations) {
        if (a.kind == kind) {
            return above ? a.above : a.below;
        }
    }
    QV_ASSERT(false);
    return 0;
}

// The answer points at seven static numbers that the caller does not own and may index from 0 to
// 6.
const int* CDurevaDC::GetKeySignaturePositions(int clefCode, int kind) {
    const KeyPositions* k = nullptr;
    switch (clefCode) {
    case 0x561:
    case 0x564:
    case 0x565:
        k = &kTrebleKey;
        break;
    case 0x162:
        k = &kBassKey;
        break;
    case 0x163:
        k = &kTenorKey;
        break;
    case 0x363:
        k = &kAltoKey;
        break;
    case 0:
    case 0x60:
        k = &kNoKey;
        break;
    default:
        QV_ASSERT(false);
        // An unknown clef still gets seven readable numbers after the assertion, so a caller's
        // loop stays inside an array.
        return kNoKey.sharps;
    }
    // Kind 1 means sharps; any other value is taken as flats.
    return kind == 1 ? k->sharps : k->flats;
}

const char* CDurevaDC::GetDynamicMarkString(int kind) {
    // Kinds outside 1 to 19 answer an empty string, not null, so callers test the first character.
    return kind >= 1 && kind <= 19 ? kDynamicStrings[kind] : "";
}

// ---------------------------------------------------------------------------
// Lines

void CDurevaDC::LineRun(int x1, int y1, int x2, int y2, int count, int dx, int dy,
                        const DWORD* flags) {
    // Builds a thick line out of one-pixel lines, each moved by (dx, dy) from the one before: a
    // count of 3 with dx 1 covers the columns x, x + 1 and x + 2. A count of zero draws nothing.
    CPen pen;
    CPen* old = nullptr;
    // With null or zero flags the lines take whatever pen is selected, which lets a caller put its
    // own pen in place first.
    if (flags != nullptr && *flags != 0) {
        pen.CreatePen(PS_SOLID, 1, GetColorForFlags(flags));
        old = m_pDC->SelectObject(&pen);
    }
    for (int i = 0; i < count; ++i) {
        m_pDC->MoveTo(x1 + i * dx, y1 + i * dy);
        m_pDC->LineTo(x2 + i * dx, y2 + i * dy);
    }
    // The local pen must be deselected before its destructor deletes it.
    if (old != nullptr) {
        m_pDC->SelectObject(old);
    }
}

void CDurevaDC::StrokeSegment(int x1, int y1, int x2, int y2, int width, const DWORD* flags) {
    StrokeLines({{POINT{x1, y1}, POINT{x2, y2}}}, width, flags);
}

void CDurevaDC::StrokeLines(const std::vector<std::vector<POINT>>& lines, int width,
                            const DWORD* flags) {
    // Unlike LineRun, this makes its own pen even for null flags, and a width below 1 is raised to
    // 1.
    CPen pen(PS_SOLID, std::max(width, 1), GetColorForFlags(flags));
    CPen* old = m_pDC->SelectObject(&pen);
    // The lines are gathered in one path and stroked together, so the corners inside a line are
    // joined by the pen and not left as separate segment ends.
    m_pDC->BeginPath();
    for (const std::vector<POINT>& line : lines) {
        // An empty line has no front() to move to. A line of a single point adds just a move.
        if (line.empty()) {
            continue;
        }
        m_pDC->MoveTo(line.front().x, line.front().y);
        for (size_t i = 1; i < line.size(); ++i) {
            m_pDC->LineTo(line[i].x, line[i].y);
        }
    }
    m_pDC->EndPath();
    m_pDC->StrokePath();
    m_pDC->SelectObject(old);
}

// ---------------------------------------------------------------------------
// Note heads, stems, flags, ledger lines, dots

void CDurevaDC::DrawNoteHead(BYTE glyph, BOOL grace, int position, int xDevice, BOOL rightSide,
                             BOOL otherColumn, char letter, const DWORD* flags) {
    if (IsSymbolHidden(flags)) {
        return;
    }
    const int x = GetNoteHeadXForColumn(rightSide, grace, otherColumn, xDevice);
    if (grace) {
        // Remembers whether the grace size was already in force: if a caller opened it, it stays
        // open for that caller to close.
        const bool began = !m_bGraceSize;
        BeginGraceSize(FALSE);
        EnsureGraceMetrics();
        // Device y grows downwards, so the negative offset lifts the grace head.
        DrawGlyphAtOffset(x, -GetGraceRaise(position), position, glyph, flags);
        if (began) {
            EndGraceSize();
        }
        return;
    }
    const bool hasLetter = letter >= 'A' && letter <= 'G';
    // The letters 'A' to 'G' (65 to 71) map to the glyphs 188 to 194. For any other letter the
    // value is computed but not drawn, because hasLetter is false.
    const BYTE letterGlyph = static_cast<BYTE>(letter + 123);
    if (glyph == kGlyphLetterHeadOpen) {
        // The white filled head goes first and blots out what lies beneath, such as a staff line;
        // the outline and the letter follow on top. Another order would cover them.
        DrawGlyphAt(x, position, kGlyphLetterHeadFilled, &kWhiteFlags);
        DrawGlyphAt(x, position, glyph, flags);
        if (hasLetter) {
            DrawGlyphAt(x, position, letterGlyph, flags);
        }
    } else if (glyph == kGlyphLetterHeadFilled) {
        DrawGlyphAt(x, position, glyph, flags);
        if (hasLetter) {
            // On a filled head the letter has to be white to show, so the caller's flags colour
            // the head and not the letter.
            DrawGlyphAt(x, position, letterGlyph, &kWhiteFlags);
        }
    } else {
        DrawGlyphAt(x, position, glyph, flags);
    }
}

void CDurevaDC::GetNoteHeadRect(BYTE glyph, BOOL grace, int position, int xLogical,
                                BOOL rightSide, BOOL otherColumn, RECT& out) {
    // The grace box is raised as the grace head is.
    if (grace) {
        EnsureGraceMetrics();
    }
    GetGlyphRectAtOffset(GetNoteHeadXForColumnLogical(rightSide, grace, otherColumn, xLogical),
                         grace ? -UnscaleY(GetGraceRaise(position)) : 0, position, glyph, grace,
                         out);
}

void CDurevaDC::DrawStem(int stem, BOOL grace, BOOL slash, int flagCount, int xDevice,
                         int position, int yEndLogical, const DWORD* flags) {
    if (IsSymbolHidden(flags)) {
        return;
    }
    // Mode 3 works in device pixels; the coordinates passed to LineRun below are already scaled.
    SetMode(3);
    const bool up = stem == 1;
    const int x = GetStemX(up, grace, xDevice);
    const int yStart = up ? GetStemStartYUp(position) : GetStemStartY(position, grace);
    const int yEnd = ScaleY(yEndLogical);
    const int thickness = m_metrics.stemThicknessDev;
    // The stem is a bundle of vertical lines growing rightwards from x. It runs from the far end
    // to the head, and since LineTo leaves out its last pixel, the row at yStart is not inked.
    LineRun(x, yEnd, x, yStart, thickness, 1, 0, flags);
    if (!slash) {
        return;
    }
    const int xr = x + thickness;
    const int w = m_metrics.headWidthDev;
    const int s = m_metrics.staffSpaceDev;
    const int k = flagCount;
    // For a plain up stem with a right edge of 102, a head width of 20 and a staff space of 16, x
    // runs from 102 - 15 = 87 to 102 + 15 = 117, and y from 20 to 4 pixels below the stem end, so
    // the slash rises to the right.
    const SlashShape& shape = up ? (k > 0 ? kSlashUpFlags : kSlashUpPlain)
                                 : (k > 0 ? kSlashDownFlags : kSlashDownPlain);
    // With a staff space of 16 and two flags the shift is 16 pixels, down the page for an up stem
    // and up the page for a down stem.
    const int flagShift = k > 0 ? (up ? s * k / 2 : -(s * k / 2)) : 0;
    const int x1 = xr + w * shape.x1 / 100;
    const int x2 = xr + w * shape.x2 / 100;
    const int y1 = yEnd + s * shape.y1 / 100 + flagShift;
    const int y2 = yEnd + s * shape.y2 / 100 + flagShift;
    // The width of the stem, centred where a run of one-pixel lines would lie.
    StrokeSegment(x1 + thickness / 2, y1, x2 + thickness / 2, y2, thickness, flags);
}

void CDurevaDC::GetStemRect(int stem, BOOL grace, int xLogical, int position, int yEndLogical,
                            RECT& out) {
    const bool up = stem == 1;
    // Scaling to device pixels and back gives the box the same rounding as the drawn stem.
    const int x = UnscaleX(GetStemX(up, grace, ScaleX(xLogical)));
    const int yStart = UnscaleY(up ? GetStemStartYUp(position) : GetStemStartY(position, grace));
    // An up stem ends above its start and a down stem below it; taking the smaller and the larger
    // y keeps the rectangle upright in both cases.
    out = RECT{x, std::min(yStart, yEndLogical), x + m_metrics.stemThicknessLog,
               std::max(yStart, yEndLogical)};
}

namespace {
// The box of a glyph whose baseline is at (x, y), at the size in force.
RECT BaselineBox(const CDurevaMetrics& m, bool grace, int x, int y, BYTE glyph) {
    RECT r = grace ? m.graceGlyphBoxes[glyph] : m.glyphBoxes[glyph];
    const int ascent = grace ? m.graceAscentLog : m.savedAscentLog;
    // Glyph boxes are measured from the top of the character cell, so the ascent is taken off to
    // get from baseline to cell top. With an ascent of 100 and a baseline at 64, a box top of 90
    // lands at 54.
    OffsetRect(&r, x, y - ascent);
    return r;
}
} // namespace

void CDurevaDC::DrawFlags(int count, int stem, BOOL grace, int xDevice, int yStartLogical,
                          const DWORD* flags) {
    if (count < 1 || IsSymbolHidden(flags)) {
        return;
    }
    // The grace size is opened only if no caller has done so, and closed below under the same
    // condition.
    const bool began = grace && !m_bGraceSize;
    if (began) {
        BeginGraceSize(FALSE);
    }
    const bool up = stem == 1;
    const int x = GetStemX(up, grace, xDevice);
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        const BYTE glyph = up ? (last ? kGlyphFlagUp : kGlyphFlagUpInner)
                              : (last ? kGlyphFlagDown : kGlyphFlagDownInner);
        // The flags start at the stem's end and step by 64 units, one staff space, towards the
        // head: three flags on an up stem lie at 0, 64 and 128 from yStartLogical. The last one
        // takes the outer glyph, the others the inner one.
        DrawGlyphDevX(x, yStartLogical + (up ? 64 : -64) * i, glyph, flags);
    }
    if (began) {
        EndGraceSize();
    }
}

void CDurevaDC::GetFlagsRect(int count, int stem, BOOL grace, int xLogical, int yStartLogical,
                             RECT& out) {
    // Stays empty when count is below 1; UnionRect ignores an empty rectangle, so the first flag's
    // box is taken over unchanged.
    out = RECT{};
    if (grace) {
        // BaselineBox reads the grace boxes and the grace ascent, so these must be filled in
        // first.
        EnsureGraceMetrics();
    }
    const bool up = stem == 1;
    const int x = UnscaleX(GetStemX(up, grace, ScaleX(xLogical)));
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        const BYTE glyph = up ? (last ? kGlyphFlagUp : kGlyphFlagUpInner)
                              : (last ? kGlyphFlagDown : kGlyphFlagDownInner);
        // Uses the same glyph choice and the same 64-unit steps as DrawFlags; a change to one has
        // to be made to the other.
        const RECT r = BaselineBox(m_metrics, grace, x, yStartLogical + (up ? 64 : -64) * i, glyph);
        UnionRect(&out, &out, &r);
    }
}

void CDurevaDC::DrawLedgerLine(int position, BOOL grace, int xDevice, BOOL rightSide, BOOL shifted,
                               const DWORD* flags) {
    if (IsSymbolHidden(flags)) {
        return;
    }
    SetMode(3);
    const int x = GetNoteHeadX(rightSide, grace, xDevice);
    // Each BOOL is reduced to 0 or 1, since a BOOL may hold any non-zero value and would then
    // index past the table.
    const int* e = kLedgerExtents[grace ? 1 : 0][rightSide ? 1 : 0][shifted ? 1 : 0];
    // Position 10 with a staff space of 16 pixels gives 80, five spaces below the top line;
    // position -2 gives -16, one space above it.
    const int y = m_metrics.staffSpaceDev * position / 2;
    LineRun(x + ScaleX(e[0]), y, x + ScaleX(e[1]), y, m_metrics.lineThicknessDev, 0, 1, flags);
}

void CDurevaDC::GetLedgerLineRect(int position, BOOL grace, int xLogical, BOOL rightSide,
                                  BOOL shifted, RECT& out) {
    const int x = GetNoteHeadXLogical(rightSide, grace, xLogical);
    const int* e = kLedgerExtents[grace ? 1 : 0][rightSide ? 1 : 0][shifted ? 1 : 0];
    // A position is 32 logical units, half of a 64-unit staff space, so position 10 lies at 320.
    // The thickness extends downwards, as the drawn lines do.
    out = RECT{x + e[0], 32 * position, x + e[1], 32 * position + m_metrics.lineThicknessLog};
}

int CDurevaDC::DotsBaselineDev(int position, int yOffset) const {
    // An offset of whole staff steps moves the dot to that position, rounded as a head
    // there is: a line's dot in a space lands on the dot of the head in that space.
    const int nStep = StaffStepsToUnits(1);
    // Division truncates towards zero and the remainder keeps the sign. If a step is 32 units, an
    // offset of -32 turns position -1 into -2 with nothing left over, and -40 leaves -8 to be
    // scaled on its own.
    position += yOffset / nStep;
    yOffset %= nStep;
    return StaffPosToDeviceY(position, FALSE) + ScaleY(yOffset) -
           (m_bGraceSize ? GetGraceRaise(position) : 0);
}

void CDurevaDC::DrawDots(int count, int position, BOOL, BOOL, int xLogical, int yOffset,
                         const DWORD* flags) {
    QV_ASSERT(count < 5);
    // Must come before the string is built: a negative count cast to size_t would ask for an
    // enormous string.
    if (count <= 0) {
        return;
    }
    const std::string dots(static_cast<std::size_t>(count), static_cast<char>(kGlyphDot));
    if (IsSymbolHidden(flags)) {
        return;
    }
    // On the position's baseline as a head is (grace dots raised as grace heads are).
    const int x = ScaleX(xLogical);
    // The text routine wants the top of the character cell, so the ascent is taken off the
    // baseline.
    const int y = DotsBaselineDev(position, yOffset) - m_metrics.ascentDev;
    SetMode(1);
    // All dots go out as one string, which leaves their spacing to the font's own advance.
    TextOutWithFlags(x, y, dots.c_str(), count, flags);
}

void CDurevaDC::GetDotsRect(int, int position, BOOL, BOOL, int xLogical, int yOffset, RECT& out) {
    // The rectangle is that of the first dot; the count is not used, and GetDurationSymbolRect
    // widens the answer itself for further dots.
    if (m_bGraceSize) {
        EnsureGraceMetrics();
    }
    out = BaselineBox(m_metrics, m_bGraceSize, xLogical,
                      UnscaleY(DotsBaselineDev(position, yOffset)), kGlyphDot);
}

// ---------------------------------------------------------------------------
// Rests

namespace {
// The glyph and the position it is drawn at.
void RestGlyph(int restCode, int position, BYTE& glyph, int& drawPosition) {
    // Positions 0 to 8 span the five staff lines. Outside them the codes -1 and -2 switch to the
    // plain characters 'y' and 'x'.
    const bool inside = position >= 0 && position <= 8;
    drawPosition = position;
    if (restCode == -1) {
        glyph = inside ? BYTE{kGlyphRestY} : BYTE{'y'};
    } else if (restCode == -2) {
        glyph = inside ? BYTE{kGlyphRestX} : BYTE{'x'};
        // The glyph for -2 is drawn two positions, one whole staff space, higher than asked; the
        // dots follow because callers use the returned position.
        drawPosition = position - 2;
    } else {
        // Relies on the font keeping its rest glyphs on consecutive codes from the quarter rest
        // on: code 2 takes the second glyph after it.
        glyph = static_cast<BYTE>(kGlyphQuarterRest + restCode);
    }
}

int RestDotGap(int restCode) {
    // Logical units between the glyph and the first dot: none for code -1, 10 for the quarter rest
    // and 18 for the others, -2 included.
    return restCode == -1 ? 0 : restCode == 0 ? 10 : 18;
}
} // namespace

void CDurevaDC::DrawRest(int restCode, int position, int dots, const DWORD* flags) {
    QV_ASSERT(dots < 5);
    if (IsSymbolHidden(flags)) {
        return;
    }
    BYTE glyph = 0;
    int at = 0;
    RestGlyph(restCode, position, glyph, at);
    // The glyphs for negative codes stand one head width to the right of the origin; real rests
    // start at it.
    const int x = restCode >= 0 ? 0 : m_metrics.headWidthDev;
    DrawGlyphAt(x, at, glyph, flags);
    if (dots > 0) {
        const RECT& box = m_metrics.glyphBoxes[glyph];
        // The dots begin after the glyph's width plus its gap: a quarter rest 60 units wide puts
        // them 70 units from its left.
        const int dotX = x + ScaleX(box.right - box.left + RestDotGap(restCode));
        const std::string s(static_cast<std::size_t>(dots), static_cast<char>(kGlyphDot));
        DrawMusicString(dotX, GetStaffLineY(at, FALSE), s.c_str(), flags);
    }
}

void CDurevaDC::GetRestRect(int restCode, int position, int dots, RECT& out) {
    BYTE glyph = 0;
    int at = 0;
    RestGlyph(restCode, position, glyph, at);
    GetGlyphRectAt(0, at, glyph, FALSE, out);
    const RECT glyphRect = out;
    if (dots > 0) {
        out.right += dots * m_metrics.glyphBoxes[kGlyphDot].right;
        if (restCode >= 0) {
            out.right += restCode == 0 ? 10 : 18;
        }
        // The dots stand in a space, which may lie above or below the rest's own ink, and
        // their advance can be wider than their ink: the rectangle holds them as drawn.
        const RECT& box = m_metrics.glyphBoxes[glyph];
        const int x = restCode >= 0 ? 0 : m_metrics.headWidthLog;
        // The two parts are scaled separately and then added, exactly as DrawRest does, so both
        // arrive at the same pixel.
        const int dotX = UnscaleX(ScaleX(x) + ScaleX(box.right - box.left + RestDotGap(restCode)));
        const std::string s(static_cast<std::size_t>(dots), static_cast<char>(kGlyphDot));
        SIZE size;
        GetMusicStringSize(size, s.c_str());
        RECT dotsRect = BaselineBox(m_metrics, false, dotX, GetStaffLineY(at, FALSE), kGlyphDot);
        // The dots reach to the larger of their ink and their advance; the extra unit is there
        // because a rectangle's right edge is exclusive.
        dotsRect.right = std::max<LONG>(dotsRect.right, dotX + size.cx + 1);
        UnionRect(&out, &out, &dotsRect);
    }
    if (restCode < 0) {
        // The glyph box above was taken at x 0, although these two glyphs are drawn a head width
        // further right; two head widths of room cover that shift.
        out.right = std::max<LONG>(out.right, glyphRect.right + 2 * m_metrics.headWidthLog);
    }
    out.left = std::min<LONG>(out.left, -1);
}

int CDurevaDC::GetRestExtremeY(int position, int stem, int restCode, int extra) {
    RECT r;
    GetRestRect(restCode, position, 0, r);
    // Moves the rest's edge on by one staff space for each code above 1. With code 2 and no extra,
    // a bottom of 200 becomes 264 for a stem that is not up, and a top of 50 becomes -14 for an up
    // stem.
    return stem != 1 ? r.bottom + 64 * restCode + extra - 64 : r.top - 64 * restCode - extra + 64;
}

// ---------------------------------------------------------------------------
// Beams and tremolo strokes

void CDurevaDC::DrawBeamSegment(int stem, BOOL grace, int level, BOOL halfSpacing, BOOL inset,
                                int x1, int y1, int x2, int y2, int xs, int xe,
                                const DWORD* flags) {
    // All coordinates are device pixels, so the caller must have set mode 3 beforehand, as
    // DrawTremolo does.
    QV_ASSERT(m_pDC->GetMapMode() == MM_TEXT);
    // An empty span is dropped here, which also keeps yAt below from dividing by zero.
    if (IsSymbolHidden(flags) || x1 >= x2) {
        return;
    }
    const int shift = stem == 1 ? -1 : 1;
    y1 += shift;
    y2 += shift;
    // An up-stem beam gives up a pixel at its left end, a down-stem beam one at its right end.
    if (stem == 1) {
        xs += 1;
    } else {
        xe -= 1;
    }
    if (inset) {
        // Neither end moves in by more than a quarter of the span, so at least half of it remains.
        // With a head width of 20, a span of 200 loses 20 on the left and 12 on the right, while a
        // span of 40 loses 10 on each side.
        const int quarter = (xe - xs) / 4;
        const int w = m_metrics.headWidthDev;
        xs += std::min(w, quarter);
        xe -= std::min(3 * w / 5, quarter);
    }
    (void)grace; // inside a grace bracket the beam thickness is already the grace one
    const int thickness = m_metrics.beamThicknessDev;
    int s = m_metrics.staffSpaceDev;
    // A spacing of one pixel is not halved: it would become 0 and all levels would fall on top of
    // one another.
    if (halfSpacing && s >= 2) {
        s /= 2;
    }
    const int offset = s * (level - 1);
    // Further levels stack from the stem end towards the heads. With a staff space of 16 and a
    // thickness of 8, the top edge of level 2 is 24 pixels above the line for stem 2 and 16 below
    // it for an up stem.
    if (stem == 2) {
        y1 -= thickness + offset;
        y2 -= thickness + offset;
    } else {
        y1 += offset;
        y2 += offset;
    }
    // The slope comes from the full line between x1 and x2, while the beam may cover just the part
    // from xs to xe; partial beams therefore stay in line with the full one. The product is 64-bit
    // to avoid overflow.
    auto yAt = [&](int x) {
        return y1 + static_cast<int>(LONGLONG{y2 - y1} * (x - x1) / (x2 - x1));
    };
    // The ends are vertical and the thickness is measured vertically, so sloped beams keep the
    // same height at both ends.
    const POINT quad[4] = {{xs, yAt(xs)},
                           {xe, yAt(xe)},
                           {xe, yAt(xe) + thickness},
                           {xs, yAt(xs) + thickness}};
    // A filled outline in the device's own coordinates: smooth at any resolution, where
    // a region would be cut into the device's pixel rows.
    CBrush brush(GetColorForFlags(flags));
    CBrush* pOldBrush = m_pDC->SelectObject(&brush);
    const int nOldMode = m_pDC->SetPolyFillMode(ALTERNATE);
    m_pDC->BeginPath();
    m_pDC->Polygon(quad, 4);
    m_pDC->EndPath();
    // Filling uses the brush alone; no pen outlines the shape and makes the beam thicker.
    m_pDC->FillPath();
    m_pDC->SetPolyFillMode(nOldMode);
    m_pDC->SelectObject(pOldBrush);
}

namespace {
// The top of the first of count strokes centred at y.
int TremoloTop(int count, int y) {
    // Three strokes at y 0 start at 0 - 64 - 32 = -96. With 64 units each they reach to 96, so the
    // group is centred on y.
    return y - (64 * count - 64) / 2 - 32;
}
} // namespace

void CDurevaDC::GetTremoloRect(int count, int stem, BOOL grace, int xLogical, int yLogical,
                               RECT& out) {
    const int x = UnscaleX(GetStemX(stem == 1, grace, ScaleX(xLogical)));
    const int top = TremoloTop(count, yLogical);
    // Each stroke rises by a staff space over its width and is one beam thick, on the side
    // of its line towards the notes.
    const int below = stem == 1 ? m_metrics.beamThicknessLog : 0;
    // One stroke at y 0 with a thickness of 30 spans -32 to 62 for an up stem and -62 to 32
    // otherwise.
    out = RECT{x - 64, top - (m_metrics.beamThicknessLog - below), x + 64,
               top + 64 * count + below};
}

void CDurevaDC::DrawTremolo(int count, int stem, BOOL grace, int xLogical, int yLogical,
                            const DWORD* flags) {
    if (IsSymbolHidden(flags)) {
        return;
    }
    // DrawBeamSegment asserts device coordinates, so the mode has to be set before the loop.
    SetMode(3);
    const int x = UnscaleX(GetStemX(stem == 1, grace, ScaleX(xLogical)));
    int y0 = TremoloTop(count, yLogical);
    for (int i = 0; i < count; ++i, y0 += 64) {
        // Each stroke is a level 1 beam running from lower left to upper right. The step from
        // stroke to stroke comes from y0, not from the level.
        DrawBeamSegment(stem, grace, 1, FALSE, FALSE, ScaleX(x - 64), ScaleY(y0 + 64),
                        ScaleX(x + 64), ScaleY(y0), ScaleX(x - 64), ScaleX(x + 64), flags);
    }
}

// ---------------------------------------------------------------------------
// Staff lines and barlines

void CDurevaDC::DrawStaffLines(int x1, int x2, int lineCount, int dx1Device, int dx2Device,
                               const DWORD* flags) {
    if (IsSymbolHidden(flags)) {
        return;
    }
    SetMode(3);
    // The pixel offsets are added after scaling. A caller can thus pass 0 for both logical ends
    // and give the length in pixels, as the previews do.
    const int left = ScaleX(x1) + dx1Device;
    const int right = ScaleX(x2) + dx2Device;
    for (int i = 0; i < lineCount; ++i) {
        // The lines are multiples of the rounded device staff space, so all gaps have the same
        // number of pixels; scaling each line's logical y could make them differ by one.
        const int y = i * m_metrics.staffSpaceDev;
        LineRun(left, y, right, y, m_metrics.lineThicknessDev, 0, 1, flags);
    }
}

void CDurevaDC::GetBarlineRect(int x, int top, int bottom, int kind, BOOL dotsRight,
                               BOOL dotsLeft, RECT& out) const {
    const CDurevaMetrics& m = m_metrics;
    int width = 0;
    switch (kind) {
    case 0:
    case 5:
    case 6:
    case 7:
    case 8: // adjustment barlines measure as single ones
        width = m.thinBarLog;
        break;
    case 1:
        width = m.barGapLog + 2 * m.thinBarLog;
        break;
    case 2:
    case 3:
        width = m.barGapLog + m.thickBarLog + m.thinBarLog;
        break;
    case 4: // thin, gap, thick, gap, thin
        width = 2 * m.barGapLog + 2 * m.thinBarLog + m.thickBarLog;
        break;
    default:
        QV_ASSERT(false);
    }
    // Repeat dots take two and a half dot widths: one and a half of clearance plus the dot itself.
    // A dot 8 units wide adds 20.
    const int dots = UnscaleX(m.repeatDotWidthDev) * 5 / 2;
    width += (dotsRight ? dots : 0) + (dotsLeft ? dots : 0);
    out = RECT{x, top, x + width, bottom};
}

void CDurevaDC::DrawBarStroke(int& xDevice, int y1, int y2, BOOL reverse, BOOL thick) {
    // The cursor steps before it draws, so on entry it must lie one pixel before the first column,
    // and afterwards it rests on the last one inked. From 9 with three strokes rightwards, the
    // columns are 10, 11 and 12.
    const int n = thick ? m_metrics.thickBarDev : m_metrics.thinBarDev;
    for (int i = 0; i < n; ++i) {
        xDevice += reverse ? -1 : 1;
        m_pDC->MoveTo(xDevice, y1);
        m_pDC->LineTo(xDevice, y2);
    }
}

void CDurevaDC::DrawRepeatDots(int& xDevice, BOOL, int count, const int* y, BOOL reverse,
                               const DWORD* flags) {
    const int step = m_metrics.repeatDotWidth3_2Dev;
    const int width = m_metrics.repeatDotWidthDev;
    // The dots stand one and a half dot widths away from the strokes.
    const int left = reverse ? xDevice - step - width : xDevice + step;
    for (int i = count - 1; i >= 0; --i) {
        DrawGlyphDevX(left, y[i], kGlyphRepeatDots, flags);
    }
    // The cursor moves to the far side of the dots, so what is drawn next continues from there.
    xDevice = reverse ? left : left + width;
    // The strokes that may follow expect device coordinates, so the mode is set again after the
    // glyphs.
    SetMode(3);
}

void CDurevaDC::DrawBarline(int x, int top, int bottom, int kind, BOOL dotsRight, BOOL dotsLeft,
                            int dotCount, const int* dotY, BOOL rightToLeft, const DWORD* flags) {
    // Kind 7 takes up room in GetBarlineRect but draws nothing.
    if (kind == 7 || IsSymbolHidden(flags)) {
        return;
    }
    SetMode(3);
    COLORREF color = RGB(0, 0, 0);
    const bool styled = kind == 5 || kind == 6 || kind == 8;
    // A plain barline with null flags keeps the pen already selected; non-null flags or a styled
    // kind need a pen of their own.
    bool ownPen = flags != nullptr || styled;
    if (flags != nullptr && *flags != 0) {
        // Non-zero flags settle the colour here, and the application is not asked at all.
        color = GetColorForFlags(flags);
    } else if (ownPen || kind == 8) {
        // For kind 8 a zero answer means nothing is drawn and a non-zero one draws it in red. For
        // the other kinds a non-zero answer turns black into grey.
        const bool answer = CallAppService(kAppServiceAdjustmentBarlinesHidden, nullptr) != 0;
        if (kind == 8) {
            if (!answer) {
                return;
            }
            color = RGB(255, 0, 0);
        } else {
            color = answer ? RGB(192, 192, 192) : RGB(0, 0, 0);
        }
    }
    CPen pen;
    CPen* oldPen = nullptr;
    if (ownPen) {
        // The width has to be 1: GDI draws this kind of dotted or dashed pen as a solid line when
        // it is wider.
        pen.CreatePen(kind == 5 ? PS_DOT : kind == 6 ? PS_DASH : PS_SOLID, 1, color);
        oldPen = m_pDC->SelectObject(&pen);
    }
    int xd = ScaleX(x);
    const int y1 = ScaleY(top);
    const int y2 = ScaleY(bottom);
    const int gap = m_metrics.barGapDev;
    const bool hasDots = dotY != nullptr && dotCount > 0;
    // Left to right: each stroke grows rightward; right to left: leftward, mirrored.
    auto strokes = [&](bool reverse) {
        // The three helpers share the cursor xd, so the order of their calls is the layout.
        auto thin = [&] { DrawBarStroke(xd, y1, y2, reverse, FALSE); };
        auto thick = [&] { DrawBarStroke(xd, y1, y2, reverse, TRUE); };
        auto skip = [&] { xd += reverse ? -gap : gap; };
        switch (kind) {
        case 1:
            thin();
            skip();
            thin();
            break;
        case 2: // the thick stroke stands on the right in both directions
            if (reverse) {
                thick();
                skip();
                thin();
            } else {
                thin();
                skip();
                thick();
            }
            break;
        case 3:
            if (reverse) {
                thin();
                skip();
                thick();
            } else {
                thick();
                skip();
                thin();
            }
            break;
        case 4:
            thin();
            skip();
            thick();
            skip();
            thin();
            break;
        // Kinds 0, 5, 6 and 8 are single strokes; their looks come from the pen alone.
        default:
            thin();
        }
    };
    if (!rightToLeft) {
        // DrawBarStroke steps before drawing, so the cursor starts one pixel early. With x at 100
        // and a thin bar of 2, the columns are 100 and 101, and the step after the strokes leaves
        // the cursor at 102.
        xd -= 1;
        if (dotsLeft && hasDots) {
            DrawRepeatDots(xd, FALSE, dotCount, dotY, FALSE, flags);
        }
        strokes(false);
        xd += 1;
        if (dotsRight && hasDots) {
            DrawRepeatDots(xd, TRUE, dotCount, dotY, FALSE, flags);
        }
    } else {
        // In this direction x is the right edge: the first step already moves to x - 1, so no
        // correction is needed. The right-hand dots come first because they are nearest to the
        // start.
        if (dotsRight && hasDots) {
            DrawRepeatDots(xd, TRUE, dotCount, dotY, TRUE, flags);
        }
        strokes(true);
        xd -= 1;
        if (dotsLeft && hasDots) {
            DrawRepeatDots(xd, FALSE, dotCount, dotY, TRUE, flags);
        }
    }
    if (oldPen != nullptr) {
        m_pDC->SelectObject(oldPen);
    }
}

// ---------------------------------------------------------------------------
// Clefs, key and time signatures

namespace {
void ClefGlyph(int clefCode, int staffLines, BOOL small, BYTE& glyph, int& position) {
    // The code packs two values: the low byte is the glyph and the next byte the staff position.
    // 0x561 is glyph 0x61 at position 5, while 0x60 stands apart with position -1.
    glyph = static_cast<BYTE>(clefCode & 0xFF);
    position = clefCode == 0x60 ? -1 : (clefCode >> 8) & 0xFF;
    if (small && clefCode != 0x60) {
        // The small clefs lie at a fixed distance from the full-size ones in the font; 0x60 keeps
        // its one glyph for both sizes.
        glyph = static_cast<BYTE>(glyph + kGlyphSmallClefOffset);
    }
    // On a one-line staff 0x162 moves from position 1 to -1 and 0x561 from 5 to 2.
    if (staffLines == 1) {
        if (clefCode == 0x162) {
            position -= 2;
        } else if (clefCode == 0x561) {
            position -= 3;
        }
    }
}
} // namespace

void CDurevaDC::DrawClef(int clefCode, int staffLines, BOOL small, const DWORD* flags) {
    if (clefCode == 0) {
        return;
    }
    BYTE glyph = 0;
    int position = 0;
    ClefGlyph(clefCode, staffLines, small, glyph, position);
    DrawGlyphAt(0, position, glyph, flags);
}

void CDurevaDC::GetClefRect(int clefCode, int staffLines, BOOL small, RECT& out) {
    BYTE glyph = 0;
    int position = 0;
    ClefGlyph(clefCode, staffLines, small, glyph, position);
    GetGlyphRectAt(0, position, glyph, FALSE, out);
}

namespace {
// One accidental of a key signature: its glyph, position and device x.
struct KeyGlyph {
    BYTE glyph;
    int position;
    int x;
};

// Lays out a key signature for both drawing and measuring. With logical true the x values are
// logical units, otherwise device pixels; quarterSpace must answer in the same unit, or widths and
// gaps would be mixed.
std::vector<KeyGlyph> KeySignatureGlyphs(const CDurevaMetrics& m, int count, int kind,
                                         int previousCount, int previousKind, int clefCode,
                                         bool logical, int (*quarterSpace)(const CDurevaMetrics&)) {
    std::vector<KeyGlyph> out;
    const int quarter = quarterSpace(m);
    auto width = [&](BYTE g) {
        const RECT& b = m.glyphBoxes[g];
        if (logical) {
            return static_cast<int>(b.right - b.left);
        }
        return static_cast<int>(LONGLONG{b.right - b.left} * m.viewportExtX / m.windowExtX);
    };
    int x = 0;
    // The position tables hold seven entries, so larger counts are cut to 7 and negative ones to
    // 0.
    count = std::clamp(count, 0, 7);
    previousCount = std::clamp(previousCount, 0, 7);
    // Naturals are needed when the kind changes or fewer accidentals remain. Going from four
    // sharps to two cancels the entries 2 and 3; from three flats to two sharps cancels all three
    // flats; from two sharps to four cancels none.
    if (previousCount > 0 && !(previousKind == kind && previousCount <= count)) {
        const int* pos = CDurevaDC::GetKeySignaturePositions(clefCode, previousKind);
        const int step = width(kGlyphNatural) + quarter;
        for (int i = previousKind == kind ? count : 0; i < previousCount; ++i) {
            out.push_back({kGlyphNatural, pos[i], x});
            x += step;
        }
        // Half a step of extra room separates the naturals from the new accidentals; without new
        // ones there is nothing to separate.
        if (count >= 1) {
            x += step / 2;
        }
    }
    const BYTE glyph = kind == 1 ? kGlyphSharp : kGlyphFlat;
    const int* pos = CDurevaDC::GetKeySignaturePositions(clefCode, kind);
    const int step = width(glyph) + quarter;
    for (int i = 0; i < count; ++i) {
        out.push_back({glyph, pos[i], x});
        x += step;
    }
    return out;
}

int QuarterSpaceDev(const CDurevaMetrics& m) {
    return m.hStaffSpaceDevMin1 / 4;
}
int QuarterSpaceLog(const CDurevaMetrics& m) {
    // Converted to logical units before the division by 4: 16 pixels at 4 units per pixel are 64
    // units, which gives 16.
    return static_cast<int>(LONGLONG{m.hStaffSpaceDevMin1} * m.windowExtX / m.viewportExtX) / 4;
}
} // namespace

void CDurevaDC::DrawKeySignature(int count, int kind, int previousCount, int previousKind,
                                 int clefCode, const DWORD* flags) {
    for (const KeyGlyph& g : KeySignatureGlyphs(m_metrics, count, kind, previousCount,
                                                previousKind, clefCode, false, &QuarterSpaceDev)) {
        // The x of each accidental is in device pixels here, whereas GetKeySignatureRect asks for
        // logical ones.
        DrawGlyphAt(g.x, g.position, g.glyph, flags);
    }
}

void CDurevaDC::GetKeySignatureRect(int count, int kind, int previousCount, int previousKind,
                                    int clefCode, RECT& out) {
    out = RECT{};
    for (const KeyGlyph& g : KeySignatureGlyphs(m_metrics, count, kind, previousCount,
                                                previousKind, clefCode, true, &QuarterSpaceLog)) {
        RECT r;
        GetGlyphRectAt(g.x, g.position, g.glyph, FALSE, r);
        UnionRect(&out, &out, &r);
    }
}

namespace {
bool MeterIsSymbol(const METER& meter) {
    // Only an ungrouped 2/2 or 4/4 can be a symbol; with any other meter the flag has no effect
    // and the digits are shown.
    return meter.m_bShowAsSymbol != 0 && meter.GetGroupCount() == 1 &&
           ((meter.GetNumerator() == 2 && meter.m_denominator == 2) ||
            (meter.GetNumerator() == 4 && meter.m_denominator == 4));
}
} // namespace

void CDurevaDC::DrawMeter(const METER& meter, int staffLines, const DWORD* flags) {
    // Must come before the measuring below, which needs the music font and its device pixels.
    SetMode(1);
    if (MeterIsSymbol(meter)) {
        DrawGlyphAt(0, 3, meter.m_denominator == 2 ? kGlyphCutTime : kGlyphCommonTime, flags);
        return;
    }
    const std::string top = meter.FormatNumerator();
    const std::string bottom = std::to_string(meter.m_denominator);
    const int wTop = m_pDC->GetTextExtent(top).cx;
    const int wBottom = m_pDC->GetTextExtent(bottom).cx;
    const int wide = std::max(wTop, wBottom);
    // With five lines m is 4, so the strings go to positions 1 and 5; with one line m is 0, giving
    // -3 and 1.
    const int m = (2 * staffLines - 2) / 2;
    DrawMusicStringAt((wide - wTop) / 2, m - 3, top.c_str(), flags);
    DrawMusicStringAt((wide - wBottom) / 2, m + 1, bottom.c_str(), flags);
}

void CDurevaDC::GetMeterRect(const METER& meter, int staffLines, RECT& out) {
    if (MeterIsSymbol(meter)) {
        GetGlyphRectAt(0, 3, meter.m_denominator == 2 ? kGlyphCutTime : kGlyphCommonTime, FALSE,
                       out);
        return;
    }
    // The digits as DrawMeter places them: each string centred on the wider one in device
    // pixels, each digit at its advance, and each digit's ink, which may reach past its
    // advance, taken whole.
    const int previous = SetMode(1);
    const std::string top = meter.FormatNumerator();
    const std::string bottom = std::to_string(meter.m_denominator);
    const int wTop = m_pDC->GetTextExtent(top).cx;
    const int wBottom = m_pDC->GetTextExtent(bottom).cx;
    const int wide = std::max(wTop, wBottom);
    // Starts from the advance width of the wider string; ink can only enlarge the range from
    // there.
    int left = 0;
    int right = UnscaleX(wide);
    auto addInk = [&](const std::string& text, int w) {
        for (size_t i = 0; i < text.size(); ++i) {
            // The x of a digit is the centring offset plus the advance of the digits before it;
            // for the first digit the prefix is empty.
            const int xDevice =
                (wide - w) / 2 + m_pDC->GetTextExtent(std::string_view(text).substr(0, i)).cx;
            const RECT& b = m_metrics.glyphBoxes[static_cast<BYTE>(text[i])];
            left = std::min<int>(left, UnscaleX(xDevice) + b.left);
            right = std::max<int>(right, UnscaleX(xDevice) + b.right);
        }
    };
    addInk(top, wTop);
    addInk(bottom, wBottom);
    // Measuring puts the caller's mode back, which DrawMeter does not do.
    SetMode(previous);
    const int h = m_metrics.staffHeightLog;
    // A one-line staff has its line at y 0, so the meter reaches half a staff height to either
    // side of it.
    out = staffLines == 1 ? RECT{left, -h / 2, right, h / 2} : RECT{left, 0, right, h};
}

// ---------------------------------------------------------------------------
// Marks

int CDurevaDC::SnapToSpaceCentre(int y, BOOL above) {
    // Up to a multiple of 64, for negative values too.
    const int up = y >= 0 ? (y + 63) / 64 * 64 : -((-y) / 64 * 64);
    // For y 10 the multiple is 64, giving 32 above and 96 below. For y -70 it is -64, giving -96
    // and -32; truncation already rounds negative values up, so they need no added 63.
    return above ? up - 32 : up + 32;
}

void CDurevaDC::DrawArticulation(int kind1, int kind2, BOOL above, int x, int y,
                                 const DWORD* flags) {
    const BYTE g1 = GetArticulationGlyph(kind1, above);
    // Without a first mark nothing is drawn, whatever the second kind is.
    if (g1 == 0 || IsSymbolHidden(flags)) {
        return;
    }
    const BYTE g2 = GetArticulationGlyph(kind2, above);
    const int gap = m_metrics.articulationGapLog;
    auto draw = [&](BYTE g, int yAt) {
        const RECT& b = m_metrics.glyphBoxes[g];
        // The ink's top at y: the baseline lies the glyph's ink bottom below the cell top.
        const int cellTop = ScaleY(yAt) - ScaleY(b.top);
        SetMode(1);
        const char ch = static_cast<char>(g);
        // Centres the ink, not the cell, on x: half the box width goes off, then the box's own
        // left offset.
        TextOutWithFlags(ScaleX(x - BoxWidth(b) / 2) - ScaleX(b.left), cellTop, &ch, 1, flags);
    };
    const int h1 = BoxHeight(m_metrics.glyphBoxes[g1]);
    if (g2 == 0) {
        // In each case y is the top of the whole stack and the marks follow downwards. Above the
        // staff the first kind is on top, below it the second; with a height of 40 and a gap of
        // 10, the lower mark starts at y + 50.
        draw(g1, y);
    } else if (above) {
        draw(g1, y);
        draw(g2, y + h1 + gap);
    } else {
        const int h2 = BoxHeight(m_metrics.glyphBoxes[g2]);
        draw(g2, y);
        draw(g1, y + h2 + gap);
    }
}

void CDurevaDC::GetArticulationRect(int kind1, int kind2, BOOL above, int x, int y,
                                    RECT& out) const {
    const BYTE g1 = GetArticulationGlyph(kind1, above);
    const BYTE g2 = GetArticulationGlyph(kind2, above);
    const RECT& b1 = m_metrics.glyphBoxes[g1];
    int width = BoxWidth(b1);
    int bottom = y + BoxHeight(b1);
    if (g2 != 0) {
        const RECT& b2 = m_metrics.glyphBoxes[g2];
        width = std::max(width, BoxWidth(b2));
        bottom += m_metrics.articulationGapLog + BoxHeight(b2);
    }
    // The wider mark sets the width, with one spare unit on each side for rounding.
    out = RECT{x - width / 2 - 1, y, x - width / 2 + width + 1, bottom};
}

namespace {
// Kinds 4 and 5 share the turn. An answer of 0 means the kind has no glyph, and both ornament
// routines then stop.
BYTE OrnamentGlyph(int kind) {
    switch (kind) {
    case 4:
    case 5:
        return kGlyphTurn;
    case 6:
        return kGlyphMordent;
    case 7:
        return kGlyphInvertedMordent;
    default:
        return 0;
    }
}

// The box of an accidental at 60%, relative to its baseline.
RECT SmallAccidentalBox(const CDurevaMetrics& m, int code) {
    const RECT& b = m.glyphBoxes[static_cast<BYTE>(GetAccidentalGlyph(code))];
    // The ascent is taken off before shrinking, so the box scales around the baseline: with an
    // ascent of 100, a top of 50 and a bottom of 120 become -30 and 12.
    return RECT{b.left * 60 / 100, (b.top - m.savedAscentLog) * 60 / 100, b.right * 60 / 100,
                (b.bottom - m.savedAscentLog) * 60 / 100};
}
} // namespace

void CDurevaDC::DrawOrnament(int x, int y, int kind, int accidentalAbove, int accidentalBelow,
                             const DWORD* flags) {
    const BYTE glyph = OrnamentGlyph(kind);
    if (glyph == 0 || IsSymbolHidden(flags)) {
        return;
    }
    const RECT& box = m_metrics.glyphBoxes[glyph];
    const int w = BoxWidth(box);
    const int h = BoxHeight(box);
    const int ox = x - w / 3;
    int oy = y;
    // The value 16 stands for no accidental. One below the ornament lifts it by the accidental's
    // height.
    if (accidentalBelow != 16) {
        const RECT below = SmallAccidentalBox(m_metrics, accidentalBelow);
        oy -= BoxHeight(below);
    }
    DrawText(ox, oy, glyph, flags);
    // Both accidentals are centred on the ornament's ink, which need not start at its drawing
    // position.
    const int centre = ox + box.left + w / 2;
    // The ornament's ink, relative to the baseline at oy.
    const int inkTop = oy + box.top - m_metrics.ascentLog;
    const int inkBottom = oy + box.bottom - m_metrics.ascentLog;
    (void)h;
    if (accidentalAbove != 16) {
        // Its ink ends 16 units above the ornament's.
        const RECT a = SmallAccidentalBox(m_metrics, accidentalAbove);
        BeginGraceSize(TRUE);
        // Subtracting the box's left and bottom places the ink and not the origin. With the
        // ornament's ink top at -100 and a.bottom at 12, the baseline is -128 and the ink ends at
        // -116, 16 units above.
        DrawText(centre - BoxWidth(a) / 2 - a.left, inkTop - 16 - a.bottom,
                 static_cast<BYTE>(GetAccidentalGlyph(accidentalAbove)), flags);
        EndGraceSize();
    }
    if (accidentalBelow != 16) {
        const RECT a = SmallAccidentalBox(m_metrics, accidentalBelow);
        BeginGraceSize(TRUE);
        // The mirror of the case above: taking off a.top makes the ink begin 16 units below the
        // ornament's.
        DrawText(centre - BoxWidth(a) / 2 - a.left, inkBottom + 16 - a.top,
                 static_cast<BYTE>(GetAccidentalGlyph(accidentalBelow)), flags);
        EndGraceSize();
    }
}

void CDurevaDC::GetOrnamentRect(int x, int y, int kind, int accidentalAbove, int accidentalBelow,
                                RECT& out) const {
    const BYTE glyph = OrnamentGlyph(kind);
    out = RECT{};
    if (glyph == 0) {
        return;
    }
    const RECT& box = m_metrics.glyphBoxes[glyph];
    const int w = BoxWidth(box);
    int oy = y;
    int below = 0;
    if (accidentalBelow != 16) {
        below = BoxHeight(SmallAccidentalBox(m_metrics, accidentalBelow));
        // The same lift as in DrawOrnament; the two must stay equal for the rectangle to match the
        // drawing.
        oy -= below;
    }
    GetGlyphBox(x - w / 3, oy, glyph, out);
    if (accidentalAbove != 16) {
        // Height of the accidental plus the 16 units of clearance. Only the vertical extent grows;
        // the width stays the ornament's.
        out.top -= BoxHeight(SmallAccidentalBox(m_metrics, accidentalAbove)) + 16;
    }
    if (accidentalBelow != 16) {
        out.bottom += below + 16;
    }
}

namespace {
// The ink of a string of music glyphs in the music font (selected, drawing mode 1), in
// logical units from the cell's left and top: letters such as 'f' reach past their advance.
RECT MusicStringInk(CDC* dc, const CDurevaDC& ctx, const char* text) {
    RECT ink{};
    int advance = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        RECT b = ctx.Metrics().glyphBoxes[static_cast<BYTE>(*p)];
        // The advances are summed in device pixels and the sum is converted, so rounding errors do
        // not pile up from letter to letter.
        OffsetRect(&b, ctx.UnscaleX(advance), 0);
        if (p == text) {
            ink = b;
        } else {
            UnionRect(&ink, &ink, &b);
        }
        advance += dc->GetTextExtent(std::string_view(p, 1)).cx;
    }
    return ink;
}
} // namespace

void CDurevaDC::DrawDynamicMark(int kind, int fontIndex, BOOL above, BOOL shifted,
                                const POINT& anchor, const DWORD* flags) {
    const char* text = GetDynamicMarkString(kind);
    if (text[0] == '\0' || IsSymbolHidden(flags)) {
        return;
    }
    if (kind >= 16) {
        SelectTextFont(fontIndex);
        const SIZE size = m_pDC->GetTextExtent(text);
        const int shift = shifted ? 64 : 0;
        // Above, the text's bottom edge rests on the anchor; below, its top edge does. A shift of
        // 64, one staff space, moves it further away.
        const int top = above ? anchor.y - size.cy - shift : anchor.y + shift;
        const int oldMode = m_pDC->SetBkMode(TRANSPARENT);
        const COLORREF oldColor = m_pDC->SetTextColor(GetColorForFlags(flags));
        m_pDC->TextOut(anchor.x - size.cx / 2, top, text);
        m_pDC->SetTextColor(oldColor);
        m_pDC->SetBkMode(oldMode);
        return;
    }
    SetMode(1);
    const RECT ink = MusicStringInk(m_pDC, *this, text);
    const int shift = shifted ? m_metrics.staffSpaceDev : 0;
    // Centres the ink on the anchor. At a scale of 1 with ink from -4 to 36 and an anchor of 100,
    // the cell starts at 100 - 20 + 4 = 84, so the ink covers 80 to 120.
    const int x = ScaleX(anchor.x) - ScaleX(ink.right - ink.left) / 2 - ScaleX(ink.left);
    // Above, the bottom of the ink is set on the anchor, below, the top; the shift is in pixels
    // here, unlike the 64 logical units used for words.
    const int cellTop = above ? ScaleY(anchor.y) - ScaleY(ink.bottom) - shift
                              : ScaleY(anchor.y) - ScaleY(ink.top) + shift;
    TextOutWithFlags(x, cellTop, text, static_cast<int>(std::strlen(text)), flags);
}

void CDurevaDC::GetDynamicMarkRect(int kind, int fontIndex, BOOL above, BOOL shifted,
                                   const POINT& anchor, RECT& out) {
    const char* text = GetDynamicMarkString(kind);
    out = RECT{};
    if (text[0] == '\0') {
        return;
    }
    if (kind >= 16) {
        const int previous = SelectTextFont(fontIndex);
        const SIZE size = m_pDC->GetTextExtent(text);
        // SelectTextFont answers the mode it replaced, which is restored once the text is
        // measured.
        SetMode(previous);
        const int top = above ? anchor.y - size.cy : anchor.y;
        out = RECT{anchor.x - size.cx / 2, top, anchor.x - size.cx / 2 + size.cx, top + size.cy};
        return;
    }
    const int previous = SetMode(1);
    const RECT ink = MusicStringInk(m_pDC, *this, text);
    SetMode(previous);
    const int w = ink.right - ink.left;
    const int h = ink.bottom - ink.top;
    // A shifted mark reserves two staff spaces on the side away from the anchor, though it is
    // drawn just one space off.
    const int reserve = shifted ? 2 * m_metrics.staffSpaceLog : 0;
    const int left = anchor.x - w / 2 - 1;
    out = above ? RECT{left, anchor.y - h - reserve, left + w + 2, anchor.y}
                : RECT{left, anchor.y, left + w + 2, anchor.y + h + reserve};
}

void CDurevaDC::DrawInstrumentChangeSymbol(const POINT& at, const DWORD* flags) {
    const RECT& b = m_metrics.glyphBoxes[kGlyphInstrumentChange];
    // Ink top at the point: the baseline lies the box's depth below it.
    DrawText(at.x - b.left, at.y - b.top + m_metrics.ascentLog, kGlyphInstrumentChange, flags);
}

void CDurevaDC::GetInstrumentChangeSymbolRect(const POINT& at, RECT& out) const {
    const RECT& b = m_metrics.glyphBoxes[kGlyphInstrumentChange];
    // Matches DrawInstrumentChangeSymbol, which puts the ink's upper left corner on the point.
    out = RECT{at.x, at.y, at.x + BoxWidth(b), at.y + BoxHeight(b)};
}

namespace {
int FingerCount(const BYTE* fingers) {
    int n = 0;
    // The list ends at the first 0 or after five entries. The limit is tested before the element
    // is read, so a full list needs no terminator; a null list counts as empty.
    while (n < 5 && fingers != nullptr && fingers[n] != 0) {
        ++n;
    }
    return n;
}
} // namespace

void CDurevaDC::DrawFingering(int fontIndex, const BYTE* fingers, const BYTE* substitutes,
                              BOOL above, int y, const DWORD* flags) {
    const int count = FingerCount(fingers);
    if (count == 0 || IsSymbolHidden(flags)) {
        return;
    }
    SelectTextFont(fontIndex);
    TEXTMETRIC tm;
    m_pDC->GetTextMetrics(&tm);
    // Centred alignment makes x 0 the middle of the column, so digits and pairs such as "1-2" need
    // no measuring.
    const UINT oldAlign = m_pDC->SetTextAlign(TA_CENTER | TA_TOP);
    const COLORREF oldColor = m_pDC->SetTextColor(GetColorForFlags(flags));
    const int oldMode = m_pDC->SetBkMode(TRANSPARENT);
    // Rows are one ascent apart and just the last adds its descent. Three fingers with an ascent
    // of 40 and a descent of 10 start 130 above y, so the stack ends on y.
    int line = above ? y - (count * tm.tmAscent + tm.tmDescent) : y;
    for (int i = 0; i < count; ++i, line += tm.tmAscent) {
        // The last decimal digit is what gets shown, so 11 appears as 1.
        std::string text(1, static_cast<char>('0' + fingers[i] % 10));
        if (substitutes != nullptr && substitutes[i] != 0) {
            text += "-";
            text += static_cast<char>('0' + substitutes[i] % 10);
        }
        m_pDC->TextOut(0, line, text);
    }
    m_pDC->SetBkMode(oldMode);
    m_pDC->SetTextColor(oldColor);
    m_pDC->SetTextAlign(oldAlign);
}

void CDurevaDC::GetFingeringRect(int fontIndex, const BYTE* fingers, const BYTE* substitutes,
                                 BOOL above, int y, RECT& out) {
    const int count = FingerCount(fingers);
    SelectTextFont(fontIndex);
    TEXTMETRIC tm;
    m_pDC->GetTextMetrics(&tm);
    bool anySubstitute = false;
    // A single substitution anywhere is enough to widen the whole column to three characters.
    for (int i = 0; i < count; ++i) {
        anySubstitute = anySubstitute || (substitutes != nullptr && substitutes[i] != 0);
    }
    // Digits are at most the widest character; "n-m" three of them.
    const int width = (anySubstitute ? 3 : 1) * std::max(tm.tmAveCharWidth, tm.tmMaxCharWidth);
    const int height = count * tm.tmAscent + (above ? tm.tmDescent : 0);
    const int top = above ? y - height : y;
    out = RECT{-width / 2 - 1, top, width - width / 2 + 1, top + height};
}

// Hands back both the size and the converted text, so that drawing and measuring work on the same
// string.
void CDurevaDC::GetTupletNumberSize(SIZE& out, int number, std::string& digits) {
    digits = std::to_string(std::abs(number));
    for (char& c : digits) {
        // The tuplet digits lie ten codes above the ordinary ones: '0' to '9' (48 to 57) become 58
        // to 67. The sign has already been dropped by abs, as '-' has no place in that range.
        c = static_cast<char>(c + 10);
    }
    GetMusicStringSize(out, digits.c_str());
}

void CDurevaDC::DrawTupletBracket(int x1, int y1, int x2, int y2, int number, BOOL hooksDown,
                                  int hookLength, int shown, int style, const DWORD* flags) {
    QV_ASSERT(shown == 0 || shown == 1);
    QV_ASSERT(style == 1);
    if (IsSymbolHidden(flags)) {
        return;
    }
    std::string digits;
    SIZE size;
    GetTupletNumberSize(size, number, digits);
    SetMode(1);
    const int w = ScaleX(size.cx);
    const int h = ScaleY(size.cy);
    const int dx1 = ScaleX(x1), dx2 = ScaleX(x2), dy1 = ScaleY(y1), dy2 = ScaleY(y2);
    const int nx = (dx1 + dx2 - w) / 2;
    const int cy = (dy1 + dy2) / 2;
    // The digits' ink is centred on the line between the ends.
    const RECT& box = m_metrics.glyphBoxes[static_cast<BYTE>(digits[0])];
    TextOutWithFlags(nx, cy - ScaleY(box.top) - h / 2, digits.c_str(),
                     static_cast<int>(digits.size()), flags);
    // With shown 0 the number stands alone, without a bracket.
    if (shown != 1) {
        return;
    }
    SetMode(3);
    const int t = std::max(1, m_metrics.stemThicknessDev);
    // A quarter of a head width stays clear on each side of the number.
    const int free = m_metrics.headQuarterDev;
    const int leftEnd = nx - free;
    const int rightStart = nx + w + free;
    // Height of the sloped line at x, so both halves stop at the gap in line with each other. A
    // bracket whose ends share one x would divide by zero and takes dy1 instead.
    auto yAt = [&](int x) {
        return dx2 == dx1 ? dy1 : dy1 + static_cast<int>(LONGLONG{dy2 - dy1} * (x - dx1) / (dx2 - dx1));
    };
    // At least one pixel long, so the hook survives small zooms; the sign points it down or up.
    const int hook = std::max(1, ScaleY(hookLength)) * (hooksDown ? 1 : -1);
    // Each half with its hook is one line of a path stroked as wide as a stem, centred where
    // the ink lies (below the line's y, right of the left hook's x, left of the right
    // hook's): a sloped bracket stays one smooth line on a printed page.
    const int c = t / 2;
    std::vector<std::vector<POINT>> lines;
    // A half shorter than two stem widths is left out together with its hook: with t at 3, a
    // remainder of 5 pixels draws nothing.
    if (leftEnd - dx1 >= 2 * t) {
        lines.push_back({POINT{dx1 + c, dy1 + hook}, POINT{dx1 + c, dy1 + c},
                         POINT{leftEnd, yAt(leftEnd) + c}});
    }
    if (dx2 - rightStart >= 2 * t) {
        // The stroke is centred on its path, so hx is pulled in. With dx2 at 100 and t at 4, hx is
        // 98 and the ink ends at 100.
        const int hx = dx2 - t + c;
        lines.push_back({POINT{rightStart, yAt(rightStart) + c}, POINT{hx, dy2 + c},
                         POINT{hx, dy2 + hook}});
    }
    if (!lines.empty()) {
        StrokeLines(lines, t, flags);
    }
}

void CDurevaDC::GetTupletBracketRect(int x1, int y1, int x2, int y2, int number, BOOL hooksDown,
                                     int hookLength, int shown, int style, RECT& out) {
    (void)style;
    QV_ASSERT(shown == 0 || shown == 1);
    std::string digits;
    SIZE size;
    GetTupletNumberSize(size, number, digits);
    const int cx = (x1 + x2) / 2;
    const int cy = (y1 + y2) / 2;
    if (shown == 0) {
        // For the number alone the box is twice as wide as the digits, half a width to spare on
        // each side.
        out = RECT{cx - size.cx, cy - size.cy / 2, cx + size.cx, cy + size.cy / 2 + 1};
        return;
    }
    const int h = size.cy;
    out = RECT{x1, std::min<int>(std::min(y1, y2), cy - h / 2), x2,
               std::max<int>(std::max(y1, y2), cy + h / 2 + 1)};
    const int hook = hookLength * (hooksDown ? 1 : -1);
    // The hooks enlarge the box just on the side they point to: for -64 the top moves up by 64 and
    // the bottom gains one unit.
    out.top = std::min<LONG>(out.top, std::min(y1, y2) + std::min(0, hook));
    out.bottom = std::max<LONG>(out.bottom, std::max(y1, y2) + std::max(0, hook) + 1);
}

// ---------------------------------------------------------------------------
// Brackets and endings

void CDurevaDC::DrawBracketLine(int y1, int y2, const DWORD* flags) {
    if (IsSymbolHidden(flags)) {
        return;
    }
    // The caps are glyphs anchored at the two ends. The bar between them is filled separately, so
    // it can have any length.
    DrawGlyphDevX(0, y1, kGlyphBracketTop, flags);
    DrawGlyphDevX(0, y2, kGlyphBracketBottom, flags);
    // The bar's rectangle is in logical units, so the mode is switched for FillRect and then set
    // to pixels for the line after it.
    SetMode(4);
    RECT bar{0, y1, m_metrics.bracketBarWidthLog, y2};
    CBrush brush(GetColorForFlags(flags));
    m_pDC->FillRect(&bar, &brush);
    SetMode(3);
    // One more pixel column along the left edge, which keeps the bar visible where its scaled
    // width comes down to nothing.
    LineRun(0, ScaleY(y1), 0, ScaleY(y2), 1, 1, 0, flags);
}

void CDurevaDC::GetBracketLineRect(int y1, int y2, RECT& out) const {
    const RECT& top = m_metrics.glyphBoxes[kGlyphBracketTop];
    const RECT& bottom = m_metrics.glyphBoxes[kGlyphBracketBottom];
    // The caps reach beyond y1 and y2 by their own heights, and the top cap's width stands for the
    // whole bracket.
    out = RECT{0, y1 - BoxHeight(top), BoxWidth(top), y2 + BoxHeight(bottom)};
}

namespace {
std::string EndingLabel(int endings) {
    std::string label;
    for (int n = 0; n < 31; ++n) {
        // Bit n stands for ending n + 1, so 5 (bits 0 and 2) gives "1, 3". The loop stops at bit
        // 30 and leaves the sign bit out; 0 gives an empty label.
        if ((endings >> n) & 1) {
            if (!label.empty()) {
                label += ", ";
            }
            label += std::to_string(n + 1);
        }
    }
    return label;
}
} // namespace

void CDurevaDC::DrawEndingBracket(int fontIndex, int y, int x1, int x2, int endings, BOOL open,
                                  const DWORD* flags) {
    if (IsSymbolHidden(flags)) {
        return;
    }
    SelectTextFont(fontIndex);
    const std::string label = EndingLabel(endings);
    const int zero = CGlobalFontArray::Instance().GetZeroHeight(fontIndex, this);
    if (!label.empty()) {
        const int oldMode = m_pDC->SetBkMode(TRANSPARENT);
        const COLORREF oldColor = m_pDC->SetTextColor(GetColorForFlags(flags));
        m_pDC->TextOut(x1 + 48, y + 16, label);
        m_pDC->SetTextColor(oldColor);
        m_pDC->SetBkMode(oldMode);
    }
    SetMode(3);
    const int t = m_metrics.stemThicknessDev;
    const int dx1 = ScaleX(x1), dx2 = ScaleX(x2), dy = ScaleY(y);
    // The hooks reach down half a staff space plus the height of a "0", so their length follows
    // the label's font.
    const int hookEnd = ScaleY(y + m_metrics.halfStaffSpaceLog + zero);
    LineRun(dx1, dy, dx2, dy, t, 0, 1, flags);
    // Without a label there is no left hook either; the bracket then begins as a bare line.
    if (!label.empty()) {
        LineRun(dx1, dy, dx1, hookEnd, t, 1, 0, flags);
    }
    if (!open) {
        // Starts one thickness inside so that the hook's right side ends at dx2 with the
        // horizontal line.
        LineRun(dx2 - t, dy, dx2 - t, hookEnd, t, 1, 0, flags);
    }
}

void CDurevaDC::GetEndingBracketRects(int fontIndex, int y, int x1, int x2, int endings, BOOL open,
                                      std::vector<RECT>& list) {
    // The list receives one to three rectangles: the label with its left hook, the line, and the
    // right hook of a closed bracket. Separate ones leave the space under the line free.
    QV_ASSERT(list.empty());
    const std::string label = EndingLabel(endings);
    const int zero = CGlobalFontArray::Instance().GetZeroHeight(fontIndex, this);
    if (!label.empty()) {
        const int previous = SelectTextFont(fontIndex);
        const SIZE size = m_pDC->GetTextExtent(label);
        SetMode(previous);
        // 48 is the label's distance from the left end in DrawEndingBracket, so the box runs from
        // the hook to the end of the text.
        list.push_back(RECT{x1, y, x1 + 48 + size.cx, y + zero + 32});
    }
    list.push_back(RECT{x1, y, x2, y + m_metrics.stemThicknessLog});
    if (!open) {
        list.push_back(RECT{x2 - m_metrics.stemThicknessLog, y, x2, y + zero + 32});
    }
}

// ---------------------------------------------------------------------------
// Dialog previews

namespace {
// Codes go from long to short: -3 breve, -2 whole, -1 half, and from 0 on a filled head whose code
// is also its number of flags.
BYTE DurationHead(int code) {
    return code == -3 ? kGlyphBreve : code == -2 ? kGlyphWholeHead
                                    : code == -1 ? kGlyphHalfHead
                                                 : kGlyphFilledHead;
}
} // namespace

void CDurevaDC::DrawDurationSymbol(int durationCode, int dots, int tupletNumber, BOOL slash,
                                   int slashFlagCount, const DWORD* flags) {
    const int headX = GetNoteHeadXForColumn(TRUE, FALSE, TRUE, 0);
    DrawGlyphDevX(headX, 0, DurationHead(durationCode), flags);
    // Three staff spaces up to code 1, then one more for each further flag: code 3 gives 64 * 5 =
    // 320. The y is negated below because the stem goes up.
    const int stemLength = 64 * std::max(3, durationCode + 2);
    // Breves and whole notes have no stem.
    if (durationCode >= -1) {
        DrawStem(1, FALSE, slash, slashFlagCount, 0, -1, -stemLength, flags);
    }
    if (durationCode > 0) {
        DrawFlags(durationCode, 1, FALSE, 0, -stemLength, flags);
    }
    if (dots > 0) {
        // The offset of -32 raises the dots by half a staff space from the head's position.
        DrawDots(dots, -1, FALSE, FALSE, 5 * m_metrics.headWidthLog / 4, -32, flags);
    }
    if (tupletNumber > 0) {
        // The bracket lies one staff space above the stem end, or above the head's height when
        // there is no stem.
        const int y = durationCode >= -1 ? -64 - stemLength : -64 - UnscaleY(m_metrics.headHeightDev);
        DrawTupletBracket(0, y, 5 * m_metrics.headWidthLog / 2, y, tupletNumber, TRUE, 64, 1, 1,
                          flags);
    }
}

void CDurevaDC::GetDurationSymbolRect(int durationCode, int dots, int tupletNumber, RECT& out) {
    const int headX = UnscaleX(GetNoteHeadXForColumn(TRUE, FALSE, TRUE, 0));
    GetGlyphBox(headX, 0, DurationHead(durationCode), out);
    // Lengths, offsets and conditions repeat those of DrawDurationSymbol, so the two have to
    // change together.
    const int stemLength = 64 * std::max(3, durationCode + 2);
    RECT r;
    if (durationCode >= -1) {
        GetStemRect(1, FALSE, 0, -1, -stemLength, r);
        UnionRect(&out, &out, &r);
    }
    if (durationCode > 0) {
        GetFlagsRect(durationCode, 1, FALSE, 0, -stemLength, r);
        UnionRect(&out, &out, &r);
    }
    if (dots > 0) {
        GetDotsRect(dots, -1, FALSE, FALSE, 5 * m_metrics.headWidthLog / 4, -32, r);
        // GetDotsRect covers one dot, so each further dot adds two dot widths here: three dots add
        // four.
        r.right += (dots - 1) * BoxWidth(m_metrics.glyphBoxes[kGlyphDot]) * 2;
        UnionRect(&out, &out, &r);
    }
    if (tupletNumber > 0) {
        const int y = durationCode >= -1 ? -64 - stemLength : -64 - UnscaleY(m_metrics.headHeightDev);
        GetTupletBracketRect(0, y, 5 * m_metrics.headWidthLog / 2, y, tupletNumber, TRUE, 64, 1, 1,
                             r);
        UnionRect(&out, &out, &r);
    }
}

namespace {
// A preview context on a dialog's device context: the staff fills half the area's height.
std::unique_ptr<CDurevaDC> PreviewContext(CDC* dc, int clefCode, int musicFontSize,
                                          const RECT& area, int& staffWidthDevice) {
    int h64 = 1;
    {
        // A throwaway context at zoom 64 tells the natural staff height. The inner scope ends it
        // before the second context is made on the same device context.
        CDurevaDC natural(dc, musicFontSize, 64, 0, 0, FALSE, FALSE);
        h64 = std::max(1, natural.Metrics().staffHeightDev);
    }
    const int height = area.bottom - area.top;
    const int width = area.right - area.left;
    // Zoom 64 gives h64 pixels, so 32 * height / h64 gives half the area. An area 200 high with a
    // natural staff of 50 needs zoom 128, which makes the staff 100.
    const int zoom = std::max(1, 32 * height / h64);
    auto ctx = std::make_unique<CDurevaDC>(dc, musicFontSize, zoom, 0, 0, FALSE, FALSE);
    int originY = area.top + height / 4;
    // The one-line staff moves down two staff spaces, to where the middle line of a five-line
    // staff would be.
    if (clefCode == 0x60) {
        originY += 2 * ctx->Metrics().staffSpaceDev;
    }
    dc->SetViewportOrg(area.left + width / 8, originY);
    // An eighth of the width on the left and three quarters of staff leave an eighth free on the
    // right.
    staffWidthDevice = width * 3 / 4;
    return ctx;
}
} // namespace

void CDurevaDC::DrawClefPreview(CDC* dc, int clefCode, int musicFontSize, const RECT& area) {
    const int saved = dc->SaveDC();
    int staffWidth = 0;
    std::unique_ptr<CDurevaDC> ctx = PreviewContext(dc, clefCode, musicFontSize, area, staffWidth);
    // Both logical ends are 0; the length comes in as a pixel offset on the right end.
    ctx->DrawStaffLines(0, 0, clefCode == 0x60 ? 1 : 5, 0, staffWidth, nullptr);
    dc->OffsetViewportOrg((area.right - area.left) / 10, 0);
    ctx->DrawClef(clefCode, clefCode == 0x60 ? 1 : 5, FALSE, nullptr);
    // The context works on the caller's device context, so it is destroyed before the saved state
    // is restored; anything it still does there is then undone as well.
    ctx.reset();
    dc->RestoreDC(saved);
}

void CDurevaDC::DrawKeySignaturePreview(CDC* dc, int count, int kind, int clefCode,
                                        int musicFontSize, const RECT& area) {
    const int saved = dc->SaveDC();
    int staffWidth = 0;
    std::unique_ptr<CDurevaDC> ctx = PreviewContext(dc, clefCode, musicFontSize, area, staffWidth);
    ctx->DrawStaffLines(0, 0, clefCode == 0x60 ? 1 : 5, 0, staffWidth, nullptr);
    dc->OffsetViewportOrg((area.right - area.left) / 10, 0);
    ctx->DrawClef(clefCode, clefCode == 0x60 ? 1 : 5, FALSE, nullptr);
    RECT treble;
    // The treble clef's width is used whatever the clef, so the accidentals start at the same x in
    // all previews.
    ctx->GetClefRect(0x561, 5, FALSE, treble);
    dc->OffsetViewportOrg(ctx->ScaleX(treble.right - treble.left) + ctx->Metrics().hStaffSpaceDev / 2,
                          0);
    // A previous count of 0 means no naturals are placed in front.
    ctx->DrawKeySignature(count, kind, 0, kind, clefCode, nullptr);
    ctx.reset();
    dc->RestoreDC(saved);
}

} // namespace QV

#undef QV_ASSERT_SOURCE
// Assertions after this point name the file they stand in again.
#define QV_ASSERT_SOURCE __FILE__
