// Stacking of a system, horizontally (the natural layout of each measure column and the
// justification of the system to the page width) and vertically (the cell rows of each
// staff and the staff's outlines).
#include "engine/layout/Stckhorz.h"

#include "engine/layout/STDSPACE.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Blockrgn.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace QV {

namespace {

// ---- Horizontal spacing

// The room a grace-note slice asks for.
constexpr int kGraceSliceSpace = 96;
// Grace offsets beyond this bound order objects, they are not grace notes.
constexpr int kGraceOffsetBound = 10000;

// A duration still sounding at a later slice of the measure: the room it asks for is
// shared over the slices it spans.
struct PendingDuration {
    TIMEVALUE start;
    TIMEVALUE end;
    int nSpace;
};

// The share of a pending duration's space from the time up to the limit, in ticks.
int ShareUpTo(const PendingDuration& d, const TIMEVALUE& time, const TIMEVALUE& limit) {
    const int nSpan = (d.end - d.start).GetTicks();
    if (nSpan <= 0) {
        return 0;
    }
    const std::int64_t nPart = (limit - time).GetTicks();
    return static_cast<int>(nPart * d.nSpace / nSpan);
}

// The cells of a slice that take part in the spacing of durations.
bool SpacesDurations(const CVerticalObject* pObject) {
    return pObject->IsCell() && !pObject->IsFreeFloatingMark();
}

class CIdealSpace {
public:
    CIdealSpace(int nPercent, int nMinNumerator, int nMinDenominator, const TIMEVALUE& length)
        : m_nPercent(nPercent), m_nMinNumerator(nMinNumerator), m_nMinDenominator(nMinDenominator),
          m_length(length) {}

    int Compute(const CVerticalSlice* pSlice);

private:
    void AddPending(const TIMEVALUE& start, const TIMEVALUE& end, int nSpace);

    int m_nPercent;
    int m_nMinNumerator;
    int m_nMinDenominator;
    TIMEVALUE m_length;
    std::vector<PendingDuration> m_pending;
};

void CIdealSpace::AddPending(const TIMEVALUE& start, const TIMEVALUE& end, int nSpace) {
    for (PendingDuration& d : m_pending) {
        if (d.start == start && d.end == end) {
            d.nSpace = std::max(d.nSpace, nSpace);
            return;
        }
    }
    m_pending.push_back(PendingDuration{start, end, nSpace});
}

int CIdealSpace::Compute(const CVerticalSlice* pSlice) {
    const TIMEVALUE& t = pSlice->GetTime();
    // 1. Grace notes.
    if (t.IsOrdinary() && t.m_nGrace != 0 && t.m_nGrace >= -kGraceOffsetBound &&
        t.m_nGrace <= kGraceOffsetBound) {
        return kGraceSliceSpace;
    }
    // 2. Objects before the first beat and after the last.
    if (!t.IsOrdinary()) {
        return GetLeadingObjectSpace(t, m_nPercent);
    }
    // 3. The durations still sounding: the one ending soonest sets the next event.
    const TIMEVALUE at = t.WithoutGrace();
    std::erase_if(m_pending, [&](const PendingDuration& d) { return d.end <= at; });
    bool bLimited = false;
    TIMEVALUE next;
    int nResult = 0;
    for (const PendingDuration& d : m_pending) {
        const int nShare = ShareUpTo(d, at, d.end);
        if (!bLimited || d.end < next) {
            bLimited = true;
            next = d.end;
            nResult = nShare;
        } else if (d.end == next) {
            nResult = std::max(nResult, nShare);
        }
    }
    // 4. The cells of the slice: each runs to the next cell of its row, else to the end of
    // the measure.
    for (const CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
        if (!SpacesDurations(p)) {
            continue;
        }
        const auto* pCell = static_cast<const CCell*>(p);
        TIMEVALUE end = m_length;
        int nSpace = -1;
        if (const CCell* pNext = pCell->m_pNextInRow) {
            const TIMEVALUE nextTime = pNext->GetTime();
            if (nextTime.IsOrdinary()) {
                end = nextTime.WithoutGrace();
            } else {
                nSpace = 0;
            }
        }
        if (nSpace < 0) {
            nSpace = GetDurationSpace((end - at).GetTicks(), m_nPercent, m_nMinNumerator,
                                      m_nMinDenominator);
        }
        if (!bLimited || end < next) {
            bLimited = true;
            next = end;
            nResult = nSpace;
        } else if (end == next) {
            nResult = std::max(nResult, nSpace);
        }
        AddPending(at, end, nSpace);
    }
    // 5. The durations that go on past the next event ask for their share up to it.
    if (bLimited) {
        for (const PendingDuration& d : m_pending) {
            if (d.end > next) {
                nResult = std::max(nResult, ShareUpTo(d, at, next));
            }
        }
    }
    return nResult;
}

// The fixed extra space of the conductor measure's records over each slice's time range.
std::vector<int> FixedSpaces(const CVerticalMeasure* pColumn, const CConductorMeasure* pMeasure,
                             const TIMEVALUE& length) {
    std::vector<int> out(static_cast<size_t>(pColumn->GetSliceCount()), 0);
    if (pMeasure == nullptr || pMeasure->GetFirstHorzSpace() == nullptr) {
        return out;
    }
    CConductorMeasureHorzSpace* pCursor = pMeasure->GetFirstHorzSpace();
    for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
        const TIMEVALUE from = pColumn->GetSlice(i)->GetTime();
        const TIMEVALUE to =
            i + 1 < pColumn->GetSliceCount() ? pColumn->GetSlice(i + 1)->GetTime() : length;
        if (from < to) {
            out[static_cast<size_t>(i)] = pMeasure->GetHorzSpaceBetween(from, to, pCursor);
        }
    }
    return out;
}

bool IsOrdinaryColumn(const CVerticalMeasure* pColumn) {
    return pColumn->GetCollapseCount() == 0;
}

// The column stands last of its collapsed group in the system.
bool IsLastOfGroup(const CSystem* pSystem, int i) {
    const CVerticalMeasure* p = pSystem->GetVerticalMeasureAt(i);
    if (!p->IsInCollapsedGroup()) {
        return true;
    }
    if (i + 1 >= pSystem->GetMeasureCount()) {
        return true;
    }
    const CVerticalMeasure* pNext = pSystem->GetVerticalMeasureAt(i + 1);
    return !pNext->IsInCollapsedGroup() || pNext->GetGroupLead() != p->GetGroupLead();
}

// c + c x E / D, in 64 bits.
int Spread(int c, std::int64_t nExtra, std::int64_t nDivisor) {
    if (nDivisor == 0) {
        return c;
    }
    return static_cast<int>(c + c * nExtra / nDivisor);
}

// The width of a slice of a system compressed by e over its natural width N: its share
// w + w x e / N, never below the least width its objects need.
int CompressedWidth(const CVerticalSlice* pSlice, std::int64_t nCompression,
                    std::int64_t nNatural) {
    const int w = pSlice->m_nWidth;
    return std::max(pSlice->m_nMinimumWidth, Spread(w, nCompression, nNatural));
}

// The system's compressed width with every slice compressed by e.
std::int64_t CompressedSystemWidth(const CSystem* pSystem, std::int64_t nCompression,
                                   std::int64_t nNatural) {
    std::int64_t nTotal = 0;
    for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
        const CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(m);
        if (!IsLastOfGroup(pSystem, m)) {
            continue;
        }
        nTotal += pColumn->m_nLeadIn;
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            nTotal += CompressedWidth(pColumn->GetSlice(i), nCompression, nNatural);
        }
    }
    return nTotal;
}

// The room of a system that even its slices' least widths do not let fit (a measure alone
// wider than the system): what stands before the first beat (clef, key and time signature)
// and the closing barline keep their natural widths, and the room left is shared by the
// slices of the notes. The answer is that room and the notes' natural width, or false when
// the fixed widths alone leave no room.
bool NotesOnlyShare(const CSystem* pSystem, int nWidth, std::int64_t& nRoom,
                    std::int64_t& nNotes) {
    std::int64_t nFixed = 0;
    nNotes = 0;
    for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
        const CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(m);
        if (!IsLastOfGroup(pSystem, m)) {
            continue;
        }
        nFixed += pColumn->m_nLeadIn;
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            const CVerticalSlice* pSlice = pColumn->GetSlice(i);
            (pSlice->HasOrdinaryTime() ? nNotes : nFixed) += pSlice->m_nWidth;
        }
    }
    nRoom = nWidth - nFixed;
    return nRoom > 0 && nNotes > 0;
}

// A slice's width when only the notes share the room.
int NotesOnlyWidth(const CVerticalSlice* pSlice, std::int64_t nRoom, std::int64_t nNotes) {
    if (!pSlice->HasOrdinaryTime()) {
        return pSlice->m_nWidth;
    }
    return static_cast<int>(std::int64_t{pSlice->m_nWidth} * nRoom / nNotes);
}

// A system over its width (extra E < 0) is compressed in proportion, E over the natural
// width N, as long as that leaves every slice its least width: then 0 is answered and the
// positions follow the proportion. Otherwise the answer is the least compression e
// (E >= e > -N) at which the slices, none below its least width, fit the width. A system
// that even its least widths do not let fit (a measure alone wider than the page) answers
// 0 too: it stays within the page, in proportion, as the only way it can.
std::int64_t CompressionKeepingClear(const CSystem* pSystem, std::int64_t nNatural, int nWidth,
                                     std::int64_t nExtra) {
    bool bPinned = false;
    for (int m = 0; m < pSystem->GetMeasureCount() && !bPinned; ++m) {
        const CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(m);
        if (!IsLastOfGroup(pSystem, m)) {
            continue;
        }
        for (int i = 0; i < pColumn->GetSliceCount() && !bPinned; ++i) {
            const CVerticalSlice* pSlice = pColumn->GetSlice(i);
            bPinned = Spread(pSlice->m_nWidth, nExtra, nNatural) < pSlice->m_nMinimumWidth;
        }
    }
    if (!bPinned || nNatural <= 0 || CompressedSystemWidth(pSystem, -nNatural, nNatural) > nWidth) {
        return 0;
    }
    if (CompressedSystemWidth(pSystem, nExtra, nNatural) <= nWidth) {
        return nExtra;
    }
    std::int64_t nLow = -nNatural; // fits
    std::int64_t nHigh = nExtra;   // leaves the system too wide
    while (nHigh - nLow > 1) {
        const std::int64_t nMid = nLow + (nHigh - nLow) / 2;
        if (CompressedSystemWidth(pSystem, nMid, nNatural) <= nWidth) {
            nLow = nMid;
        } else {
            nHigh = nMid;
        }
    }
    return nLow;
}

void SetSliceExtents(CDurevaDC* pDC, CVerticalSlice* pSlice) {
    int nLeft = 0;
    int nRight = 0;
    for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
        int n = 0;
        p->GetDescendentsLeft(pDC, &n, nullptr, 0, 0);
        nLeft = std::max(nLeft, n);
        n = 0;
        p->GetDescendentsRight(pDC, &n, nullptr, 0, 0);
        nRight = std::max(nRight, n);
    }
    // Objects without an outline (whole-measure rests, which stay out of the spacing)
    // still give the slice the rectangle they are drawn in, so that walks that pass over
    // what lies outside their clip reach them.
    if (nLeft == 0 && nRight == 0 && pDC != nullptr) {
        for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
            RECT r = p->GetLocalRect(pDC, FALSE);
            if (IsRectEmpty(&r)) {
                continue;
            }
            const POINT offset = p->GetOffset();
            OffsetRect(&r, offset.x, offset.y);
            nLeft = std::max<int>(nLeft, -r.left);
            nRight = std::max<int>(nRight, r.right);
        }
    }
    pSlice->m_nLeftExtent = nLeft;
    pSlice->m_nRightExtent = nRight;
}

} // namespace

int StackHorizontally(CVerticalMeasure* pColumn, CDurevaDC* pDC, int nPercent, int nMinNumerator,
                      int nMinDenominator) {
    CConductorMeasure* pMeasure = pColumn->GetConductorMeasure();
    // 1. The measure's own spacing in this arrangement.
    if (pMeasure != nullptr) {
        CSystem* pSystem = pColumn->GetSystem();
        const int nMeasurePercent =
            pMeasure->GetSpacingPercent(pSystem != nullptr ? pSystem->GetArrangement() : nullptr);
        if (nMeasurePercent != 100) {
            nPercent =
                static_cast<int>(static_cast<std::int64_t>(nPercent) * nMeasurePercent / 100);
        }
    }
    const TIMEVALUE length = pColumn->GetMeterLength(pMeasure);
    // 2. The fixed space of each slice's time range.
    const std::vector<int> fixed = FixedSpaces(pColumn, pMeasure, length);
    // 3. and 4. Slice by slice: the larger of the ideal space and the room the objects need.
    CIdealSpace ideal(nPercent, nMinNumerator, nMinDenominator, length);
    CBlockRegion profile;
    pColumn->m_nIdealSum = 0;
    // The first slice stands as far in as its objects reach to the left: the column's
    // start is the barline before it.
    pColumn->m_nLeadIn = 0;
    if (pColumn->GetSliceCount() > 0) {
        for (CVerticalObject* p = pColumn->GetSlice(0)->GetFirstObject(); p != nullptr;
             p = p->m_pNextInSlice) {
            pColumn->m_nLeadIn = std::max(pColumn->m_nLeadIn, p->GetRequiredX(pDC, profile));
        }
    }
    int x = pColumn->m_nLeadIn;
    for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
        CVerticalSlice* pSlice = pColumn->GetSlice(i);
        pSlice->m_nX = x;
        for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
            p->AddRightReach(pDC, profile);
        }
        int nRequired = 0;
        if (i + 1 < pColumn->GetSliceCount()) {
            for (CVerticalObject* p = pColumn->GetSlice(i + 1)->GetFirstObject(); p != nullptr;
                 p = p->m_pNextInSlice) {
                nRequired = std::max(nRequired, p->GetRequiredX(pDC, profile));
            }
        } else {
            nRequired = profile.GetMaxHeight();
        }
        int nMinimum = fixed[static_cast<size_t>(i)] - x + nRequired;
        pSlice->m_nIdealSpace = ideal.Compute(pSlice);
        pColumn->m_nIdealSum += pSlice->m_nIdealSpace;
        // A sign before the first beat (a clef, key or time signature) keeps its space
        // after its own ink: what follows stands that far clear of it, not against it.
        if (nMinimum > 0 && pSlice->GetTime().IsMeasureStartSentinel()) {
            nMinimum += pSlice->m_nIdealSpace;
        }
        pSlice->m_nWidth = std::max(pSlice->m_nIdealSpace, nMinimum);
        pSlice->m_nMinimumWidth = std::clamp(nMinimum, 0, pSlice->m_nWidth);
        x += pSlice->m_nWidth;
    }
    // 5. The natural width; the column stands at it until the system is justified.
    pColumn->m_nNaturalWidth = x;
    pColumn->m_nWidth = x;
    return x;
}

void JustifyHorizontally(CSystem* pSystem, CDurevaDC* pDC, int nWidth, BOOL bLast,
                         int nStretchNumerator, int nStretchDenominator) {
    const int nCount = pSystem->GetMeasureCount();
    // 1. The natural width of the columns (a collapsed group's is that of the column that
    // stands for it) and the ideal sum of the ordinary columns.
    std::int64_t nNatural = 0;
    std::int64_t nIdeal = 0;
    for (int m = 0; m < nCount; ++m) {
        const CVerticalMeasure* p = pSystem->GetVerticalMeasureAt(m);
        if (IsOrdinaryColumn(p)) {
            nNatural += p->m_nNaturalWidth;
            nIdeal += p->m_nIdealSum;
        } else if (IsLastOfGroup(pSystem, m)) {
            nNatural += p->m_nNaturalWidth;
        }
    }
    // 2. The room to spread. A given stretch never carries the system past its width:
    // what does not fit is compressed to the width as without one.
    std::int64_t nExtra = 0;
    if (nStretchNumerator >= 0) {
        nExtra = nStretchDenominator != 0 ? nNatural * nStretchNumerator / nStretchDenominator : 0;
        nExtra = std::min<std::int64_t>(nExtra, nWidth - nNatural);
    } else {
        nExtra = nWidth - nNatural;
    }
    // 3. A short last system is stretched by a quarter of its natural width at most.
    pSystem->m_bCapped = FALSE;
    if (bLast && nExtra > nNatural / 2) {
        nExtra = nNatural / 4;
        pSystem->m_bCapped = TRUE;
    }
    // 4. A system spread over its whole width ends at the width; one that a given stretch
    // or the cap leaves short ends where its stretched measures end, so that the end of
    // its last measure stands right after that measure's notes.
    const bool bEndsAtWidth = !pSystem->m_bCapped && nExtra >= nWidth - nNatural;
    pSystem->m_nSqueeze = static_cast<int>(nExtra);
    // 5. Stretch the ordinary slices toward their ideal shares; slices never shrink, and
    // what cannot be spread stays. Columns without ordinary slices ask for nothing.
    if (nIdeal > 0) {
        const bool bStretching = nExtra >= 1;
        while (bStretching ? nExtra >= 1 : nExtra < 0) {
            std::int64_t nSum = 0;
            for (int m = 0; m < nCount; ++m) {
                CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(m);
                if (!IsOrdinaryColumn(pColumn)) {
                    continue;
                }
                for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
                    CVerticalSlice* pSlice = pColumn->GetSlice(i);
                    if (!pSlice->HasOrdinaryTime()) {
                        continue;
                    }
                    const std::int64_t nIdealSpace = pSlice->m_nIdealSpace;
                    const std::int64_t nAdd = std::max<std::int64_t>(
                        0, nIdealSpace * nExtra / nIdeal + nIdealSpace - pSlice->m_nWidth);
                    pSlice->m_nWidth += static_cast<int>(nAdd);
                    nSum += nAdd;
                }
            }
            nExtra -= nSum;
            if (bStretching ? nSum < 1 : nSum >= 0) {
                break;
            }
        }
    }
    // 6. Positions: what is left is spread in proportion over the width; a compressed
    // system moves its positions closer, the widths stay. Compression never brings a slice
    // closer to the next than its objects need: when the proportion would, those slices
    // keep their least width and the others give up the more.
    // A system that even its least widths do not let fit keeps the signatures before its
    // first beat apart: only its notes come closer.
    const std::int64_t nDivisor = nExtra >= 0 ? nWidth : nNatural;
    const std::int64_t nCompression =
        nExtra < 0 ? CompressionKeepingClear(pSystem, nNatural, nWidth, nExtra) : 0;
    std::int64_t nRoom = 0;
    std::int64_t nNotes = 0;
    const bool bNotesOnly = nExtra < 0 && nCompression == 0 && nNatural > 0 &&
                            CompressedSystemWidth(pSystem, -nNatural, nNatural) > nWidth &&
                            NotesOnlyShare(pSystem, nWidth, nRoom, nNotes);
    const bool bByWidths = nCompression != 0 || bNotesOnly;
    int x = 0;
    for (int m = 0; m < nCount; ++m) {
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(m);
        if (!IsLastOfGroup(pSystem, m)) {
            continue;
        }
        pColumn->m_nX = x;
        int c = pColumn->m_nLeadIn;
        int nCompressed = c;
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            CVerticalSlice* pSlice = pColumn->GetSlice(i);
            pSlice->m_nX = bByWidths ? nCompressed : Spread(c, nExtra, nDivisor);
            SetSliceExtents(pDC, pSlice);
            c += pSlice->m_nWidth;
            nCompressed += bNotesOnly ? NotesOnlyWidth(pSlice, nRoom, nNotes)
                                      : CompressedWidth(pSlice, nCompression, nNatural);
        }
        const bool bLastColumn = m == nCount - 1;
        if (bLastColumn && bEndsAtWidth) {
            x = nWidth;
        } else if (bByWidths) {
            x += nCompressed;
        } else {
            x += Spread(c, nExtra, nDivisor);
        }
        pColumn->m_nWidth = x - pColumn->m_nX;
    }
    // 7. The other columns of a collapsed group stand where the group's last one does.
    for (int m = nCount - 1; m >= 0; --m) {
        if (!IsLastOfGroup(pSystem, m)) {
            const CVerticalMeasure* pLast = pSystem->GetVerticalMeasureAt(m + 1);
            pSystem->GetVerticalMeasureAt(m)->m_nX = pLast->m_nX;
            pSystem->GetVerticalMeasureAt(m)->m_nWidth = pLast->m_nWidth;
        }
    }
    // 8. A system that ends well short of the width is narrowed to its end.
    const int nHeadWidth = pDC != nullptr ? pDC->Metrics().headWidthLog : 0;
    pSystem->m_nJustifiedWidth = x < nWidth - 4 * nHeadWidth ? x : nWidth;
    // 9. The end of the last measure stands at the system's end.
    if (nCount > 0) {
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasureAt(nCount - 1);
        CVerticalSlice* pEnd = pColumn->GetLastSlice();
        if (pEnd != nullptr && pEnd->GetTime().IsMeasureEndSentinel()) {
            pEnd->m_nX = pSystem->m_nJustifiedWidth - pColumn->m_nX;
        }
    }
}

void NumberStaves(CSystem* pSystem) {
    int nBase = 0;
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        pStaff->m_nBandBase = nBase;
        nBase += kStaffBandStep;
    }
}

// ---- Vertical stacking

namespace {

// The rectangle of a measure's object relative to its staff: x in the system, y from the
// staff's top line.
RECT RectOnStaff(CNotation* pObject, CDurevaDC* pDC, const CStaff* pStaff) {
    RECT r = pObject->GetAbsoluteRect(pDC);
    const POINT origin = pStaff->GetAbsolutePosition();
    r.left -= origin.x;
    r.right -= origin.x;
    r.top -= origin.y;
    r.bottom -= origin.y;
    return r;
}

// The part of a rectangle above the top line goes into the above profile, the part below
// into the below profile.
void AddRectExtents(const RECT& r, CBlockRegion& above, CBlockRegion& below) {
    if (r.top < 0) {
        const CBlockRegion segment(r.left, r.right, -r.top);
        above.UnionWith(&segment);
    }
    if (r.bottom > 0) {
        const CBlockRegion segment(r.left, r.right, r.bottom);
        below.UnionWith(&segment);
    }
}

bool HasContent(const CBlockRegion& above, const CBlockRegion& below) {
    return above.GetFirst() != nullptr || below.GetFirst() != nullptr;
}

// A copy of the region with every height raised by delta (no segment dropped).
CBlockRegion Raised(const CBlockRegion& region, int nDelta) {
    CBlockRegion out(region);
    out.OffsetHeights(nDelta);
    return out;
}

// A copy of the region raised by delta where it lies across the other's segments (more
// than an end point), as it is elsewhere.
CBlockRegion RaisedAcross(const CBlockRegion& region, const CBlockRegion& other, int nDelta) {
    std::vector<CBlockRegionSegment> parts;
    const CBlockRegionSegment* s = region.GetFirst();
    const CBlockRegionSegment* t = other.GetFirst();
    while (s != nullptr && t != nullptr) {
        const int nLeft = std::max(s->m_nLeft, t->m_nLeft);
        const int nRight = std::min(s->m_nRight, t->m_nRight);
        if (nLeft < nRight) {
            parts.emplace_back(nLeft, nRight, s->m_nHeight + nDelta);
        }
        if (s->m_nRight < t->m_nRight) {
            s = s->m_pNext;
        } else {
            t = t->m_pNext;
        }
    }
    CBlockRegion raised;
    raised.AllocateSegments(static_cast<int>(parts.size()));
    CBlockRegionSegment* p = raised.GetFirst();
    for (const CBlockRegionSegment& part : parts) {
        p->m_nLeft = part.m_nLeft;
        p->m_nRight = part.m_nRight;
        p->m_nHeight = part.m_nHeight;
        p = p->m_pNext;
    }
    CBlockRegion out(region);
    out.UnionWith(&raised);
    return out;
}

// A copy of the region with every segment at the height.
CBlockRegion AtHeight(const CBlockRegion& region, int nHeight) {
    CBlockRegion out(region);
    for (CBlockRegionSegment* p = out.GetFirst(); p != nullptr; p = p->m_pNext) {
        p->m_nHeight = nHeight;
    }
    return out;
}

int StaffHeight(CDurevaDC* pDC, const CStaff* pStaff) {
    return CStaff::GetHeightOfLines(pDC, pStaff->GetLineCount());
}

void AccumulateRows(CStaff* pStaff, CDurevaDC* pDC, bool bNoteRowOnly) {
    CCellRowOutlines rows[kCellRowCount];
    for (int r = 0; r < kCellRowCount; ++r) {
        rows[r].pTop = &pStaff->m_rowsAbove[r];
        rows[r].pBottom = &pStaff->m_rowsBelow[r];
    }
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pStaff->GetMeasureAt(i);
        for (int r = 0; r < kCellRowCount; ++r) {
            if ((r == CStaff::kStaffRow) != bNoteRowOnly) {
                continue;
            }
            for (CCell* pCell = pMeasure->GetFirstCell(r); pCell != nullptr;
                 pCell = pCell->m_pNextInRow) {
                pCell->AccumulateRowOutline(pDC, rows);
            }
        }
    }
}

} // namespace

void CollectMeasureExtents(CMeasure* pMeasure, CDurevaDC* pDC, CBlockRegion& above,
                           CBlockRegion& below, BOOL bFirstStaff) {
    const CStaff* pStaff = pMeasure->GetStaff();
    for (CTie* pTie : pMeasure->GetTies()) {
        AddRectExtents(RectOnStaff(pTie, pDC, pStaff), above, below);
    }
    for (CBeam* pBeam : pMeasure->GetBeams()) {
        AddRectExtents(RectOnStaff(pBeam, pDC, pStaff), above, below);
    }
    if (const CTupletList* pTuplets = pMeasure->GetTupletList()) {
        for (CTuplet* pTuplet : pTuplets->GetTuplets()) {
            AddRectExtents(RectOnStaff(pTuplet, pDC, pStaff), above, below);
        }
    }
    if (!bFirstStaff) {
        return;
    }
    // The measure number shown at the measure's end barline stands above the staff.
    const CVerticalMeasure* pColumn = pMeasure->GetVerticalMeasure();
    CBarline* pBarline = pColumn != nullptr ? pColumn->FindBarlineAt(g_tvMeasureEnd) : nullptr;
    RECT r{0, 0, 0, 0};
    if (pBarline != nullptr && pBarline->DrawMeasureNumber(pDC, FALSE, &r)) {
        const int x = pBarline->GetSlice() != nullptr ? pBarline->GetSlice()->GetXInSystem() : 0;
        const int top = r.top - pStaff->GetY();
        if (top < 0) {
            const CBlockRegion segment(r.left + x, r.right + x, -top);
            above.UnionWith(&segment);
        }
    }
}

void StackCellRows(CStaff* pStaff, CDurevaDC* pDC, int nWidth, int nStaffHeight, int nStaffLayout,
                   int nMode) {
    constexpr int kNoteRow = CStaff::kStaffRow;
    if (nMode == kCollectNoteRow) {
        // A new pass over the staff: the rows start empty.
        for (int r = 0; r < kCellRowCount; ++r) {
            pStaff->m_rowsAbove[r].RemoveAll();
            pStaff->m_rowsBelow[r].RemoveAll();
        }
        AccumulateRows(pStaff, pDC, true);
        CSystem* pSystem = pStaff->GetSystem();
        const BOOL bFirst = pSystem != nullptr && pSystem->GetFirstVisibleStaff() == pStaff;
        for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
            CollectMeasureExtents(pStaff->GetMeasureAt(i), pDC, pStaff->m_rowsAbove[kNoteRow],
                                  pStaff->m_rowsBelow[kNoteRow], bFirst);
        }
        return;
    }
    // 2. The outlines are built anew; the rows other than the note row are still empty.
    QV_ASSERT(pStaff->m_topOutline.GetFirst() == nullptr);
    QV_ASSERT(pStaff->m_bottomOutline.GetFirst() == nullptr);
    QV_ASSERT(pStaff->m_rowsAbove[CStaff::kEndingRow].GetFirst() == nullptr &&
              pStaff->m_rowsBelow[CStaff::kEndingRow].GetFirst() == nullptr);
    // 1. The cells of every row but the note row.
    AccumulateRows(pStaff, pDC, false);
    // 3. The spanning objects that start on the staff: in their row, or beside the rows
    // when they answer none and stay on the staff; then the staff itself.
    CBlockRegion spanTop;
    CBlockRegion spanBottom;
    CSystem* pSystem = pStaff->GetSystem();
    CTrack* pTrack = pStaff->GetTrack();
    if (pSystem != nullptr) {
        for (CSpanningObject* pSegment : pSystem->GetSpanningObjects()) {
            if (pSegment->GetStartTrack() != pTrack) {
                continue;
            }
            const int nRow = pSegment->GetCellRow();
            const POINT o = pSegment->GetOffset();
            if (nRow > 0 && nRow < kCellRowCount) {
                pSegment->GetDescendentsVerticalExtent(pDC, &pStaff->m_rowsAbove[nRow],
                                                       &pStaff->m_rowsBelow[nRow], o.x, 0);
            } else if (nRow == 0 && pSegment->GetEndTrack() == pTrack) {
                pSegment->GetDescendentsVerticalExtent(pDC, &spanTop, &spanBottom, o.x,
                                                       o.y - pStaff->GetY());
            }
        }
    }
    {
        const CBlockRegion lines(0, nWidth, nStaffHeight);
        pStaff->m_rowsBelow[kNoteRow].UnionWith(&lines);
    }
    // 4. The rows from top to bottom, each as close under the rows above as its outline
    // allows. A holds how far the rows so far reach below the running base. Every row
    // keeps half a staff space from the ink of the rows over it wherever they overlap
    // sideways: the staff's own row from the texts and marks over it, and the lyrics and
    // marks under the staff from its lines, its lowest heads and its stems. Rows that
    // touch read as one blot.
    const int nClearance = pDC->Metrics().halfStaffSpaceLog;
    int positions[kCellRowCount] = {};
    bool content[kCellRowCount] = {};
    int b = 0;
    CBlockRegion accumulated;
    int nFirstContent = -1;
    for (int r = 0; r < kCellRowCount; ++r) {
        const CBlockRegion& above = pStaff->m_rowsAbove[r];
        const CBlockRegion& below = pStaff->m_rowsBelow[r];
        if (!HasContent(above, below)) {
            positions[r] = r > 0 ? positions[r - 1] : 0;
            continue;
        }
        content[r] = true;
        if (nFirstContent < 0) {
            nFirstContent = r;
        }
        const int nBelow = below.GetMaxHeight();
        const int nAbove = above.GetMaxHeight();
        // Seen from the row's lowest point, whatever the row holds below its line reaches
        // up to the line at least: its below part counts at the row's full depth, so that
        // a shallow mark beside a deeper one does not slip up into the rows above.
        CBlockRegion row = Raised(above, nBelow);
        const CBlockRegion depth = AtHeight(below, nBelow);
        row.UnionWith(&depth);
        const CBlockRegion over = RaisedAcross(accumulated, row, nClearance);
        positions[r] = over.GetStackedHeight(&row) - nBelow + b;
        const int nBase = positions[r] - nAbove;
        accumulated.OffsetHeights(b - nBase);
        const CBlockRegion under = Raised(below, nAbove);
        accumulated.UnionWith(&under);
        b = nBase;
    }
    // Rows above the first row with content stand with it.
    for (int r = 0; r < nFirstContent; ++r) {
        positions[r] = positions[nFirstContent];
    }
    // 5. Everything relative to the staff's own row, whose line is the top staff line: the
    // row positions, the bottom outline below that line, and the rows above the staff
    // (0 to 10) making the top outline, each raised by its row's height above it.
    const int nReference = positions[kNoteRow];
    pStaff->m_bottomOutline = Raised(accumulated, b - nReference);
    for (int r = 0; r < kCellRowCount; ++r) {
        pStaff->m_rowOffsets[r] = positions[r] - nReference;
    }
    for (int r = 0; r <= kNoteRow; ++r) {
        if (content[r]) {
            const CBlockRegion top = Raised(pStaff->m_rowsAbove[r], -pStaff->m_rowOffsets[r]);
            pStaff->m_topOutline.UnionWith(&top);
        }
    }
    pStaff->m_contentOutline = pStaff->m_topOutline;
    // 6. The least room around the staff.
    if (pStaff->IsConductorStaff()) {
        pStaff->m_bottomOutline.Set(0, nWidth, 1);
        pStaff->m_nBottomExtent = 1;
    } else {
        int a = 0;
        int c = 0;
        const CStaffArrangement* pArrangement =
            pSystem != nullptr ? pSystem->GetArrangement() : pStaff->GetStaffArrangement();
        if (pArrangement != nullptr) {
            pArrangement->GetStaffAndSystemSpacing(a, c);
        }
        a = std::max(a, nStaffLayout / 2);
        const CBlockRegion least(0, nWidth, a);
        pStaff->m_topOutline.UnionWith(&least);
        int nBelowSystem = c + nStaffHeight;
        if (nStaffLayout != 0) {
            nBelowSystem = std::max(nBelowSystem, nStaffLayout / 2);
        }
        const CBlockRegion room(0, nWidth, nBelowSystem);
        const CBlockRegion lines(0, nWidth, nStaffHeight);
        pStaff->m_bottomOutline.UnionWith(&room);
        pStaff->m_bottomOutline.UnionWith(&lines);
        pStaff->m_nBottomExtent = pStaff->m_bottomOutline.GetMaxHeight();
    }
    // 7. The top extent; then the staff's other objects: the spanning objects beside the
    // rows and the endings above it.
    pStaff->m_nTopExtent = pStaff->m_topOutline.GetMaxHeight() + pStaff->GetMaxMeasureValue();
    pStaff->m_topOutline.UnionWith(&spanTop);
    pStaff->m_bottomOutline.UnionWith(&spanBottom);
    for (int i = 0; i < pStaff->GetEndingCount(); ++i) {
        CNotation* pEnding = pStaff->GetEnding(i);
        const POINT o = pEnding->GetOffset();
        CBlockRegion top;
        CBlockRegion bottom;
        pEnding->GetDescendentsVerticalExtent(pDC, &top, &bottom, o.x, o.y);
        pStaff->m_topOutline.UnionWith(&top);
    }
}

void CollectStaffExtents(CSystem* pSystem, CDurevaDC* pDC) {
    const int nWidth = pSystem->GetWidth();
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        if (!pStaff->IsHidden()) {
            StackCellRows(pStaff, pDC, nWidth, StaffHeight(pDC, pStaff), 0, kCollectNoteRow);
        }
    }
}

void StackStaffRows(CSystem* pSystem, CDurevaDC* pDC, int nStaffLayout) {
    const int nWidth = pSystem->GetWidth();
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        CStaff* pStaff = pSystem->GetStaff(i);
        if (pStaff->IsHidden()) {
            pStaff->m_topOutline.Set(0, nWidth, 0);
            pStaff->m_bottomOutline.Set(0, nWidth, 0);
            continue;
        }
        StackCellRows(pStaff, pDC, nWidth, StaffHeight(pDC, pStaff), nStaffLayout, kStackAllRows);
        if (pStaff->GetMaxMeasureValue() != 0) {
            pStaff->m_topOutline.OffsetHeights(nStaffLayout);
        }
    }
}

} // namespace QV
