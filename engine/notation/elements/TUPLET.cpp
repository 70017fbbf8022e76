/*
 * Places and draws the bracket and number of a tuplet over or under its chords. The first half
 * works on plain values: it decides whether the bracket shows and on which side, then finds its x
 * ends, slope and clearance. The tuplet class keeps its chords as a chain in time order, gathers
 * those values from them and stores the results. Prepare must settle side and visibility before
 * any geometry is asked for, because both steer every later step. Drawing and rectangle queries
 * then compute the ends afresh from the chords' current positions.
 */
#include "engine/notation/elements/TUPLET.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>

namespace QV {

// ---------------------------------------------------------------------------
// Placement over values

namespace {

// The height at x of the line through (x1, y0) with slope dy/dx. The product is taken in 64 bits
// so that wide layouts don't overflow, and the division rounds toward zero. dx must not be 0.
int LineY(int y0, int x1, int dx, int dy, int x) {
    return y0 + static_cast<int>(static_cast<long long>(x - x1) * dy / dx);
}

// The start of the line from end a to end b under the slope limits, which may change the
// slope; a flat line starts at the larger y.
int ClampedStart(int a, int b, int& dx, int& dy) {
    // A steep slope is replaced by the limit, so dx and dy come back as a ratio rather than as
    // distances, and callers must scale them to the bracket's width. For a line going down the
    // page the start moves to 15 percent short of b: a = 0 and b = 100 give 85.
    switch (ClassifySlope(dx, dy)) {
    case SlopeKind::Steep: {
        const int y0 = dy > 0 ? b - static_cast<int>(static_cast<long long>(b - a) * 15 / 100) : a;
        dy = dy > 0 ? SlopeLimits::kMaxNum : -SlopeLimits::kMaxNum;
        dx = SlopeLimits::kMaxDen;
        return y0;
    }
    case SlopeKind::Natural:
        return a;
    case SlopeKind::Flat:
        break;
    }
    dx = 1;
    dy = 0;
    return std::max(a, b);
}

} // namespace

// Heads hang left of a stem of direction 1, so the start shifts further left below than above.
// With the stem at x = 100 and a head width w of 20, direction 1 starts at 90 above and 80 below;
// direction 2 starts at 90 below, and above at 100, or at 90 when a head stands in the second
// column.
int TupletBracketStartX(const TupletChordValues& first, bool bAbove, int w) {
    const int x = first.nStemX;
    if (first.nStem == 1) {
        return bAbove ? x - w / 2 : x - w;
    }
    if (!bAbove) {
        return x - w / 2;
    }
    return first.bAnyHeadInSecondColumn ? x - w / 2 : x;
}

int TupletBracketEndX(const TupletChordValues& last, bool bAbove, int w) {
    const int x = last.nStemX;
    if (last.nStem == 1) {
        if (bAbove) {
            return x + w / 2;
        }
        return last.bHasHeads && last.bAnyHeadNotInSecondColumn ? x + w / 2 : x;
    }
    // Heads of a down stem lie right of it, so above the bracket reaches a full head width past
    // the stem: stem x 100 and w 20 give 120, against 110 below.
    return bAbove ? x + w : x + w / 2;
}

// Y grows downward, so raising the bracket means subtracting. The line gets its slope first and is
// then shifted as a whole until it clears every chord, which keeps the slope intact. The list must
// not be empty.
TupletBracketY ComputeTupletBracketAbove(const std::vector<TupletChordValues>& chords, int x1,
                                         int x2, bool bShown, int h) {
    QV_ASSERT(!chords.empty());
    const TupletChordValues& first = chords.front();
    const TupletChordValues& last = chords.back();
    // A top just inside the staff rises to the top line under a bracket.
    auto snap = [bShown](int top) { return bShown && top >= 1 && top < 160 ? 0 : top; };
    int tA = snap(first.nTop);
    int tB = snap(last.nTop);
    // The end with the smaller extra height is raised by the difference: extras of 10 and 30 lift
    // the first end by 20.
    if (first.nExtraAbove < last.nExtraAbove) {
        tA -= last.nExtraAbove - first.nExtraAbove;
    } else {
        tB -= first.nExtraAbove - last.nExtraAbove;
    }
    int dx = x2 - x1;
    int dy = tB - tA;
    // Under one shared beam the bracket runs parallel to it, so the slope comes from the stem ends
    // and the chords' absolute x, not from the bracket's own ends.
    if (first.pBeam != nullptr && first.pBeam == last.pBeam) {
        dy = last.nStemEnd - first.nStemEnd;
        dx = last.nAbsoluteX - first.nAbsoluteX;
    } else if (first.bHasHeads && last.bHasHeads) {
        const int d = 32 * (last.nFirstHeadStep - first.nFirstHeadStep);
        // The slope follows the heads, and one end moves down the page so that both ends differ by
        // exactly d. With tA = 0, tB = 64 and d = 32, tA becomes 32; the clearance below lifts the
        // line again where a chord needs it.
        if (d < dy) {
            tA = tB - d;
        } else {
            tB = tA + d;
        }
        dy = d;
    }
    // Chords at one x give a level bracket (the slope would divide by zero).
    if (dx <= 0) {
        dx = 1;
        dy = 0;
    }
    const int y0 = ClampedStart(tA, tB, dx, dy);
    QV_ASSERT(y0 != CBeamNode::kUnset);
    // c is the largest rise any chord needs to have its top h below the line; starting at 0, it
    // can't lower the line. For a level line at y0 = 0 with h = 10, a top at -50 gives c = 60, and
    // the start ends up at -70 because a further h is subtracted.
    int c = 0;
    for (const TupletChordValues& v : chords) {
        c = std::max(c, LineY(y0, x1, dx, dy, v.nStemX) - (snap(v.nTop) - h));
    }
    TupletBracketY out;
    out.y1 = y0 - c - h;
    // dx and dy may be a limit ratio or distances between chords, so the drop is rescaled to the
    // bracket's width: 30 over 300 becomes 32 on a bracket 320 wide.
    out.y2 = out.y1 + static_cast<int>(static_cast<long long>(dy) * (x2 - x1) / dx);
    return out;
}

TupletBracketY ComputeTupletBracketBelow(const std::vector<TupletChordValues>& chords, int x1,
                                         int x2, bool bShown, int h, int nStaffBottom) {
    QV_ASSERT(!chords.empty());
    const TupletChordValues& first = chords.front();
    const TupletChordValues& last = chords.back();
    const int s = nStaffBottom;
    // A bottom in the last 160 units above the staff's bottom line counts as that line when the
    // bracket shows; one exactly 160 above it keeps its value.
    auto snap = [bShown, s](int bottom) {
        return bShown && s - 160 < bottom && bottom < s ? s : bottom;
    };
    int bA = snap(first.nBottom);
    int bB = snap(last.nBottom);
    // Mirrors the upper side: the end with the smaller extra depth moves down by the difference.
    if (first.nExtraBelow < last.nExtraBelow) {
        bA += last.nExtraBelow - first.nExtraBelow;
    } else {
        bB += first.nExtraBelow - last.nExtraBelow;
    }
    int dx = x2 - x1;
    int dy = bB - bA;
    if (first.pBeam != nullptr && last.pBeam != nullptr) {
        dy = last.nStemEnd - first.nStemEnd;
        dx = last.nAbsoluteX - first.nAbsoluteX;
    } else if (first.bHasHeads && last.bHasHeads) {
        dy = 32 * (last.nLastHeadStep - first.nLastHeadStep);
    }
    const int y0 = ClampedStart(bA, bB, dx, dy);
    QV_ASSERT(y0 != CBeamNode::kUnset);
    int c = 0;
    // LineY divides by dx, so the clearance is measured only for a positive one. With a level line
    // at y0 = 256 and h = 10, a chord bottom at 300 gives c = 54, and the bracket starts at 320.
    if (dx > 0) {
        for (const TupletChordValues& v : chords) {
            c = std::max(c, snap(v.nBottom) + h - LineY(y0, x1, dx, dy, v.nStemX));
        }
    }
    TupletBracketY out;
    out.y1 = y0 + c + h;
    // When dx is still not positive after the slope limits, there is no usable slope, and the end
    // is put 20 below the start.
    out.y2 = dx >= 1 ? out.y1 + static_cast<int>(static_cast<long long>(dy) * (x2 - x1) / dx)
                     : out.y1 + 20;
    return out;
}

// A single unbeamed chord is enough to show the bracket, since no beam then groups the whole
// tuplet.
TupletSide DecideTupletSide(const std::vector<TupletPrepareValues>& chords, int nFirstVoice,
                            int nFirstLeftCount, int nLastRightCount) {
    TupletSide side;
    int s = 0;
    for (const TupletPrepareValues& v : chords) {
        side.bShown = side.bShown || !v.bHasBeam;
        s += v.nStem == 2 ? 1 : -1;
    }
    // A beam that runs on beyond the tuplet does not show the grouping by itself.
    side.bShown = side.bShown || nFirstLeftCount >= 1 || nLastRightCount >= 1;
    // Voices 1 and 2 have fixed sides; any other voice follows the stem majority, and a tie goes
    // above. Directions 1, 2, 2 sum to 1 and give below, while 1, 2 sum to 0 and give above.
    side.bAbove = nFirstVoice == 1 ? true : nFirstVoice == 2 ? false : s < 1;
    return side;
}

// ---------------------------------------------------------------------------
// The tuplet

IMPLEMENT_DYNAMIC(CTuplet, CNotation)

namespace {

// ---- What the tuplet reads and writes of its chords
void SetTupletOf(CChord* pChord, CTuplet* pTuplet) {
    pChord->m_pTuplet = pTuplet;
}
CChord* NextInTupletOf(const CChord* pChord) {
    return pChord->m_pNextInTuplet;
}
void SetNextInTupletOf(CChord* pChord, CChord* pNext) {
    pChord->m_pNextInTuplet = pNext;
}
int StemDirectionOf(const CChord* pChord) {
    return pChord->GetStemDirection();
}
int StemXOf(CChord* pChord, CDurevaDC* pDC) {
    return pChord->GetStemX(pDC);
}
void VerticalExtentOf(CChord* pChord, CDurevaDC* pDC, int& top, int& bottom, int& extraAbove,
                      int& extraBelow) {
    pChord->GetVerticalExtent(pDC, FALSE, TRUE, TRUE, &top, &bottom, &extraAbove, &extraBelow);
}
// A head stands in the second column when it is not on its stem's usual side: left of an up
// stem, right of a down stem.
bool IsInSecondColumn(const CNoteHead* pHead) {
    // A head without a chord is treated like one on a down stem, so it counts as second column
    // when it is in the left one.
    const bool bUp = pHead->m_pChord != nullptr && pHead->m_pChord->IsStemUp();
    return (pHead->m_bLeftColumn != 0) != bUp;
}

// Only the offset of the location orders the chain; the rest of the location plays no part.
TIMEVALUE TimeOf(const CChord* pChord) {
    return pChord->GetLocation().m_offset;
}

} // namespace

// The tuplet enters itself in the measure's list, which later deletes it; with a null measure it
// stays unlisted.
CTuplet::CTuplet(CMeasure* pMeasure, const TIMEVALUE& start, int nNumber)
    : m_start(start), m_nNumber(nNumber), m_pMeasure(pMeasure) {
    if (pMeasure != nullptr) {
        pMeasure->AddTuplet(this);
    }
}

// The chords are not touched: when a system goes, its measure columns (and the chords in
// their slices) go before its staves and their measures' tuplets.
CTuplet::~CTuplet() = default;

void CTuplet::RemoveChord(CChord* pChord) {
    CChord* pPrevious = nullptr;
    // The walk ends at the last chord without following its next link. A chord that isn't in the
    // chain leaves everything unchanged.
    for (CChord* p = m_pFirstChord; p != nullptr;
         p = p == m_pLastChord ? nullptr : NextInTupletOf(p)) {
        if (p == pChord) {
            CChord* pNext = p == m_pLastChord ? nullptr : NextInTupletOf(p);
            (pPrevious != nullptr ? pPrevious->m_pNextInTuplet : m_pFirstChord) = pNext;
            // Removing the sole chord leaves both ends null, the empty state that AddChord
            // asserts.
            if (m_pLastChord == p) {
                m_pLastChord = pPrevious;
            }
            SetTupletOf(p, nullptr);
            SetNextInTupletOf(p, nullptr);
            return;
        }
        pPrevious = p;
    }
}

CNotation* CTuplet::GetParent() const {
    return m_pMeasure;
}

// Keeps the chain sorted by time. The chord's own links are overwritten at once, so it must have
// left any earlier tuplet first, or that tuplet's chain would be cut.
void CTuplet::AddChord(CChord* pChord) {
    SetTupletOf(pChord, this);
    SetNextInTupletOf(pChord, nullptr);
    if (m_pFirstChord == nullptr) {
        QV_ASSERT(m_pLastChord == nullptr);
        m_pFirstChord = m_pLastChord = pChord;
        return;
    }
    const TIMEVALUE t = TimeOf(pChord);
    if (TimeOf(m_pLastChord) < t) {
        SetNextInTupletOf(m_pLastChord, pChord);
        m_pLastChord = pChord;
        return;
    }
    CChord* pPrevious = nullptr;
    // The loop needs no end test: a chord later than the last was appended above, so for distinct
    // times some chord here is later. Adding offset 1 to a chain of 0 and 2 passes 0 and links in
    // before 2. Two chords at one time are not allowed.
    for (CChord* p = m_pFirstChord;; p = NextInTupletOf(p)) {
        QV_ASSERT(p != nullptr);
        const TIMEVALUE tp = TimeOf(p);
        QV_ASSERT(!(tp == t));
        if (t < tp) {
            SetNextInTupletOf(pChord, p);
            if (pPrevious == nullptr) {
                m_pFirstChord = pChord;
            } else {
                QV_ASSERT(NextInTupletOf(pPrevious) == p);
                SetNextInTupletOf(pPrevious, pChord);
            }
            return;
        }
        pPrevious = p;
    }
}

std::vector<CChord*> CTuplet::GetChords() const {
    std::vector<CChord*> chords;
    for (CChord* p = m_pFirstChord; p != nullptr;
         p = p == m_pLastChord ? nullptr : NextInTupletOf(p)) {
        chords.push_back(p);
    }
    return chords;
}

// Reads beams, stem directions and voice, so these must be settled before the call. An empty
// tuplet gets its hook length and keeps its side and visibility.
void CTuplet::Prepare(CDurevaDC*) {
    m_nHookLength = kHookLength;
    if (m_pFirstChord == nullptr) {
        return;
    }
    std::vector<TupletPrepareValues> values;
    for (CChord* p : GetChords()) {
        values.push_back(TupletPrepareValues{p->GetBeam() != nullptr, StemDirectionOf(p)});
    }
    const CBeamNode* pFirstNode = m_pFirstChord->GetBeamNode();
    const CBeamNode* pLastNode = m_pLastChord->GetBeamNode();
    // An end chord without a beam node counts as having no beam running on past the tuplet.
    const TupletSide side = DecideTupletSide(values, m_pFirstChord->GetVoice(),
                                             pFirstNode != nullptr ? pFirstNode->GetLeftCount() : 0,
                                             pLastNode != nullptr ? pLastNode->GetRightCount() : 0);
    m_bBracketShown = side.bShown ? 1 : 0;
    m_bAbove = side.bAbove ? 1 : 0;
}

// Copies all that placement needs, in time order, so that the formulas run without chords or a
// drawing context.
std::vector<TupletChordValues> CTuplet::GatherChordValues(CDurevaDC* pDC) const {
    std::vector<TupletChordValues> out;
    for (CChord* p : GetChords()) {
        TupletChordValues v;
        v.nStemX = StemXOf(p, pDC);
        v.nAbsoluteX = p->GetAbsolutePosition().x;
        v.nStem = StemDirectionOf(p);
        VerticalExtentOf(p, pDC, v.nTop, v.nBottom, v.nExtraAbove, v.nExtraBelow);
        const auto& heads = p->GetNoteHeads();
        v.bHasHeads = !heads.empty();
        if (v.bHasHeads) {
            v.nFirstHeadStep = heads.front()->m_nStaffStep;
            v.nLastHeadStep = heads.back()->m_nStaffStep;
        }
        v.bAnyHeadInSecondColumn = std::any_of(
            heads.begin(), heads.end(), [](const CNoteHead* h) { return IsInSecondColumn(h); });
        v.bAnyHeadNotInSecondColumn = std::any_of(
            heads.begin(), heads.end(), [](const CNoteHead* h) { return !IsInSecondColumn(h); });
        // The stem end is taken from the beam node; the placement formulas read it only for chords
        // whose beam is set.
        if (p->GetBeam() != nullptr) {
            v.pBeam = p->GetBeam();
            if (const CBeamNode* pNode = p->GetBeamNode()) {
                v.nStemEnd = pNode->GetStemEnd();
            }
        }
        out.push_back(v);
    }
    return out;
}

int CTuplet::GetStartX(CDurevaDC* pDC) const {
    const std::vector<TupletChordValues> v = GatherChordValues(pDC);
    return v.empty() ? 0
                     : TupletBracketStartX(v.front(), m_bAbove != 0, pDC->Metrics().headWidthLog);
}

int CTuplet::GetEndX(CDurevaDC* pDC) const {
    const std::vector<TupletChordValues> v = GatherChordValues(pDC);
    return v.empty() ? 0 : TupletBracketEndX(v.back(), m_bAbove != 0, pDC->Metrics().headWidthLog);
}

namespace {
// Only the height of the measured number matters here; half of it serves as the clearance h in the
// placement.
int HalfNumberHeight(CDurevaDC* pDC, int nNumber) {
    SIZE size;
    std::string digits;
    pDC->GetTupletNumberSize(size, nNumber, digits);
    return size.cy / 2;
}
} // namespace

void CTuplet::ComputeBracketAbove(CDurevaDC* pDC) {
    const TupletBracketY y = ComputeTupletBracketAbove(
        GatherChordValues(pDC), m_x1, m_x2, m_bBracketShown != 0, HalfNumberHeight(pDC, m_nNumber));
    m_y1 = y.y1;
    m_y2 = y.y2;
}

void CTuplet::ComputeBracketBelow(CDurevaDC* pDC) {
    const TupletBracketY y = ComputeTupletBracketBelow(
        GatherChordValues(pDC), m_x1, m_x2, m_bBracketShown != 0, HalfNumberHeight(pDC, m_nNumber),
        4 * pDC->Metrics().staffSpaceLog);
    m_y1 = y.y1;
    m_y2 = y.y2;
}

// Runs anew for every draw and rectangle query, so the bracket follows chords that have moved
// since. The bracket steps read m_x1 and m_x2 from the members, not as arguments.
void CTuplet::ComputeGeometry(CDurevaDC* pDC) {
    if (m_pFirstChord == nullptr) {
        return;
    }
    // The ends in x first: the line's slope runs between them.
    m_x1 = GetStartX(pDC);
    m_x2 = GetEndX(pDC);
    if (m_bAbove != 0) {
        ComputeBracketAbove(pDC);
    } else {
        ComputeBracketBelow(pDC);
    }
}

RECT CTuplet::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    RECT r{0, 0, 0, 0};
    if (pDC == nullptr || m_pFirstChord == nullptr) {
        return r;
    }
    // The query is const to callers but refreshes the stored ends, so the rectangle is measured
    // from the same geometry that Draw uses.
    auto* pThis = const_cast<CTuplet*>(this);
    pThis->ComputeGeometry(pDC);
    pDC->GetTupletBracketRect(m_x1, m_y1, m_x2, m_y2, m_nNumber, m_bAbove, m_nHookLength,
                              m_bBracketShown, m_nStyle, r);
    return r;
}

void CTuplet::Draw(CDurevaDC* pDC) {
    if (m_pFirstChord == nullptr) {
        return;
    }
    ComputeGeometry(pDC);
    pDC->DrawTupletBracket(m_x1, m_y1, m_x2, m_y2, m_nNumber, m_bAbove, m_nHookLength,
                           m_bBracketShown, m_nStyle, &m_dwFlags);
}

CTupletList::~CTupletList() {
    // The list owns its tuplets. It is emptied before the deletes, so anything they reach finds no
    // half-deleted entries in it.
    const std::vector<CTuplet*> tuplets = std::move(m_tuplets);
    m_tuplets.clear();
    for (CTuplet* p : tuplets) {
        p->ForgetMeasure();
        delete p;
    }
}

void PrepareMeasureTuplets(CMeasure* pMeasure, CDurevaDC* pDC) {
    // A null list means there is nothing to prepare for this measure.
    if (CTupletList* pList = pMeasure->GetTupletList()) {
        for (CTuplet* p : pList->GetTuplets()) {
            p->Prepare(pDC);
        }
    }
}

} // namespace QV
