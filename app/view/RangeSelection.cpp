// The score view's region: its mouse drag, its band and the lists of regions of tracks
// that the clipboard and the conversions use.
#include "app/view/RangeSelection.h"

#include "app/view/QLView.h"
#include "app/shell/services/ShellContext.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>

using namespace QV;

namespace {

// Both drawing methods pass this colour to the page, so the whole band and the band of a single
// track look alike.
constexpr COLORREF kBandColour = RGB(224, 224, 224);

// Falls back to a whole note when there is no conductor or no such measure, so callers get a
// usable length even for an index outside the song.
TIMEVALUE MeterLength(const CConductor* pConductor, int nMeasure) {
    const CConductorMeasure* p =
        pConductor != nullptr ? pConductor->GetConductorMeasure(nMeasure) : nullptr;
    return p != nullptr ? p->GetMeter().GetLength() : TIMEVALUE(TIMEVALUE::kWhole);
}

} // namespace

// ---- Queries

BOOL CRangeSelection::IncludesTrack(const CTrack* pTrack) const {
    // The two end tracks count before any staff is looked up, so they are included even when
    // hidden or when there is no view. A track between them counts only if the arrangement has a
    // shown staff for it.
    if (pTrack == nullptr || m_pFirstTrack == nullptr)
        return FALSE;
    if (pTrack == m_pFirstTrack || pTrack == m_pLastTrack)
        return TRUE;
    CStaffArrangement* pArrangement = m_pView != nullptr ? m_pView->GetStaffArrangement() : nullptr;
    if (pArrangement == nullptr)
        return FALSE;
    const CStaffDescription* pStaff = pArrangement->FindStaffOfTrack(pTrack);
    return pStaff != nullptr && !pStaff->IsHidden() &&
                   pArrangement->IsTrackBetween(pTrack, m_pFirstTrack, m_pLastTrack)
               ? TRUE
               : FALSE;
}

// The outputs are filled in every state; only the return value tells whether they describe a
// complete region. After Clear the tracks are null, while start and end still hold the previous
// region's values.
BOOL CRangeSelection::GetRange(CTrack*& pFirst, CTrack*& pLast, CLocation& start,
                               CLocation& end) const {
    pFirst = m_pFirstTrack;
    pLast = m_pLastTrack;
    start = m_start;
    end = m_end;
    return IsComplete();
}

// Not const, because without a region the displayed range is stored in m_start and m_end
// themselves. The state stays kNone, so the call then still returns FALSE although both outputs
// are usable.
BOOL CRangeSelection::GetStartEnd(CLocation& start, CLocation& end) {
    if (m_nState == kNone)
        GetDisplayedRange(m_start, m_end);
    start = m_start;
    end = m_end;
    return IsComplete();
}

// Both outputs are set on every path: to measure 0 when there is no score or song, and to an empty
// range at the first shown measure when the song has no measures. With 10 measures and a view
// range of -1, the end is measure 9 at its full meter length.
void CRangeSelection::GetDisplayedRange(CLocation& start, CLocation& end) const {
    start = CLocation(0, TIMEVALUE(0));
    end = start;
    CScore* pScore = m_pView != nullptr ? m_pView->GetScore() : nullptr;
    CSong* pSong = m_pView != nullptr ? m_pView->GetSong() : nullptr;
    if (pScore == nullptr || pSong == nullptr)
        return;
    const CConductor* pConductor = pSong->GetConductor();
    start = CLocation(std::max(0, pScore->GetFirstMeasure()), TIMEVALUE(0));
    const int nSongLast = pConductor->GetMeasureCount() - 1;
    int nLast = pSong->GetViewRangeLastMeasure();
    // A view range that was never set runs to the end of the song.
    if (nLast < 0 || nLast > nSongLast)
        nLast = nSongLast;
    if (nLast < 0) {
        end = start;
        return;
    }
    end = CLocation(nLast, MeterLength(pConductor, nLast));
}

// Accepts both ways of writing the end. In a song of 8 measures, (8, 0) and measure 7 at its full
// length both reach the end; measure 7 at half its length does not.
BOOL CRangeSelection::IsAtSongEnd(const CLocation& end) const {
    CSong* pSong = m_pView != nullptr ? m_pView->GetSong() : nullptr;
    if (pSong == nullptr)
        return FALSE;
    const CConductor* pConductor = pSong->GetConductor();
    const int nLast = pConductor->GetMeasureCount() - 1;
    if (end.m_nMeasure > nLast)
        return TRUE;
    return end.m_nMeasure == nLast && end.m_offset >= MeterLength(pConductor, nLast) ? TRUE
                                                                                       : FALSE;
}

// Uses m_pView without a test, so a caller must have made sure of the view first, as BeginDrag
// does. Null means that no staff is visible.
CTrack* CRangeSelection::FirstVisibleTrack() const {
    CStaffArrangement* pArrangement = m_pView->GetStaffArrangement();
    CStaffDescription* pStaff =
        pArrangement != nullptr ? pArrangement->GetFirstVisibleStaff(true) : nullptr;
    return pStaff != nullptr ? pStaff->GetTrack() : nullptr;
}

CTrack* CRangeSelection::LastVisibleTrack() const {
    CStaffArrangement* pArrangement = m_pView->GetStaffArrangement();
    CStaffDescription* pStaff = pArrangement != nullptr ? pArrangement->GetLastVisibleStaff() : nullptr;
    return pStaff != nullptr ? pStaff->GetTrack() : nullptr;
}

// ---- Whole staves and region lists

void CRangeSelection::SelectStaves(CTrack* pFirst, CTrack* pLast) {
    // The tracks are taken as given, with no sorting: BuildRegionList walks the staves downwards
    // from the first to the last, so pFirst has to be the upper one. The end must be set before
    // IsAtSongEnd can judge it.
    m_pFirstTrack = pFirst;
    m_pLastTrack = pLast;
    GetDisplayedRange(m_start, m_end);
    m_bReachesEnd = IsAtSongEnd(m_end);
    m_nState = kComplete;
    Repaint();
}

void CRangeSelection::SelectStaff(CTrack* pTrack, BOOL bExtend) {
    if (pTrack == nullptr || m_pView == nullptr)
        return;
    // Pressing the button of either boundary staff again switches the region off, and this comes
    // before bExtend is looked at. A staff strictly inside the region does not do so.
    if (IsComplete() && (pTrack == m_pFirstTrack || pTrack == m_pLastTrack)) {
        Clear();
        Repaint();
        return;
    }
    CStaffArrangement* pArrangement = m_pView->GetStaffArrangement();
    // Extending only moves a boundary outwards. With staves 2 to 4 selected, staff 1 gives 1 to 4,
    // staff 6 gives 2 to 6, and staff 3 leaves 2 to 4. Without a complete region to extend, the
    // staff is selected alone.
    if (!bExtend || m_pFirstTrack == nullptr || !IsComplete()) {
        m_pFirstTrack = m_pLastTrack = pTrack;
    } else if (pArrangement != nullptr && pArrangement->IsTrackAbove(pTrack, m_pFirstTrack)) {
        m_pFirstTrack = pTrack;
    } else if (pArrangement != nullptr && pArrangement->IsTrackAbove(m_pLastTrack, pTrack)) {
        m_pLastTrack = pTrack;
    }
    m_bAllStaves = FALSE;
    // Times are not kept when extending: SelectStaves replaces them with the whole displayed
    // range.
    SelectStaves(m_pFirstTrack, m_pLastTrack);
}

void CRangeSelection::SetRange(CTrack* pFirst, CTrack* pLast, const CLocation& start,
                               const CLocation& end) {
    m_pFirstTrack = pFirst;
    m_pLastTrack = pLast;
    m_start = start;
    // An end at a measure's start is the end of the measure before it.
    m_end = end;
    // With 4/4 in measure 4, an end of (5, 0) becomes measure 4 at a whole note, so measure 5 is
    // no longer touched by the region. An end at (0, 0) has no measure before it and stays.
    if (end.m_offset.IsZero() && end.m_nMeasure > 0 && m_pView != nullptr)
        m_end = CLocation(end.m_nMeasure - 1,
                          MeterLength(m_pView->GetSong()->GetConductor(), end.m_nMeasure - 1));
    m_bAllStaves = FALSE;
    m_bReachesEnd = IsAtSongEnd(m_end);
    m_nState = kComplete;
    Repaint();
}

// The result is one bounding rectangle, so it can cover staves and times that the list does not
// name: measures 2 to 4 on staff 1 and 1 to 3 on staff 3 give measures 1 to 4 on staves 1 to 3. It
// does not repaint, unlike SetRange.
void CRangeSelection::SetFromRegionList(const CSelectionRegionList& regions) {
    Clear();
    m_bReachesEnd = FALSE;
    m_bAllStaves = FALSE;
    if (regions.GetCount() == 0)
        return;
    CStaffArrangement* pArrangement = m_pView != nullptr ? m_pView->GetStaffArrangement() : nullptr;
    for (int i = 0; i < regions.GetCount(); ++i) {
        const CSelectionRegion& r = regions.Get(i);
        if (i == 0) {
            m_pFirstTrack = m_pLastTrack = r.pTrack;
            m_start = r.start;
            m_end = r.end;
            continue;
        }
        // Tracks are compared by their place in the arrangement. Without an arrangement the first
        // entry's track remains both boundaries, while the times below still widen.
        if (pArrangement != nullptr && pArrangement->IsTrackAbove(r.pTrack, m_pFirstTrack))
            m_pFirstTrack = r.pTrack;
        if (pArrangement != nullptr && pArrangement->IsTrackAbove(m_pLastTrack, r.pTrack))
            m_pLastTrack = r.pTrack;
        if (r.start < m_start)
            m_start = r.start;
        if (m_end < r.end)
            m_end = r.end;
    }
    m_nState = kComplete;
}

// Regions are added to whatever the list already holds, and each gets the same start and end. The
// state is not tested: a null first track is what makes the result empty. pScore may be null;
// otherwise its repagination is waited for before the staves are walked.
void CRangeSelection::BuildRegionList(CSelectionRegionList& regions, CScore* pScore) const {
    if (pScore != nullptr)
        pScore->WaitForRepaginationPause();
    CStaffArrangement* pArrangement = m_pView != nullptr ? m_pView->GetStaffArrangement() : nullptr;
    if (pArrangement == nullptr || m_pFirstTrack == nullptr)
        return;
    POSITION pos = nullptr;
    bool bInside = false;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        // The first track is tested before adding and the last one after it, so both boundary
        // staves are included and a region of a single staff yields one entry.
        if (pTrack == m_pFirstTrack)
            bInside = true;
        if (bInside && !p->IsHidden() && pTrack != nullptr && !pTrack->IsConductor())
            regions.AddRegion(pTrack, m_start, m_end);
        // The last track's staff ends the region, also when it stands above the first
        // track's: then the region holds no staff.
        if (pTrack == m_pLastTrack)
            break;
    }
}

// This and the two conversions below share one pattern: the region becomes a list per track, and
// the score selects its own kind of notation from it. They need a view with a score. With no first
// track the score is called with an empty list.
void CRangeSelection::ConvertToNoteSelection() {
    CSelectionRegionList regions;
    BuildRegionList(regions, m_pView->GetScore());
    m_pView->GetScore()->SelectNoteHeadsInRegions(regions);
}

void CRangeSelection::ConvertToLyricSelection() {
    CSelectionRegionList regions;
    BuildRegionList(regions, m_pView->GetScore());
    m_pView->GetScore()->SelectLyricsInRegions(regions);
}

void CRangeSelection::ConvertToRestSelection() {
    CSelectionRegionList regions;
    BuildRegionList(regions, m_pView->GetScore());
    m_pView->GetScore()->SelectRestsInRegions(regions);
}

// Only measure numbers shift; the offsets within measures stay. For a region over measures 4 to 7,
// two measures inserted before measure 2 move it to 6 to 9, and two inserted before measure 5
// stretch it to 4 to 9.
void CRangeSelection::OnMeasuresInserted(int nMeasure, int nCount) {
    if (!IsComplete())
        return;
    if (nMeasure < m_start.m_nMeasure) {
        m_start.m_nMeasure += nCount;
        m_end.m_nMeasure += nCount;
    } else if (nMeasure < m_end.m_nMeasure) {
        m_end.m_nMeasure += nCount;
    }
}

// ---- The mouse

BOOL CRangeSelection::FindAt(CDurevaDC* pDC, int x, int y, CLocation* pAt, CLocation* pAfter,
                             CTrack** ppTrack) const {
    // On failure no output is written, so callers must test the result before using their
    // locations. Each output pointer may be null when the caller has no need of it.
    CPage* pPage = m_pView != nullptr ? m_pView->GetCurrentPage() : nullptr;
    if (pPage == nullptr || pDC == nullptr)
        return FALSE;
    // The mouse position is in device pixels, while the finder is given logical coordinates, so
    // the point is converted first.
    POINT point{x, y};
    pDC->GetDC()->DPtoLP(&point);
    CFindLocation finder(pPage, point.x, point.y, pDC, FALSE, FALSE, FALSE,
                         CFindLocation::kSliceAtOrLeft, nullptr, nullptr, nullptr, 0);
    if (!finder.Find() || finder.m_pTrack == nullptr || finder.m_pVerticalMeasure == nullptr)
        return FALSE;
    const CConductor* pConductor = m_pView->GetSong()->GetConductor();
    const int nMeasure = finder.m_nMeasure;
    const TIMEVALUE length = MeterLength(pConductor, nMeasure);
    // Sentinel times: the start of the measure is its time zero, its end the next
    // measure's start (for the start) or the measure's length (for an end).
    const auto normalise = [&](const TIMEVALUE& t, bool bEnd) {
        // An undefined time is treated like the start of the measure, so no location leaves here
        // without a usable offset.
        if (t.IsMeasureStartSentinel() || !t.IsDefined())
            return CLocation(nMeasure, TIMEVALUE(0));
        // For measure 3 in 4/4 the end sentinel becomes (4, 0) as a start, but measure 3 at a
        // whole note as an end. This keeps an end from naming a measure the region does not enter.
        if (t.IsMeasureEndSentinel())
            return bEnd ? CLocation(nMeasure, length) : CLocation(nMeasure + 1, TIMEVALUE(0));
        return CLocation(nMeasure, t);
    };
    if (pAt != nullptr)
        *pAt = normalise(finder.m_time, false);
    // The end is taken from the slice after the one hit, so that the notes under the pointer fall
    // inside the exclusive range. With slices at each quarter, a hit on the second gives a start
    // of 1/4 and an end of 1/2. With no following slice the measure's end is used.
    if (pAfter != nullptr) {
        CVerticalSlice* pNext = finder.m_pSlice != nullptr
                                    ? finder.m_pVerticalMeasure->GetSliceAfter(finder.m_pSlice)
                                    : nullptr;
        *pAfter = pNext != nullptr ? normalise(pNext->GetTime(), true) : CLocation(nMeasure, length);
    }
    if (ppTrack != nullptr)
        *ppTrack = finder.m_pTrack;
    return TRUE;
}

void CRangeSelection::BeginDrag(CDurevaDC* pDC, int x, int y) {
    // Clear leaves m_bAllStaves alone, so a choice of all staves made before the press still holds
    // for the new drag below.
    if (m_nState != kNone) {
        Clear();
        Repaint();
    }
    // A hint the status bar showed goes.
    GetUserMessages().SetDefaultStatusText();
    if (m_pView == nullptr || m_pView->GetCurrentPage() == nullptr)
        return;
    CLocation at;
    CLocation after;
    CTrack* pTrack = nullptr;
    // A press beside the staves is not lost: in the pending state each DragTo calls this method
    // again with the new point, and the region starts where the pointer first meets a staff.
    if (!FindAt(pDC, x, y, &at, &after, &pTrack)) {
        m_nState = kPending;
        return;
    }
    m_nState = kDragging;
    if (m_bAllStaves) {
        m_pFirstTrack = FirstVisibleTrack();
        m_pLastTrack = LastVisibleTrack();
    } else {
        m_pFirstTrack = m_pLastTrack = pTrack;
    }
    m_start = at;
    m_redrawFrom = at;
    m_end = after;
    // Runs the ordinary drag step on the press point itself, which works out m_bReachesEnd and
    // asks for the repaint. The state is already kDragging here, so DragTo does not call back into
    // this method.
    DragTo(pDC, x, y, TRUE);
}

// The first track and m_start are kept as the anchor. The state must return to kDragging, since
// DragTo ignores a complete region.
void CRangeSelection::ExtendDrag(CDurevaDC* pDC, int x, int y) {
    m_nState = kDragging;
    m_redrawFrom = m_end;
    DragTo(pDC, x, y, FALSE);
}

void CRangeSelection::DragTo(CDurevaDC* pDC, int x, int y, BOOL bForce) {
    if (m_nState == kPending) {
        BeginDrag(pDC, x, y);
        return;
    }
    if (m_nState != kDragging)
        return;
    CLocation after;
    CTrack* pTrack = nullptr;
    // A move to a point without a staff leaves the region as the last successful move made it.
    if (!FindAt(pDC, x, y, nullptr, &after, &pTrack))
        return;
    // The region grows forward only from where it was begun.
    if (after < m_start)
        return;
    ExtendTo(pTrack, after, bForce);
}

void CRangeSelection::ExtendTo(CTrack* pTrack, const CLocation& end, BOOL bForce) {
    // When all staves are selected, the staff under the pointer has no influence and only the time
    // follows the mouse.
    if (m_bAllStaves)
        pTrack = LastVisibleTrack();
    m_redrawFrom = (bForce || pTrack != m_pLastTrack || end < m_redrawFrom) ? m_start : m_end;
    m_pLastTrack = pTrack;
    m_end = end;
    CScore* pScore = m_pView->GetScore();
    // An end at or past the score's end location snaps to the end of the displayed range. The
    // local start only receives the other output, so the anchor in m_start is not overwritten. The
    // test of the last measure skips this for a score without one.
    if (pScore != nullptr && pScore->GetLastMeasure() >= 0 &&
        !(m_end < pScore->GetEndLocation())) {
        m_bReachesEnd = TRUE;
        CLocation start;
        GetDisplayedRange(start, m_end);
    } else {
        m_bReachesEnd = IsAtSongEnd(m_end);
    }
    Repaint();
}

BOOL CRangeSelection::EndDrag(CDurevaDC* pDC, int x, int y) {
    // The pointer never met a staff during the drag, so there is no region to complete.
    if (m_nState == kPending) {
        Clear();
        return FALSE;
    }
    if (m_nState != kDragging)
        return FALSE;
    // Set before the view is told, so that OnRegionCompleted finds IsComplete true. If the release
    // point hits no staff, the region from the last move is completed as it stands.
    m_nState = kComplete;
    CLocation after;
    CTrack* pTrack = nullptr;
    if (FindAt(pDC, x, y, nullptr, &after, &pTrack)) {
        // Unlike a move, which is merely ignored before the start, a release there cancels the
        // whole region.
        if (after < m_start) {
            Clear();
            Repaint();
            return FALSE;
        }
        ExtendTo(pTrack, after, FALSE);
    }
    m_pView->OnRegionCompleted();
    Repaint();
    return TRUE;
}

// ---- Drawing

void CRangeSelection::Draw(CDurevaDC* pDC) const {
    // A region is drawn both while dragging and when complete. A pending one has no tracks yet.
    if (m_nState == kNone || m_nState == kPending || m_pView == nullptr || pDC == nullptr)
        return;
    CPage* pPage = m_pView->GetCurrentPage();
    if (pPage == nullptr || m_pFirstTrack == nullptr || m_pLastTrack == nullptr)
        return;
    // While dragging the whole band is drawn again: the picture is made anew each time.
    pPage->HighlightRegion(pDC, kBandColour, m_pView->GetStaffArrangement(), m_pFirstTrack,
                           m_pLastTrack, m_start, m_end, nullptr, FALSE);
}

// The region is cut down to one measure. For a region from (2, 1/2) to (4, 1/4), measure 2 is
// drawn from 1/2 to its end, measure 3 in full and measure 4 from 0 to 1/4.
void CRangeSelection::DrawForTrack(CDurevaDC* pDC, CTrack* pTrack, int nMeasure) const {
    if (m_nState == kNone || m_pView == nullptr || pDC == nullptr)
        return;
    if (nMeasure < m_start.m_nMeasure || nMeasure > m_end.m_nMeasure)
        return;
    CStaffArrangement* pArrangement = m_pView->GetStaffArrangement();
    CPage* pPage = m_pView->GetCurrentPage();
    if (pArrangement == nullptr || pPage == nullptr ||
        !pArrangement->IsTrackBetween(pTrack, m_pFirstTrack, m_pLastTrack))
        return;
    const CConductor* pConductor = m_pView->GetSong()->GetConductor();
    CLocation from(nMeasure, TIMEVALUE(0));
    CLocation to(nMeasure, MeterLength(pConductor, nMeasure));
    if (from < m_start)
        from = m_start;
    if (m_end < to)
        to = m_end;
    // Cutting can leave nothing, as for measure 4 when the region ends at (4, 0).
    if (!(from < to))
        return;
    pPage->HighlightRegion(pDC, kBandColour, pArrangement, pTrack, pTrack, from, to, nullptr,
                           FALSE);
}

// Only asks the view to redraw; the band appears or vanishes when the score is next painted. Being
// safe without a view or page, it can be called from any state.
void CRangeSelection::Repaint() const {
    if (m_pView != nullptr && m_pView->GetCurrentPage() != nullptr)
        m_pView->InvalidateScore(FALSE);
}

void CRangeSelection::Erase() {
    // Read before Clear, which resets the state; a view that had no region is not redrawn.
    const bool bHad = m_nState != kNone;
    Clear();
    if (bHad)
        Repaint();
}

// Resets only the state and the tracks; the locations and flags keep their values. It does not
// repaint, so a caller that wants the band gone from the screen calls Repaint afterwards, or uses
// Erase.
void CRangeSelection::Clear() {
    m_nState = kNone;
    m_pFirstTrack = nullptr;
    m_pLastTrack = nullptr;
}
