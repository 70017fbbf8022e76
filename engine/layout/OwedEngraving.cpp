#include "engine/layout/OwedEngraving.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/layout/Engrsong.h"
#include "engine/layout/Layout.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "Undo/src/Undotrns.h"
#include "platform/sync/Sync.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QV {

namespace {

struct COwed {
    CSong* pSong = nullptr;
    CScore* pScore = nullptr;
    int nFirst = 0;
    int nNext = 0;
    int nLast = 0;
    BOOL bLayoutOnly = FALSE;
    std::unique_ptr<CDurevaDC> pDC;
};

// The records, one per score that owes engraving. The map is guarded by the mutex; a
// record itself is used by one thread at a time: the score's worker while it runs, any
// other thread only once it has paused that worker.
std::mutex g_owedMutex;
std::map<CScore*, std::unique_ptr<COwed>> g_owed;
COwedEngravingSizes g_owedSizes;
std::atomic<bool> g_bFirstScreenFirstOnOpen{true};

// Set while this thread engraves what a score owes: an undo step begun by the engraving
// itself must not wait for the engraving.
thread_local bool t_bEngravingOwed = false;

COwed* FindOwed(CScore* pScore) {
    std::lock_guard<std::mutex> guard(g_owedMutex);
    auto it = g_owed.find(pScore);
    return it != g_owed.end() ? it->second.get() : nullptr;
}

void DropOwed(CScore* pScore) {
    std::unique_ptr<COwed> gone;
    {
        std::lock_guard<std::mutex> guard(g_owedMutex);
        auto it = g_owed.find(pScore);
        if (it == g_owed.end()) {
            return;
        }
        gone = std::move(it->second);
        g_owed.erase(it);
    }
}

std::vector<CTrack*> OwedTracks(CSong* pSong) {
    std::vector<CTrack*> tracks;
    CTrackList* pList = pSong->GetTrackList();
    POSITION pos = nullptr;
    for (CTrack* p = pList != nullptr ? pList->GetFirstTrack(pos) : nullptr; p != nullptr;
         p = pList->GetNextTrack(pos)) {
        tracks.push_back(p);
    }
    return tracks;
}

// Every track measure (the conductor's too) from nFrom to nTo is to be engraved again.
void MarkOwedToEngrave(CSong* pSong, int nFrom, int nTo) {
    MarkMeasuresToEngrave(pSong, nFrom, nTo, true);
}

bool AllOwedToEngrave(CSong* pSong, int nFrom, int nTo) {
    for (CTrack* pTrack : OwedTracks(pSong)) {
        const int nEnd = std::min(nTo, pTrack->GetMeasureCount() - 1);
        for (int m = nFrom; m <= nEnd; ++m) {
            CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false);
            if (p != nullptr && !p->NeedsEngraving()) {
                return false;
            }
        }
    }
    return true;
}

// Whether something the engraving joins across barlines runs over the barline after
// measure nEnd: a note tied on into the next measure, or a spanning object (a slur, an
// octave line, ...) that starts at or before the measure and ends after it. Such a barline
// does not split the engraving: the measure before it would keep the notation it had
// without the measure after it. The spanning objects are looked for from measure nFrom
// on: nothing runs over the barline before it.
bool CrossesBarlineAfter(const std::vector<CTrack*>& tracks, int nFrom, int nEnd) {
    for (CTrack* pTrack : tracks) {
        if (CTrackMeasure* pNext = pTrack->GetMeasure(nEnd + 1, nullptr, false)) {
            for (CTrackMeasureSlice* pSlice = pNext->GetEarliestSlice(); pSlice != nullptr;
                 pSlice = pSlice->GetLater()) {
                for (CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
                    if (p->GetPreviousPiece() != nullptr) {
                        return true;
                    }
                }
            }
        }
        const int nLast = std::min(nEnd, pTrack->GetMeasureCount() - 1);
        for (int m = std::max(0, nFrom); m <= nLast; ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            for (CEngraveSpanningObject* p =
                     pMeasure != nullptr ? pMeasure->GetFirstSpanningObject() : nullptr;
                 p != nullptr; p = p->m_pNextObject) {
                if (p->GetEnd().m_nMeasure > nEnd) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool OctaveLineAfter(const std::vector<CTrack*>& tracks, int nEnd) {
    CEngravingPasses& passes = GetEngravingPasses();
    for (CTrack* pTrack : tracks) {
        if (passes.FindOctaveLineInEffect(pTrack, nEnd + 1) != nullptr) {
            return true;
        }
    }
    return false;
}

// A part ends at a barline that nothing runs across, or at the end of what is owed. The
// part's first barline is one such (the last part's end, or the first screen's).
int PartEnd(const COwed& owed, int nEnd) {
    const std::vector<CTrack*> tracks = OwedTracks(owed.pSong);
    while (nEnd < owed.nLast &&
           (OctaveLineAfter(tracks, nEnd) || CrossesBarlineAfter(tracks, owed.nNext, nEnd))) {
        ++nEnd;
    }
    return nEnd;
}

// One engraving run of the range up to nLast that walks from measure nFrom (the measures
// before it are engraved); FALSE when a pass threw.
bool EngraveOwedTo(COwed& owed, int nFrom, int nLast) {
    int nRelayout = 0;
    try {
        return EngraveSongFrom(owed.bLayoutOnly, owed.pScore, owed.pSong, owed.pDC.get(),
                               &nRelayout, owed.nFirst, nFrom, nLast) != FALSE;
    } catch (const CNotationException&) {
        return false;
    }
}

// The last laid-out system stands at the end of the engraved measures, justified as the
// song's last: it is laid out again (and its page with it) once measures follow it. Its
// width goes as well, as a system never laid out has none: a page before it that takes
// its first measure and then gives it back (the page overflowed) leaves the measure in
// that system again, and the next page must fill a new system from there, not respace the
// system with the measures it had.
void RelayOutTheLastSystem(COwed& owed) {
    CScore* pScore = owed.pScore;
    CSingleLock lock(pScore->GetLock());
    for (int i = pScore->GetPageCount() - 1; i >= 0; --i) {
        CPage* pPage = pScore->GetPage(i);
        if (pPage->IsNew() || pPage->GetSystemCount() == 0) {
            continue;
        }
        CSystem* pSystem = pPage->GetSystem(pPage->GetSystemCount() - 1);
        pSystem->m_nLaidOutWidth = 0;
        CConductor* pConductor = owed.pSong->GetConductor();
        for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
            if (CConductorMeasure* pCm = pConductor->GetConductorMeasure(m)) {
                pCm->InvalidateLayout(nullptr);
            }
        }
        return;
    }
}

// Engraves the owed measures up to nLast; a part costs its own measures, the measures
// engraved before it are not walked again (the measures after it still need engraving).
// When a pass throws, the measures before the failing one are engraved, the rest is left
// to the next layout (which reports the failure as any layout does) and the score owes
// nothing any more. Answers whether the part was engraved.
bool EngraveOwedPart(COwed& owed, int nLast) {
    t_bEngravingOwed = true;
    RelayOutTheLastSystem(owed);
    const int nFrom = owed.nNext;
    bool bDone = EngraveOwedTo(owed, nFrom, nLast);
    if (bDone) {
        owed.nNext = nLast + 1;
    } else {
        std::string text;
        const int nCode = GetLastError(&text);
        int nGood = nFrom - 1;
        int nBad = nLast;
        while (nBad - nGood > 1) {
            const int nMiddle = nGood + (nBad - nGood) / 2;
            if (EngraveOwedTo(owed, nFrom, nMiddle)) {
                nGood = nMiddle;
            } else {
                nBad = nMiddle;
            }
        }
        EngraveOwedTo(owed, nFrom, nGood);
        MarkOwedToEngrave(owed.pSong, nGood + 1, owed.nLast);
        SetLastError(nCode, text.c_str());
        owed.nNext = owed.nLast + 1;
    }
    t_bEngravingOwed = false;
    return bDone;
}

// Before an outermost undo step of a song that owes engraving, the song is made whole, so
// that the step's "before" state is the whole engraving.
void FinishOwedBeforeTransaction(CUndoManager* pManager) {
    if (t_bEngravingOwed) {
        return;
    }
    std::vector<CSong*> songs;
    {
        std::lock_guard<std::mutex> guard(g_owedMutex);
        for (const auto& [pScore, pOwed] : g_owed) {
            if (pOwed->pSong->GetUndoManager() == pManager) {
                songs.push_back(pOwed->pSong);
            }
        }
    }
    for (CSong* pSong : songs) {
        FinishOwedEngraving(pSong);
    }
}

// A score that goes owes nothing any more.
void OwingScoreGone(CScore* pScore) {
    DropOwed(pScore);
}

const bool s_owedHooksInstalled = [] {
    GetEngineHooks().finishOwedEngraving = &FinishOwedEngraving;
    CUndoManager::SetBeforeTransaction(&FinishOwedBeforeTransaction);
    CScore::SetScoreGone(&OwingScoreGone);
    return true;
}();

} // namespace

COwedEngravingSizes GetOwedEngravingSizes() {
    std::lock_guard<std::mutex> guard(g_owedMutex);
    return g_owedSizes;
}

COwedEngravingSizes SetOwedEngravingSizes(const COwedEngravingSizes& sizes) {
    std::lock_guard<std::mutex> guard(g_owedMutex);
    const COwedEngravingSizes before = g_owedSizes;
    g_owedSizes = sizes;
    return before;
}

BOOL IsFirstScreenFirstOnOpen() {
    return g_bFirstScreenFirstOnOpen.load() ? TRUE : FALSE;
}

BOOL SetFirstScreenFirstOnOpen(BOOL bOn) {
    return g_bFirstScreenFirstOnOpen.exchange(bOn != FALSE) ? TRUE : FALSE;
}

int ChooseFirstScreenEnd(CSong* pSong, CScore* pScore, int nViewFirst, int nViewLast, int nMark) {
    const COwedEngravingSizes sizes = GetOwedEngravingSizes();
    // The mark may stand for "as far as laid out before" (the largest measure number).
    const long long nReach =
        static_cast<long long>(std::max(nViewFirst, nMark)) + std::max(0, sizes.nFirstScreen);
    if (nReach >= nViewLast || pScore->GetPageCount() != 0 || OwesEngraving(pScore)) {
        return nViewLast;
    }
    int nEnd = static_cast<int>(nReach);
    CUndoManager* pUndo = pSong->GetUndoManager();
    // Every change of the song must reach the hook of an undo step, and there must be no
    // step whose state a later engraving would change unrecorded.
    if (pUndo == nullptr || !pSong->IsUndoEnabled() || pUndo->GetDepth() != 0 ||
        pUndo->GetNewestTransaction() != nullptr || pSong->IsCollapseMultipleMeasureRests()) {
        return nViewLast;
    }
    const std::vector<CScore*> views = CScore::GetViewScores(pSong);
    if (views.size() != 1 || views[0] != pScore) {
        return nViewLast;
    }
    // The split moves on to a barline that nothing runs across (no tie, no spanning
    // object, no octave line in effect after it), within a few screens.
    const std::vector<CTrack*> tracks = OwedTracks(pSong);
    const int nLimit = std::min(nViewLast, nEnd + 4 * std::max(1, sizes.nFirstScreen) + 16);
    while (nEnd < nLimit &&
           (OctaveLineAfter(tracks, nEnd) || CrossesBarlineAfter(tracks, 0, nEnd))) {
        ++nEnd;
    }
    if (nEnd >= nLimit || !AllOwedToEngrave(pSong, nViewFirst, nViewLast)) {
        return nViewLast;
    }
    return nEnd;
}

void OweEngraving(CSong* pSong, CScore* pScore, int nFirst, int nNext, int nLast,
                  BOOL bLayoutOnly, CDurevaDC* pOwnDC) {
    auto owed = std::make_unique<COwed>();
    owed->pSong = pSong;
    owed->pScore = pScore;
    owed->nFirst = nFirst;
    owed->nNext = nNext;
    owed->nLast = nLast;
    owed->bLayoutOnly = bLayoutOnly;
    owed->pDC.reset(pOwnDC);
    MarkOwedToEngrave(pSong, nNext, nLast);
    // No page of this layout is shown yet.
    pScore->GetShownEvent().Reset();
    std::lock_guard<std::mutex> guard(g_owedMutex);
    g_owed[pScore] = std::move(owed);
}

BOOL OwesEngraving(CScore* pScore) {
    return FindOwed(pScore) != nullptr ? TRUE : FALSE;
}

BOOL AnyScoreOwesEngraving() {
    std::lock_guard<std::mutex> guard(g_owedMutex);
    return g_owed.empty() ? FALSE : TRUE;
}

BOOL EngraveOwedParts(CScore* pScore) {
    COwed* pOwed = FindOwed(pScore);
    if (pOwed == nullptr) {
        return TRUE;
    }
    const COwedEngravingSizes sizes = GetOwedEngravingSizes();
    const int nShortest = std::max(1, sizes.nPart);
    const int nLongest = std::max(nShortest, sizes.nLongestPart);
    const auto quick = std::chrono::milliseconds(std::max(0, sizes.nQuickPartMs));
    int nPart = nShortest;
    while (pOwed->nNext <= pOwed->nLast) {
        // A window command that wants the pages to stand still goes before the next part.
        pScore->WorkerBreak();
        if (pScore->WorkerShouldStop()) {
            return FALSE;
        }
        const int nTo = PartEnd(*pOwed, std::min<long long>(pOwed->nLast,
                                                            static_cast<long long>(pOwed->nNext) +
                                                                nPart - 1));
        LockWithNoPageDrawn(pScore);
        const auto began = std::chrono::steady_clock::now();
        {
            // The lock is recursive: the scope's guard takes it once more and holds it
            // alone, so that it goes whatever happens.
            CSingleLock lock(pScore->GetLock());
            pScore->Unlock();
            EngraveOwedPart(*pOwed, nTo);
        }
        const auto took = std::chrono::steady_clock::now() - began;
        if (took < quick) {
            nPart = static_cast<int>(std::min<long long>(nLongest, 2LL * nPart));
        } else if (took > 4 * quick) {
            nPart = std::max(nShortest, nPart / 2);
        }
    }
    DropOwed(pScore);
    return TRUE;
}

void FinishOwedEngraving(CSong* pSong) {
    if (t_bEngravingOwed) {
        return;
    }
    std::vector<CScore*> scores;
    {
        std::lock_guard<std::mutex> guard(g_owedMutex);
        for (const auto& [pScore, pOwed] : g_owed) {
            if (pOwed->pSong == pSong) {
                scores.push_back(pScore);
            }
        }
    }
    for (CScore* pScore : scores) {
        pScore->PauseRepagination();
        COwed* pOwed = FindOwed(pScore);
        if (pOwed == nullptr) {
            continue;
        }
        if (pOwed->nNext <= pOwed->nLast) {
            CSingleLock lock(pScore->GetLock());
            EngraveOwedPart(*pOwed, pOwed->nLast);
        }
        DropOwed(pScore);
    }
}

void LockWithNoPageDrawn(CScore* pScore) {
    for (;;) {
        pScore->Lock();
        if (pScore->GetNotDrawingEvent().Wait(0)) {
            return;
        }
        pScore->Unlock();
        pScore->GetNotDrawingEvent().Wait(INFINITE);
    }
}

} // namespace QV
