/*
 * Keeps a score's pages and answers searches, selection and margin questions about them, and
 * carries the signals by which a repagination worker and the window's thread share those pages. A
 * score without a parent owns the events and the lock; a scratch score borrows its parent's, so
 * both obey the same signals. The worker runs from WorkerBegin through AddPage and WorkerBreak to
 * WorkerEnd, while the other thread stops it with PauseRepagination or holds it between
 * BeginWorkerBreak and EndWorkerBreak. Searches narrow from a measure to its page, its system,
 * then its staff or column.
 */
#include "engine/notation/tree/Score.h"

#include "engine/engrave/engrave.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Select.h"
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
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace QV {

IMPLEMENT_DYNAMIC(CScore, CNotation)

struct CScore::SharedSync {
    // The events serve as flags that several places test with Wait(0), so a successful wait must
    // leave them set; only an explicit Reset may clear them.
    CSyncEvent started{true, false};
    CSyncEvent cancel{true, false};
    CSyncEvent running{true, false};
    CSyncEvent done{true, false};
    // Starts set, unlike the others: until something is drawn, WorkerWaitUntilNotDrawn has to pass
    // at once.
    CSyncEvent notDrawing{true, true};
    CSyncEvent shown{true, false};
    CCriticalSection lock;
    // The window's breaks in the worker's job (BeginWorkerBreak): how many are wanted, and
    // whether the worker stands at one.
    std::mutex breakMutex;
    // One condition serves both directions: the worker announces its arrival at a break, and the
    // window announces the end of one. Hence notify_all is used, and each waiter tests its own
    // predicate.
    std::condition_variable breakChanged;
    int nBreaksWanted = 0;
    bool bAtBreak = false;
};

namespace {

// Shared by all scores and atomic, because WorkerEnd may load the function while another thread
// stores a new one.
std::atomic<PostMessageFn> g_postMessage{nullptr};
std::atomic<CScore::ScoreGoneFn> g_pfnScoreGone{nullptr};

// The view scores that exist, for the engraving run of one view to find the others.
std::mutex g_viewScoresMutex;
// Holds only scores without a parent; the constructor adds them and the destructor takes them out,
// both under g_viewScoresMutex.
std::vector<CScore*> g_viewScores;

} // namespace

// The event pointers lead into m_pOwnSync, or into the parent's block for a scratch score. Members
// are initialised in the order of their declaration, so m_pParentScore and m_pOwnSync must be
// declared before those pointers. A scratch score must not outlive its parent, whose block it
// keeps using.
CScore::CScore(CSong* pSong, CScore* pParent)
    : CUndoObj(nullptr), m_pConductor(pSong != nullptr ? pSong->GetConductor() : nullptr),
      m_pSong(pSong), m_pParentScore(pParent),
      m_pOwnSync(pParent == nullptr ? new SharedSync : nullptr),
      m_pStarted(pParent != nullptr ? pParent->m_pStarted : &m_pOwnSync->started),
      m_pCancel(pParent != nullptr ? pParent->m_pCancel : &m_pOwnSync->cancel),
      m_pRunning(pParent != nullptr ? pParent->m_pRunning : &m_pOwnSync->running),
      m_pDone(pParent != nullptr ? pParent->m_pDone : &m_pOwnSync->done),
      m_pNotDrawing(pParent != nullptr ? pParent->m_pNotDrawing : &m_pOwnSync->notDrawing),
      m_pLock(pParent != nullptr ? pParent->m_pLock : &m_pOwnSync->lock),
      m_startedEvent(*m_pStarted) {
    m_pFilter = new CEngravingFilter;
    m_pSelection = new CSelectedNotationList(this);
    if (pParent == nullptr) {
        std::lock_guard<std::mutex> guard(g_viewScoresMutex);
        g_viewScores.push_back(this);
    }
}

// The order matters. The worker ends first, then the window pointers go, then the gone callback
// hears of a score that still has its pages, and only then does the score leave the list of views.
// A scratch score skips all this: the worker and the windows belong to its parent.
CScore::~CScore() {
    if (m_pParentScore == nullptr) {
        // The worker is stopped and joined: nothing runs on this score any more, and no
        // message is posted for it afterwards.
        PauseRepagination();
        SetViewWindows(nullptr, nullptr);
        if (const ScoreGoneFn fn = g_pfnScoreGone.load()) {
            fn(this);
        }
        std::lock_guard<std::mutex> guard(g_viewScoresMutex);
        g_viewScores.erase(std::remove(g_viewScores.begin(), g_viewScores.end(), this),
                           g_viewScores.end());
    }
    // The pages go while the selection and the sync block still exist: DeleteAllPages makes the
    // selection forget its remembered objects, and DeletePages takes the lock that lives in that
    // block. The song is called as well, so it must still be alive here.
    DeleteAllPages(FALSE);
    delete m_pSelection;
    m_pSelection = nullptr;
    delete m_pFilter;
    // Null for a scratch score, where the delete does nothing and the parent's block stays.
    delete m_pOwnSync;
}

BOOL CScore::ListDescendents(CListDescendentInfo* pInfo) {
    // The worker only appends pages while a walk runs: each page is taken under the lock,
    // and the walk itself runs without it.
    const int n = GetPageCount();
    // The count is taken once, so pages appended during the walk are not visited. Backwards, with
    // n = 3, the indices run 2, 1, 0. A Visit that answers FALSE ends the walk, and the FALSE is
    // passed on.
    for (int i = 0; i < n; ++i) {
        CPage* pPage = GetPage(pInfo->m_bForward ? i : n - 1 - i);
        if (!pInfo->Visit(pPage)) {
            return FALSE;
        }
    }
    return TRUE;
}

// Hands the pages over to a new child score and leaves this one empty, ready to be filled again.
// The pages are moved, not copied, so from here on the scratch score deletes them. The lock covers
// the move, and other threads find either the full array or the empty one.
CScore* CScore::CreateScratchScore() {
    auto* pScratch = new CScore(m_pSong, this);
    CSingleLock lock(m_pLock);
    pScratch->m_pages = std::move(m_pages);
    // A moved-from vector is valid but its contents are not specified; the clear makes it surely
    // empty.
    m_pages.clear();
    pScratch->m_nPageWidth = m_nPageWidth;
    pScratch->m_nPageHeight = m_nPageHeight;
    std::copy(std::begin(m_layoutValues), std::end(m_layoutValues), pScratch->m_layoutValues);
    pScratch->m_nFirstMeasure = m_nFirstMeasure;
    pScratch->m_locations[0] = m_locations[0];
    pScratch->m_locations[1] = m_locations[1];
    pScratch->m_pConductor = m_pConductor;
    pScratch->m_bPageView = m_bPageView;
    pScratch->m_bKeepEmptyStaves = m_bKeepEmptyStaves;
    pScratch->m_currentLocation = m_currentLocation;
    return pScratch;
}

// ---- Pages

// The page array is the state the worker shares with the user-interface thread: the
// worker appends to it (AddPage) while the other thread reads it, so every reader takes
// the score's lock, which a scratch score shares with its parent.

int CScore::GetPageCount() const {
    // The lock has to admit a thread that already holds it: AddNewPage takes it and calls AddPage,
    // which takes it again and calls this method, which takes it a third time.
    CSingleLock lock(m_pLock);
    return static_cast<int>(m_pages.size());
}

// An index out of range gives null. The lock guards only the look-up; once it returns, nothing
// here keeps the page from being deleted.
CPage* CScore::GetPage(int nIndex) const {
    CSingleLock lock(m_pLock);
    if (nIndex < 0 || nIndex >= static_cast<int>(m_pages.size())) {
        return nullptr;
    }
    return m_pages[static_cast<size_t>(nIndex)];
}

void CScore::AddPage(CPage* pPage) {
    // The worker publishes its pages here while the user-interface thread reads them.
    CSingleLock lock(m_pLock);
    // The index is the count before the push, so the first page gets 0. Both steps run under one
    // lock, or two appends could take the same index.
    pPage->SetIndex(GetPageCount());
    m_pages.push_back(pPage);
}

// Only unlinks: the page is not deleted, and the pages behind it keep the index they were given by
// AddPage.
void CScore::RemovePage(CPage* pPage) {
    CSingleLock lock(m_pLock);
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), pPage), m_pages.end());
}

CPage* CScore::AddNewPage(int nFirstMeasure) {
    CSingleLock lock(m_pLock);
    // The argument counts only for the first page. Later pages continue from the one before: if
    // the last page ends with measure 11, the new one starts at 12 whatever was passed.
    const int nFirst = m_pages.empty() ? nFirstMeasure : m_pages.back()->GetLastMeasure() + 1;
    auto* pPage = new CPage(this, nFirst);
    AddPage(pPage);
    return pPage;
}

int CScore::GetLastLaidOutMeasure() const {
    CSingleLock lock(m_pLock);
    if (m_pages.empty()) {
        // Without pages the answer is one before the first measure, so that answer + 1 is the next
        // measure to lay out in either case.
        return m_nFirstMeasure - 1;
    }
    return m_pages.back()->GetLastMeasure();
}

// Halves the pages by their first measures, which must rise from page to page. Null comes back for
// an empty score and for a measure after the last page; a measure before the first page gives page
// 0, so the page returned need not hold the measure.
CPage* CScore::FindPageForMeasure(int m) const {
    CSingleLock lock(m_pLock);
    const int nCount = static_cast<int>(m_pages.size());
    if (nCount == 0) {
        return nullptr;
    }
    if (m < 0) {
        return m_pages[0];
    }
    int lo = 0;
    int hi = nCount - 1;
    // With pages starting at 0, 10, 20 and 30, measure 25 moves lo to 1 and then to 2, and the
    // loop stops with lo = 2, hi = 3. Stopping while two candidates are left is needed: mid rounds
    // down, so with lo = 2 and hi = 3 it would stay 2 and the loop would never end.
    do {
        const int mid = (lo + hi) / 2;
        if (m >= m_pages[static_cast<size_t>(mid)]->GetFirstMeasure()) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    } while (lo < hi - 1);
    // With several pages, lo can only meet hi when hi came down to mid - 1, so the page after lo
    // is known to start later than m and lo is the answer. In the example measure 12 ends here
    // with lo = hi = 1.
    if (lo >= hi && nCount > 1) {
        return m_pages[static_cast<size_t>(lo)];
    }
    if (m <= m_pages[static_cast<size_t>(lo)]->GetLastMeasure()) {
        return m_pages[static_cast<size_t>(lo)];
    }
    if (hi < 0) {
        return nullptr;
    }
    // Here m lies after page lo. If hi is not the last page, the search has already seen that the
    // page after hi starts beyond m, so hi needs no test of its end. For the last page the end
    // must be tested: with 39 as its last measure, 45 gives null.
    if (hi != nCount - 1) {
        return m_pages[static_cast<size_t>(hi)];
    }
    return m <= m_pages[static_cast<size_t>(hi)]->GetLastMeasure()
               ? m_pages[static_cast<size_t>(hi)]
               : nullptr;
}

// The page alone does not prove that the measure is shown, since a negative m still yields page 0;
// the systems are therefore asked one by one, and null means that none of them holds it.
CSystem* CScore::FindSystemForMeasure(int m) const {
    CPage* pPage = FindPageForMeasure(m);
    if (pPage == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < pPage->GetSystemCount(); ++i) {
        CSystem* pSystem = pPage->GetSystem(i);
        if (pSystem->HoldsMeasure(m)) {
            return pSystem;
        }
    }
    return nullptr;
}

CMeasure* CScore::GetStaffMeasure(CTrack* pTrack, int m) const {
    CPage* pPage = FindPageForMeasure(m);
    return pPage != nullptr ? pPage->GetStaffMeasure(pTrack, m) : nullptr;
}

// Null when no system holds the measure, so callers need not look for the system first.
CVerticalMeasure* CScore::FindVerticalMeasure(int m) const {
    CSystem* pSystem = FindSystemForMeasure(m);
    return pSystem != nullptr ? pSystem->GetVerticalMeasure(m) : nullptr;
}

namespace {

// The track's staff in the system that holds measure m, and the staff's measure.
BOOL FoundStaffAndMeasure(CSystem* pSystem, CTrack* pTrack, int m, CStaff** ppStaff,
                          CMeasure** ppMeasure) {
    // TRUE says only that the track has a staff in this system. The measure written may still be
    // null, which FindChord tests for separately.
    CStaff* pStaff = pSystem->FindStaffForTrack(pTrack);
    if (pStaff == nullptr) {
        return FALSE;
    }
    if (ppStaff != nullptr) {
        *ppStaff = pStaff;
    }
    if (ppMeasure != nullptr) {
        *ppMeasure = pStaff->GetMeasure(m);
    }
    return TRUE;
}

} // namespace

BOOL CScore::FindStaffAndMeasure(CTrack* pTrack, int m, CStaff** ppStaff,
                                 CMeasure** ppMeasure) const {
    // Both results are optional and are cleared first, so after FALSE they hold null and no
    // leftover of an earlier search.
    if (ppStaff != nullptr) {
        *ppStaff = nullptr;
    }
    if (ppMeasure != nullptr) {
        *ppMeasure = nullptr;
    }
    CSingleLock lock(m_pLock);
    // The systems follow one another through the pages, each from the measure after the
    // last of the one before: the page to look in is found by halving, from the first
    // measure of its first system (pages without systems are passed over).
    int lo = 0;
    // Unlike FindPageForMeasure this search goes by the systems' own first measures, not by the
    // pages' numbers. It looks for the last page whose first system starts at or before m, and
    // nFound keeps the best one so far.
    int hi = static_cast<int>(m_pages.size()) - 1;
    int nFound = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        // Steps over pages without systems. If the first systems start at 0, none and 8, then for
        // m = 5 mid is 1, the probe moves to page 2, and 8 > 5 sends the search left to page 0;
        // for m = 9 page 2 is taken.
        int nProbe = mid;
        while (nProbe <= hi && m_pages[static_cast<size_t>(nProbe)]->GetSystemCount() == 0) {
            ++nProbe;
        }
        if (nProbe <= hi &&
            m_pages[static_cast<size_t>(nProbe)]->GetFirstSystem()->GetFirstMeasure() <= m) {
            nFound = nProbe;
            lo = nProbe + 1;
        } else {
            // Falls back to before mid, not before nProbe: the pages from mid up to the probe have
            // no systems and cannot hold the measure.
            hi = mid - 1;
        }
    }
    if (nFound >= 0) {
        CPage* pPage = m_pages[static_cast<size_t>(nFound)];
        for (int i = 0; i < pPage->GetSystemCount(); ++i) {
            CSystem* pSystem = pPage->GetSystem(i);
            if (pSystem->HoldsMeasure(m)) {
                return FoundStaffAndMeasure(pSystem, pTrack, m, ppStaff, ppMeasure);
            }
        }
    }
    // Not there: every system is looked at, in order.
    int nNext = -1;
    // The walk also checks the chain the halving relies on: a system at measure 4 with 4 measures
    // must be followed by one that starts at 8. Only the first system, seen while nNext is -1, is
    // compared with m instead.
    for (CPage* pPage : m_pages) {
        for (int i = 0; i < pPage->GetSystemCount(); ++i) {
            CSystem* pSystem = pPage->GetSystem(i);
            if (nNext == -1) {
                QV_ASSERT(m >= pSystem->GetFirstMeasure());
            } else {
                QV_ASSERT(pSystem->GetFirstMeasure() == nNext);
            }
            nNext = pSystem->GetFirstMeasure() + pSystem->GetMeasureCount();
            if (pSystem->HoldsMeasure(m)) {
                return FoundStaffAndMeasure(pSystem, pTrack, m, ppStaff, ppMeasure);
            }
        }
    }
    return FALSE;
}

// Takes the pages from nFrom on out of the score and deletes them. With bKeepMarked a page that
// has the kept mark leaves the array too but is not deleted, so somebody else must still hold it.
// bInvalidateMeasures sends the measures of the deleted pages back to engraving.
void CScore::DeletePages(int nFrom, BOOL bKeepMarked, BOOL bInvalidateMeasures, int) {
    if (nFrom < 0) {
        nFrom = 0;
    }
    // The locators of this score must not remember objects that are about to go.
    if (m_pSong != nullptr) {
        m_pSong->ClearScoreFlag(this);
    }
    // The pages are first unlinked under the lock and then deleted without it: no other thread can
    // get a page from the array once its deletion has begun, and the lock is not held during the
    // longer work.
    std::vector<CPage*> doomed;
    {
        CSingleLock lock(m_pLock);
        for (size_t i = static_cast<size_t>(nFrom); i < m_pages.size(); ++i) {
            doomed.push_back(m_pages[i]);
        }
        // A resize beyond the present size would add null pages: with 3 pages and nFrom = 5 the
        // array would grow to 5.
        if (static_cast<size_t>(nFrom) < m_pages.size()) {
            m_pages.resize(static_cast<size_t>(nFrom));
        }
    }
    for (CPage* pPage : doomed) {
        if (bKeepMarked && pPage->IsKept()) {
            continue;
        }
        // This must come before the page is deleted, as the page still tells its range of
        // measures. A track without a record for a measure is passed over.
        if (bInvalidateMeasures && m_pSong != nullptr && m_pSong->GetTrackList() != nullptr) {
            POSITION pos = nullptr;
            CTrackList* pList = m_pSong->GetTrackList();
            for (CTrack* pTrack = pList->GetFirstTrack(pos); pTrack != nullptr;
                 pTrack = pList->GetNextTrack(pos)) {
                for (int m = pPage->GetFirstMeasure(); m <= pPage->GetLastMeasure(); ++m) {
                    if (CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false)) {
                        p->SetNeedsEngraving(true, false);
                    }
                }
            }
        }
        // The first FALSE says that the page need not be removed from its parent: it has already
        // left the array above.
        pPage->Delete(FALSE, TRUE, bKeepMarked, TRUE);
    }
}

// The remembered objects are dropped even if there were no pages to delete. The test for null
// covers a score that has no selection list.
void CScore::DeleteAllPages(BOOL bInvalidateMeasures) {
    DeletePages(0, FALSE, bInvalidateMeasures, 0);
    if (m_pSelection != nullptr) {
        m_pSelection->ForgetRemembered();
    }
}

// Despite its name this sets the pages' new mark, not the being-drawn mark that CPage::IsLocked
// answers.
void CScore::SetPagesLocked(BOOL bLocked) {
    CSingleLock lock(m_pLock);
    for (CPage* p : m_pages) {
        p->SetNew(bLocked);
    }
}

void CScore::SetPrintSelection(BOOL bOn, int) {
    CSingleLock lock(m_pLock);
    for (CPage* p : m_pages) {
        p->SetPrintSelection(bOn);
    }
}

// ---- Searches

CChord* CScore::FindChord(CTrack* pTrack, int m, const TIMEVALUE& time, int nVoice) const {
    // Goes from staff and measure to the column, the slice at the given time, the cell of this
    // staff and at last the voice. Each step may find nothing, and null is then the answer. The
    // measure is tested apart from the result, because a staff can be found without its measure.
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (!FindStaffAndMeasure(pTrack, m, &pStaff, &pMeasure) || pMeasure == nullptr) {
        return nullptr;
    }
    CVerticalMeasure* pColumn = pMeasure->GetVerticalMeasure();
    CVerticalSlice* pSlice = pColumn != nullptr ? pColumn->FindSlice(time) : nullptr;
    if (pSlice == nullptr) {
        return nullptr;
    }
    CChordCell* pCell = pSlice->GetChordCell(m, pStaff->GetSystem(), pMeasure, FALSE);
    return pCell != nullptr ? pCell->GetChord(nVoice) : nullptr;
}

CNoteHead* CScore::FindNoteHead(CTrack* pTrack, int m, const TIMEVALUE& time, int nPitch,
                                int nVoice) const {
    // Voice 3 stands for any voice: voices 0, 1 and 2 are tried in that order, so if two of them
    // have the pitch, the lower number wins.
    if (nVoice != 3) {
        CChord* pChord = FindChord(pTrack, m, time, nVoice);
        return pChord != nullptr ? pChord->FindNoteHead(nPitch) : nullptr;
    }
    for (int v = 0; v < 3; ++v) {
        if (CChord* pChord = FindChord(pTrack, m, time, v)) {
            if (CNoteHead* pHead = pChord->FindNoteHead(nPitch)) {
                return pHead;
            }
        }
    }
    return nullptr;
}

// ---- Commands

void CScore::BeginCommand(const char* pszLabel, int nKind) {
    // The worker must be at rest before the song changes, because it lays out pages from the same
    // song. The command methods use the song without a test, so they need a score that has one.
    PauseRepagination();
    m_pSong->BeginTransaction(pszLabel, nKind);
}

void CScore::BeginCommandIfNew(const char* pszLabel, int nKind) {
    PauseRepagination();
    m_pSong->BeginOrContinueTransaction(pszLabel, nKind);
}

void CScore::ReopenCommand() {
    PauseRepagination();
    m_pSong->ContinueTransaction(nullptr);
}

int CScore::UpdateNotation(int nValue, BOOL bMarkChanged, int) {
    return m_pSong->EndTransaction(nValue, bMarkChanged);
}

// Abandons the open transaction instead of ending it as UpdateNotation does, so the worker is
// stopped first here as well.
void CScore::CloseCommand(int nValue) {
    PauseRepagination();
    m_pSong->AbortTransaction(nValue);
}

// ---- Repagination

CScore& CScore::ViewScore() {
    // Goes up one step only, so the parent of a scratch score must itself be a view score.
    // ViewSync depends on this: a score with a parent has no sync block of its own.
    return m_pParentScore != nullptr ? *m_pParentScore : *this;
}

CScore::SharedSync& CScore::ViewSync() {
    return *ViewScore().m_pOwnSync;
}

// The waiters' predicates also test m_pCancel and m_pDone, which are set outside breakMutex.
// Callers must therefore set the event first and then call this method.
void CScore::NotifyBreakWaiters() {
    // Taken and let go: a waiter that has just found nothing changed is at its wait when
    // the notice comes.
    SharedSync& sync = ViewSync();
    {
        std::lock_guard<std::mutex> guard(sync.breakMutex);
    }
    sync.breakChanged.notify_all();
}

// Stops the worker and returns when it is gone. It must not be called on the worker's own thread,
// which would wait for itself, nor with the score's lock held, which the worker may need to
// publish a page before it can finish. The cancel event stays set until the next WorkerBegin.
void CScore::PauseRepagination() {
    if (m_pRunning->Wait(0)) {
        m_pCancel->Set();
        // A worker standing at a break stops there.
        NotifyBreakWaiters();
        // Without the notice before this wait, a worker asleep in WorkerBreak would not see the
        // cancel, and the wait would not end.
        m_pDone->Wait(INFINITE);
    }
    // A stopped worker may still be on its way out: it is joined, never slept on.
    if (m_pParentScore == nullptr && m_worker.Joinable()) {
        m_worker.Join();
    }
}

// Waits without cancelling. If no break is wanted, it waits for the end of the run; otherwise an
// arrival at a break is enough. To work beside a standing worker, the order is BeginWorkerBreak,
// this method, the work, EndWorkerBreak.
void CScore::WaitForRepaginationPause() {
    if (!m_pRunning->Wait(0)) {
        return;
    }
    SharedSync& sync = ViewSync();
    std::unique_lock<std::mutex> lock(sync.breakMutex);
    if (sync.nBreaksWanted == 0) {
        // The mutex must be released before the long wait: the worker takes it in WorkerBreak, and
        // if it were blocked there it would never set the done event.
        lock.unlock();
        m_pDone->Wait(INFINITE);
        return;
    }
    // The worker's end and its arrival at a break both tell the waiters under the mutex.
    sync.breakChanged.wait(lock, [&] { return sync.bAtBreak || m_pDone->Wait(0); });
}

// Only asks for a break and does not wait for it. Requests are counted, so two of them need two
// calls of EndWorkerBreak before the worker goes on.
void CScore::BeginWorkerBreak() {
    SharedSync& sync = ViewSync();
    std::lock_guard<std::mutex> guard(sync.breakMutex);
    ++sync.nBreaksWanted;
}

void CScore::EndWorkerBreak() {
    SharedSync& sync = ViewSync();
    {
        std::lock_guard<std::mutex> guard(sync.breakMutex);
        // A surplus call must not make the count negative: at -1 the next request would bring it
        // back to 0, and the worker would run through the break.
        if (sync.nBreaksWanted > 0) {
            --sync.nBreaksWanted;
        }
    }
    sync.breakChanged.notify_all();
}

// Called by the worker at points where it can stand still. It must not hold the score's lock here,
// since the window's thread reads pages during the break and would block on it.
void CScore::WorkerBreak() {
    SharedSync& sync = ViewSync();
    std::unique_lock<std::mutex> lock(sync.breakMutex);
    if (sync.nBreaksWanted == 0) {
        return;
    }
    sync.bAtBreak = true;
    sync.breakChanged.notify_all();
    // The wait ends when the last request is withdrawn or a cancel comes. The method does not say
    // which, so the worker has to ask about stopping itself.
    sync.breakChanged.wait(lock, [&] { return sync.nBreaksWanted == 0 || m_pCancel->Wait(0); });
    // The wait returns with the mutex held, so the flag is cleared before a new waiter can take
    // this break for its own.
    sync.bAtBreak = false;
}

BOOL CScore::IsRepaginating() {
    return m_pRunning->Wait(0) ? TRUE : FALSE;
}

// The event covers the whole score, not a single page; the page's own mark tells the worker
// whether its page is the one being drawn.
void CScore::SetDrawing(BOOL bDrawing) {
    if (bDrawing) {
        m_pNotDrawing->Reset();
    } else {
        m_pNotDrawing->Set();
    }
}

// Running is set last. Whoever sees it finds the done event of the previous run already cleared,
// so PauseRepagination cannot return too early. Were cancel cleared after it, a cancel sent in
// between would be lost.
void CScore::WorkerBegin() {
    m_pStarted->Reset();
    m_pCancel->Reset();
    m_pDone->Reset();
    m_pRunning->Set();
}

// Both events must be set: a cancel alone does not yet stop the worker, and WorkerBegin has
// cleared the started event.
BOOL CScore::WorkerShouldStop() {
    return m_pCancel->Wait(0) && m_pStarted->Wait(0);
}

// Lets the worker go on as soon as nothing is drawn or the drawing concerns another page.
void CScore::WorkerWaitUntilNotDrawn(CPage* pPage) {
    for (;;) {
        {
            CSingleLock lock(m_pLock);
            if (m_pNotDrawing->Wait(0) || !pPage->IsLocked()) {
                return;
            }
        }
        // Waits outside the lock, because the drawing thread needs the lock to clear its marks.
        // Another drawing may have begun by the time the worker wakes, so the loop tests again.
        m_pNotDrawing->Wait(INFINITE);
    }
}

void CScore::WorkerEnd(BOOL bCancelled) {
    // The window hears of the end before the worker counts as done: whoever waits for the
    // pause and then handles the window's messages finds the message there.
    if (!bCancelled) {
        CScore& view = ViewScore();
        // The window lock is held across the test and the post, so SetViewWindows cannot take the
        // window away between the two. It is the view's lock and the view's window, even if the
        // worker runs on a scratch score.
        CSingleLock lock(&view.m_windowLock);
        const PostMessageFn post = g_postMessage.load();
        if (post != nullptr && view.m_pViewWindows[0] != nullptr) {
            post(view.m_pViewWindows[0], WM_REPAGINATION_DONE, 0, 0);
        }
    }
    m_pStarted->Set();
    // Running falls before done rises, so a thread woken by done no longer finds the worker
    // running. The notice comes last because WaitForRepaginationPause tests the done event in its
    // predicate.
    m_pRunning->Reset();
    m_pDone->Set();
    NotifyBreakWaiters();
}

BOOL CScore::HasViewWindow() {
    // A view's score has the view's hook from the view's first update on, before its first
    // worker starts; a score without one may still have a window set.
    if (m_pViewHook != nullptr) {
        return TRUE;
    }
    CSingleLock lock(&m_windowLock);
    return m_pViewWindows[0] != nullptr ? TRUE : FALSE;
}

// The constructor copies no pointer to this event into a scratch score, so it is reached through
// the view's block.
CSyncEvent& CScore::GetShownEvent() {
    CScore* pView = m_pParentScore != nullptr ? m_pParentScore : this;
    return pView->m_pOwnSync->shown;
}

// Both pointers change under the lock that WorkerEnd holds while posting: after a call with nulls
// no further message is posted to the old window.
void CScore::SetViewWindows(void* pFirst, void* pSecond) {
    CSingleLock lock(&m_windowLock);
    m_pViewWindows[0] = pFirst;
    m_pViewWindows[1] = pSecond;
}

void CScore::SetPostMessage(PostMessageFn fn) {
    // One function for all scores; with null no message is posted at the end of a run.
    g_postMessage.store(fn);
}

void CScore::SetScoreGone(ScoreGoneFn fn) {
    g_pfnScoreGone.store(fn);
}

// ---- Several views

std::vector<CScore*> CScore::GetViewScores(CSong* pSong) {
    // The list is a copy in order of creation and also contains the asking view, if it shows the
    // song. The mutex is free again on return, so nothing here keeps the scores in it alive.
    std::lock_guard<std::mutex> guard(g_viewScoresMutex);
    std::vector<CScore*> out;
    for (CScore* p : g_viewScores) {
        if (p->m_pSong == pSong) {
            out.push_back(p);
        }
    }
    return out;
}

std::vector<CScore*> CScore::GetViewScoresOf(const CUndoManager* pManager) {
    std::lock_guard<std::mutex> guard(g_viewScoresMutex);
    std::vector<CScore*> out;
    for (CScore* p : g_viewScores) {
        // A null manager finds nothing. Without this test it would match the songs that have no
        // undo manager.
        if (pManager != nullptr && p->m_pSong != nullptr &&
            p->m_pSong->GetUndoManager() == pManager) {
            out.push_back(p);
        }
    }
    return out;
}

// Each pair of track and measure is kept once, at the place of its first request.
void CScore::AddPendingEngraving(CTrack* pTrack, int nMeasure) {
    const std::pair<CTrack*, int> entry(pTrack, nMeasure);
    if (std::find(m_pendingEngraving.begin(), m_pendingEngraving.end(), entry) ==
        m_pendingEngraving.end()) {
        m_pendingEngraving.push_back(entry);
    }
}

// The swap empties the list in one step, so requests added while the caller works through the
// result wait for the next call.
std::vector<std::pair<CTrack*, int>> CScore::TakePendingEngraving() {
    std::vector<std::pair<CTrack*, int>> out;
    out.swap(m_pendingEngraving);
    return out;
}

// ---- Selection wrappers

void CScore::SelectNotation(CNotation* pObject, BOOL bAtHead) {
    if (m_pSelection != nullptr) {
        m_pSelection->AddNotation(pObject, bAtHead);
    }
}

void CScore::SelectPtr(CNotationPtr* pPtr, BOOL bAtHead) {
    if (m_pSelection != nullptr) {
        m_pSelection->AddPtr(pPtr, bAtHead);
    }
}

void CScore::SelectIfAllowed(CNotation* pObject) {
    // The selection list decides by runtime class what it accepts; an object of another class is
    // passed over without notice.
    if (m_pSelection != nullptr && m_pSelection->IsClassAllowed(pObject->GetRuntimeClass())) {
        m_pSelection->AddNotation(pObject, FALSE);
    }
}

void CScore::SelectPtrIfAllowed(CNotationPtr* pPtr) {
    if (m_pSelection != nullptr && m_pSelection->IsClassAllowed(pPtr->GetTargetClass())) {
        // Entered at the head, while SelectIfAllowed passes FALSE for an object.
        m_pSelection->AddPtr(pPtr, TRUE);
    }
}

void CScore::Deselect(CNotation* pObject) {
    if (m_pSelection != nullptr) {
        m_pSelection->DeselectNotation(pObject);
    }
}

void CScore::DeselectPtr(CNotationPtr* pPtr) {
    if (m_pSelection != nullptr) {
        m_pSelection->DeselectPtr(pPtr);
    }
}

// The argument is ignored. The song's selection-changed flag is set even if nothing was selected,
// but not when the score has no selection list.
void CScore::ClearSelection(BOOL) {
    if (m_pSelection != nullptr) {
        m_pSelection->RemoveAll(FALSE);
        if (m_pSong != nullptr) {
            m_pSong->SetSelectionChanged(true);
        }
    }
}

void CScore::PurgeDeselected() {
    if (m_pSelection != nullptr) {
        m_pSelection->PurgeDeselected();
    }
}

CNotation* CScore::GetFirstSelected() const {
    if (m_pSelection == nullptr) {
        return nullptr;
    }
    CSelectedNotationList::Position pos;
    return m_pSelection->GetFirstNotation(pos);
}

int CScore::GetSelectionCount() const {
    return m_pSelection != nullptr ? m_pSelection->GetSelectedCount() : 0;
}

void CScore::ClearAllHighlights() {
    // The highlighting goes through the score's tree, not through the selection's entries, which
    // are dropped only afterwards.
    HighlightObjectAndDescendents(kNotationSelected, TRUE, TRUE, nullptr, nullptr, FALSE);
    if (m_pSelection != nullptr) {
        m_pSelection->DropAllEntries();
    }
}

// ---- Other

CLocation CScore::GetCurrentLocation(BOOL bAtEndOfPrevious) const {
    // A bar line is both the end of one measure and the start of the next. If asked to, offset 0
    // of measure 5 is given as the end of measure 4; measure 0 has no predecessor and stays as it
    // is.
    if (bAtEndOfPrevious && m_currentLocation.m_nMeasure > 0 &&
        m_currentLocation.m_offset.IsZero() && m_pConductor != nullptr) {
        return m_pConductor->ToEndOfPreviousMeasure(m_currentLocation);
    }
    return m_currentLocation;
}

// A scratch score asks through its parent's hook and view. FALSE without a hook leaves *pAnswer
// untouched, so the caller must set it beforehand or test the result.
BOOL CScore::CallViewHook(const CNotation* pObject, int nRequest, int* pAnswer) const {
    const CScore* pView = m_pParentScore != nullptr ? m_pParentScore : this;
    if (pView->m_pViewHook == nullptr) {
        return FALSE;
    }
    return pView->m_pViewHook(pView->m_pView, pObject, nRequest, pAnswer);
}

BOOL CScore::ShowsLayoutHandles() const {
    return m_bLayoutHandles && IsViewInSelectMode();
}

// The four lengths are top, gutter, bottom and sides, stored in the units given and converted only
// when read as pixels. They are kept in 16 bits, so each must lie between -32768 and 32767.
void CScore::SetPageMargins(int nUnits, const int lengths[4]) {
    m_nMarginUnits = nUnits;
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = static_cast<std::int16_t>(lengths[i]);
    }
}

void CScore::GetPageMargins(int& nUnits, int lengths[4]) const {
    nUnits = m_nMarginUnits;
    std::copy(std::begin(m_margins), std::end(m_margins), lengths);
}

// Gathers six lengths from the arrangement or from the score, brings them to thousandths of an
// inch and turns them into device pixels. margins takes top, bottom, left and right and must not
// be null; the other results may be.
void CScore::GetPageMarginsInPixels(CDurevaDC* pDC, BOOL bFromArrangement, int* pTop,
                                    int margins[4], int* pGutter, BOOL* pMirror) const {
    // Thousandths of an inch: first-page top, other top, bottom, left, right, gutter.
    int len[6] = {};
    BOOL bMirror = FALSE;
    int nUnits = m_nMarginUnits;
    CStaffArrangement* pArrangement = m_pSong != nullptr ? m_pSong->GetStaffArrangement()
                                                          : nullptr;
    // Without an arrangement the score's own block is used even if the arrangement was asked for.
    // That block has one top for all pages, one value for both sides and no mirroring.
    if (bFromArrangement && pArrangement != nullptr) {
        pArrangement->GetPageMargins(nUnits, len, bMirror);
    } else {
        // The score's own block: top, gutter, bottom, sides.
        len[0] = len[1] = m_margins[0];
        len[5] = m_margins[1];
        len[2] = m_margins[2];
        len[3] = len[4] = m_margins[3];
    }
    // Unit 1 is already thousandths of an inch, so only other units are converted.
    if (nUnits != 1) {
        for (int& v : len) {
            v = ConvertLengthUnits(nUnits, v, 1);
        }
    }
    const int dpiX = pDC->GetDC()->GetDeviceCaps(LOGPIXELSX);
    const int dpiY = pDC->GetDC()->GetDeviceCaps(LOGPIXELSY);
    // 500 thousandths at 96 dpi give 500 * 96 / 1000 = 48 pixels; fractions are cut off, so 333
    // gives 31. The product is formed in 64 bits, as it could overflow an int.
    auto px = [](int length, int dpi) {
        return static_cast<int>(static_cast<long long>(length) * dpi / 1000);
    };
    // Top and bottom margins are vertical lengths: they take the vertical resolution.
    if (pTop != nullptr) {
        *pTop = px(len[0], dpiY);
    }
    margins[0] = px(len[1], dpiY);
    margins[1] = px(len[2], dpiY);
    margins[2] = px(len[3], dpiX);
    margins[3] = px(len[4], dpiX);
    if (pGutter != nullptr) {
        *pGutter = px(len[5], dpiX);
    }
    if (pMirror != nullptr) {
        *pMirror = bMirror;
    }
}

void CScore::SetLayoutValues(int a, int b) {
    // The old state must be saved before the values change, or undo would restore the new ones.
    // Only the first two of the four layout values are set here.
    SaveUndoState(m_pSong != nullptr ? m_pSong->GetRecordingManager() : nullptr);
    m_layoutValues[0] = a;
    m_layoutValues[1] = b;
}

void CScore::GetLayoutValues(int values[4]) const {
    std::copy(std::begin(m_layoutValues), std::end(m_layoutValues), values);
}

CUndoSnapshot* CScore::CreateUndoSnapshot() {
    return new CScoreUndoSnapshot;
}

// Saves into the snapshot or restores from it: the page size and all four layout values, but not
// the margins. The cast relies on the snapshot coming from CreateUndoSnapshot.
void CScore::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CScoreUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nPageWidth = m_nPageWidth;
        p->m_nPageHeight = m_nPageHeight;
        std::copy(std::begin(m_layoutValues), std::end(m_layoutValues), p->m_layoutValues);
    } else {
        m_nPageWidth = p->m_nPageWidth;
        m_nPageHeight = p->m_nPageHeight;
        std::copy(std::begin(p->m_layoutValues), std::end(p->m_layoutValues), m_layoutValues);
    }
}

// ---- The page's drawing mark

CPageDrawingMark::CPageDrawingMark(CPage* pPage) : m_pPage(pPage) {
    // The page must not be null here: Mark uses it without a test, and only the constructor that
    // searches by measure allows for a missing page.
    Mark();
}

CPageDrawingMark::CPageDrawingMark(CScore* pScore, int m) : m_pPage(nullptr) {
    if (pScore == nullptr) {
        return;
    }
    // Search and mark share one lock, so the page cannot be taken out of the score between the
    // two.
    CSingleLock lock(pScore->GetLock());
    m_pPage = pScore->FindPageForMeasure(m);
    if (m_pPage != nullptr) {
        Mark();
    }
}

// Marks may nest on one page: the inner one finds the page locked, leaves m_bClears false and does
// not unlock it at its end. Only the mark that set the lock clears it, so the page stays marked
// until the outer drawing is finished.
void CPageDrawingMark::Mark() {
    // Only the thread that draws sets and clears the marks, so the test needs no lock.
    m_bClears = !m_pPage->IsLocked();
    if (m_bClears) {
        m_pPage->SetLocked(TRUE);
    }
}

CPageDrawingMark::~CPageDrawingMark() {
    if (m_bClears) {
        m_pPage->SetLocked(FALSE);
    }
}

int CScore::GetHorizontalDistance(const CLocation& first, const CLocation& second, bool) const {
    // The columns answer the x of a time without a drawing context. Backwards the distance
    // is negative: the control points of old slur records lie on either side of the ends.
    auto* pScore = const_cast<CScore*>(this);
    if (second < first) {
        // The arguments are swapped and the sign turned: if second lies 40 to the right of first,
        // the opposite order gives -40. The QV:: is needed because inside the class the plain name
        // finds this method, not the free function.
        return -QV::GetHorizontalDistance(pScore, second, first, nullptr);
    }
    return QV::GetHorizontalDistance(pScore, first, second, nullptr);
}

// ---- Page numbers, frames and margins

void CScore::GetPageNumberRange(int& nFirst, int& nLast) const {
    CStaffArrangement* pArrangement = m_pSong != nullptr ? m_pSong->GetStaffArrangement() : nullptr;
    // Numbering starts with the arrangement's value, or 1 without an arrangement. Starting at 3,
    // four pages give 3 to 6; a score without pages gives nLast = nFirst - 1, an empty range.
    nFirst = pArrangement != nullptr ? pArrangement->GetPageValue() : 1;
    nLast = nFirst + GetPageCount() - 1;
}

void CScore::DrawPageFrame(CDurevaDC* pDC, int nPageIndex) const {
    if (GetPage(nPageIndex) == nullptr) {
        return;
    }
    CDC* pDevice = pDC->GetDC();
    CPen pen(PS_DOT, 1, RGB(0xFF, 0, 0));
    CPen* pOldPen = pDevice->SelectObject(&pen);
    // The current brush is noted before the stock one is selected, so it can be put back. The null
    // brush keeps the rectangle from painting over the page's contents.
    CBrush* pOldBrush = pDevice->GetCurrentBrush();
    pDevice->SelectStockObject(NULL_BRUSH);
    pDevice->Rectangle(0, 0, m_nPageWidth, m_nPageHeight);
    pDevice->SelectObject(pOldBrush);
    // The old pen must be back in the device before pen goes out of scope, since a GDI pen should
    // not be deleted while it is selected.
    pDevice->SelectObject(pOldPen);
}

// The page's area inside the margins, in logical units. Page 0 takes the first-page top, and the
// gutter narrows one side only.
RECT CScore::GetPageInnerRect(int nPageIndex, CDurevaDC* pDC, BOOL bFromArrangement) const {
    int nFirstTop = 0;
    int margins[4] = {}; // top of the other pages, bottom, left, right
    int nGutter = 0;
    BOOL bMirror = FALSE;
    GetPageMarginsInPixels(pDC, bFromArrangement, &nFirstTop, margins, &nGutter, &bMirror);
    // Device pixels to logical units, each axis with its own extents.
    const CDurevaMetrics& m = pDC->Metrics();
    // With a window extent of 1440 over a viewport extent of 96, 48 pixels become 720 units. The
    // std::max keeps a zero extent from causing a division by zero.
    auto lx = [&](int px) {
        return static_cast<int>(static_cast<long long>(px) * m.windowExtX /
                                std::max(1, m.viewportExtX));
    };
    auto ly = [&](int px) {
        return static_cast<int>(static_cast<long long>(px) * m.windowExtY /
                                std::max(1, m.viewportExtY));
    };
    RECT r{lx(margins[2]), ly(nPageIndex == 0 ? nFirstTop : margins[0]),
           m_nPageWidth - lx(margins[3]), m_nPageHeight - ly(margins[1])};
    // Without mirroring the gutter is on the left of pages 0, 2, 4 and on the right of 1, 3, 5;
    // bMirror swaps the sides.
    const bool bGutterLeft = (nPageIndex % 2 == 0) != (bMirror != FALSE);
    if (bGutterLeft) {
        r.left += lx(nGutter);
    } else {
        r.right -= lx(nGutter);
    }
    return r;
}

void CScore::SetStaffAndSystemSpacing(int nStaff, int nSystem) {
    CStaffArrangement* pArrangement = m_pSong != nullptr ? m_pSong->GetStaffArrangement() : nullptr;
    if (pArrangement == nullptr) {
        return;
    }
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    // The spacing and the invalidated layout go to the same undo manager. Without an arrangement
    // there is nowhere to store the values, and the call does nothing.
    pArrangement->SetStaffAndSystemSpacing(pUndo, nStaff, nSystem);
    m_pSong->InvalidateLayout(pUndo);
}

void CScore::GetStaffAndSystemSpacing(int& nStaff, int& nSystem) const {
    // Cleared first, so both values are 0 when there is no song or no arrangement.
    nStaff = 0;
    nSystem = 0;
    if (CStaffArrangement* pArrangement =
            m_pSong != nullptr ? m_pSong->GetStaffArrangement() : nullptr) {
        pArrangement->GetStaffAndSystemSpacing(nStaff, nSystem);
    }
}

// ---- Measures

void CScore::ClearMeasureMarks() {
    CDescendentIterator it;
    for (CNotation* p = FindFirstDescendent(&it, RUNTIME_CLASS(CMeasure), TRUE, FALSE, TRUE);
         p != nullptr; p = FindNextDescendent(&it)) {
        // The cast is valid because the iteration was asked for objects of class CMeasure.
        static_cast<CMeasure*>(p)->m_bMark = FALSE;
    }
}

void CScore::FindMeasuresInRect(CDurevaDC* pDC, const RECT& rect, int& nFirstHit, int& nFirstInside,
                                int& nLastHit, int& nLastInside, int& nFirstFullyInside,
                                int& nLastFullyInside, BOOL& bNone) const {
    const SIZE handle = CNotation::GetHandleSize();
    QV_ASSERT(handle.cx > 0 && handle.cy > 0);
    // Three pairs of bounds are gathered: measures that overlap the rectangle, those whose width
    // lies within it, and those that lie within it entirely. If it overlaps 4 to 7 and covers only
    // 5 and 6 in width, but not in height, the pairs are 4 and 7, 5 and 6, and an unset third.
    nFirstHit = nFirstInside = nLastHit = nLastInside = nFirstFullyInside = nLastFullyInside = -1;
    CSingleLock lock(m_pLock);
    for (CPage* pPage : m_pages) {
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
                RECT r;
                pSystem->GetMeasureRect(r, pDC, m);
                RECT common;
                // A measure with an empty rectangle is skipped, and so is one that merely touches
                // the edge, as IntersectRect finds no common area there.
                if (IsRectEmpty(&r) || !IntersectRect(&common, &r, &rect)) {
                    continue;
                }
                if (nFirstHit < 0) {
                    nFirstHit = m;
                }
                nLastHit = m;
                const bool bInsideX = r.left >= rect.left && r.right <= rect.right;
                const bool bInsideY = r.top >= rect.top && r.bottom <= rect.bottom;
                if (bInsideX) {
                    if (nFirstInside < 0) {
                        nFirstInside = m;
                    }
                    nLastInside = m;
                }
                if (bInsideX && bInsideY) {
                    if (nFirstFullyInside < 0) {
                        nFirstFullyInside = m;
                    }
                    nLastFullyInside = m;
                }
            }
        }
    }
    bNone = nFirstHit < 0 ? TRUE : FALSE;
    // Unset bounds take the first measure hit, the last ones as well: in the example the third
    // pair becomes 4 and 4. Such a value does not prove that a measure lies inside. With no hit at
    // all they stay -1, and bNone tells the caller.
    for (int* p : {&nFirstInside, &nLastInside, &nFirstFullyInside, &nLastFullyInside}) {
        if (*p < 0) {
            *p = nFirstHit;
        }
    }
}

// ---- Conductor-measure counters

void CScore::IncrementMeasureCounter(int nMeasure) {
    // The counter is kept in the conductor's measure, so scores with the same conductor share it.
    // Without a conductor or that measure nothing is counted, and GetMeasureCounter then answers
    // 0.
    if (CConductorMeasure* p =
            m_pConductor != nullptr ? m_pConductor->GetConductorMeasure(nMeasure) : nullptr) {
        ++p->m_nScoreCounter;
    }
}

void CScore::SetMeasureCounter(int nMeasure, int nValue) {
    if (CConductorMeasure* p =
            m_pConductor != nullptr ? m_pConductor->GetConductorMeasure(nMeasure) : nullptr) {
        p->m_nScoreCounter = nValue;
    }
}

int CScore::GetMeasureCounter(int nMeasure) const {
    CConductorMeasure* p =
        m_pConductor != nullptr ? m_pConductor->GetConductorMeasure(nMeasure) : nullptr;
    return p != nullptr ? p->m_nScoreCounter : 0;
}

// A negative measure resets the counters of all the conductor's measures; 0 or more resets just
// that one.
void CScore::ResetMeasureCounters(int nMeasure) {
    if (m_pConductor == nullptr) {
        return;
    }
    if (nMeasure >= 0) {
        SetMeasureCounter(nMeasure, 0);
        return;
    }
    for (int m = 0; m < m_pConductor->GetMeasureCount(); ++m) {
        SetMeasureCounter(m, 0);
    }
}

namespace {
// Hands the engraving records what they ask of the score that shows them when this library
// is loaded.
const bool s_engineHooksInstalled = [] {
    // The variable exists so that its initialiser runs during static initialisation; its value
    // carries no information.
    EngineHooks& hooks = GetEngineHooks();
    hooks.unlinkNotation = [](CNotation* pNotation) { pNotation->OnUnlink(); };
    hooks.isOrnament = [](const CNotation* pNotation) {
        return pNotation->IsKindOf(RUNTIME_CLASS(COrnament));
    };
    hooks.isSpanningObject = [](const CNotation* pNotation) {
        return pNotation->IsKindOf(RUNTIME_CLASS(CSpanningObject));
    };
    // The cast is unchecked: the caller must already know that the notation is a note head. The
    // same goes for noteHeadHoldsRelease.
    hooks.noteHeadFromNotation = [](CNotation* pNotation) {
        return static_cast<CNoteHead*>(pNotation);
    };
    hooks.notationFromNoteHead = [](CNoteHead* pNoteHead) -> CNotation* { return pNoteHead; };
    hooks.noteHeadHoldsRelease = [](const CNotation* pNotation) {
        return static_cast<const CNoteHead*>(pNotation)->m_bHoldsRelease != 0;
    };
    // Answers false without a chord or when the tie direction is neither 0 nor 1. True without an
    // ornament leaves both bounds as they were, so the caller must fill them in beforehand.
    hooks.noteHeadHighlightRange = [](const CNoteHead* pNoteHead, int& nStart, int& nEnd) {
        const CChord* pChord = pNoteHead->GetChord();
        if (pChord == nullptr) {
            return false;
        }
        const int nPlayKind = pChord->GetTieDirection(false);
        if (nPlayKind != 0 && nPlayKind != 1) {
            return false;
        }
        if (pChord->m_pOrnament != nullptr) {
            pChord->m_pOrnament->GetPerformanceRange(nStart, nEnd);
        }
        return true;
    };
    hooks.noteHeadPitch = [](const CNotation* pNotation, int& nPitch) {
        if (!pNotation->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            return false;
        }
        nPitch = static_cast<const CNoteHead*>(pNotation)->GetPitch();
        return true;
    };
    // -1 means that the notation is not a chord, as distinct from 0 for a chord without heads.
    hooks.chordHeadCount = [](const CNotation* pNotation) {
        if (!pNotation->IsKindOf(RUNTIME_CLASS(CChord))) {
            return -1;
        }
        return static_cast<int>(static_cast<const CChord*>(pNotation)->GetNoteHeads().size());
    };
    // Tests neither type nor index: ask chordHeadCount first and stay between 0 and its answer
    // minus 1.
    hooks.chordHeadPitch = [](const CNotation* pNotation, int nIndex) {
        const auto& heads = static_cast<const CChord*>(pNotation)->GetNoteHeads();
        return heads[static_cast<std::size_t>(nIndex)]->GetPitch();
    };
    hooks.scoreShowsMeasure = [](const CScore* pScore, int nMeasure) {
        return pScore->FindSystemForMeasure(nMeasure) != nullptr;
    };
    hooks.scoreArrangementValue = [](const CScore* pScore) {
        return pScore->GetArrangementValue();
    };
    hooks.findChordHeadStep = [](const CScore* pScore, CTrack* pTrack, const CLocation& location,
                                 int nVoice, int& nStaffStep, int& nClef) {
        CChord* pChord = pScore->FindChord(pTrack, location.m_nMeasure, location.m_offset, nVoice);
        // A chord without heads counts as not found, because front() on an empty list is
        // undefined. The step comes from the first head, the clef from the chord.
        if (pChord == nullptr || !pChord->HasNoteHeads()) {
            return false;
        }
        nStaffStep = pChord->GetNoteHeads().front()->m_nStaffStep;
        nClef = pChord->m_nClef;
        return true;
    };
    hooks.systemPageMeasures = [](const CSystem* pSystem, int& nFirst, int& nLast) {
        const CPage* pPage = pSystem->GetPage();
        if (pSystem->GetScore() == nullptr || pPage == nullptr) {
            return false;
        }
        nFirst = pPage->GetFirstMeasure();
        nLast = pPage->GetLastMeasure();
        return true;
    };
    // Uses the system's score without a test, so the system must belong to one; systemPageMeasures
    // answers false for a system that does not.
    hooks.systemHorizontalDistance = [](const CSystem* pSystem, const CLocation& a,
                                        const CLocation& b, bool bFlag) {
        return pSystem->GetScore()->GetHorizontalDistance(a, b, bFlag);
    };
    return true;
}();
} // namespace

} // namespace QV
