// The root of one view's notation tree: its pages, its selection, its current location,
// and the door every command passes through. The score shares five events and a lock with
// the repagination worker:
//   started      set by the worker once the first screen is laid out, and at its end
//   cancel       set by PauseRepagination; the worker stops after the page it is on
//   running      set while a worker lays out pages
//   done         set when the worker has stopped
//   not drawing  reset while a page of this score is being drawn
// A score made with a parent (the worker's scratch score) uses the parent's.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "Undo/src/Undo.h"
#include "platform/sync/Sync.h"

#include <functional>
#include <utility>
#include <vector>

namespace QV {

class CSelectionRegionList;

class CConductor;
class CEngravingFilter;
class CMeasure;
class CSelectedNotationList;
class CStaff;
class CSystem;
class CVerticalMeasure;
class CChord;
class CNoteHead;
class CEngraveNote;
class CPage;
class CPageText;
class CSlur;

// The view's answer to QueryView: (view, asking object, request, answer) -> whether it
// answered.
using ViewHook = BOOL (*)(void* pView, const CNotation* pObject, int nRequest, int* pAnswer);

// What the worker posts to a view's frame: (window, message, wParam, lParam).
using PostMessageFn = void (*)(void* pWindow, UINT nMessage, long long wParam, long long lParam);
// The worker's messages: the pages are laid out; the layout failed.
inline constexpr UINT WM_REPAGINATION_DONE = 0x5E3C;
inline constexpr UINT WM_REPAGINATION_ERROR = 0x5E3D;

class CScore : public CNotation, public CUndoObj {
    DECLARE_DYNAMIC(CScore)
public:
    explicit CScore(CSong* pSong, CScore* pParent = nullptr);
    // A view's score first stops and joins its worker.
    ~CScore() override;

    // ---- Notation interface
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    POINT GetOffset() const override { return POINT{0, 0}; }
    CNotation* GetParent() const override { return nullptr; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return RECT{0, 0, INT_MAX, INT_MAX}; }
    BOOL HitTest(int, int, int, int, CDurevaDC*, POINT) const override { return TRUE; }
    const char* GetTypeName() const override { return "Score"; }

    CSong* GetSong() const { return m_pSong; }
    CConductor* GetConductor() const { return m_pConductor; }
    CScore* GetParentScore() const { return m_pParentScore; }
    CSelectedNotationList* GetSelection() const { return m_pSelection; }
    CEngravingFilter* GetEngravingFilter() const { return m_pFilter; }
    // The scratch score of a repagination run: takes over this score's pages.
    CScore* CreateScratchScore();

    // ---- Pages
    int GetPageCount() const;
    CPage* GetPage(int nIndex) const;
    void AddPage(CPage* pPage);
    // Takes the page out of the score's pages without deleting it (the repagination
    // worker moves pages between its scratch score and the view's).
    void RemovePage(CPage* pPage);
    CPage* AddNewPage(int nFirstMeasure);
    int GetLastLaidOutMeasure() const;
    int GetLaidOutMeasureCount() const { return GetLastLaidOutMeasure() - m_nFirstMeasure + 1; }
    CPage* FindPageForMeasure(int nMeasure) const;
    CSystem* FindSystemForMeasure(int nMeasure) const;
    CMeasure* GetStaffMeasure(CTrack* pTrack, int nMeasure) const;
    CVerticalMeasure* FindVerticalMeasure(int nMeasure) const;
    BOOL FindStaffAndMeasure(CTrack* pTrack, int nMeasure, CStaff** ppStaff,
                             CMeasure** ppMeasure) const;
    void DeletePages(int nFrom, BOOL bKeepMarked, BOOL bInvalidateMeasures, int nOption);
    void DeleteAllPages(BOOL bInvalidateMeasures);
    void SetPagesLocked(BOOL bLocked);
    void SetPrintSelection(BOOL bOn, int nOption);
    int GetFirstMeasure() const { return m_nFirstMeasure; }
    void SetFirstMeasure(int n) { m_nFirstMeasure = n; }
    int GetLastMeasure() const { return m_nLastMeasure; }
    void SetLastMeasure(int n) { m_nLastMeasure = n; }
    const CLocation& GetEndLocation() const { return m_locations[1]; }
    void SetEndLocation(const CLocation& l) { m_locations[1] = l; }

    // Searches by musical coordinates (used by the locators).
    CChord* FindChord(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice) const;
    CNoteHead* FindNoteHead(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nPitch,
                            int nVoice) const;
    // A chord with notes at the place: voice 0 first, then the voice asked (1 for 0),
    // then the other of voices 1 and 2, which is taken even when it is a rest.
    CChord* FindNoteChord(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice) const;
    // FindNoteChord, else the nearer of the adjacent chords before and after the place
    // (the one before on equal distance).
    CChord* FindNearestChord(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nVoice) const;
    // The slur of the track starting at the place whose start height is nearest the given
    // one, in the system of the measure (Slur.cpp).
    CSlur* FindSlur(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nHeight) const;
    // A new page text on the page, placed from the top or bottom and from the left or
    // right edge at (x, y), its two creation flags and value stored; selected when the
    // filter allows (Pagetext.cpp).
    CPageText* AddPageText(CPage* pPage, int bFromTop, int bFromLeft, int nUnused, int nFlag1,
                           int nFlag2, int nValue, int x, int y);
    // The next (previous) chord of the track after (before) the location that has a new
    // attack, in the voice and, with bAnyVoice, in the others; rests passed over when asked.
    CChord* FindAdjacentChord(const CLocation& location, CTrack* pTrack, BOOL bForward, int nVoice,
                              BOOL bAnyVoice, BOOL bSkipRests) const;
    // The last note of the tie chain of the first note of the track whose written end is
    // the location (pitch 0 and voice 3 match any).
    CNoteHead* FindNoteHeadEndingAt(CTrack* pTrack, const CLocation& location, int nPitch,
                                    int nVoice) const;
    // The horizontal distance from the first location to the second across the measures
    // between them, in layout units; negative when the first lies after the second.
    virtual int GetHorizontalDistance(const CLocation& first, const CLocation& second,
                                      bool bFlag) const;
    // The current staff arrangement's value (non-zero: written pitch); 0 without one.
    int GetArrangementValue() const { return m_nArrangementValue; }
    int m_nArrangementValue = 0;

    // ---- Commands
    void BeginCommand(const char* pszLabel, int nKind);
    void BeginCommandIfNew(const char* pszLabel, int nKind);
    void ReopenCommand();
    int UpdateNotation(int nValue, BOOL bMarkChanged, int nOption = 0);
    void CloseCommand(int nValue);

    // ---- Edits of the measures and clefs (ScoreEdits.cpp), inside a command the caller
    // opened: each stops the worker, marks the layout changed and drops the pages from
    // the one of the measure on before it changes the conductor or the track.
    void InvalidateLayout();
    // At past the end inserts at the end.
    void InsertMeasuresAt(const METER& meter, const METER& grouping, int nAt, int nCount,
                          int nOption);
    void AppendMeasures(int nCount, const METER& meter, int nOption);
    // Nothing when the first measure lies past the last.
    void DeleteMeasuresAt(int nFirst, int nCount, int nOption);
    BOOL SetMeter(int nMeasure, int nRangeEnd, const METER& meter, const METER& grouping,
                  int nOption, int nRatioNumerator, int nRatioDenominator);
    // The conductor's refusal (10821 inside a tuplet) is thrown to the command's bracket.
    void SplitMeasure(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& time);
    // Splits at the time; the second part takes the measure's meter and grouping.
    void ShiftBarline(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& time);
    void JoinMeasureWithNext(CUndoManager* pUndo, int nMeasure);
    // Measures first..last take the other song's measure structure (meters and beam
    // groupings); every track measure from the page's first measure on is marked for
    // engraving.
    void ReplaceMeasuresFromSong(int nFirst, int nLast, const CSong* pOther);
    // The conductor measure spreads the amount over [a, b) of its spacing records.
    void AdjustSpacing(int nValue, int nMeasure, const TIMEVALUE& a, const TIMEVALUE& b);
    // Over the staves of the current arrangement from the first track's to the last
    // track's: the spacing adjustment of every track measure of the systems from the
    // start's to the end's goes back to 0; then the spacing records from the start to the
    // end go (within one measure, those that begin inside [start, end)).
    void ClearSpacingAdjustments(CTrack* pFirstTrack, CTrack* pLastTrack,
                                 const CLocation& start, const CLocation& end);
    // The clef over the measures; the clef at the start of the first is selected.
    void SetClefRange(CTrack* pTrack, int nFirst, int nLast, int nClef);
    // Over the measure and the following ones of the same measure clef without a change.
    void SetClefFromMeasure(CTrack* pTrack, int nMeasure, int nClef);
    // The clef in effect at the location; treble (1377) when the track has no such measure.
    int GetClefAt(CTrack* pTrack, const CLocation& location) const;
    // The clef at the time of the track's measure: a mid-measure clef made when none is
    // there; the measure is marked for engraving. Nothing when the track has no such measure.
    void SetMidMeasureClef(CTrack* pTrack, int nMeasure, const TIMEVALUE& time, int nClef);
    // Every system's staff of the track is deleted; the layout is invalidated when one was.
    void RemoveTrackStaves(CTrack* pTrack);
    // Every system's staff whose description the arrangement does not hold is deleted.
    void RemoveStavesNotInArrangement(CStaffArrangement* pArrangement);
    // Over the laid-out measures: a measure whose conductor measure or the track measure
    // of a shown staff needs engraving has its layout marked invalid (a measure already
    // marked is passed over). The first such measure goes to pnFirst (0 when none); TRUE
    // when there was one.
    BOOL InvalidateChangedMeasures(int* pnFirst);

    // ---- Edits of the selection (SelectionEdits.cpp)
    // The selection is cleared; then every note head (rest, lyric) of the score whose track
    // is a region's track and whose location lies in the region's [start, end) is selected.
    void SelectNoteHeadsInRegions(const CSelectionRegionList& regions);
    void SelectRestsInRegions(const CSelectionRegionList& regions);
    void SelectLyricsInRegions(const CSelectionRegionList& regions);
    // Adds the track's lyrics from the location on up to the second one (included).
    void SelectLyricsInRange(CTrack* pTrack, const CLocation& from, const CLocation& to);
    // What the selection covers in one track: from the earliest start to the latest end
    // of its note heads, rests and chords, and their lowest and highest pitch.
    struct STrackRange {
        CTrack* pTrack = nullptr;
        CLocation start;
        CLocation end;
        int nLowest = 128;
        int nHighest = 0;
    };
    // The range of the first track of the selection not in done (which then takes it);
    // with bChordEnds a grace chord ends at its offset location.
    BOOL GetNextTrackRange(std::vector<CTrack*>& done, STrackRange& range, BOOL bChordEnds) const;
    std::vector<STrackRange> CollectTrackRanges(BOOL bChordEnds) const;
    // "Change Voice": the selected notes' ranges to voice 0 (merged), 1 or 2 (the notes on
    // the selected side of the split pitch). FALSE, with the song as before and the
    // engine's last error set, when refused.
    BOOL ChangeVoice(int nVoice);
    // A selected note as the song holds it: its note record, track, place and pitch.
    struct SelectedNote {
        CEngraveNote* pNote = nullptr;
        CTrack* pTrack = nullptr;
        CLocation location;
        int nPitch = 0;
    };
    // The note records of the selected note heads and chords.
    std::vector<SelectedNote> CollectSelectedNotes() const;
    // The note itself while its slice still holds it, else the note of its pitch that
    // stands in its place now (one made of an ornament that drew it); null when none does.
    static CEngraveNote* LiveNote(const SelectedNote& note);
    // The selected note-head locators take the voice and find their heads again.
    void UpdateNoteHeadVoices(int nVoice);
    // A tuplet of the number over the selected notes and rests of one track, measure and
    // voice, widened over neighbouring rests of the voice until the span sits on the
    // meter's grid. FALSE with the engine's last error (1300 to 1313) when refused.
    BOOL CreateTuplet(CUndoManager* pUndo, int nTupletNumber, int nOption);
    // The tuplet of each selected object's zone is taken away; the selection is cleared.
    BOOL RemoveTuplets(CUndoManager* pUndo);
    // TRUE as soon as a selected note head or rest starts elsewhere than the first.
    BOOL SelectsOneTime() const;
    // The selection replaced by the next (previous) chord of the first selected object's
    // voice: a rest itself, else its note heads that do not end a tie.
    BOOL MoveSelectionToAdjacentChord(BOOL bForward, BOOL bSkipRests, CLocation* pLocation,
                                      CTrack** ppTrack, BOOL* pIsChord);
    // The note below (above) the first selected head in its cell's order; at either end the
    // same note again.
    BOOL SelectNeighbourNoteInChord(BOOL bLower);

    // ---- Repagination: the starter's side and the worker's side
    void PauseRepagination();
    // Waits until the worker's job has ended, or, while a break is wanted, until the
    // worker stands at a break.
    void WaitForRepaginationPause();
    // A window command that only needs the pages laid out to stand still: from Begin to
    // End, the worker stops at its next break (between two parts of the engraving a long
    // song's first layout left owed) instead of the command waiting for the whole job.
    // A pause ends a worker standing at a break.
    void BeginWorkerBreak();
    void EndWorkerBreak();
    BOOL IsRepaginating();
    void Lock() { m_pLock->Lock(); }
    void Unlock() { m_pLock->Unlock(); }
    // Drawing starts (not-drawing reset) or ends (set); called under the lock.
    void SetDrawing(BOOL bDrawing);
    // The worker's start: resets started, cancel and done, sets running.
    void WorkerBegin();
    // After each page: TRUE when the worker must stop (cancel asked and started set).
    BOOL WorkerShouldStop();
    // Where the worker may stand still: while a break is wanted, it waits there until no
    // break is wanted or a pause asks it to stop. It holds no lock of the score there.
    void WorkerBreak();
    // Before the worker changes a page: waits while that page is being drawn.
    void WorkerWaitUntilNotDrawn(CPage* pPage);
    // The first screen is laid out: the starter may go on.
    void WorkerFirstScreenDone() { m_pStarted->Set(); }
    // The worker's end: sets started, resets running, sets done, and posts
    // WM_REPAGINATION_DONE to the view's frame unless the run was cancelled.
    void WorkerEnd(BOOL bCancelled);
    // The lock the score shares with its worker (and with its scratch scores).
    CCriticalSection* GetLock() const { return m_pLock; }
    CSyncEvent& GetStartedEvent() { return *m_pStarted; }
    CSyncEvent& GetCancelEvent() { return *m_pCancel; }
    CSyncEvent& GetRunningEvent() { return *m_pRunning; }
    CSyncEvent& GetDoneEvent() { return *m_pDone; }
    CSyncEvent& GetNotDrawingEvent() { return *m_pNotDrawing; }
    // Set by the view once it has drawn a page of the score; a layout that owes the rest
    // of its engraving resets it, and its worker waits a little for it before it engraves
    // the rest (which holds the lock that the view's paint takes).
    CSyncEvent& GetShownEvent();

    // The windows of the view (the frame gets the worker's message). Cleared by the view
    // before its windows go; the worker posts only through a handle it finds set under
    // the lock.
    void SetViewWindows(void* pFirst, void* pSecond);
    // Whether the score has a view window, which paints its pages.
    BOOL HasViewWindow();
    static void SetPostMessage(PostMessageFn fn);
    // Called with a score (not a scratch score) as it goes, once its worker is stopped and
    // joined, so that the layer above can drop what it keeps for the score. Null by default.
    using ScoreGoneFn = void (*)(CScore* pScore);
    static void SetScoreGone(ScoreGoneFn fn);

    // ---- Several views of one song
    // The scores of the song's views (scratch scores not included).
    static std::vector<CScore*> GetViewScores(CSong* pSong);
    // The scores of the views of every song that records in the undo manager.
    static std::vector<CScore*> GetViewScoresOf(const CUndoManager* pManager);
    // A measure that another view's engraving run rebuilt for its own score while this
    // score still shows its old notation; this score's next run rebuilds it too.
    void AddPendingEngraving(CTrack* pTrack, int nMeasure);
    std::vector<std::pair<CTrack*, int>> TakePendingEngraving();

    // ---- Selection wrappers
    void SelectNotation(CNotation* pObject, BOOL bAtHead);
    void SelectPtr(CNotationPtr* pPtr, BOOL bAtHead);
    void SelectIfAllowed(CNotation* pObject);
    void SelectPtrIfAllowed(CNotationPtr* pPtr);
    void Deselect(CNotation* pObject);
    void DeselectPtr(CNotationPtr* pPtr);
    void ClearSelection(BOOL bRedraw);
    void DeselectAll() { ClearSelection(FALSE); }
    void PurgeDeselected();
    CNotation* GetFirstSelected() const;
    int GetSelectionCount() const;
    void ClearAllHighlights();

    // ---- Other
    // The index of the page that holds the measure (the page count when none does).
    int GetPageIndexOfMeasure(int nMeasure) const;
    void SetCurrentLocation(const CLocation& location) { m_currentLocation = location; }
    CLocation GetCurrentLocation(BOOL bAtEndOfPrevious) const;
    void SetPageSize(int cx, int cy) { m_nPageWidth = cx; m_nPageHeight = cy; }
    int GetPageWidth() const { return m_nPageWidth; }
    int GetPageHeight() const { return m_nPageHeight; }
    void SetPageView(BOOL b) { m_bPageView = b; }
    BOOL IsPageView() const { return m_bPageView; }
    // Set by the view before each layout: its staff controls stand in the margin and the
    // user asked for empty staves to stay shown while they do, so the layout hides none.
    void SetKeepEmptyStaves(BOOL b) { m_bKeepEmptyStaves = b; }
    BOOL IsKeepingEmptyStaves() const { return m_bKeepEmptyStaves; }
    void SetViewHook(ViewHook hook, void* pView) { m_pViewHook = hook; m_pView = pView; }
    BOOL CallViewHook(const CNotation* pObject, int nRequest, int* pAnswer) const;
    void SetLayoutHandles(BOOL b) { m_bLayoutHandles = b; }
    BOOL ShowsLayoutHandles() const;
    void SetPageMargins(int nUnits, const int lengths[4]);
    void GetPageMargins(int& nUnits, int lengths[4]) const;
    // Top, left, bottom, right, gutter and the mirror flag in device pixels: horizontal
    // lengths with the horizontal resolution, vertical ones with the vertical resolution.
    void GetPageMarginsInPixels(CDurevaDC* pDC, BOOL bFromArrangement, int* pTop,
                                int margins[4], int* pGutter, BOOL* pMirror) const;
    void SetLayoutValues(int a, int b);
    void GetLayoutValues(int values[4]) const;
    void DeleteNotation(CNotation* pObject) { pObject->Delete(TRUE, TRUE, FALSE, TRUE); }
    // First = the arrangement's first page number (1 without an arrangement), last = first
    // + page count - 1.
    void GetPageNumberRange(int& nFirst, int& nLast) const;
    // The page's rectangle outlined with a dotted red one-pixel pen, not filled.
    void DrawPageFrame(CDurevaDC* pDC, int nPageIndex) const;
    // The page inside its margins in logical units: the first page's top margin for page
    // 0, the other pages' top margin otherwise, and the gutter on the left of even page
    // indexes and on the right of odd ones (the other way round with the mirror flag).
    RECT GetPageInnerRect(int nPageIndex, CDurevaDC* pDC, BOOL bFromArrangement) const;
    // The arrangement's staff and system spacing (with undo), then the layout from the
    // first measure is invalid.
    void SetStaffAndSystemSpacing(int nStaff, int nSystem);
    void GetStaffAndSystemSpacing(int& nStaff, int& nSystem) const;
    // Clears the entry tool's mark of every staff measure.
    void ClearMeasureMarks();
    // The measures whose rectangles meet the rectangle: the first and last hit, the first
    // and last lying inside it horizontally, and the first and last lying inside it both
    // ways. A result that no measure gives is the first hit; bNone when none is hit (all
    // results -1 then).
    void FindMeasuresInRect(CDurevaDC* pDC, const RECT& rect, int& nFirstHit, int& nFirstInside,
                            int& nLastHit, int& nLastInside, int& nFirstFullyInside,
                            int& nLastFullyInside, BOOL& bNone) const;
    // One integer in each conductor measure (measures the conductor lacks count 0).
    void IncrementMeasureCounter(int nMeasure);
    void SetMeasureCounter(int nMeasure, int nValue);
    int GetMeasureCounter(int nMeasure) const;
    // Every measure's counter for a negative measure, else that measure's.
    void ResetMeasureCounters(int nMeasure);

    // Undo of the page size and the layout values.
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

private:
    // Stops the worker, marks the layout changed and drops the measure's pages.
    void PrepareMeasureEdit(int nMeasure, int nChangedFrom);
    struct SharedSync;
    // The view's score: the parent of a scratch score, else this one.
    CScore& ViewScore();
    // The view score's (the parent's, for a scratch score).
    SharedSync& ViewSync();
    // Tells whoever waits on a break (the worker at one, a window command waiting for it)
    // that something changed.
    void NotifyBreakWaiters();

    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    std::vector<CPage*> m_pages;
    int m_layoutValues[4] = {5, 3, 32, 32};
    int m_nMarginUnits = 1;
    int m_margins[4] = {150, 0, 250, 150};
    int m_nFirstMeasure = 0;
    int m_nLastMeasure = -1;
    BOOL m_bPageView = FALSE;
    BOOL m_bKeepEmptyStaves = FALSE;
    BOOL m_bLayoutHandles = FALSE;
    CLocation m_locations[2];
    CConductor* m_pConductor = nullptr;
    CSong* m_pSong = nullptr;
    CEngravingFilter* m_pFilter = nullptr;
    CLocation m_currentLocation;
    CSelectedNotationList* m_pSelection = nullptr;
    CScore* m_pParentScore = nullptr;
    SharedSync* m_pOwnSync = nullptr;
    CSyncEvent* m_pStarted;
    CSyncEvent* m_pCancel;
    CSyncEvent* m_pRunning;
    CSyncEvent* m_pDone;
    CSyncEvent* m_pNotDrawing;
    CCriticalSection* m_pLock;
    // Guards the view windows against the worker's post.
    CCriticalSection m_windowLock;
    void* m_pViewWindows[2] = {nullptr, nullptr};
    ViewHook m_pViewHook = nullptr;
    void* m_pView = nullptr;
    std::vector<std::pair<CTrack*, int>> m_pendingEngraving;

public:
    // The thread of this score's repagination worker (a view's score only). Joined by
    // PauseRepagination once the worker reports done.
    CThread m_worker;
    // The started event, under the name the song's layout entry uses.
    CSyncEvent& m_startedEvent;
};

// A window command's break in the score's worker (BeginWorkerBreak to EndWorkerBreak).
class CWorkerBreakScope {
public:
    explicit CWorkerBreakScope(CScore* pScore) : m_pScore(pScore) {
        if (m_pScore != nullptr) {
            m_pScore->BeginWorkerBreak();
        }
    }
    ~CWorkerBreakScope() {
        if (m_pScore != nullptr) {
            m_pScore->EndWorkerBreak();
        }
    }
    CWorkerBreakScope(const CWorkerBreakScope&) = delete;
    CWorkerBreakScope& operator=(const CWorkerBreakScope&) = delete;

private:
    CScore* m_pScore;
};

class CScoreUndoSnapshot : public CUndoSnapshot {
public:
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;
    int m_layoutValues[4] = {};
};

// Clears a page's drawing mark when the draw leaves its scope, also by an exception. A mark
// of a page already marked leaves the clearing to the outer one.
class CPageDrawingMark {
public:
    explicit CPageDrawingMark(CPage* pPage);
    // Finds the page that holds measure m (as FindPageForMeasure) and marks it in one hold
    // of the score's lock, so that the worker cannot begin to change it between the two.
    // No score: no page.
    CPageDrawingMark(CScore* pScore, int m);
    ~CPageDrawingMark();
    CPageDrawingMark(const CPageDrawingMark&) = delete;
    CPageDrawingMark& operator=(const CPageDrawingMark&) = delete;
    // The page marked (none found: null).
    CPage* GetPage() const { return m_pPage; }

private:
    void Mark();
    CPage* m_pPage;
    BOOL m_bClears = FALSE;
};

} // namespace QV
