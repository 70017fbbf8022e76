#include "engine/layout/Engrsong.h"

#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/engrave.h"
#include "engine/layout/Layout.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/layout/Repaginate.h"
#include "engine/layout/SPELL.h"
#include "engine/layout/STDSPACE.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "Undo/src/UndoInit.h"
#include "Undo/src/Undotrns.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace QV {

// ---- The passes' interface

namespace {

CEngravingPasses g_defaultPasses;
std::atomic<CEngravingPasses*> g_pPasses{nullptr};

} // namespace

CEngravingPasses& GetEngravingPasses() {
    CEngravingPasses* p = g_pPasses.load();
    return p != nullptr ? *p : g_defaultPasses;
}

CEngravingPasses* SetEngravingPasses(CEngravingPasses* pPasses) {
    return g_pPasses.exchange(pPasses);
}

namespace {
// Hands the song model and its engraving records the layout's entry points that they call
// when this library is loaded.
const bool s_engineHooksInstalled = [] {
    EngineHooks& hooks = GetEngineHooks();
    hooks.engraveBeamsAndTies = &EngraveBeamsAndTies;
    hooks.respellByLetter = &RespellByLetter;
    hooks.leadingObjectSpace = &GetLeadingObjectSpace;
    return true;
}();
} // namespace

void CEngravingPasses::EngraveTupletBrackets(CMeasure* pMeasure, CDurevaDC* pDC) {
    PrepareMeasureTuplets(pMeasure, pDC);
}

void CEngravingPasses::ClearChangedMeasureNotation(CScore* pScore, int nFirst, int nLast) {
    QV::ClearChangedMeasureNotation(pScore->GetSong(), pScore, nFirst, nLast);
}

// The column's slices go with their objects: the barlines at its start and end too.
void ClearChangedMeasureNotation(CSong* pSong, CScore* pScore, int nFirst, int nLast) {
    CConductor* pConductor = pSong->GetConductor();
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* pPage = pScore->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                const int nCount = pStaff->GetMeasureCount();
                if (nCount == 0 || pStaff->GetMeasureAt(nCount - 1)->GetMeasureNumber() < nFirst) {
                    continue;
                }
                for (int j = 0; j < nCount; ++j) {
                    CMeasure* pMeasure = pStaff->GetMeasureAt(j);
                    const int m = pMeasure->GetMeasureNumber();
                    if (m < nFirst || m > nLast || pStaff->GetTrack() == nullptr) {
                        continue;
                    }
                    CTrackMeasure* pTm = pStaff->GetTrack()->GetMeasure(m, nullptr, false);
                    if (pTm != nullptr && pTm->NeedsEngraving()) {
                        pMeasure->DeleteNotation();
                    }
                }
            }
            const int nColumnsEnd = std::min(nLast, pSystem->GetLastMeasure());
            for (int m = std::max(nFirst, pSystem->GetFirstMeasure()); m <= nColumnsEnd; ++m) {
                CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
                CConductorMeasure* pCm =
                    pConductor != nullptr ? pConductor->GetConductorMeasure(m) : nullptr;
                if (pColumn == nullptr || pCm == nullptr || !pCm->NeedsEngraving()) {
                    continue;
                }
                while (pColumn->GetSliceCount() > 0) {
                    pColumn->GetSlice(0)->Delete(TRUE, TRUE, FALSE, TRUE);
                }
            }
        }
    }
}

namespace {

bool IsInTrackList(CSong* pSong, CTrack* pTrack) {
    POSITION pos = nullptr;
    CTrackList* pList = pSong->GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        if (p == pTrack) {
            return true;
        }
    }
    return false;
}

std::vector<CTrack*> Tracks(CSong* pSong) {
    std::vector<CTrack*> out;
    POSITION pos = nullptr;
    CTrackList* pList = pSong->GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        out.push_back(p);
    }
    return out;
}

std::vector<CStaffDescription*> Staves(CStaffArrangement* pArrangement, bool bVisibleOnly) {
    std::vector<CStaffDescription*> out;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (!bVisibleOnly || !p->IsHidden()) {
            out.push_back(p);
        }
    }
    return out;
}

// Calls fn(staff, staff measure) for every staff measure of the score's tree in the
// systems that reach measure nFrom or later.
template <class FN> void ForEachStaffMeasure(CScore* pScore, int nFrom, FN fn) {
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* pPage = pScore->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            if (pSystem->GetLastMeasure() < nFrom) {
                continue;
            }
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                for (int j = 0; j < pStaff->GetMeasureCount(); ++j) {
                    fn(pSystem, pStaff, pStaff->GetMeasureAt(j));
                }
            }
        }
    }
}

// Removes, in every system, the staves whose track the predicate names.
template <class PRED> void RemoveStavesWhere(CScore* pScore, PRED pred) {
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* pPage = pScore->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = pSystem->GetStaffCount() - 1; k >= 0; --k) {
                if (pred(pSystem->GetStaff(k)->GetTrack())) {
                    pSystem->RemoveStaff(pSystem->GetStaff(k));
                }
            }
        }
    }
}

void KeepPendingForOtherViews(CSong* pSong, CScore* pScore) {
    for (CScore* pOther : CScore::GetViewScores(pSong)) {
        if (pOther == pScore) {
            continue;
        }
        for (CTrack* pTrack : Tracks(pSong)) {
            for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
                CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false);
                if (p != nullptr && p->NeedsEngraving()) {
                    pOther->AddPendingEngraving(pTrack, m);
                }
            }
        }
    }
}

void RestorePending(CSong* pSong, CScore* pScore) {
    for (const auto& [pTrack, m] : pScore->TakePendingEngraving()) {
        if (!IsInTrackList(pSong, pTrack)) {
            continue;
        }
        if (CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false)) {
            pMeasure->SetNeedsEngraving(true, false);
        }
    }
}

void FindFirstRelayoutMeasure(CScore* pScore, CSong* pSong, CConductor* pConductor, int nFrom,
                              int* pnOut) {
    int nOut = 0;
    CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    const std::vector<CStaffDescription*> visible =
        pArrangement != nullptr ? Staves(pArrangement, true) : std::vector<CStaffDescription*>();
    for (int m = std::max(pScore->GetFirstMeasure(), nFrom); m <= pScore->GetLastLaidOutMeasure();
         ++m) {
        CConductorMeasure* pCm = pConductor->GetConductorMeasure(m);
        if (pCm == nullptr || pCm->NeedsLayout()) {
            continue;
        }
        bool bNeeds = pCm->NeedsEngraving();
        for (CStaffDescription* pStaff : visible) {
            CTrackMeasure* p = pStaff->GetTrack() != nullptr
                                   ? pStaff->GetTrack()->GetMeasure(m, nullptr, false)
                                   : nullptr;
            bNeeds = bNeeds || (p != nullptr && p->NeedsEngraving());
        }
        if (!bNeeds) {
            continue;
        }
        pCm->InvalidateLayout(nullptr);
        if (nOut == 0) {
            nOut = m;
        }
    }
    if (pnOut != nullptr) {
        *pnOut = nOut;
    }
}

} // namespace

namespace {

// What the steps of one engraving run share.
struct EngravingRun {
    CUndoManager* pUndo = nullptr;
    BOOL bLayoutOnly = FALSE;
    CScore* pScore = nullptr;
    CSong* pSong = nullptr;
    CConductor* pConductor = nullptr;
    CDurevaDC* pDC = nullptr;
    CEngravingFilter* pFilter = nullptr;
    CEngravingPasses* pPasses = nullptr;
    int nFirstMeasure = 0;
    int nLastMeasure = 0;
    // The first measure the run's walks visit: the range's first, or later when the
    // measures before it are engraved and stay as they are.
    int nWalkFrom = 0;
    // The conductor's last measure.
    int nConductorLast = 0;
    // The last measure the score had laid out when the run began (-1: no page).
    int nLaidOutLast = -1;
    CStaffArrangement* pArrangement = nullptr;
    std::vector<CStaffDescription*> visible;
    std::vector<CTrack*> tracks;
    // The run's own filter when the caller gave none.
    std::unique_ptr<CEngravingFilter> ownFilter;

    CEngravingPasses& Passes() const { return *pPasses; }
    // The track measure when it needs engraving, else null.
    CTrackMeasure* Needing(CTrack* pTrack, int m) const {
        CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false);
        return p != nullptr && p->NeedsEngraving() ? p : nullptr;
    }
};

void ConnectTracksToDevices(EngravingRun& run, CMidiDeviceConfig* pDeviceConfig) {
    if (pDeviceConfig != nullptr) {
        run.pSong->ConnectTracksToDevices(pDeviceConfig, false);
    }
}

// A score that starts at another measure now deselects and engraves every measure again.
void EngraveAllWhenTheFirstMeasureMoves(EngravingRun& run) {
    if (run.pScore->GetFirstMeasure() != run.nFirstMeasure) {
        run.pScore->DeselectAll();
        run.pConductor->SetAllMeasuresNeedEngraving();
        run.nWalkFrom = run.nFirstMeasure;
    }
}

// The pages from the one that holds the range's last measure on go when the score had
// laid out beyond it.
void DeletePagesBeyondTheRange(EngravingRun& run) {
    if (run.nLastMeasure < run.pScore->GetLastLaidOutMeasure()) {
        if (CPage* pPage = run.pScore->FindPageForMeasure(run.nLastMeasure)) {
            run.pScore->DeletePages(pPage->GetIndex(), FALSE, FALSE, 0);
        }
    }
}

// The score takes the range, its end clamped to the conductor's last measure.
void SetTheScoreRange(EngravingRun& run) {
    run.pScore->SetFirstMeasure(run.nFirstMeasure);
    run.nConductorLast = run.pConductor->GetMeasureCount() - 1;
    run.nLastMeasure = std::min(run.nLastMeasure, run.nConductorLast);
    run.pScore->SetLastMeasure(run.nLastMeasure);
}

void SyncStaffArrangements(EngravingRun& run) {
    if (!run.bLayoutOnly) {
        run.pSong->SyncStaffArrangements(run.pUndo);
    }
    run.pArrangement = run.pSong->GetStaffArrangement();
}

void RememberTheLaidOutExtent(EngravingRun& run) {
    run.nLaidOutLast = run.pScore->GetPageCount() > 0 ? run.pScore->GetLastLaidOutMeasure() : -1;
}

// The staves of tracks that the arrangement no longer holds go.
void RemoveStavesOutsideTheArrangement(EngravingRun& run) {
    if (!run.bLayoutOnly && run.pArrangement != nullptr) {
        CStaffArrangement* pArrangement = run.pArrangement;
        RemoveStavesWhere(run.pScore, [&](CTrack* pTrack) {
            return pArrangement->FindStaffOfTrack(pTrack) == nullptr;
        });
    }
}

// Grace notes before the beat whose principal opens the next measure are written in that
// measure.
bool HasGraceNotesForTheNextMeasure(CTrack* pTrack, int m, const CTrackMeasure* pThis) {
    const CTrackMeasureSlice* pLast = pThis->GetLatestSlice();
    const auto* pGroup =
        pLast == nullptr ? nullptr
                         : dynamic_cast<const CEngraveGraceNoteGroup*>(pTrack->FindOrnamentCovering(
                               CLocation(m, pLast->GetTime()), FALSE,
                               RUNTIME_CLASS(CEngraveGraceNoteGroup)));
    return pGroup != nullptr && !pGroup->IsAppoggiatura() && pGroup->m_end.m_nMeasure == m + 1 &&
           pGroup->m_end.m_offset.IsZero();
}

// A note of the measure is held over its closing barline: the piece at the next measure's
// start is tied from it.
bool HoldsANoteOverTheBarline(int m, const CTrackMeasure* pNext) {
    const CTrackMeasureSlice* pFirst = pNext->GetEarliestSlice();
    if (pFirst == nullptr || !pFirst->GetTime().IsZero()) {
        return false;
    }
    for (const CEngraveNote* n = pFirst->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        const CEngraveNote* pEarlier = n->GetPreviousPiece();
        if (pEarlier != nullptr && pEarlier->GetLocation().m_nMeasure == m) {
            return true;
        }
    }
    return false;
}

// Two measures whose notation is bound across their barline are engraved together, or one
// would keep stale or lose what joins them: grace notes written in the next measure, and a
// tie (made when the later measure is built and shaped with the earlier one, it would be
// lost or never shaped). A long note binds every measure it is held through.
void EngraveBoundMeasuresTogether(EngravingRun& run) {
    // Measures m and m + 1 of the track, when only one of them is to be engraved and they are
    // bound: both are engraved.
    const auto bindAcross = [&run](CTrack* pTrack, int m) {
        CTrackMeasure* pThis = pTrack->GetMeasure(m, nullptr, false);
        CTrackMeasure* pNext = pTrack->GetMeasure(m + 1, nullptr, false);
        if (pThis == nullptr || pNext == nullptr ||
            pThis->NeedsEngraving() == pNext->NeedsEngraving() ||
            !(HasGraceNotesForTheNextMeasure(pTrack, m, pThis) ||
              HoldsANoteOverTheBarline(m, pNext))) {
            return;
        }
        pThis->SetNeedsEngraving(true, false);
        pNext->SetNeedsEngraving(true, false);
        run.nWalkFrom = std::min(run.nWalkFrom, m);
    };
    // A chain of bound measures takes the mark forward in one walk and back in another.
    for (CTrack* pTrack : Tracks(run.pSong)) {
        for (int m = std::max(run.nFirstMeasure, run.nWalkFrom - 1); m < run.nLastMeasure; ++m)
            bindAcross(pTrack, m);
        for (int m = run.nLastMeasure - 1; m >= std::max(run.nFirstMeasure, run.nWalkFrom - 1);
             --m)
            bindAcross(pTrack, m);
    }
}

void ClearChangedNotation(EngravingRun& run) {
    run.Passes().ClearChangedMeasureNotation(run.pScore, run.nWalkFrom, run.nLastMeasure);
}

void ClearTheScoreFlag(EngravingRun& run) {
    run.pSong->ClearScoreFlag(run.pScore);
}

bool HasAnythingToShow(const EngravingRun& run) {
    return run.pArrangement != nullptr && run.pArrangement->HasVisibleNonConductorStaff();
}

void UseAFilter(EngravingRun& run) {
    if (run.pFilter == nullptr) {
        run.ownFilter = std::make_unique<CEngravingFilter>();
        run.pFilter = run.ownFilter.get();
    }
}

void SetTheScoreEnd(EngravingRun& run) {
    run.pScore->SetFirstMeasure(run.nFirstMeasure);
    run.pScore->SetEndLocation(CLocation(run.nLastMeasure + 1));
}

// The staves of hidden staff descriptions go from the score; a staff description whose
// track left the song goes from the score and the arrangement. Then the visible staves.
void RemoveHiddenAndDroppedStaves(EngravingRun& run) {
    for (CStaffDescription* pStaff : Staves(run.pArrangement, false)) {
        CTrack* pTrack = pStaff->GetTrack();
        if (IsInTrackList(run.pSong, pTrack)) {
            if (pStaff->IsHidden() && !pTrack->IsConductor()) {
                RemoveStavesWhere(run.pScore, [&](CTrack* p) { return p == pTrack; });
            }
        } else {
            RemoveStavesWhere(run.pScore, [&](CTrack* p) { return p == pTrack; });
            run.pArrangement->RemoveStaff(run.pUndo, pStaff);
        }
    }
    run.visible = Staves(run.pArrangement, true);
}

// Unless the score already lays out the whole song, a new page with a system that holds
// a staff per visible staff description for the measures beyond the laid-out ones.
void AddAPageForTheNewMeasures(EngravingRun& run) {
    const int L = run.nLaidOutLast;
    if (L != -1 && L == run.nLastMeasure && L == run.nConductorLast) {
        return;
    }
    CPage* pPage = run.pScore->AddNewPage(run.nFirstMeasure);
    pPage->SetNew(TRUE);
    auto* pSystem = new CSystem(pPage, L + 1);
    pPage->AddSystem(pSystem);
    for (CStaffDescription* pStaff : run.visible) {
        if (!run.bLayoutOnly) {
            for (int m = run.nWalkFrom; m <= run.nLastMeasure; ++m) {
                pStaff->GetTrack()->GetMeasure(m, run.pUndo, true);
            }
        }
        if (run.nLastMeasure > L) {
            pSystem->AddStaff(new CStaff(pSystem, pStaff->GetTrack(), run.nLastMeasure - L));
        }
    }
}

void ValidateTuplets(EngravingRun& run) {
    if (run.bLayoutOnly) {
        return;
    }
    for (CTrack* pTrack : run.tracks) {
        for (int m = run.nWalkFrom; m <= run.nLastMeasure; ++m) {
            if (CTrackMeasure* p = run.Needing(pTrack, m)) {
                p->ValidateTuplets(run.pUndo, false);
            }
        }
    }
}

// Each measure of the range has its column (added to the last system when missing), which
// takes the conductor measure's meter, grouping, barline and breaks.
void PrepareMeasureColumns(EngravingRun& run) {
    for (int m = run.nWalkFrom; m <= run.nLastMeasure; ++m) {
        CVerticalMeasure* pColumn = run.pScore->FindVerticalMeasure(m);
        if (pColumn == nullptr) {
            CPage* pLast = run.pScore->GetPage(run.pScore->GetPageCount() - 1);
            QV_ASSERT(pLast != nullptr && pLast->GetSystemCount() > 0);
            pColumn = pLast->GetSystem(pLast->GetSystemCount() - 1)->AddVerticalMeasure();
            QV_ASSERT(pColumn->GetMeasureNumber() == m);
        }
        pColumn->m_bRunFlag = FALSE;
        PrepareVerticalMeasure(run.pUndo, run.pScore, run.pConductor, m, pColumn,
                               m > run.nLaidOutLast, run.pFilter);
    }
}

void PopulateMeasures(EngravingRun& run) {
    for (CStaffDescription* pStaff : run.visible) {
        CTrack* pTrack = pStaff->GetTrack();
        for (int m = run.nWalkFrom; m <= run.nLastMeasure; ++m) {
            CTrackMeasure* p = pTrack->GetMeasure(m, run.pUndo, true);
            QV_ASSERT(p != nullptr);
            if (p->NeedsEngraving()) {
                run.Passes().PopulateMeasure(run.pUndo, run.bLayoutOnly, run.pScore, run.pConductor,
                                             pStaff, pTrack, m, m > run.nLaidOutLast, p,
                                             run.pFilter);
            }
        }
    }
    QV_ASSERT(run.pConductor->IsConductor());
}

void RemoveStavesOfTracksNotInTheSong(EngravingRun& run) {
    CSong* pSong = run.pSong;
    RemoveStavesWhere(run.pScore, [&](CTrack* p) { return !IsInTrackList(pSong, p); });
}

// Per staff measure to engrave: the chord spans, the chord groups, the beams and ties.
void EngraveChordSpansBeamsAndTies(EngravingRun& run) {
    ForEachStaffMeasure(run.pScore, run.nWalkFrom, [&](CSystem* pSystem, CStaff* pStaff,
                                                        CMeasure* pMeasure) {
        const int m = pMeasure->GetMeasureNumber();
        if (m > run.nConductorLast) {
            return;
        }
        CTrackMeasure* p = pStaff->GetTrack()->GetMeasure(m, nullptr, false);
        QV_ASSERT(p != nullptr);
        if (p->NeedsEngraving()) {
            run.Passes().SetChordDurations(pMeasure, run.pConductor, m, run.pFilter);
            run.Passes().FinishChordGroups(pMeasure);
            run.Passes().EngraveMeasureBeamsAndTies(pMeasure, run.pUndo, run.pConductor, m, pStaff,
                                                    pSystem, run.pFilter);
        }
    });
}

void EngraveBeamGroups(EngravingRun& run) {
    for (CTrack* pTrack : run.tracks) {
        for (int m = run.nWalkFrom; m <= run.nLastMeasure; ++m) {
            if (CTrackMeasure* p = run.Needing(pTrack, m)) {
                run.Passes().EngraveBeamGroups(p, run.pUndo, run.pScore, pTrack, m);
            }
        }
    }
}

// Per staff of the first system (a one-line drum staff aside), per measure to engrave:
// the clefs again, then the spelling with the octave line in force, then the ornaments'
// accidentals.
void RebuildClefsAndSpell(EngravingRun& run) {
    CPage* pFirstPage = run.pScore->GetPage(0);
    CSystem* pFirstSystem = pFirstPage != nullptr ? pFirstPage->GetSystem(0) : nullptr;
    for (int k = 0; pFirstSystem != nullptr && k < pFirstSystem->GetStaffCount(); ++k) {
        CTrack* pTrack = pFirstSystem->GetStaff(k)->GetTrack();
        if (pTrack->IsDrum() && pTrack->GetStaffType() == 1) {
            continue;
        }
        CEngraveSpanningObject* pOctave = nullptr;
        int nLastHandled = -1;
        for (int m = run.nWalkFrom; m <= run.nLastMeasure; ++m) {
            CTrackMeasure* p = run.Needing(pTrack, m);
            if (p == nullptr) {
                continue;
            }
            if (m > nLastHandled + 1) {
                pOctave = run.Passes().FindOctaveLineInEffect(pTrack, m);
            }
            CStaff* pStaff = nullptr;
            CMeasure* pMeasure = nullptr;
            if (run.pScore->FindStaffAndMeasure(pTrack, m, &pStaff, &pMeasure) &&
                pMeasure != nullptr) {
                run.Passes().RebuildClefs(pMeasure, run.pDC);
                AssignClefsToChords(pMeasure);
            }
            run.Passes().SpellMeasure(run.pUndo, run.pScore, run.pArrangement, pTrack, m, pOctave,
                                      run.pFilter);
            run.Passes().UpdateOrnamentAccidentals(run.pUndo, p, run.pScore);
            nLastHandled = m;
        }
    }
}

void EngraveChordNames(EngravingRun& run) {
    if (!run.bLayoutOnly) {
        run.Passes().EngraveChordNames(run.pScore, run.pUndo, run.nWalkFrom, run.nLastMeasure);
    }
}

void ApplyHiddenRests(EngravingRun& run) {
    for (CTrack* pTrack : run.tracks) {
        for (int m = run.nWalkFrom; m <= run.nLastMeasure; ++m) {
            CTrackMeasure* p = run.Needing(pTrack, m);
            CStaff* pStaff = nullptr;
            CMeasure* pMeasure = nullptr;
            if (p != nullptr && run.pScore->FindStaffAndMeasure(pTrack, m, &pStaff, &pMeasure) &&
                pMeasure != nullptr) {
                run.Passes().ApplyHiddenRests(p, pTrack, m, pStaff, pMeasure, run.pFilter);
            }
        }
    }
}

// Per staff measure to engrave: the measure passes in their order, then the clefs again.
void RunMeasurePasses(EngravingRun& run) {
    ForEachStaffMeasure(run.pScore, run.nWalkFrom,
                        [&](CSystem*, CStaff* pStaff, CMeasure* pMeasure) {
        const int m = pMeasure->GetMeasureNumber();
        if (m > run.nConductorLast || run.Needing(pStaff->GetTrack(), m) == nullptr) {
            return;
        }
        for (MeasurePass pass : kMeasurePassOrder) {
            run.Passes().RunMeasurePass(pass, pMeasure, pStaff->GetTrack(), run.pDC);
        }
        run.Passes().RebuildClefs(pMeasure, run.pDC);
        AssignClefsToChords(pMeasure);
    });
}

void CreateSliceNotation(EngravingRun& run) {
    run.Passes().CreateSliceEngravingNotation(run.pUndo, run.pScore, run.pArrangement, run.pFilter,
                                              run.nWalkFrom);
}

void MarkMultiMeasureRests(EngravingRun& run) {
    ClearMultiMeasureRests(run.pScore, run.nWalkFrom, run.nLastMeasure);
    if (run.pSong->IsCollapseMultipleMeasureRests()) {
        CollapseMultiMeasureRests(run.pScore, run.nFirstMeasure, run.nLastMeasure);
    }
}

void EngraveTupletBrackets(EngravingRun& run) {
    ForEachStaffMeasure(run.pScore, run.nWalkFrom,
                        [&](CSystem*, CStaff* pStaff, CMeasure* pMeasure) {
        if (run.Needing(pStaff->GetTrack(), pMeasure->GetMeasureNumber()) != nullptr) {
            run.Passes().EngraveTupletBrackets(pMeasure, run.pDC);
        }
    });
}

void ReleaseTheOwnFilter(EngravingRun& run) {
    run.ownFilter.reset();
}

// The other views kept what they still have to rebuild when the run began. A run that
// walked from a later measure marks the measures it walked: those after the range still
// need engraving.
void MarkEveryMeasureEngraved(EngravingRun& run) {
    if (run.nWalkFrom == run.nFirstMeasure) {
        run.pSong->InvalidateAllTrackMeasures(false, nullptr);
        return;
    }
    MarkMeasuresToEngrave(run.pSong, run.nWalkFrom, run.nLastMeasure, false);
}

} // namespace

namespace {

BOOL EngraveSongWith(CUndoManager* pUndo, BOOL bLayoutOnly, CScore* pScore, CSong* pSong,
                     CConductor* pConductor, CMidiDeviceConfig* pDeviceConfig, CDurevaDC* pDC,
                     int* pnFirstRelayoutMeasure, int nFirstMeasure, int nWalkFrom,
                     int nLastMeasure, CEngravingFilter* pFilter) {
    EngravingRun run;
    run.pUndo = pUndo;
    run.bLayoutOnly = bLayoutOnly;
    run.pScore = pScore;
    run.pSong = pSong;
    run.pConductor = pConductor;
    run.pDC = pDC;
    run.pFilter = pFilter;
    run.pPasses = &GetEngravingPasses();
    run.nFirstMeasure = nFirstMeasure;
    run.nWalkFrom = std::max(nFirstMeasure, nWalkFrom);
    run.nLastMeasure = nLastMeasure;
    // What the song's changes ask of the other views of the song, then what another view's
    // run left this score to rebuild.
    KeepPendingForOtherViews(pSong, pScore);
    RestorePending(pSong, pScore);

    ConnectTracksToDevices(run, pDeviceConfig);
    EngraveAllWhenTheFirstMeasureMoves(run);
    DeletePagesBeyondTheRange(run);
    SetTheScoreRange(run);
    SyncStaffArrangements(run);
    RememberTheLaidOutExtent(run);
    RemoveStavesOutsideTheArrangement(run);
    EngraveBoundMeasuresTogether(run);
    ClearChangedNotation(run);
    ClearTheScoreFlag(run);
    if (!HasAnythingToShow(run)) {
        // Nothing is shown, and no staff of a hidden staff description stays on the pages.
        if (run.pArrangement != nullptr) {
            RemoveHiddenAndDroppedStaves(run);
        }
        return FALSE;
    }
    UseAFilter(run);
    QV_ASSERT(pConductor->IsConductor());
    SetTheScoreEnd(run);
    RemoveHiddenAndDroppedStaves(run);
    AddAPageForTheNewMeasures(run);
    run.tracks = Tracks(pSong);
    ValidateTuplets(run);
    PrepareMeasureColumns(run);
    PopulateMeasures(run);
    RemoveStavesOfTracksNotInTheSong(run);
    EngraveChordSpansBeamsAndTies(run);
    EngraveBeamGroups(run);
    RebuildClefsAndSpell(run);
    EngraveChordNames(run);
    ApplyHiddenRests(run);
    RunMeasurePasses(run);
    CreateSliceNotation(run);
    MarkMultiMeasureRests(run);
    EngraveTupletBrackets(run);
    ReleaseTheOwnFilter(run);
    FindFirstRelayoutMeasure(pScore, pSong, pConductor, run.nWalkFrom, pnFirstRelayoutMeasure);
    MarkEveryMeasureEngraved(run);
    return TRUE;
}

// The engraving changes the song's track measures (the slices it makes and drops, the
// voices' marks and rests). While the song keeps an undo history every such change is in
// it: the steps hold pointers to the slices and notes they restore, and a slice freed
// unrecorded would come back from an undo as freed memory. So a run that is given no
// manager records into the song's own: inside a command into the open transaction, outside
// one into the newest undo step, whose changes it engraves. When the newest step is undone
// (after an undo) the run records nothing: the song then stands as it was engraved when
// the step was done, and engraving it changes nothing. The current manager of the undo
// library stays as it was.
class CEngravingRecorder {
public:
    CEngravingRecorder(CSong* pSong, CUndoManager* pGiven) : m_pUndo(pGiven) {
        CUndoManager* pManager = pSong->GetRecordingManager();
        if (m_pUndo != nullptr || pManager == nullptr) {
            return;
        }
        if (pManager->GetDepth() > 0) {
            m_pUndo = pManager;
            return;
        }
        if (pManager->GetNewestTransaction() == nullptr) {
            // No step to join. The current manager is left untouched: a run on the
            // repagination worker must not write it while another song's command uses it.
            return;
        }
        CUndoManager* pCurrent = GetCurrentUndoManager();
        if (pManager->ReopenLastTransaction()) {
            m_pUndo = pManager;
            m_pReopened = pManager;
        }
        SetCurrentUndoManager(pCurrent);
    }
    ~CEngravingRecorder() {
        if (m_pReopened != nullptr) {
            // The step was done before it was joined: nothing to drop after it.
            m_pReopened->EndTransaction(FALSE, TRUE);
        }
    }
    CEngravingRecorder(const CEngravingRecorder&) = delete;
    CEngravingRecorder& operator=(const CEngravingRecorder&) = delete;

    CUndoManager* Manager() const { return m_pUndo; }

private:
    CUndoManager* m_pUndo;
    CUndoManager* m_pReopened = nullptr;
};

} // namespace

BOOL EngraveSong(CUndoManager* pUndo, BOOL bLayoutOnly, CScore* pScore, CSong* pSong,
                 CConductor* pConductor, CMidiDeviceConfig* pDeviceConfig, CDurevaDC* pDC,
                 int* pnFirstRelayoutMeasure, int nFirstMeasure, int nLastMeasure,
                 CEngravingFilter* pFilter) {
    QV_ASSERT(pScore != nullptr && pSong != nullptr && pConductor != nullptr);
    const CEngravingRecorder recorder(pSong, pUndo);
    return EngraveSongWith(recorder.Manager(), bLayoutOnly, pScore, pSong, pConductor,
                           pDeviceConfig, pDC, pnFirstRelayoutMeasure, nFirstMeasure,
                           nFirstMeasure, nLastMeasure, pFilter);
}

void MarkMeasuresToEngrave(CSong* pSong, int nFrom, int nTo, bool bNeedsEngraving) {
    for (CTrack* pTrack : Tracks(pSong)) {
        const int nEnd = std::min(nTo, pTrack->GetMeasureCount() - 1);
        for (int m = std::max(0, nFrom); m <= nEnd; ++m) {
            if (CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false)) {
                p->SetNeedsEngraving(bNeedsEngraving, false);
            }
        }
    }
}

BOOL EngraveSongFrom(BOOL bLayoutOnly, CScore* pScore, CSong* pSong, CDurevaDC* pDC,
                     int* pnFirstRelayoutMeasure, int nFirstMeasure, int nFrom, int nLastMeasure) {
    QV_ASSERT(pScore != nullptr && pSong != nullptr && pSong->GetConductor() != nullptr);
    const CEngravingRecorder recorder(pSong, nullptr);
    return EngraveSongWith(recorder.Manager(), bLayoutOnly, pScore, pSong, pSong->GetConductor(),
                           nullptr, pDC, pnFirstRelayoutMeasure, nFirstMeasure, nFrom,
                           nLastMeasure, nullptr);
}

namespace {

// The flag that the filter's first flag sets on each measure's barline notation: the
// barline is hidden by the engraving (the flags word's bit 4).
constexpr DWORD kDisplayOption4 = kNotationHiddenByEngraving;

CBarline* FindBarlineAt(CVerticalMeasure* pColumn, const TIMEVALUE& time) {
    CVerticalSlice* pSlice = pColumn->FindSlice(time);
    for (CVerticalObject* p = pSlice != nullptr ? pSlice->GetFirstObject() : nullptr; p != nullptr;
         p = p->m_pNextInSlice) {
        if (p->IsKindOf(RUNTIME_CLASS(CBarline))) {
            return static_cast<CBarline*>(p);
        }
    }
    return nullptr;
}

// Whether the object is of the class of that name (the class need not be built into the
// program: chord-name cells are matched by their class name).
bool IsOfClassNamed(const CObject* p, const char* pszName) {
    return std::strcmp(p->GetRuntimeClass()->m_lpszClassName, pszName) == 0;
}

CMeter* FindMeter(CMeasure* pMeasure) {
    for (CCell* p = pMeasure->GetFirstCell(10); p != nullptr; p = p->m_pNextInRow) {
        if (p->IsKindOf(RUNTIME_CLASS(CMeter))) {
            return static_cast<CMeter*>(p);
        }
    }
    return nullptr;
}

} // namespace

void PrepareVerticalMeasure(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int m,
                            CVerticalMeasure* pColumn, BOOL bBeyondLaidOut,
                            CEngravingFilter* pFilter) {
    CConductorMeasure* pCm = nullptr;
    if (pUndo != nullptr && pUndo->GetContext() != 0) {
        pCm = pConductor->GetConductorMeasure(m);
    } else {
        pCm = pConductor->GetConductorMeasure(m, pUndo, true);
    }
    if (pCm == nullptr) {
        return;
    }
    pColumn->m_meter = pCm->GetMeter();
    pColumn->m_beamGrouping = pCm->GetBeamGrouping();
    if (pCm->NeedsEngraving()) {
        CEngraveBarline* pRecord = pCm->GetEngraveBarline(nullptr, false);
        const TIMEVALUE end = g_tvMeasureEnd;
        CBarline* pBarline = FindBarlineAt(pColumn, end);
        if (pBarline != nullptr) {
            if (pBarline->GetEngrave() != pRecord) {
                if (pRecord != nullptr) {
                    pRecord->SetNotationObject(nullptr);
                }
                pBarline->UnlinkEngrave(TRUE);
                pBarline->LinkEngrave(pRecord);
            }
        } else {
            pBarline = new CBarline(pColumn->GetSystem(), m, end, pRecord);
        }
        if (pFilter != nullptr && pFilter->m_nFirstFlag != 0) {
            pBarline->ModifyFlags(kDisplayOption4, FALSE);
        }
        CSong* pSong = pScore->GetSong();
        if (CConductorMeasureLayoutItem* pItem = pCm->FindLayoutItem(
                pSong != nullptr ? pSong->GetStaffArrangement() : nullptr, false, nullptr)) {
            if (pItem->m_bPageBreak != 0) {
                pColumn->m_breaks[0] = pItem->m_bPageBreak;
            }
            if (pItem->m_bSystemBreak != 0) {
                pColumn->m_breaks[1] = pItem->m_bSystemBreak;
            }
        }
    }
    if (bBeyondLaidOut) {
        pColumn->m_breaks[0] = 0;
        pColumn->m_breaks[1] = 0;
    }
    pColumn->m_length = TIMEVALUE(pCm->GetLengthTicks());
}

void ClearMultiMeasureRests(CScore* pScore, int nFirst, int nLast) {
    for (int m = nFirst; m <= nLast; ++m) {
        if (CVerticalMeasure* p = pScore->FindVerticalMeasure(m)) {
            p->SetMultiMeasureRest(0, 0);
        }
    }
}

namespace {

int BarlineKindOf(CConductorMeasure* pCm) {
    CEngraveBarline* pBarline = pCm->GetEngraveBarline(nullptr, false);
    return pBarline != nullptr ? pBarline->GetStyle() : 0;
}

bool AllStavesEmpty(CScore* pScore, int m) {
    CSystem* pSystem = pScore->FindSystemForMeasure(m);
    if (pSystem == nullptr) {
        return true;
    }
    for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
        CMeasure* p = pSystem->GetStaff(k)->GetMeasure(m);
        if (p != nullptr && !p->IsEmpty()) {
            return false;
        }
    }
    return true;
}

} // namespace

void CollapseMultiMeasureRests(CScore* pScore, int nFirst, int nLast) {
    CConductor* pConductor = pScore->GetConductor();
    CEngravingPasses& passes = GetEngravingPasses();
    int s = -1;
    int n = 0;
    METER previous;
    bool bHavePrevious = false;
    // Phase 1: the runs of empty measures.
    for (int m = nFirst; m <= nLast; ++m) {
        CConductorMeasure* pCm = pConductor->GetConductorMeasure(m);
        bool bRehearsal = false;
        if (pCm != nullptr) {
            if (n >= 1 && (BarlineKindOf(pCm) != 0 || pCm->GetEndingNumbers() != 0 ||
                           (bHavePrevious && !(pCm->GetMeter() == previous)))) {
                s = -1;
            }
            previous = pCm->GetMeter();
            bHavePrevious = true;
            bRehearsal = passes.HasRehearsalMark(pCm) != FALSE;
        }
        CConductorMeasure* pFirstCm = pConductor->GetConductorMeasure(nFirst);
        if (m == nFirst + 1 && pFirstCm != nullptr && BarlineKindOf(pFirstCm) != 0) {
            s = -1;
            continue;
        }
        if (bRehearsal || !AllStavesEmpty(pScore, m)) {
            s = -1;
            continue;
        }
        if (s == -1) {
            s = m;
            n = 1;
        } else {
            ++n;
            if (CVerticalMeasure* p = pScore->FindVerticalMeasure(s)) {
                p->SetMultiMeasureRest(n, s);
            }
            if (CVerticalMeasure* p = pScore->FindVerticalMeasure(m)) {
                p->SetMultiMeasureRest(-1, s);
            }
        }
        if (pCm != nullptr && pCm->IsStartRepeat()) {
            s = -1;
        }
    }
    // Phase 2: the last measure of each run shows the run's meter and no chord names.
    for (int m = nFirst; m <= nLast;) {
        CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(m);
        const int k = pColumn != nullptr ? pColumn->GetMultiMeasureRestCount() : 0;
        if (k < 1) {
            ++m;
            continue;
        }
        const int e = m + k - 1;
        CConductorMeasure* pCm = pConductor->GetConductorMeasure(m);
        CConductorMeasure* pPrevious = m > 0 ? pConductor->GetConductorMeasure(m - 1) : nullptr;
        const bool bSameMeter =
            pCm != nullptr && pPrevious != nullptr && pCm->GetMeter() == pPrevious->GetMeter();
        CSystem* pSystem = pScore->FindSystemForMeasure(e);
        if (!bSameMeter && pCm != nullptr && pSystem != nullptr) {
            const METER meter = pCm->GetMeter();
            for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
                CStaff* pStaff = pSystem->GetStaff(i);
                CMeasure* pMeasure = pStaff->GetMeasure(e);
                if (pStaff->GetTrack() == nullptr || pStaff->GetTrack()->IsConductor() ||
                    pMeasure == nullptr) {
                    continue;
                }
                CMeter* pMeter = FindMeter(pMeasure);
                if (pMeter != nullptr && pMeter->GetMeter() == meter) {
                    continue;
                }
                if (pMeter != nullptr) {
                    pMeter->Delete(TRUE, TRUE, FALSE, TRUE);
                }
                new CMeter(e, pSystem, pMeasure, meter);
            }
        }
        if (CVerticalMeasure* pLast = pScore->FindVerticalMeasure(e)) {
            pLast->SetMultiMeasureRest(-2, m);
            for (int i = 0; i < pLast->GetSliceCount(); ++i) {
                CVerticalSlice* pSlice = pLast->GetSlice(i);
                for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr;) {
                    CVerticalObject* pNext = p->m_pNextInSlice;
                    if (IsOfClassNamed(p, "CChordName")) {
                        p->Delete(TRUE, TRUE, FALSE, TRUE);
                    }
                    p = pNext;
                }
            }
        }
        m = e + 1;
    }
}

void AssignClefsToChords(CMeasure* pMeasure) {
    CTrack* pTrack = pMeasure->GetStaffContext();
    CTrackMeasure* pTm = pTrack != nullptr
                             ? pTrack->GetMeasure(pMeasure->GetMeasureNumber(), nullptr, false)
                             : nullptr;
    int nClef = pTm != nullptr ? pTm->GetClefAt(TIMEVALUE(), true) : 0;
    // Row 10 in time order: a clef change (a cell at the clef's grace value) takes effect
    // for the chords after it.
    for (CCell* p = pMeasure->GetFirstCell(10); p != nullptr; p = p->m_pNextInRow) {
        if (p->GetTime().m_nGrace == CClef::kChangeGrace) {
            QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CClef)));
            nClef = static_cast<CClef*>(p)->GetClefKind();
            continue;
        }
        if (!p->IsChordCell()) {
            continue;
        }
        for (int v = 0; v < 3; ++v) {
            if (CChord* pChord = static_cast<CChordCell*>(p)->GetChord(v)) {
                pChord->m_nClef = nClef;
            }
        }
    }
}

int LayOutScore(CSong* pSong, CScore* pScore, CDurevaDC* pDC, BOOL bLayoutOnly,
                CLayoutScoreArgs& args) {
    // A song is engraved whole before it is engraved again.
    FinishOwedEngraving(pSong);
    CUndoManager* pManager = pSong->GetUndoManager();
    if (pManager != nullptr) {
        pManager->SetContext(bLayoutOnly);
    }
    try {
        const bool bHadNoPage = pScore->GetPageCount() == 0;
        CConductor* pConductor = pSong->GetConductor();
        QV_ASSERT(pConductor != nullptr);
        pScore->PauseRepagination();
        CUndoManager* pUndo = pSong->GetRecordingManager();
        if (pUndo != nullptr && pUndo->GetDepth() == 0) {
            pUndo = nullptr;
        }
        const int nViewLast = pSong->SettleViewRangeLastMeasure();
        // The run reports the first measure whose layout it invalidated: that measure, not
        // the larger of it and an earlier value, is where the layout must start again.
        int nFirstRelayout = 0;
        const int nViewFirst = pSong->GetViewRangeFirstMeasure();
        // An engraving of the range up to a measure; -1 when a pass threw.
        auto engrave = [&](int nLast) -> int {
            try {
                return EngraveSong(pUndo, bLayoutOnly, pScore, pSong, pConductor,
                                   args.pDeviceConfig, pDC, &nFirstRelayout, nViewFirst, nLast,
                                   args.pFilter);
            } catch (const CNotationException&) {
                return -1;
            }
        };
        // A long song's first layout engraves the first screen and leaves the rest to the
        // worker, with a measuring context of its own.
        int nEngraved = -1;
        if (args.makeOwnContext && pUndo == nullptr) {
            const int nEnd = ChooseFirstScreenEnd(pSong, pScore, nViewFirst, nViewLast,
                                                  pSong->GetLayoutHighWaterMark());
            CDurevaDC* pOwnDC = nEnd < nViewLast ? args.makeOwnContext() : nullptr;
            if (pOwnDC != nullptr) {
                nEngraved = engrave(nEnd);
                if (nEngraved > 0) {
                    OweEngraving(pSong, pScore, nViewFirst, nEnd + 1, nViewLast, bLayoutOnly,
                                 pOwnDC);
                } else {
                    // Engraved whole below, which finds and reports the failure.
                    delete pOwnDC;
                    pSong->InvalidateAllTrackMeasures(true, nullptr);
                    nEngraved = -1;
                }
            }
        }
        if (nEngraved < 0) {
            nEngraved = engrave(nViewLast);
        }
        const bool bFailed = nEngraved < 0;
        if (bFailed) {
            // A pass threw on some measure: the measures before it are engraved and laid out,
            // so that their pages stay, and the answer still says the layout failed, with
            // the engine's error of the failure. The failing measure is the first whose
            // range does not engrave.
            std::string text;
            const int nCode = GetLastError(&text);
            int nGood = nViewFirst - 1;
            int nBad = nViewLast;
            while (nBad - nGood > 1) {
                const int nMiddle = nGood + (nBad - nGood) / 2;
                if (engrave(nMiddle) >= 0) {
                    nGood = nMiddle;
                } else {
                    nBad = nMiddle;
                }
            }
            nEngraved = nGood >= nViewFirst ? engrave(nGood) : -1;
            SetLastError(nCode, text.c_str());
        }
        const BOOL bEngraved = nEngraved > 0 ? TRUE : FALSE;
        args.nFirstRelayoutMeasure = nFirstRelayout;
        pSong->RaiseLayoutHighWaterMark(nFirstRelayout);
        if (pManager != nullptr) {
            pManager->SetContext(0);
        }
        if (!bEngraved) {
            // The drawing context stays the caller's (see LayOutScore in Engrsong.h).
            return 0;
        }
        pScore->SetViewWindows(args.pViewWindows[0], args.pViewWindows[1]);
        // The same block as the view's starter; the drawing context is lent.
        auto* pParams = new CRepaginateParams;
        pParams->pScore = pScore;
        pParams->pArrangement = pSong->GetStaffArrangement();
        pParams->pDC = pDC;
        pParams->bOwnsDC = FALSE;
        pParams->bPageView = pScore->IsPageView();
        pParams->pNotifyWindow = args.pViewWindows[0];
        pParams->nPrintSelectionA = args.nPrintSelectionA;
        pParams->nPrintSelectionB = args.nPrintSelectionB;
        pParams->bRelayoutAll = args.bRelayoutAll;
        pParams->nSpaceNumerator = pParams->bPageView ? 0 : args.nSpaceNumerator;
        pParams->nSpaceDenominator = args.nSpaceDenominator != 0 ? args.nSpaceDenominator : 1;
        pParams->nFirstOnPageIndent = args.nFirstOnPageIndent;
        pParams->nStaffLayoutValue = args.nStaffLayoutValue;
        pParams->nFirstScreenMeasure = pSong->TakeLayoutHighWaterMark();
        // The first layout of the score lays out every measure: the marks of a loaded song
        // are cleared before the worker starts, which reads and writes them from then on.
        if (bHadNoPage) {
            pConductor->ClearLayoutFlags();
        }
        if (!StartRepaginationThread(pParams)) {
            // No worker: the starter does not wait for one.
            return 0;
        }
        pScore->m_startedEvent.Wait(INFINITE);
        return bFailed ? 0 : 1;
    } catch (const CNotationException&) {
        if (pManager != nullptr) {
            pManager->SetContext(0);
        }
        pScore->PauseRepagination();
        return 0;
    }
}

} // namespace QV
