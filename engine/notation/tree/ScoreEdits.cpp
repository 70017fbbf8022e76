// The edits that reshape the song's measures or a track's clefs from the score. Each
// first stops the repagination worker, marks the layout changed from the measure before
// the change, drops the pages from the one holding the measure on (their measures marked
// for engraving), and only then changes the conductor and the tracks; the next engraving
// and repagination rebuild the pages. They run inside a command the caller opened.
#include "engine/notation/tree/Score.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <vector>

namespace QV {

namespace {

// Clamps the range to each track separately, since tracks may differ in length. For nFirst -1 and
// nLast 30, a track of 24 measures is marked from 0 to 23. A track without measures gives an nEnd
// of -1, so its loop never starts.
void MarkTracksForEngraving(CSong* pSong, int nFirst, int nLast) {
    POSITION pos = nullptr;
    CTrackList* pList = pSong->GetTrackList();
    for (CTrack* pTrack = pList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pList->GetNextTrack(pos)) {
        const int nEnd = std::min(nLast, pTrack->GetMeasureCount() - 1);
        for (int m = std::max(0, nFirst); m <= nEnd; ++m) {
            if (CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false)) {
                p->SetNeedsEngraving(true, false);
            }
        }
    }
}

} // namespace

// Finds the page's position in m_pages by comparing pointers. When no page holds the measure the
// result is the page count, one past the last index, so callers can hand it to DeletePages without
// a test of their own.
int CScore::GetPageIndexOfMeasure(int nMeasure) const {
    CPage* pPage = FindPageForMeasure(nMeasure);
    CSingleLock lock(m_pLock);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i] == pPage) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(m_pages.size());
}

// Must run while the measures still have their old numbers, because the page is looked up by
// nMeasure. DeleteMeasuresAt and SetMeter pass the measure before the edit as nChangedFrom. For an
// edit at measure 0 that is -1, which is raised to 0 here.
void CScore::PrepareMeasureEdit(int nMeasure, int nChangedFrom) {
    PauseRepagination();
    m_pSong->SetLayoutChangedFrom(std::max(0, nChangedFrom));
    DeletePages(GetPageIndexOfMeasure(nMeasure), FALSE, TRUE, 0);
}

void CScore::InvalidateLayout() {
    m_pSong->InvalidateLayout(m_pSong->GetRecordingManager());
}

void CScore::InsertMeasuresAt(const METER& meter, const METER& grouping, int nAt, int nCount,
                              int nOption) {
    (void)nOption;
    PauseRepagination();
    // An nAt equal to the measure count is valid and inserts behind the last measure. With 20
    // measures, 25 becomes 20 and -3 becomes 0.
    nAt = std::clamp(nAt, 0, m_pConductor->GetMeasureCount());
    // An insertion behind the view range is traced to the page of the range's last measure
    // instead. With a view range ending at 19 and nAt at 20, the page search uses 19.
    const int nPageMeasure = std::min(m_pSong->GetViewRangeLastMeasure(), nAt);
    const int nPageFirst = std::max(0, nPageMeasure);
    m_pSong->SetLayoutChangedFrom(std::max(0, nAt - 1));
    DeletePages(GetPageIndexOfMeasure(nPageMeasure), FALSE, TRUE, 0);
    m_pConductor->InsertMeasures(m_pSong->GetRecordingManager(), meter, grouping, nAt, nCount,
                                 true, true, nullptr);
    // The view range is read again here, after the insertion. Marking starts at the measure whose
    // page was dropped, not at nAt. Four measures inserted at 20 into a song of 20, with
    // nPageFirst at 19, mark 19 to 23.
    if (nAt >= m_pSong->GetViewRangeLastMeasure()) {
        MarkTracksForEngraving(m_pSong, nPageFirst, m_pConductor->GetMeasureCount() - 1);
    }
}

void CScore::AppendMeasures(int nCount, const METER& meter, int nOption) {
    (void)nOption;
    PauseRepagination();
    // Both values are taken before anything changes. The view range and the measure count are
    // altered below, and the later test compares the old ones.
    const int nOldCount = m_pConductor->GetMeasureCount();
    const int nViewLast = m_pSong->GetViewRangeLastMeasure();
    m_pSong->SetLayoutChangedFrom(std::max(0, nViewLast));
    DeletePages(GetPageIndexOfMeasure(nViewLast), FALSE, TRUE, 0);
    // The view range is stretched to the new last measure before the conductor grows. With 20
    // measures and 4 to append, it ends at 20 - 1 + 4 = 23.
    m_pSong->SetViewRangeLastMeasure(m_pSong->GetRecordingManager(), nOldCount - 1 + nCount);
    m_pConductor->AppendMeasures(m_pSong->GetRecordingManager(), nCount, &meter);
    // True when the view range stopped short of the song's end. A range that ended at 11 in a song
    // of 20 measures has just jumped to the new end, so the tracks are marked from the first
    // measure on. A range that already ended at 19 needs no such marking here.
    if (nViewLast < nOldCount - 1) {
        MarkTracksForEngraving(m_pSong, 0, m_pConductor->GetMeasureCount() - 1);
    }
}

void CScore::DeleteMeasuresAt(int nFirst, int nCount, int nOption) {
    (void)nOption;
    // Returns before the worker is paused or a page is dropped, so a request outside the song
    // leaves the layout untouched. Only nFirst and the sign of nCount are tested. A count reaching
    // past the last measure goes to the conductor as it is.
    if (nFirst < 0 || nFirst >= m_pConductor->GetMeasureCount() || nCount < 1) {
        return;
    }
    PrepareMeasureEdit(nFirst, nFirst - 1);
    m_pConductor->DeleteMeasures(m_pSong->GetRecordingManager(), nFirst, nCount, true);
    // After the deletion, nFirst names the measure that followed the deleted ones, if there is
    // one. When it lies at or behind the end of the view range, the tracks are marked over the
    // whole song as it now stands.
    if (nFirst >= m_pSong->GetViewRangeLastMeasure()) {
        MarkTracksForEngraving(m_pSong, 0, m_pConductor->GetMeasureCount() - 1);
    }
}

BOOL CScore::SetMeter(int nMeasure, int nRangeEnd, const METER& meter, const METER& grouping,
                      int nOption, int nRatioNumerator, int nRatioDenominator) {
    (void)nOption;
    PrepareMeasureEdit(nMeasure, nMeasure - 1);
    // The conductor re-bars under the meter alone; the ratio (480/480 from the barline
    // and signature edits) has no part in it yet.
    (void)nRatioNumerator;
    (void)nRatioDenominator;
    // A range end before nMeasure means that one measure alone: nMeasure 8 with nRangeEnd -1 gives
    // the range 8 to 8.
    m_pConductor->SetMeter(nMeasure, std::max(nMeasure, nRangeEnd), meter, grouping, true);
    // The count is read after the conductor has set the meter, so the marking covers the song as
    // it stands afterwards. It starts at 0 rather than at nMeasure.
    MarkTracksForEngraving(m_pSong, 0, m_pConductor->GetMeasureCount() - 1);
    return TRUE;
}

void CScore::SplitMeasure(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& time) {
    PauseRepagination();
    // The page is looked up by nMeasure before the split, while the pages and the measure numbers
    // still agree.
    DeletePages(GetPageIndexOfMeasure(nMeasure), FALSE, TRUE, 0);
    m_pConductor->SplitMeasure(pUndo, nMeasure, time, true);
    m_pSong->SetLayoutChangedFrom(std::max(0, nMeasure));
}

// Moves a barline in two steps: a split at the given time, then the old meter set again on the
// measure behind the split. The time is therefore the new place of the barline inside nMeasure.
void CScore::ShiftBarline(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& time) {
    // Meter and grouping are copied out before the split, because SplitMeasure changes the measure
    // they are read from. SetMeter below needs the values from before.
    METER meter;
    m_pConductor->GetMeter(meter, nMeasure);
    const CTrackMeasure* pMeasure = m_pConductor->GetMeasure(nMeasure, nullptr, false);
    // The conductor measure's own beam grouping is preferred. The one carried by the meter serves
    // only when the measure can't be had.
    const METER grouping = pMeasure != nullptr
                               ? static_cast<const CConductorMeasure*>(pMeasure)->GetBeamGrouping()
                               : meter.GetBeamGrouping();
    SplitMeasure(pUndo, nMeasure, time);
    SetMeter(nMeasure + 1, nMeasure + 1, meter, grouping, 0, 480, 480);
}

void CScore::JoinMeasureWithNext(CUndoManager* pUndo, int nMeasure) {
    PauseRepagination();
    DeletePages(GetPageIndexOfMeasure(nMeasure), FALSE, TRUE, 0);
    // A join needs a following measure, so the last one is refused: in a song of 20 measures, 18
    // can be joined with 19, but 19 can't be joined.
    if (nMeasure < 0 || nMeasure + 1 >= m_pConductor->GetMeasureCount()) {
        return;
    }
    // Both meters are copied while the two measures still exist separately, since the joined
    // length is built from the pair.
    METER first;
    METER second;
    m_pConductor->GetMeter(first, nMeasure);
    m_pConductor->GetMeter(second, nMeasure + 1);
    // The symbol flag comes from the measure before, or after for the first measure.
    METER joined;
    m_pConductor->GetMeter(joined, nMeasure > 0 ? nMeasure - 1 : nMeasure + 1);
    joined.BuildFromLengths(first, second);
    m_pConductor->JoinMeasures(pUndo, nMeasure, joined, nullptr);
    m_pSong->SetLayoutChangedFrom(std::max(0, nMeasure));
}

void CScore::ReplaceMeasuresFromSong(int nFirst, int nLast, const CSong* pOther) {
    PauseRepagination();
    // The page, its index and its first measure are all read before the song changes. DeletePages
    // runs last here, and pPage must not be used after it.
    const CPage* pPage = FindPageForMeasure(nFirst);
    const int nPageIndex = GetPageIndexOfMeasure(nFirst);
    const int nPageFirst = pPage != nullptr ? pPage->GetFirstMeasure() : nFirst;
    m_pSong->ReplaceMeasures(nFirst, nLast, pOther);
    m_pSong->SetLayoutChangedFrom(std::max(0, nFirst));
    DeletePages(nPageIndex, FALSE, TRUE, 0);
    // Marking begins at the start of the dropped page, because its earlier measures lost their
    // page too. If the page begins at 12 and nFirst is 15, measures 12 to 14 are marked as well.
    // Without a page it begins at nFirst.
    MarkTracksForEngraving(m_pSong, nPageFirst, m_pConductor->GetMeasureCount() - 1);
}

// ---- Spacing

void CScore::AdjustSpacing(int nValue, int nMeasure, const TIMEVALUE& a, const TIMEVALUE& b) {
    // The space is recorded on the conductor's measure, not on a track's. A measure number without
    // a conductor measure is ignored.
    if (CConductorMeasure* pMeasure = m_pConductor->GetConductorMeasure(nMeasure)) {
        pMeasure->AddHorzSpace(m_pSong->GetRecordingManager(), nValue, a, b);
    }
}

void CScore::ClearSpacingAdjustments(CTrack* pFirstTrack, CTrack* pLastTrack,
                                     const CLocation& start, const CLocation& end) {
    // Works on two kinds of data with different reach. The tracks' adjustments are reset over the
    // whole systems that hold the start and the end, while the conductor's space records go only
    // between the two exact times. With systems 4 to 7 and 8 to 11, a range from measure 5 to 9
    // resets the tracks over 4 to 11 but touches records only within 5 to 9.
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    const CSystem* pStartSystem = FindSystemForMeasure(start.m_nMeasure);
    const CSystem* pEndSystem = FindSystemForMeasure(end.m_nMeasure);
    const int nFirstMeasure =
        pStartSystem != nullptr ? pStartSystem->GetFirstMeasure() : start.m_nMeasure;
    const int nLastMeasure =
        pEndSystem != nullptr ? pEndSystem->GetLastMeasure() : GetLastLaidOutMeasure();
    if (CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement()) {
        bool bInside = false;
        POSITION pos = nullptr;
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            CTrack* pTrack = p->GetTrack();
            // Stays true once the first track is met, so the staves are taken in arrangement order
            // from pFirstTrack to pLastTrack, both included. The last track is looked for only
            // after the first was met, so pFirstTrack must not stand below it.
            bInside = bInside || pTrack == pFirstTrack;
            if (!bInside) {
                continue;
            }
            if (pTrack != nullptr) {
                const int nEnd = std::min(nLastMeasure, pTrack->GetMeasureCount() - 1);
                for (int m = std::max(0, nFirstMeasure); m <= nEnd; ++m) {
                    if (CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false)) {
                        pMeasure->SetSpacingAdjustment(pUndo, 0);
                    }
                }
            }
            if (pTrack == pLastTrack) {
                break;
            }
        }
    }
    // The records: from the start's time in its measure, every record of the measures
    // between, and those before the end's time in its measure.
    if (start.m_nMeasure == end.m_nMeasure) {
        // A range inside one measure needs a single call, and an empty or reversed one removes
        // nothing. Returning here keeps the start and end steps below from each clearing a part
        // outside the range.
        if (CConductorMeasure* p = m_pConductor->GetConductorMeasure(start.m_nMeasure);
            p != nullptr && start.m_offset < end.m_offset) {
            p->RemoveHorzSpaceBeginningIn(pUndo, start.m_offset, end.m_offset);
        }
        return;
    }
    if (CConductorMeasure* p = m_pConductor->GetConductorMeasure(start.m_nMeasure)) {
        const TIMEVALUE measureEnd(p->GetLengthTicks());
        // A start at or behind the measure's end leaves nothing to remove in that measure.
        if (start.m_offset < measureEnd) {
            p->RemoveHorzSpaceBeginningIn(pUndo, start.m_offset, measureEnd);
        }
    }
    // The start and end measures are left out because they may be covered only partly. The loop
    // does nothing when they are neighbours.
    for (int m = start.m_nMeasure + 1; m < end.m_nMeasure; ++m) {
        if (CConductorMeasure* p = m_pConductor->GetConductorMeasure(m);
            p != nullptr && p->GetFirstHorzSpace() != nullptr) {
            p->ClearHorzSpace(pUndo);
        }
    }
    // An end at time 0 means the range stops at the barline, so the end measure keeps its records.
    if (CConductorMeasure* p = m_pConductor->GetConductorMeasure(end.m_nMeasure);
        p != nullptr && TIMEVALUE(0) < end.m_offset) {
        p->RemoveHorzSpaceBeginningIn(pUndo, TIMEVALUE(0), end.m_offset);
    }
}

// ---- Clefs

void CScore::SetClefRange(CTrack* pTrack, int nFirst, int nLast, int nClef) {
    // The clef is set first, so that the locator built for the start of nFirst refers to the new
    // clef when it is offered for selection.
    pTrack->SetClefRange(m_pSong->GetRecordingManager(), nFirst, nLast, nClef);
    CClefPtr clef(this, pTrack, nFirst, TIMEVALUE(0));
    SelectPtrIfAllowed(&clef);
}

// Extends the change over the run of measures that share the starting clef. With clefs treble,
// treble, treble, bass in measures 4 to 7, a change at 4 covers 4 to 6. A clef change inside
// measure 6 would end the run at 5. If the starting measure can't be had, the range is nMeasure
// alone.
void CScore::SetClefFromMeasure(CTrack* pTrack, int nMeasure, int nClef) {
    const CTrackMeasure* pStart = pTrack->GetMeasure(nMeasure, nullptr, false);
    int nLast = nMeasure;
    if (pStart != nullptr) {
        const int nStartClef = pStart->GetClef();
        for (int m = nMeasure + 1; m < pTrack->GetMeasureCount(); ++m) {
            const CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false);
            if (p == nullptr || p->GetClef() != nStartClef || p->GetFirstClefChange() != nullptr) {
                break;
            }
            nLast = m;
        }
    }
    SetClefRange(pTrack, nMeasure, nLast, nClef);
}

int CScore::GetClefAt(CTrack* pTrack, const CLocation& location) const {
    const CTrackMeasure* pMeasure =
        pTrack != nullptr ? pTrack->GetMeasure(location.m_nMeasure, nullptr, false) : nullptr;
    // A missing track or measure answers treble, so callers always get a usable clef.
    return pMeasure != nullptr ? pMeasure->GetClefAt(location.m_offset, true) : CLEF_TREBLE;
}

void CScore::SetMidMeasureClef(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nClef) {
    if (CTrackMeasure* pMeasure =
            pTrack != nullptr ? pTrack->GetMeasure(nMeasure, nullptr, false) : nullptr) {
        pMeasure->SetMidMeasureClef(time, nClef);
    }
}

// ---- Staves

namespace {

// Deletes the staves of every system the test picks; answers whether any went.
template <class Pick> bool RemoveStaves(const std::vector<CPage*>& pages, Pick pick) {
    bool bAny = false;
    for (CPage* pPage : pages) {
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            // Runs from the last staff down, so removing one doesn't shift the indexes still to be
            // visited.
            for (int i = pSystem->GetStaffCount() - 1; i >= 0; --i) {
                CStaff* pStaff = pSystem->GetStaff(i);
                if (pick(pStaff)) {
                    // The staff's cells leave the system's slices with it.
                    pSystem->RemoveStaff(pStaff);
                    bAny = true;
                }
            }
        }
    }
    return bAny;
}

} // namespace

void CScore::RemoveTrackStaves(CTrack* pTrack) {
    // The layout is invalidated only if a staff really went. A track without staves on the present
    // pages costs no new layout.
    if (RemoveStaves(m_pages, [&](const CStaff* p) { return p->GetTrack() == pTrack; })) {
        InvalidateLayout();
    }
}

void CScore::RemoveStavesNotInArrangement(CStaffArrangement* pArrangement) {
    // The predicate answers true for a staff that must go. Unlike RemoveTrackStaves, this doesn't
    // invalidate the layout, so that is up to the caller.
    RemoveStaves(m_pages, [&](const CStaff* pStaff) {
        const CStaffDescription* pDescription = pStaff->GetDescription();
        if (pDescription == nullptr) {
            // An engraved staff knows only its track.
            return pArrangement->FindStaffOfTrack(pStaff->GetTrack()) == nullptr;
        }
        POSITION pos = nullptr;
        for (const CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            // Descriptions are compared by address. A staff tied to a different description object
            // goes even if that object's track is also in pArrangement.
            if (p == pDescription) {
                return false;
            }
        }
        return true;
    });
}

// Invalidates each laid-out measure that the conductor or a visible staff's track has flagged for
// engraving. The return value must be checked before *pnFirst is used, because 0 stands both for
// no change and for measure 0. If 6 and 9 are flagged, both are invalidated and *pnFirst is 6.
BOOL CScore::InvalidateChangedMeasures(int* pnFirst) {
    *pnFirst = 0;
    BOOL bAny = FALSE;
    CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
    const int nLast = std::min(GetLastLaidOutMeasure(), m_pConductor->GetMeasureCount() - 1);
    for (int m = std::max(0, m_nFirstMeasure); m <= nLast; ++m) {
        auto* pConductorMeasure =
            static_cast<CConductorMeasure*>(m_pConductor->GetMeasure(m, nullptr, false));
        if (pConductorMeasure == nullptr || pConductorMeasure->GetLayoutState() == 1) {
            continue;
        }
        bool bChanged = pConductorMeasure->NeedsEngraving();
        POSITION pos = nullptr;
        // Stops at the first staff with a change, since one is enough to invalidate the measure.
        // Without an arrangement, the conductor's own flag decides alone.
        for (CStaffDescription* p = pArrangement != nullptr ? pArrangement->GetFirstStaff(pos)
                                                            : nullptr;
             p != nullptr && !bChanged; p = pArrangement->GetNextStaff(pos, true)) {
            if (p->IsHidden() || p->GetTrack() == nullptr) {
                continue;
            }
            const CTrackMeasure* pMeasure = p->GetTrack()->GetMeasure(m, nullptr, false);
            bChanged = pMeasure != nullptr && pMeasure->NeedsEngraving();
        }
        if (!bChanged) {
            continue;
        }
        pConductorMeasure->InvalidateLayout(m_pSong->GetRecordingManager());
        if (!bAny) {
            *pnFirst = m;
            bAny = TRUE;
        }
    }
    return bAny;
}

} // namespace QV
