/*
 * Resolves a point in dependent steps, each storing its answer in the finder's members for the
 * next: system, staff, measure, time, then note and pitch. Most steps try a hit test first and
 * fall back on the nearest candidate, so a point in a gap between systems or staves still
 * resolves. The preferred track may replace both system and staff, so it is applied before the
 * measure is looked up. The two free functions work with x across measure columns; the one that
 * moves a location finishes by running a finder in grid mode at the target x.
 */
#include "engine/notation/tree/FindLocation.h"

#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace QV {

namespace {

// Of ranges [low, high) in order along one axis, the one for a value outside all of them:
// the last range that ends before the value is the candidate, unless the first range that
// starts after the value lies nearer. -1 when there is no range.
int PickNearestRange(const std::vector<std::pair<int, int>>& ranges, int v) {
    int nCandidate = -1;
    int nDistance = 0;
    for (int i = 0; i < static_cast<int>(ranges.size()); ++i) {
        const auto [low, high] = ranges[static_cast<size_t>(i)];
        // The upper end is exclusive, so a value equal to it already lies past the range.
        if (high <= v) {
            nCandidate = i;
            nDistance = v - high;
        } else if (low > v) {
            // For ranges [0, 100) and [200, 300), the value 140 is 40 past the first and 60 before
            // the second and gives the first; 160 gives the second. A tie at 150 stays with the
            // earlier range.
            return nCandidate < 0 || low - v < nDistance ? i : nCandidate;
        } else {
            return i;
        }
    }
    return nCandidate;
}

int AbsX(const CNotation* p) {
    return p->GetAbsolutePosition().x;
}

} // namespace

CFindLocation::CFindLocation(CPage* pPage, int x, int y, CDurevaDC* pDC, BOOL bOrdinaryOnly,
                             BOOL bAcceptConductor, BOOL bFindNoteHead, int nTimeMode,
                             CStaff* pGivenStaff, CTrack* pPreferredTrack, CNotation* pSearchRoot,
                             int nGrid)
    : m_pPage(pPage), m_pScore(pPage != nullptr ? pPage->GetPageScore() : nullptr), m_x(x), m_y(y),
      m_pDC(pDC), m_bOrdinaryOnly(bOrdinaryOnly), m_bAcceptConductor(bAcceptConductor),
      m_bFindNoteHead(bFindNoteHead), m_pSearchRoot(pSearchRoot), m_nTimeMode(nTimeMode),
      m_pGivenStaff(pGivenStaff), m_pPreferredTrack(pPreferredTrack), m_nGrid(nGrid) {}

BOOL CFindLocation::Find() {
    if (!FindSystem() || !FindStaff()) {
        return FALSE;
    }
    // This may switch m_pSystem and m_pStaff, so the track, the measure and the staff-relative y
    // are read after it.
    ApplyPreferredTrack();
    m_pTrack = m_pStaff->GetTrack();
    if (!FindMeasure()) {
        return FALSE;
    }
    const int nTop = m_pStaff->GetAbsoluteY();
    // One staff position is 32 units high. With the staff top at 1000 and y at 1100 the point is
    // 100 below the top; if that rounds to position 3, the remainder is 1100 - 96 - 1000 = 4.
    m_nYInStaff = m_y - nTop;
    m_nStaffPosition = CStaff::RoundToStaffPosition(m_nYInStaff);
    m_nYRemainder = m_y - m_nStaffPosition * 32 - nTop;
    if (!FindTime()) {
        return FALSE;
    }
    return FindNoteAndPitch();
}

BOOL CFindLocation::FindSystem() {
    // A given staff fixes the system too, without any hit test.
    if (m_pGivenStaff != nullptr) {
        m_pSystem = m_pGivenStaff->GetSystem();
    } else {
        m_pSystem = static_cast<CSystem*>(m_pPage->FindNotationAtAbsPoint(
            m_pDC, m_x, m_y, nullptr, RUNTIME_CLASS(CSystem), TRUE));
        if (m_pSystem == nullptr) {
            std::vector<std::pair<int, int>> ranges;
            for (int i = 0; i < m_pPage->GetSystemCount(); ++i) {
                const RECT r = m_pPage->GetSystem(i)->GetAbsoluteRect(m_pDC);
                ranges.emplace_back(r.top, r.bottom);
            }
            const int nPick = PickNearestRange(ranges, m_y);
            // A page without systems stops here.
            QV_ASSERT(nPick >= 0);
            m_pSystem = m_pPage->GetSystem(nPick);
        }
    }
    // A point left of the system's left edge ends the search, even with a given staff.
    return m_pSystem != nullptr && m_x >= AbsX(m_pSystem);
}

BOOL CFindLocation::FindStaff() {
    if (m_pGivenStaff != nullptr) {
        m_pStaff = m_pGivenStaff;
        return TRUE;
    }
    auto* pHit = static_cast<CStaff*>(
        m_pSystem->FindNotationAtAbsPoint(m_pDC, m_x, m_y, nullptr, RUNTIME_CLASS(CStaff), TRUE));
    // A hit on the conductor staff that the caller does not accept falls through to the nearest
    // other staff.
    if (pHit != nullptr && (m_bAcceptConductor || !pHit->IsConductorStaff())) {
        m_pStaff = pHit;
        return TRUE;
    }
    std::vector<std::pair<int, int>> ranges;
    // Kept parallel to the ranges: skipped staves make the picked index differ from the staff's
    // index in the system.
    std::vector<CStaff*> staves;
    for (int i = 0; i < m_pSystem->GetStaffCount(); ++i) {
        CStaff* p = m_pSystem->GetStaff(i);
        if (p->IsHidden() || (!m_bAcceptConductor && p->IsConductorStaff())) {
            continue;
        }
        const RECT r = p->GetAbsoluteRect(m_pDC);
        ranges.emplace_back(r.top, r.bottom);
        staves.push_back(p);
    }
    const int nPick = PickNearestRange(ranges, m_y);
    m_pStaff = nPick >= 0 ? staves[static_cast<size_t>(nPick)] : nullptr;
    return m_pStaff != nullptr;
}

// Moves the result to the preferred track's staff when the point is plausibly meant for it: first
// to a neighbouring system where that staff is much nearer, then within the same system. Nothing
// changes if the system does not show the track.
void CFindLocation::ApplyPreferredTrack() {
    if (m_pPreferredTrack == nullptr) {
        return;
    }
    CStaff* pPreferred = m_pSystem->FindStaffForTrack(m_pPreferredTrack);
    if (pPreferred == nullptr || pPreferred == m_pStaff) {
        return;
    }
    const int nHere = std::abs(m_y - pPreferred->GetAbsoluteY());
    for (CSystem* pOther : {m_pSystem->GetPreviousSystem(TRUE), m_pSystem->GetNextSystem(TRUE)}) {
        CStaff* pThere = pOther != nullptr ? pOther->FindStaffForTrack(m_pPreferredTrack) : nullptr;
        // The neighbouring system must be more than three times nearer. If the staff here is 900
        // away, one at 299 wins (897 < 900) and one at 300 does not. The previous system is tried
        // first.
        if (pThere != nullptr && 3 * std::abs(m_y - pThere->GetAbsoluteY()) < nHere) {
            m_pSystem = pOther;
            m_pStaff = pThere;
            return;
        }
    }
    // Both positions count down from the top line of their own staff, where 0 to 8 spans five
    // lines.
    const int p1 = CStaff::RoundToStaffPosition(m_y - pPreferred->GetAbsoluteY());
    const int p2 = CStaff::RoundToStaffPosition(m_y - m_pStaff->GetAbsoluteY());
    const bool bAbove = pPreferred->GetAbsoluteY() < m_pStaff->GetAbsoluteY();
    // With the preferred staff above, p1 - 8 is how far the point lies below it and -p2 how far
    // above the found staff. The preferred staff wins unless it is over 20 positions farther: p1 =
    // 30, p2 = -4 gives 18 and switches, p1 = 34 gives 22 and does not. The second half mirrors
    // this for a preferred staff below. A point inside the found staff stays there.
    if ((bAbove && p2 < 0 && p1 + p2 - 8 <= 20) || (!bAbove && p2 > 8 && 8 - p2 - p1 <= 20)) {
        m_pStaff = pPreferred;
    }
}

BOOL CFindLocation::FindMeasure() {
    m_pVerticalMeasure = static_cast<CVerticalMeasure*>(m_pSystem->FindNotationAtAbsPoint(
        m_pDC, m_x, m_y, nullptr, RUNTIME_CLASS(CVerticalMeasure), TRUE));
    if (m_pVerticalMeasure == nullptr) {
        // A point beside the columns goes to the nearest one by x alone.
        std::vector<std::pair<int, int>> ranges;
        for (int i = 0; i < m_pSystem->GetMeasureCount(); ++i) {
            const CVerticalMeasure* p = m_pSystem->GetVerticalMeasureAt(i);
            const int x = AbsX(p);
            ranges.emplace_back(x, x + p->m_nWidth);
        }
        const int nPick = PickNearestRange(ranges, m_x);
        QV_ASSERT(nPick >= 0);
        m_pVerticalMeasure = m_pSystem->GetVerticalMeasureAt(nPick);
    }
    m_nMeasure = m_pVerticalMeasure->GetMeasureNumber();
    // The column belongs to the whole system; its number selects the measure on the chosen staff,
    // which must exist.
    m_pMeasure = m_pStaff->GetMeasure(m_nMeasure);
    QV_ASSERT(m_pMeasure != nullptr);
    return TRUE;
}

BOOL CFindLocation::IsAcceptable(const CVerticalSlice* pSlice) const {
    return !m_bOrdinaryOnly || pSlice->HasOrdinaryTime();
}

BOOL CFindLocation::FindTime() {
    CVerticalMeasure* pColumn = m_pVerticalMeasure;
    CVerticalSlice* pSlice = m_pMeasure->FindNearestSlice(m_x, m_bOrdinaryOnly);
    // A slice before the first beat or after the last gives way to the nearest ordinary
    // one inside the measure.
    if (pSlice != nullptr && pSlice->GetTime().IsMeasureStartSentinel()) {
        CVerticalSlice* p = pColumn->GetSliceAfter(pSlice);
        while (p != nullptr && !p->HasOrdinaryTime()) {
            p = pColumn->GetSliceAfter(p);
        }
        pSlice = p;
    } else if (pSlice != nullptr && pSlice->GetTime().IsMeasureEndSentinel()) {
        CVerticalSlice* p = pColumn->GetSliceBefore(pSlice);
        while (p != nullptr && !p->HasOrdinaryTime()) {
            p = pColumn->GetSliceBefore(p);
        }
        pSlice = p;
    }
    // A provisional time. Without a slice it is zero, and outside grid mode the search then fails
    // below.
    m_time = pSlice != nullptr ? pSlice->GetTime() : g_tvZero;

    if (m_nTimeMode == kGridTime) {
        CConductor* pConductor = m_pScore->GetConductor();
        const int nStart = pConductor->GetConductorMeasures()->GetStartTick(m_nMeasure);
        // GetTicksOfX takes x relative to the measure and answers in song ticks, so the measure's
        // x is subtracted before the call and its start tick after it.
        const int nTicks =
            m_pMeasure->GetTicksOfX(m_pDC, m_x - AbsX(m_pMeasure), pConductor) - nStart;
        // Without a grid the tick is taken unrounded, and no slice is reported.
        if (m_nGrid < 1) {
            m_time = TIMEVALUE(nTicks);
            m_pSlice = nullptr;
            m_nXOffset = m_x - m_pMeasure->GetXOfTime(m_pDC, m_time, nullptr);
            return TRUE;
        }
        const int g = m_nGrid;
        const int nLength = pConductor->GetConductorMeasures()->GetMeasureLengthTicks(m_nMeasure);
        int t = 0;
        // Beyond the last grid line the time is held at length - g, so it does not land on the
        // next barline. With length 1920 and grid 480, tick 1500 gives 1440. Earlier ticks round
        // to the nearest line: 700 leaves 220 and gives 480, 730 leaves 250 and gives 960, and an
        // exact half rounds down.
        if (nTicks > nLength - g) {
            t = nLength - g;
        } else {
            const int r = nTicks % g;
            t = r > g / 2 ? nTicks - r + g : nTicks - r;
        }
        const int xSnapped = m_pMeasure->GetXOfTime(m_pDC, TIMEVALUE(t), nullptr);
        // An existing slice strictly nearer than the grid line wins, so a point close to an
        // off-grid note takes that note's time. m_pSlice is set in this case and null when the
        // grid wins.
        if (pSlice != nullptr && std::abs(AbsX(pSlice) - m_x) < std::abs(xSnapped - m_x)) {
            m_time = pSlice->GetTime();
            m_pSlice = pSlice;
            m_nXOffset = m_x - AbsX(pSlice);
        } else {
            m_time = TIMEVALUE(t);
            m_pSlice = nullptr;
            m_nXOffset = m_x - xSnapped;
        }
        return TRUE;
    }

    if (pSlice == nullptr) {
        return FALSE;
    }
    if (IsAcceptable(pSlice)) {
        CVerticalSlice* pNext = pColumn->GetSliceAfter(pSlice);
        // The next slice must be strictly nearer; at equal distance the earlier one stays.
        if (pNext != nullptr && IsAcceptable(pNext) &&
            std::abs(AbsX(pNext) - m_x) < std::abs(AbsX(pSlice) - m_x)) {
            pSlice = pNext;
        }
    } else {
        CVerticalSlice* pChosen = nullptr;
        std::vector<std::pair<int, int>> ranges;
        std::vector<CVerticalSlice*> slices;
        for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
            CVerticalSlice* p = pColumn->GetSlice(i);
            if (!IsAcceptable(p)) {
                continue;
            }
            const RECT r = p->GetAbsoluteRect(m_pDC);
            if (m_nTimeMode == kSliceAtOrLeft && r.right <= m_x) {
                pChosen = p;
            }
            ranges.emplace_back(r.left, r.right);
            slices.push_back(p);
        }
        if (m_nTimeMode != kSliceAtOrLeft) {
            const int nPick = PickNearestRange(ranges, m_x);
            pChosen = nPick >= 0 ? slices[static_cast<size_t>(nPick)] : nullptr;
        }
        QV_ASSERT(pChosen != nullptr);
        pSlice = pChosen;
    }
    m_pSlice = pSlice;
    m_time = pSlice->GetTime();
    m_nXOffset = m_x - AbsX(pSlice);
    return TRUE;
}

// Voice and pitch are filled in even when a wanted note head is not found, so a caller that gets
// FALSE can still use the position.
BOOL CFindLocation::FindNoteAndPitch() {
    if (m_bFindNoteHead) {
        // A search root narrows the hit test to one part of the tree; without it the whole page is
        // searched.
        CNotation* pRoot = m_pSearchRoot != nullptr ? m_pSearchRoot : m_pPage;
        m_pNoteHead = static_cast<CNoteHead*>(pRoot->FindNotationAtAbsPoint(
            m_pDC, m_x, m_y, nullptr, RUNTIME_CLASS(CNoteHead), TRUE));
    }
    if (m_pNoteHead != nullptr) {
        m_nPitch = static_cast<BYTE>(m_pNoteHead->GetPitch());
        m_nVoice = m_pNoteHead->GetVoice();
    } else {
        // Without a note head the voice comes from a chord at the found time: voice 0 if there is
        // one, else voice 1 or 2. If both exist, the chord whose top edge is nearer in y is taken,
        // voice 1 on a tie. With no chord the voice is 3.
        CChord* pChord = m_pScore->FindChord(m_pTrack, m_nMeasure, m_time, 0);
        if (pChord == nullptr) {
            CChord* pUpper = m_pScore->FindChord(m_pTrack, m_nMeasure, m_time, 1);
            CChord* pLower = m_pScore->FindChord(m_pTrack, m_nMeasure, m_time, 2);
            if (pUpper != nullptr && pLower != nullptr) {
                const int dUpper = std::abs(pUpper->GetAbsoluteRect(m_pDC).top - m_y);
                const int dLower = std::abs(pLower->GetAbsoluteRect(m_pDC).top - m_y);
                pChord = dLower < dUpper ? pLower : pUpper;
            } else {
                pChord = pUpper != nullptr ? pUpper : pLower;
            }
        }
        m_nVoice = pChord != nullptr ? pChord->GetVoice() : 3;
    }
    // The conductor staff gets a fixed pitch and position, which replace even the pitch taken from
    // a note head.
    if (m_pStaff->IsConductorStaff()) {
        m_nPitch = 64;
        m_nStaffPosition = 0;
    } else if (m_pNoteHead == nullptr) {
        m_nPitch = static_cast<BYTE>(
            m_pMeasure->GetPitchAtStaffPosition(m_time, m_nStaffPosition, m_nPitchOption != 0));
    }
    return !m_bFindNoteHead || m_pNoteHead != nullptr;
}

int GetHorizontalDistance(CScore* pScore, const CLocation& from, const CLocation& to,
                          CDurevaDC* pDC) {
    // This also guards the loop below, which expects the measures in ascending order.
    if (to < from) {
        return 0;
    }
    int nDistance = 0;
    // Widths are added measure by measure, so gaps between systems do not count. From the middle
    // of measure 2 to the start of measure 4, the sum is the second half of 2, all of 3 and
    // nothing of 4. Measures without a column are left out.
    for (int m = from.m_nMeasure; m <= to.m_nMeasure; ++m) {
        CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(m);
        if (pColumn == nullptr) {
            continue;
        }
        const TIMEVALUE start = m == from.m_nMeasure ? from.m_offset : g_tvZero;
        const TIMEVALUE end = m == to.m_nMeasure ? to.m_offset : pColumn->GetMeterLength();
        if (m == to.m_nMeasure && end.IsZero()) {
            continue;
        }
        nDistance += pColumn->InterpolateX(pDC, end, nullptr, nullptr, nullptr) -
                     pColumn->InterpolateX(pDC, start, nullptr, nullptr, nullptr);
    }
    return nDistance;
}

BOOL OffsetLocationHorizontally(CScore* pScore, CLocation& location, int nDistance,
                                CDurevaDC* pDC) {
    CSystem* pSystem = pScore->FindSystemForMeasure(location.m_nMeasure);
    CVerticalMeasure* pColumn =
        pSystem != nullptr ? pSystem->GetVerticalMeasure(location.m_nMeasure) : nullptr;
    if (pColumn == nullptr) {
        return FALSE;
    }
    int nTarget =
        pColumn->InterpolateX(pDC, location.m_offset, nullptr, nullptr, nullptr) + nDistance;
    // The usable edges of a system run from the left x of its first column to the right x of its
    // last, so clefs or margins outside them are not counted as distance.
    auto edges = [&](CSystem* p, int& nLeft, int& nRight) {
        const int x = AbsX(p);
        const CVerticalMeasure* pFirst = p->GetVerticalMeasureAt(0);
        const CVerticalMeasure* pLast = p->GetVerticalMeasureAt(p->GetMeasureCount() - 1);
        nLeft = x + (pFirst != nullptr ? pFirst->GetLeftX() : 0);
        nRight = x + (pLast != nullptr ? pLast->GetRightX() : 0);
    };
    int nLeft = 0;
    int nRight = 0;
    edges(pSystem, nLeft, nRight);
    // Carries the excess into the neighbouring system until the target falls inside one. With a
    // right edge of 1000, a target of 1150 and a next left edge of 200, the new target is 200 +
    // 150 = 350. Going back from a left edge of 200 with a target of 120, a previous right edge of
    // 1000 gives 920.
    while (nDistance >= 0 ? nTarget > nRight : nTarget < nLeft) {
        const int m =
            nDistance >= 0 ? pSystem->GetLastMeasure() + 1 : pSystem->GetFirstMeasure() - 1;
        if (m < 0) {
            return FALSE;
        }
        CSystem* pNext = pScore->FindSystemForMeasure(m);
        if (pNext == nullptr || pNext->GetMeasureCount() == 0) {
            return FALSE;
        }
        // The caller's location is overwritten here, so a later failure leaves it at the start of
        // the last system tried rather than at its old value.
        location = CLocation(m, g_tvZero);
        int nNewLeft = 0;
        int nNewRight = 0;
        edges(pNext, nNewLeft, nNewRight);
        nTarget = nDistance >= 0 ? nNewLeft + (nTarget - nRight) : nNewRight - (nLeft - nTarget);
        pSystem = pNext;
        nLeft = nNewLeft;
        nRight = nNewRight;
    }
    CStaff* pStaff = pSystem->GetFirstStaff();
    if (pStaff == nullptr) {
        return FALSE;
    }
    // The given staff settles system and staff; this y, in the middle of the system, serves the
    // hit test for the measure. Grid 0 asks for the exact tick under the target.
    const int y = pSystem->GetAbsolutePosition().y + pSystem->GetHeight() / 2;
    CFindLocation find(pSystem->GetPage(), nTarget, y, pDC, FALSE, TRUE, FALSE,
                       CFindLocation::kGridTime, pStaff, nullptr, nullptr, 0);
    if (!find.Find()) {
        return FALSE;
    }
    location = CLocation(find.m_nMeasure, find.m_time);
    return TRUE;
}

} // namespace QV
