/*
 * Forwards several engraving passes to the functions that do the work, and carries out the layout
 * commands a user gives on a measure or page. A command first looks up the conductor measure, then
 * writes its mark under the song's current staff arrangement through the song's undo manager, and
 * last invalidates the layouts around it. The invalidation starts one measure early, so that the
 * system ending just before the range is laid out again too. A reset works the other way round: it
 * removes the layout records, then invalidates.
 */
#include "engine/layout/Layout.h"
#include "engine/layout/LayoutTool.h"

#include "engine/layout/CHORDDUR.h"
#include "engine/layout/Populate.h"
#include "engine/layout/SPELL.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>

// ---- The passes of populating, chord spans and spelling

namespace QV {

void CEngravingPasses::PopulateMeasure(CUndoManager* pUndo, BOOL bNoSongChange, CScore* pScore,
                                       CConductor* pConductor, CStaffDescription* pStaff,
                                       CTrack* pTrack, int nMeasure, BOOL bNewMeasure,
                                       CTrackMeasure* pTrackMeasure, CEngravingFilter* pFilter) {
    // The QV:: prefix is needed: inside the member the plain name finds the member itself, and
    // this call would recurse without end.
    QV::PopulateMeasure(pUndo, bNoSongChange, pScore, pConductor, pStaff, pTrack, nMeasure,
                        bNewMeasure, pTrackMeasure, pFilter);
}

void CEngravingPasses::SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                                         CEngravingFilter* pFilter) {
    SetChordSpans(pMeasure, pConductor, nMeasure, pFilter);
}

void CEngravingPasses::FinishChordGroups(CMeasure* pMeasure) {
    SetGraceOffsets(pMeasure);
}

// The drawing context is left unnamed because the clefs are rebuilt from the measure alone.
void CEngravingPasses::RebuildClefs(CMeasure* pMeasure, CDurevaDC*) {
    pMeasure->RebuildMidMeasureClefs();
}

void CEngravingPasses::SpellMeasure(CUndoManager* pUndo, CScore* pScore,
                                    CStaffArrangement* pArrangement, CTrack* pTrack, int nMeasure,
                                    CEngraveSpanningObject*& pOctave, CEngravingFilter* pFilter) {
    // Qualified for the same reason as the populating call. pOctave is passed on by reference, so
    // a change made by the spelling reaches the run and its next measure.
    QV::SpellMeasure(pUndo, pScore, pArrangement, pTrack, nMeasure, pOctave, pFilter);
}

void CEngravingPasses::EngraveChordNames(CScore* pScore, CUndoManager* pUndo, int nFirst,
                                         int nLast) {
    RespellChordNames(pScore, pUndo, nFirst, nLast);
}

void CEngravingPasses::CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                                    CStaffArrangement* pArrangement,
                                                    CEngravingFilter* pFilter, int nFrom) {
    // A score without a song has no slices to engrave, so the pass does nothing.
    if (CSong* pSong = pScore->GetSong()) {
        pSong->CreateSliceEngravingNotation(pUndo, pScore, pArrangement, pFilter, nFrom);
    }
}

} // namespace QV

// ---- The layout tool's commands

namespace QV {

namespace {

// Checks the input for the break and keep commands: null for a null score, a missing conductor or
// a measure out of range. With 12 measures, 0 to 11 are accepted and 12 gives null. The commands
// touch the score only after a non-null answer, which is why the helpers below do not test pScore
// again.
CConductorMeasure* ToolMeasure(CScore* pScore, int nMeasure) {
    CConductor* pConductor = pScore != nullptr ? pScore->GetConductor() : nullptr;
    if (pConductor == nullptr || nMeasure < 0 || nMeasure >= pConductor->GetMeasureCount()) {
        return nullptr;
    }
    return pConductor->GetConductorMeasure(nMeasure);
}

// Layout records are looked up by staff arrangement, so this key decides whose record a command
// changes. Needs a non-null score.
CStaffArrangement* ToolKey(CScore* pScore) {
    return pScore->GetSong() != nullptr ? pScore->GetSong()->GetStaffArrangement() : nullptr;
}

CUndoManager* ToolUndo(CScore* pScore) {
    return pScore->GetSong() != nullptr ? pScore->GetSong()->GetRecordingManager() : nullptr;
}

// The conductor measures from the one before nFirst to nLast are laid out again.
void InvalidateFromBefore(CScore* pScore, int nFirst, int nLast) {
    // Callers have already made sure that there is a conductor.
    CConductor* pConductor = pScore->GetConductor();
    // Both ends are clamped to the song: 5 to 9 in a song of 8 measures becomes 4 to 7, and a
    // range starting at 0 stays at 0.
    const int nFrom = std::max(0, nFirst - 1);
    const int nTo = std::min(nLast, pConductor->GetMeasureCount() - 1);
    // A range wholly past the end turns empty here: 10 to 12 with 8 measures gives 9 to 7, and
    // nothing is invalidated.
    if (nFrom <= nTo) {
        pConductor->InvalidateMeasureLayouts(ToolUndo(pScore), nFrom, nTo);
    }
}

} // namespace

void AddPageBreak(CScore* pScore, int nMeasure) {
    // A measure that cannot be found leaves the score and the undo record untouched.
    if (CConductorMeasure* p = ToolMeasure(pScore, nMeasure)) {
        p->SetLayoutBreakA(ToolUndo(pScore), ToolKey(pScore), 1);
        // The systems around the measure are laid out again with the mark.
        InvalidateFromBefore(pScore, nMeasure, nMeasure);
    }
}

void AddSystemBreak(CScore* pScore, int nMeasure) {
    if (CConductorMeasure* p = ToolMeasure(pScore, nMeasure)) {
        p->SetLayoutBreakB(ToolUndo(pScore), ToolKey(pScore), 1);
        // The systems around the measure are laid out again with the mark.
        InvalidateFromBefore(pScore, nMeasure, nMeasure);
    }
}

void KeepMeasureWithPrevious(CScore* pScore, int nMeasure) {
    if (CConductorMeasure* p = ToolMeasure(pScore, nMeasure)) {
        p->SetLayoutBreakC(ToolUndo(pScore), ToolKey(pScore), 1);
        // The systems around the measure are laid out again with the mark.
        InvalidateFromBefore(pScore, nMeasure, nMeasure);
    }
}

// Unlike the other marks, this one concerns the whole system, so any of its measures may be given.
// For measure 9 in a system of 8 to 11, the flag goes on measure 9 and the layouts of 7 to 11 are
// invalidated.
void KeepSystemWithPrevious(CScore* pScore, int nMeasure) {
    CConductorMeasure* p = ToolMeasure(pScore, nMeasure);
    if (p == nullptr) {
        return;
    }
    p->SetLayoutFlagD(ToolUndo(pScore), ToolKey(pScore), 1);
    // A measure that is not on any system yet has no system range to invalidate; the flag alone is
    // kept.
    if (CSystem* pSystem = pScore->FindSystemForMeasure(nMeasure)) {
        InvalidateFromBefore(pScore, pSystem->GetFirstMeasure(), pSystem->GetLastMeasure());
    }
}

namespace {

// Takes an inclusive range and relies on the caller having checked the score, its song and its
// conductor.
void ResetMeasures(CScore* pScore, int nFirst, int nLast) {
    CStaffArrangement* pKey = ToolKey(pScore);
    CUndoManager* pUndo = ToolUndo(pScore);
    CSong* pSong = pScore->GetSong();
    for (int m = nFirst; m <= nLast; ++m) {
        if (CConductorMeasure* p = ToolMeasure(pScore, m)) {
            // A measure without a record for this arrangement gives null and is skipped; records
            // of other arrangements stay.
            if (CConductorMeasureLayoutItem* pItem = p->FindLayoutItem(pKey, false, nullptr)) {
                p->RemoveLayoutItem(pUndo, pItem);
            }
        }
        // Must start afresh for every measure, since the track list keeps its place in pos during
        // the walk.
        POSITION pos = nullptr;
        for (CTrack* pTrack = pSong->GetTrackList()->GetFirstTrack(pos); pTrack != nullptr;
             pTrack = pSong->GetTrackList()->GetNextTrack(pos)) {
            // The conductor's record has just been removed through its conductor measure.
            if (pTrack->IsConductor()) {
                continue;
            }
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            if (CTrackMeasureLayoutItem* pItem =
                    pMeasure != nullptr ? pMeasure->GetLayoutItem(pKey, false, nullptr) : nullptr) {
                pMeasure->DeleteLayoutItem(pUndo, pItem);
            }
        }
    }
    // Done once after the loop, when all records of the range are gone.
    InvalidateFromBefore(pScore, nFirst, nLast);
}

} // namespace

void ResetPageLayout(CScore* pScore, CPage* pPage) {
    if (pScore == nullptr || pScore->GetSong() == nullptr || pScore->GetConductor() == nullptr) {
        return;
    }
    if (pPage != nullptr) {
        // An empty page has no valid first and last measure to pass on.
        if (pPage->GetMeasureCount() > 0) {
            ResetMeasures(pScore, pPage->GetFirstMeasure(), pPage->GetLastMeasure());
        }
        return;
    }
    // Each page is reset by itself, so the invalidated ranges overlap by a measure: pages of 0 to
    // 15 and 16 to 30 invalidate 0 to 15, then 15 to 30.
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* p = pScore->GetPage(i);
        if (p->GetMeasureCount() > 0) {
            ResetMeasures(pScore, p->GetFirstMeasure(), p->GetLastMeasure());
        }
    }
}

} // namespace QV
