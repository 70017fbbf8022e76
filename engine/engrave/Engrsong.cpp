/*
 * Turns a range of a song's measures into the notation of one score, a tree of pages, systems,
 * staves and measures. EngraveSong drives the run: it fits the tree to the range and the staff
 * arrangement, fills the measures marked as needing engraving, sends them through an ordered
 * series of passes, collapses empty measures into multi-measure rests and reports where layout
 * must start again. The musical work is done by a replaceable passes object. The marks live in the
 * song and are shared by all its views, so a run first notes them for the other scores and clears
 * them only at its end.
 */
#include "engine/engrave/Engrsong.h"

#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/engrave.h"
#include "engine/layout/Layout.h"
#include "engine/notation/Barline.h"
#include "engine/notation/CHRDCELL.h"
#include "engine/notation/Chord.h"
#include "engine/notation/Clef.h"
#include "engine/notation/Measure.h"
#include "engine/notation/Page.h"
#include "engine/notation/Score.h"
#include "engine/notation/Signatures.h"
#include "engine/notation/Staff.h"
#include "engine/notation/System.h"
#include "engine/notation/TUPLET.h"
#include "engine/notation/Vertmeas.h"
#include "engine/notation/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace QV {

// ---- The passes' interface

namespace {

// Serves as long as no other passes object has been set.
CEngravingPasses g_defaultPasses;
std::atomic<CEngravingPasses*> g_pPasses{nullptr};

} // namespace

CEngravingPasses& GetEngravingPasses() {
    // Loaded once, so that the test and the use see the same pointer even if another thread
    // exchanges it in between.
    CEngravingPasses* p = g_pPasses.load();
    return p != nullptr ? *p : g_defaultPasses;
}

// Returns the object set before, or null when the default was in use. Passing that result back
// later restores the former state; null selects the default. The pointer is only kept, not owned,
// so the object must outlive its use here.
CEngravingPasses* SetEngravingPasses(CEngravingPasses* pPasses) {
    return g_pPasses.exchange(pPasses);
}

void CEngravingPasses::EngraveTupletBrackets(CMeasure* pMeasure, CDurevaDC* pDC) {
    PrepareMeasureTuplets(pMeasure, pDC);
}

void CEngravingPasses::ClearChangedMeasureNotation(CScore* pScore, int nFirst, int nLast) {
    pScore->GetSong()->ClearChangedMeasureNotation(pScore, nFirst, nLast);
}

// The column's slices go with their objects: the barlines at its start and end too.
void CSong::ClearChangedMeasureNotation(CScore* pScore, int nFirst, int nLast) {
    // Without a conductor the staff measures are still cleared, but the columns are left alone.
    CConductor* pConductor = GetConductor();
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* pPage = pScore->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                for (int j = 0; j < pStaff->GetMeasureCount(); ++j) {
                    CMeasure* pMeasure = pStaff->GetMeasureAt(j);
                    const int m = pMeasure->GetMeasureNumber();
                    if (m < nFirst || m > nLast || pStaff->GetTrack() == nullptr) {
                        continue;
                    }
                    CTrackMeasure* pTm = pStaff->GetTrack()->GetMeasure(m, nullptr, false);
                    // Only marked measures lose their notation, which is why this has to run while
                    // the marks are still set. Unmarked ones keep what an earlier run built.
                    if (pTm != nullptr && pTm->NeedsEngraving()) {
                        pMeasure->DeleteNotation();
                    }
                }
            }
            for (int m = nFirst; m <= nLast; ++m) {
                CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
                CConductorMeasure* pCm =
                    pConductor != nullptr ? pConductor->GetConductorMeasure(m) : nullptr;
                if (pColumn == nullptr || pCm == nullptr || !pCm->NeedsEngraving()) {
                    continue;
                }
                // Takes slice 0 again and again, because deleting a slice shortens the list. An
                // index that moved forward would leave slices behind.
                while (pColumn->GetSliceCount() > 0) {
                    pColumn->GetSlice(0)->Delete(TRUE, TRUE, FALSE, TRUE);
                }
            }
        }
    }
}

namespace {

// Compares pointers and never reads through pTrack, so it can also be asked about null or about a
// track that has left the song.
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

// Returns a copy of the list, so a caller's loop does not depend on a list position while it works
// on the tracks.
std::vector<CTrack*> Tracks(CSong* pSong) {
    std::vector<CTrack*> out;
    POSITION pos = nullptr;
    CTrackList* pList = pSong->GetTrackList();
    for (CTrack* p = pList->GetFirstTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
        out.push_back(p);
    }
    return out;
}

// Returns a copy as well. EngraveSong relies on that when it removes staves from the arrangement
// inside its loop over them.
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

// Calls fn(staff, staff measure) for every staff measure of the score's tree.
template <class FN> void ForEachStaffMeasure(CScore* pScore, FN fn) {
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* pPage = pScore->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                for (int j = 0; j < pStaff->GetMeasureCount(); ++j) {
                    // The system is passed as the first argument, before the staff and its
                    // measure. The counts are read again on each turn, so they are not fixed when
                    // the walk begins.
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
            // Goes from the last staff to the first, so that removing staff k does not move the
            // staves still to be visited. Going up, the staff that slides into the gap would be
            // skipped.
            for (int k = pSystem->GetStaffCount() - 1; k >= 0; --k) {
                if (pred(pSystem->GetStaff(k)->GetTrack())) {
                    pSystem->RemoveStaff(pSystem->GetStaff(k));
                }
            }
        }
    }
}

// The measure passes of one staff measure, in the run's order.
constexpr const char* kMeasurePasses[] = {
    "ChooseBeamStemDirections",
    "ChooseStemDirections",
    "ChooseGraceStemDirections",
    "SetNoteHeadKinds",
    "SetNoteHeadSides",
    "PlaceAccidentals",
    "PlaceRests",
    "ResolveVoiceCollisions",
    "SetStemEnds",
    "SetAccidentalOffsets",
    "PlaceDots",
    "PlaceTies",
};

// The marks belong to the song's track measures, and the run of one score clears them at its end.
// Each other view therefore gets its own list of marked measures now; without it, that view would
// never learn that they changed.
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
        // The entry may date from an earlier run and its track may have left the song since, so
        // the track is looked up before it is used.
        if (!IsInTrackList(pSong, pTrack)) {
            continue;
        }
        if (CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false)) {
            pMeasure->SetNeedsEngraving(true, false);
        }
    }
}

// Invalidates the layout of the measures whose conductor measure or visible staves are marked,
// over the range laid out so far. It reads the marks, so it has to run before EngraveSong clears
// them.
void FindFirstRelayoutMeasure(CScore* pScore, CSong* pSong, CConductor* pConductor,
                              int* pnOut) {
    int nOut = 0;
    CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    const std::vector<CStaffDescription*> visible =
        pArrangement != nullptr ? Staves(pArrangement, true) : std::vector<CStaffDescription*>();
    for (int m = pScore->GetFirstMeasure(); m <= pScore->GetLastLaidOutMeasure(); ++m) {
        CConductorMeasure* pCm = pConductor->GetConductorMeasure(m);
        // A measure already waiting for layout needs no second request, and it is not considered
        // for the result either.
        if (pCm == nullptr || pCm->NeedsLayout()) {
            continue;
        }
        bool bNeeds = pCm->NeedsEngraving();
        // Hidden staves are left out: a change in them does not alter what is laid out.
        for (CStaffDescription* pStaff : visible) {
            CTrackMeasure* p =
                pStaff->GetTrack() != nullptr ? pStaff->GetTrack()->GetMeasure(m, nullptr, false)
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

// Returns FALSE when the song has no arrangement or no visible staff besides the conductor's. In
// that case the marks stay set and *pnFirstRelayoutMeasure is not written, so the caller must test
// the result first. A layout-only run skips the arrangement sync, the tuplet validation and the
// chord names. The numbered steps depend on their order.
BOOL EngraveSong(CUndoManager* pUndo, BOOL bLayoutOnly, CScore* pScore, CSong* pSong,
                 CConductor* pConductor, CMidiDeviceConfig* pDeviceConfig, CDurevaDC* pDC,
                 void*, int* pnFirstRelayoutMeasure, int nFirstMeasure, int nLastMeasure,
                 CEngravingFilter* pFilter) {
    QV_ASSERT(pScore != nullptr && pSong != nullptr && pConductor != nullptr);
    CEngravingPasses& passes = GetEngravingPasses();
    // What the song's changes ask of the other views of the song, then what another view's
    // run left this score to rebuild.
    KeepPendingForOtherViews(pSong, pScore);
    // Must follow the call above. The other way round, the marks restored for this score alone
    // would be handed on to the other views as if they were new changes.
    RestorePending(pSong, pScore);

    // 1.
    if (pDeviceConfig != nullptr) {
        pSong->ConnectTracksToDevices(pDeviceConfig, false);
    }
    // 2.
    if (pScore->GetFirstMeasure() != nFirstMeasure) {
        pScore->DeselectAll();
        // With another first measure the notation built so far cannot be kept, so the whole song
        // is marked.
        pConductor->SetAllMeasuresNeedEngraving();
    }
    // 3.
    if (nLastMeasure < pScore->GetLastLaidOutMeasure()) {
        // Compares the last measure as the caller gave it, before it is limited to the
        // conductor's. The pages go before step 6 reads the last laid-out measure, so L already
        // reflects the shorter score.
        if (CPage* pPage = pScore->FindPageForMeasure(nLastMeasure)) {
            pScore->DeletePages(pPage->GetIndex(), FALSE, FALSE, 0);
        }
    }
    // 4.
    pScore->SetFirstMeasure(nFirstMeasure);
    // Measures count from 0: with 10 measures the last is 9, and a request up to 20 is cut to 9.
    const int nConductorLast = pConductor->GetMeasureCount() - 1;
    nLastMeasure = std::min(nLastMeasure, nConductorLast);
    pScore->SetLastMeasure(nLastMeasure);
    // 5.
    if (!bLayoutOnly) {
        pSong->SyncStaffArrangements(pUndo);
    }
    // Fetched after the sync, so that the steps below work with the arrangement as the sync leaves
    // it. It may be null; step 10 ends the run in that case.
    CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    // 6.
    const int L = pScore->GetPageCount() > 0 ? pScore->GetLastLaidOutMeasure() : -1;
    // 7.
    if (!bLayoutOnly && pArrangement != nullptr) {
        RemoveStavesWhere(pScore, [&](CTrack* pTrack) {
            return pArrangement->FindStaffOfTrack(pTrack) == nullptr;
        });
    }
    // 8.
    passes.ClearChangedMeasureNotation(pScore, nFirstMeasure, nLastMeasure);
    // 9.
    pSong->ClearScoreFlag(pScore);
    // 10.
    if (pArrangement == nullptr || !pArrangement->HasVisibleNonConductorStaff()) {
        return FALSE;
    }
    // 11.
    std::unique_ptr<CEngravingFilter> ownFilter;
    if (pFilter == nullptr) {
        // A caller without a filter gets a default one that lives until step 29, so the steps up
        // to there can pass pFilter on without a null test.
        ownFilter = std::make_unique<CEngravingFilter>();
        pFilter = ownFilter.get();
    }
    QV_ASSERT(pConductor->IsConductor());
    // 12.
    pScore->SetFirstMeasure(nFirstMeasure);
    // The end is exclusive: with a last measure of 11 it is the location of measure 12.
    pScore->SetEndLocation(CLocation(nLastMeasure + 1));
    // 13.
    for (CStaffDescription* pStaff : Staves(pArrangement, false)) {
        CTrack* pTrack = pStaff->GetTrack();
        // This test comes first because the track of a staff may be gone; IsConductor is asked
        // only for a track known to be in the song. A hidden conductor staff keeps its place in
        // the score.
        if (IsInTrackList(pSong, pTrack)) {
            if (pStaff->IsHidden() && !pTrack->IsConductor()) {
                RemoveStavesWhere(pScore, [&](CTrack* p) { return p == pTrack; });
            }
        } else {
            RemoveStavesWhere(pScore, [&](CTrack* p) { return p == pTrack; });
            pArrangement->RemoveStaff(pUndo, pStaff);
        }
    }
    // Taken after the removal above, so the staves in it have tracks that are in the song. The
    // steps below use those tracks without testing them.
    const std::vector<CStaffDescription*> visible = Staves(pArrangement, true);
    // 14.
    if (!(L != -1 && L == nLastMeasure && L == nConductorLast)) {
        // L is the last measure laid out, or -1 for a score without pages. No page is added only
        // if L, the run's last measure and the conductor's last measure are all equal. For
        // example, with L 7 and a last measure of 11, the new system starts at measure 8 and its
        // staves get 11 - 7 = 4 measures; with L -1 it starts at 0 and they get 12.
        CPage* pPage = pScore->AddNewPage(nFirstMeasure);
        pPage->SetNew(TRUE);
        auto* pSystem = new CSystem(pPage, L + 1);
        pPage->AddSystem(pSystem);
        for (CStaffDescription* pStaff : visible) {
            if (!bLayoutOnly) {
                for (int m = nFirstMeasure; m <= nLastMeasure; ++m) {
                    // Makes measures the track lacks, over the whole range and not just the new
                    // part, so that the later steps find one for each visible staff.
                    pStaff->GetTrack()->GetMeasure(m, pUndo, true);
                }
            }
            if (nLastMeasure > L) {
                pSystem->AddStaff(new CStaff(pSystem, pStaff->GetTrack(), nLastMeasure - L));
            }
        }
    }
    const std::vector<CTrack*> tracks = Tracks(pSong);
    // Gives the track measure only if it exists and is marked, otherwise null. It never makes one,
    // so the steps using it pass over gaps in a track.
    auto needing = [&](CTrack* pTrack, int m) {
        CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false);
        return p != nullptr && p->NeedsEngraving() ? p : nullptr;
    };
    // 15.
    if (!bLayoutOnly) {
        // Goes through the tracks of the song, hidden ones included, unlike the loops over the
        // visible staves.
        for (CTrack* pTrack : tracks) {
            for (int m = nFirstMeasure; m <= nLastMeasure; ++m) {
                if (CTrackMeasure* p = needing(pTrack, m)) {
                    p->ValidateTuplets(pUndo, false);
                }
            }
        }
    }
    // 16.
    for (int m = nFirstMeasure; m <= nLastMeasure; ++m) {
        CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(m);
        if (pColumn == nullptr) {
            CPage* pLast = pScore->GetPage(pScore->GetPageCount() - 1);
            QV_ASSERT(pLast != nullptr && pLast->GetSystemCount() > 0);
            // New columns are appended to the last system, and the assertion holds them to measure
            // order. This works only because m rises by one and the columns before it already
            // exist.
            pColumn = pLast->GetSystem(pLast->GetSystemCount() - 1)->AddVerticalMeasure();
            QV_ASSERT(pColumn->GetMeasureNumber() == m);
        }
        pColumn->m_bRunFlag = FALSE;
        PrepareVerticalMeasure(pUndo, pScore, pConductor, m, pColumn, m > L, pFilter);
    }
    // 17.
    for (CStaffDescription* pStaff : visible) {
        CTrack* pTrack = pStaff->GetTrack();
        for (int m = nFirstMeasure; m <= nLastMeasure; ++m) {
            // Missing measures are made here in a layout-only run too, since step 14 leaves that
            // out then.
            CTrackMeasure* p = pTrack->GetMeasure(m, pUndo, true);
            QV_ASSERT(p != nullptr);
            if (p->NeedsEngraving()) {
                passes.PopulateMeasure(pUndo, bLayoutOnly, pScore, pConductor, pStaff, pTrack, m,
                                       m > L, p, pFilter);
            }
        }
    }
    // 18.
    QV_ASSERT(pConductor->IsConductor());
    // 19.
    RemoveStavesWhere(pScore, [&](CTrack* p) { return !IsInTrackList(pSong, p); });
    // 20.
    ForEachStaffMeasure(pScore, [&](CSystem* pSystem, CStaff* pStaff, CMeasure* pMeasure) {
        const int m = pMeasure->GetMeasureNumber();
        // Staff measures beyond the song's end have no track measure to read, so they are passed
        // over before the assertion below.
        if (m > nConductorLast) {
            return;
        }
        CTrackMeasure* p = pStaff->GetTrack()->GetMeasure(m, nullptr, false);
        QV_ASSERT(p != nullptr);
        if (p->NeedsEngraving()) {
            // The three passes run in this order for one measure before the next is taken. Step 21
            // then handles beam groups by track, after every staff measure has been through here.
            passes.SetChordDurations(pMeasure, pConductor, m, pFilter);
            passes.FinishChordGroups(pMeasure);
            passes.EngraveMeasureBeamsAndTies(pMeasure, pUndo, pConductor, m, pStaff, pSystem,
                                              pFilter);
        }
    });
    // 21.
    for (CTrack* pTrack : tracks) {
        for (int m = nFirstMeasure; m <= nLastMeasure; ++m) {
            if (CTrackMeasure* p = needing(pTrack, m)) {
                passes.EngraveBeamGroups(p, pUndo, pScore, pTrack, m);
            }
        }
    }
    // 22.
    CPage* pFirstPage = pScore->GetPage(0);
    CSystem* pFirstSystem = pFirstPage != nullptr ? pFirstPage->GetSystem(0) : nullptr;
    // The staves of the first system decide which tracks are spelled. A score without pages, or a
    // page without systems, skips the loop.
    for (int k = 0; pFirstSystem != nullptr && k < pFirstSystem->GetStaffCount(); ++k) {
        CTrack* pTrack = pFirstSystem->GetStaff(k)->GetTrack();
        // Such a drum track gets neither clefs nor spelling in this step.
        if (pTrack->IsDrum() && pTrack->GetStaffType() == 1) {
            continue;
        }
        CEngraveSpanningObject* pOctave = nullptr;
        int nLastHandled = -1;
        for (int m = nFirstMeasure; m <= nLastMeasure; ++m) {
            CTrackMeasure* p = needing(pTrack, m);
            if (p == nullptr) {
                continue;
            }
            // The octave line is looked up only after a gap; a measure right behind the last one
            // handled goes on with the current pOctave. If measures 0, 1 and 4 are marked, only 4
            // triggers a lookup (4 > 1 + 1). Measure 0 needs none, as nothing comes before it and
            // null is right. A run starting at 3 looks it up at once (3 > -1 + 1).
            if (m > nLastHandled + 1) {
                pOctave = passes.FindOctaveLineInEffect(pTrack, m);
            }
            CStaff* pStaff = nullptr;
            CMeasure* pMeasure = nullptr;
            if (pScore->FindStaffAndMeasure(pTrack, m, &pStaff, &pMeasure) &&
                pMeasure != nullptr) {
                // The clef cells must be rebuilt first, because AssignClefsToChords reads them;
                // both precede the spelling of the measure.
                passes.RebuildClefs(pMeasure, pDC);
                AssignClefsToChords(pMeasure);
            }
            passes.SpellMeasure(pUndo, pScore, pArrangement, pTrack, m, pOctave, pFilter);
            passes.UpdateOrnamentAccidentals(pUndo, p, pScore);
            nLastHandled = m;
        }
    }
    // 23.
    if (!bLayoutOnly) {
        passes.EngraveChordNames(pScore, pUndo, nFirstMeasure, nLastMeasure);
    }
    // 24.
    for (CTrack* pTrack : tracks) {
        for (int m = nFirstMeasure; m <= nLastMeasure; ++m) {
            CTrackMeasure* p = needing(pTrack, m);
            CStaff* pStaff = nullptr;
            CMeasure* pMeasure = nullptr;
            if (p != nullptr && pScore->FindStaffAndMeasure(pTrack, m, &pStaff, &pMeasure) &&
                pMeasure != nullptr) {
                passes.ApplyHiddenRests(p, pTrack, m, pStaff, pMeasure, pFilter);
            }
        }
    }
    // 25.
    ForEachStaffMeasure(pScore, [&](CSystem*, CStaff* pStaff, CMeasure* pMeasure) {
        const int m = pMeasure->GetMeasureNumber();
        if (m > nConductorLast || needing(pStaff->GetTrack(), m) == nullptr) {
            return;
        }
        // All passes run on one measure before the next begins. The string is what selects the
        // pass, so a name in the table has to match what RunMeasurePass knows.
        for (const char* pszPass : kMeasurePasses) {
            passes.RunMeasurePass(pszPass, pMeasure, pStaff->GetTrack(), pDC);
        }
        // Done a second time, now behind the measure passes, and again with the clefs before the
        // chords that take their kind from them.
        passes.RebuildClefs(pMeasure, pDC);
        AssignClefsToChords(pMeasure);
    });
    // 26.
    passes.CreateSliceEngravingNotation(pUndo, pScore, pArrangement, pFilter);
    // 27.
    ClearMultiMeasureRests(pScore, nFirstMeasure, nLastMeasure);
    // The old rest marks are cleared before this test, so switching the setting off also removes
    // the rests of an earlier run.
    if (pSong->IsCollapseMultipleMeasureRests()) {
        CollapseMultiMeasureRests(pScore, nFirstMeasure, nLastMeasure);
    }
    // 28.
    ForEachStaffMeasure(pScore, [&](CSystem*, CStaff* pStaff, CMeasure* pMeasure) {
        if (needing(pStaff->GetTrack(), pMeasure->GetMeasureNumber()) != nullptr) {
            passes.EngraveTupletBrackets(pMeasure, pDC);
        }
    });
    // 29.
    ownFilter.reset();
    // 30.
    FindFirstRelayoutMeasure(pScore, pSong, pConductor, pnFirstRelayoutMeasure);
    // 31. (The other views kept what they still have to rebuild when the run began.)
    pSong->InvalidateAllTrackMeasures(false, nullptr);
    // 32.
    return TRUE;
}

namespace {

// The flag that the filter's first flag sets on each measure's barline notation: the
// barline is hidden by the engraving (the flags word's bit 4).
constexpr DWORD kDisplayOption4 = kNotationHiddenByEngraving;

// Returns null both when the column has no slice at that time and when the slice holds no barline.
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
    // Matches the exact class only; an object of a derived class does not count, unlike with
    // IsKindOf.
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

// Brings one column in line with its conductor measure. Meter, beam grouping and length are copied
// on each call; the barline and the breaks are handled only if the measure is marked. Without a
// conductor measure the column stays as it is.
void PrepareVerticalMeasure(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int m,
                            CVerticalMeasure* pColumn, BOOL bBeyondLaidOut,
                            CEngravingFilter* pFilter) {
    CConductorMeasure* pCm = nullptr;
    // Under a manager with a nonzero context the measure is only looked up, so it may be null;
    // otherwise a missing one is made.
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
            // The barline at the measure's end is reused and only its link changes. The record
            // first lets go of the notation object it had, then the barline drops its old record,
            // and then the two are joined. A null record leaves a barline without one.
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
        if (CConductorMeasureLayoutItem* pItem =
                pCm->FindLayoutItem(pSong != nullptr ? pSong->GetStaffArrangement() : nullptr,
                                    false, nullptr)) {
            // Only a break that is set is copied, so a zero here does not clear one the column
            // already has.
            if (pItem->m_bPageBreak != 0) {
                pColumn->m_breaks[0] = pItem->m_bPageBreak;
            }
            if (pItem->m_bSystemBreak != 0) {
                pColumn->m_breaks[1] = pItem->m_bSystemBreak;
            }
        }
    }
    if (bBeyondLaidOut) {
        // Comes after the copying above on purpose of order: a column beyond the old layout starts
        // without breaks, whatever its layout item holds.
        pColumn->m_breaks[0] = 0;
        pColumn->m_breaks[1] = 0;
    }
    pColumn->m_length = TIMEVALUE(pCm->GetLengthTicks());
}

void ClearMultiMeasureRests(CScore* pScore, int nFirst, int nLast) {
    for (int m = nFirst; m <= nLast; ++m) {
        if (CVerticalMeasure* p = pScore->FindVerticalMeasure(m)) {
            // A count of 0 means that the column takes no part in a multi-measure rest.
            p->SetMultiMeasureRest(0, 0);
        }
    }
}

namespace {

int BarlineKindOf(CConductorMeasure* pCm) {
    CEngraveBarline* pBarline = pCm->GetEngraveBarline(nullptr, false);
    return pBarline != nullptr ? pBarline->GetStyle() : 0;
}

// A measure in no system counts as empty, and so does a staff that lacks the measure; one staff
// with content is enough for false.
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

// Marks runs of two or more empty measures. The first column holds the run's length, those inside
// it -1 and the last -2, each with the number of the first measure. For an empty run from 4 to 7,
// column 4 gets (4, 4), columns 5 and 6 get (-1, 4) and column 7 gets (-2, 4). The columns have to
// be cleared beforehand, since the second phase takes any count of 1 or more as a run.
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
            // Ends the run before this measure if it has a barline style other than 0, ending
            // numbers or a new meter; the measure itself may still open the next run. With 0 to 3
            // empty in 4/4 and 4 to 6 empty in 3/4, the runs are 0 to 3 and 4 to 6.
            if (n >= 1 && (BarlineKindOf(pCm) != 0 || pCm->GetEndingNumbers() != 0 ||
                           (bHavePrevious && !(pCm->GetMeter() == previous)))) {
                s = -1;
            }
            previous = pCm->GetMeter();
            bHavePrevious = true;
            bRehearsal = passes.HasRehearsalMark(pCm) != FALSE;
        }
        CConductorMeasure* pFirstCm = pConductor->GetConductorMeasure(nFirst);
        // If the first measure has a barline style other than 0, the second one neither joins nor
        // opens a run, so the first run can begin at nFirst + 2 at the earliest.
        if (m == nFirst + 1 && pFirstCm != nullptr && BarlineKindOf(pFirstCm) != 0) {
            s = -1;
            continue;
        }
        // A rehearsal mark keeps even an empty measure out of the runs, so that the mark stays
        // visible.
        if (bRehearsal || !AllStavesEmpty(pScore, m)) {
            s = -1;
            continue;
        }
        if (s == -1) {
            // A run of one is noted only in s and n. The columns are first marked when a second
            // empty measure follows, so a lone empty measure stays ordinary.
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
        // This measure has already joined its run; the break takes effect for the one after it.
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
        // A run of 4 from measure 4 ends at 4 + 4 - 1 = 7, and the loop goes on at 8.
        const int e = m + k - 1;
        CConductorMeasure* pCm = pConductor->GetConductorMeasure(m);
        CConductorMeasure* pPrevious = m > 0 ? pConductor->GetConductorMeasure(m - 1) : nullptr;
        // Compares the run's first measure with the one before it. A run starting at measure 0 has
        // no predecessor, so its meter is shown.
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
                // A cell that already shows the right meter is kept. A different one is deleted
                // before the new one is made, so the measure does not end up with two.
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
                    // Read before the deletion, because p can no longer be asked for its successor
                    // afterwards.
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

// Gives the chords of a measure the clef in effect at their place. If the measure starts with kind
// 0 and changes to kind 1 halfway, the chords before the change get 0 and those after it 1. The
// clef cells must be up to date.
void AssignClefsToChords(CMeasure* pMeasure) {
    CTrack* pTrack = pMeasure->GetStaffContext();
    CTrackMeasure* pTm =
        pTrack != nullptr ? pTrack->GetMeasure(pMeasure->GetMeasureNumber(), nullptr, false)
                          : nullptr;
    // The starting clef comes from the song's track measure at time zero; without a track or track
    // measure it is 0.
    int nClef = pTm != nullptr ? pTm->GetClefAt(TIMEVALUE(), true) : 0;
    // Row 10 in time order: a clef change (a cell at the clef's grace value) takes effect
    // for the chords after it.
    for (CCell* p = pMeasure->GetFirstCell(10); p != nullptr; p = p->m_pNextInRow) {
        // The grace value alone identifies a clef change, and the assertion guards the cast that
        // relies on it.
        if (p->GetTime().m_nGrace == CClef::kChangeGrace) {
            QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CClef)));
            nClef = static_cast<CClef*>(p)->GetClefKind();
            continue;
        }
        if (!p->IsChordCell()) {
            continue;
        }
        for (int v = 0; v < 3; ++v) {
            // A chord cell has three places, and those without a chord give null.
            if (CChord* pChord = static_cast<CChordCell*>(p)->GetChord(v)) {
                pChord->m_nClef = nClef;
            }
        }
    }
}

} // namespace QV
