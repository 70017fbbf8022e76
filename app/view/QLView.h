// The score view: one song shown as engraved notation, and the door through which every
// edit of that song passes. The view owns the notation tree built for it, paints the
// current page into an off-screen picture that is copied to the window's retained surface
// in one block, and scrolls with its own two scroll bars, whose visibility follows the
// view's own rule rather than the toolkit's.
//
// A song change is bracketed so:
//   BeginCommand (label, kind, force, refuseWhilePlaying)  -> FALSE: change nothing
//   change the song through the engine's setters
//   one closing call: the score's UpdateNotation (-1, TRUE, 0), EndCommandAndReengrave
//   (opened with force), EndCommandAndReengraveNoView + CommitViewUndoState, or EndCommand
//   (cancelled: everything the command changed is undone).
// The view is the undo manager's listener from its initial update on, so a transaction
// records the view (page and scroll position) as it was when the command opened; in add
// mode or with force it is recorded at the closing call instead.
#pragma once

#include "Undo/src/Undo.h"
#include "app/shell/autosave/AutoSave.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/view/PlaybackCursor.h"
#include "app/view/RangeSelection.h"
#include "app/view/StaffMarginControls.h"
#include "app/view/ViewPractice.h"
#include "app/view/ViewRecording.h"
#include "app/view/ViewUndoState.h"
#include "engine/song/music/Location.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowSurface.h"

#include "engine/song/tracks/TrackEdit.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDC;
class CMouseModeMgr;
class CPianoRollMgr;
class CEditTextCtl;
class QEnterEvent;
class QKeyEvent;
class QMouseEvent;
class QScrollBar;
class QPainter;
class QPrinter;
struct CPrintInfo;

namespace QV {
class CClipboard;
class CDurevaDC;
class CFontDescription;
class CNotation;
class CEventNoteOn;
class CPage;
class CPageDrawingMark;
class CRecordPlayback;
class CScore;
class CSong;
class CStaffArrangement;
class CStaffDescription;
class CTrack;
struct HANDLEDRAGINFO;
} // namespace QV


// Messages of the view to itself.
inline constexpr UINT WM_VIEW_BEEP = 0x473;
inline constexpr UINT WM_DEFERRED_GO_TO_PAGE = 0x486;
inline constexpr UINT WM_REPAGINATE_VIEW = 0x493;
inline constexpr UINT WM_PALETTE_CHANGED = 0x494;
// The view leaves page view for the window view.
inline constexpr UINT WM_SWITCH_TO_WINDOW_VIEW = 0x48D;
// Asks for a sing-along part when some track has lyrics.
inline constexpr UINT WM_PREPARE_SING_ALONG = 0x485;
// A spanning-object tool added its object: the drag of its end handle begins at the point
// (lParam: x in the low word, y in the high word).
inline constexpr UINT WM_BEGIN_HANDLE_DRAG = 0x489;
// The tracks' muting is to follow the staves' play, solo and play-along flags again.
inline constexpr UINT WM_TRACK_MUTING_CHANGED = 0x46D;
// The device configuration changed: the same message as the muting's.
inline constexpr UINT WM_MIDI_CONFIG_CHANGED = WM_TRACK_MUTING_CHANGED;
// Playback messages of the view: the end sent to a notify window, a restart posted to
// itself (lParam the start tick), the close after a playback that asked for it.
inline constexpr UINT WM_TEST_PLAYBACK_ENDED = 0x471;
inline constexpr UINT WM_RESTART_PLAYBACK = 0x472;
inline constexpr UINT WM_CLOSE_AFTER_PLAYBACK = 0x47D;

class CQLView : public CView, public CUndoObj, public CScoreViewPages, public CAutoSaveClient {
public:
    CQLView();
    ~CQLView() override;

    // ---- Framework operations
    void OnInitialUpdate() override;
    // The frame goes: the score and everything that holds on to the song go now, while
    // the document and its song are still there.
    void OnDestroy() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    // Paints the current page into the off-screen picture and copies it to the device
    // context (the window surface's). Without a current page nothing is drawn.
    virtual void OnDraw(CDC* pDC);

    // ---- Own operations
    // Draws the page; the base draws nothing (the edition view draws the notation).
    virtual void DrawPage(QV::CPage* pPage, QV::CDurevaDC* pDC, const RECT* pClip, int nFlags);
    // Page view: the paper and its edge on a grey desk, behind the page's drawing.
    void DrawPaper(CDC* pDC, QV::CPage* pPage, const RECT& clip);
    // Window view: the device pixels above the page that its page texts (the title over
    // the first system) reach, with a little room, or 0; the page is drawn that far down.
    int RoomAbovePage(QV::CDurevaDC* pDC, QV::CPage* pPage) const;
    static constexpr int kRoomAbovePageTexts = 4;
    int m_nRoomAbovePage = 0;
    static constexpr COLORREF kPageViewDeskColour = RGB(128, 128, 128);
    static constexpr COLORREF kPageViewShadowColour = RGB(64, 64, 64);
    // The measure of the first selected object, -1 when nothing is selected.
    virtual int GetSelectionMeasure() const { return -1; }
    // Engraves the song's view range and lays the pages out for the window; keeps the
    // current page (-1: the first page) and sets up the scroll bars.
    void Relayout(int nFromMeasure, int nFlag, BOOL bKeepPosition) override;
    void KeepLayoutFailureIn(CLayoutFailure* pFailure) override { m_pLayoutFailureKept = pFailure; }
    virtual BOOL IsRecording() const { return m_pRecordWindow != nullptr ? TRUE : FALSE; }

    // ---- Recording (ViewRecording.cpp)
    // The maker of the take's input window; without one the view does not record.
    static RecordInputWindowMaker s_makeRecordInputWindow;
    // A take into the track: its input window made, input started into the record ring,
    // the track's sound on the channel as the echo. FALSE when the view cannot record.
    BOOL StartRecording(QV::CTrack* pTrack, int nChannel);
    // Playback stops, the input left in the ring goes into the track, held notes are
    // released at the current position, the input window goes.
    void StopRecording();
    // A note that arrived while recording is shown: the view repaints.
    void EchoRecordedNote(QV::CDurevaDC* pDC, int nTime, DWORD dwMessage, QV::CTrack* pTrack,
                          QV::CEventNoteOn* pNote);
    int GetEchoedNoteCount() const { return m_nEchoedNotes; }
    CRecordInputWindow* GetRecordInputWindow() const { return m_pRecordWindow.get(); }
    // While recording, a tick past the song's end adds measures (the recording view).
    virtual void ExtendSongForRecording(int /*nTick*/) {}
    // While recording, the notes still held are drawn up to the playing position.
    virtual void RedrawSoundingRecordedNotes(const QV::CLocation& /*position*/) {}
    // A recorded note arrived at the time (ticks, or milliseconds in free time).
    virtual void ShowRecordedNote(int /*nTime*/) {}
    // Playback stopped while recording: the take ends.
    virtual void EndRecordingOnStop() { StopRecording(); }

    // The part wizard for a sing-along part, through the hook the dialogs' library installs.
    virtual void OpenSingAlongPartWizard() {
        if (s_openSingAlongWizard)
            s_openSingAlongWizard(*this);
    }
    static std::function<void(CQLView&)> s_openSingAlongWizard;
    // A handle drag from the device point, of the selected object whose handle lies under
    // it (ViewHandleDrag.cpp); without one the tool hears that the drag ended.
    // bFirstMove: no mouse move has happened yet.
    virtual void BeginHandleDrag(POINT point, BOOL bFirstMove);
    BOOL IsHandleDragRunning() const { return m_bHandleDragRunning; }
    // Ends a running handle drag where the handle is now, as a release there would: what
    // the user does next (a key, a command, a mode switch, a press) acts on a finished
    // object, never on one that the drag still holds.
    void FinishHandleDrag();
    // Whether a handle of a selected object lies under the device point.
    BOOL IsOverSelectedHandle(POINT point);
    // Moving the selected objects with the mouse (ViewHandleDrag.cpp): TRUE when a
    // selected object other than pSkip lies under the logical point and the current tool
    // moves selected objects; the move is then one command, open until the release.
    BOOL BeginObjectMove(QV::CDurevaDC* pDC, int x, int y, QV::CNotation* pSkip);
    // The selected objects follow the mouse to the device point.
    void ContinueObjectMove(int x, int y);
    BOOL IsObjectMoveRunning() const { return m_bObjectMoving; }

    // ---- The command protocol
    BOOL BeginCommand(const char* pszLabel, int nKind = 0, BOOL bForce = FALSE,
                      BOOL bRefuseWhilePlaying = FALSE);
    int EndCommandAndReengrave(int nFromMeasure, BOOL bFlag, BOOL bForce);
    int EndCommandAndReengraveNoView(int nFromMeasure, BOOL bFlag);
    void CommitViewUndoState();
    void EndCommand(BOOL bForce);
    // Whether the newest undo step is one that the view's last command made (a command
    // that changed nothing, or was taken back, leaves the step before it the newest).
    BOOL LastCommandLeftAStep() const;

    // ---- Core queries
    QV::CSong* GetSong() const;
    QV::CScore* GetScore() const override { return m_pScore.get(); }
    QV::CStaffArrangement* GetStaffArrangement() const override;
    // The laid-out page holding the current-page measure; null when there is none.
    QV::CPage* GetCurrentPage() const;
    // Whether the current page holds the measure, read under the score's lock: the layout
    // worker may be moving systems off the page meanwhile.
    bool CurrentPageHolds(int nMeasure) const;
    // The current page marked as being drawn (CPageDrawingMark), found and marked in one
    // hold of the score's lock: the worker leaves it as it is until the mark ends.
    QV::CPageDrawingMark MarkCurrentPage() const;
    int GetCurrentPageMeasure() const { return m_nCurrentPage; }
    // The current page's index or -1, the page count or -1 while repagination runs.
    void GetPageStatus(int& nCurrent, int& nCount) const override;
    // Marks the off-screen picture invalid and the whole client area for repainting.
    void InvalidateScore(BOOL bErase = TRUE) override;
    QV::CPage* GetDrawnPage() const { return m_pDrawnPage; }
    BOOL IsInitialised() const { return m_bInitialised; }
    void SetAutoSaveTimer(int nMinutes, BOOL bKillFirst) override;
    // The milliseconds of one minute of the auto-save timer (tests make its minutes short).
    static UINT s_nAutoSaveMinuteMs;
    // The backups of the view's song (the auto-save timer asks for them).
    QV::CSong* GetAutoSaveSong() override { return GetSong(); }
    unsigned GetAutoSaveDocumentSerial() override;

    // Whether the song is playing; answered by the playback controller when there is one.
    static std::function<bool()> s_isPlaying;
    // Whether the main frame is in add mode (the mouse modes).
    static std::function<bool()> s_isAddMode;

    // ---- Drawing contexts (freed with QV::DeleteDurevaDC)
    QV::CDurevaDC* CreateDurevaDC();
    // A context for finding what lies where, which leaves the window unpainted.
    QV::CDurevaDC* CreateMeasuringDurevaDC();
    QV::CDurevaDC* CreateDurevaDCForDC(CDC* pDC);
    QV::CDurevaDC* CreateLayoutDurevaDC();
    // The piano roll's and the loudness display's note drawing, from the frame's state.
    void ApplyDisplayOptions(QV::CDurevaDC* pDC);
    // The notes' display state for a piano-roll mode (0 written, 1 performed, 2 both,
    // 3 no edit mode).
    static int NoteDisplayStateForPianoRoll(int nMode);
    int GetMusicFontSize() const;
    int GetZoom() const { return m_nZoom; }
    int GetZoomPercent() const { return m_nZoomPercent; }

    // ---- Scrolling
    // The client size without scroll bars, and the part the bars leave visible.
    SIZE GetFullClientSize() const;
    SIZE GetClientSize() const;
    SIZE GetLayoutWindowSize() const;
    POINT GetScrollPositions() const;
    POINT GetScrollOrigin() const { return POINT{m_nOriginX, m_nOriginY}; }
    BOOL HasHorizontalBar() const { return m_bHScroll; }
    BOOL HasVerticalBar() const { return m_bVScroll; }
    // Line and page steps: horizontal line, horizontal page, vertical line, vertical page.
    void GetScrollSteps(int steps[4]) const;
    // Decides the bars for the page's extent and scrolls to the logical position x, y.
    void SetupScrollBars(QV::CDurevaDC* pDC, QV::CPage* pPage, int x, int y);
    // Scrolls to the device position, moving the surface's pixels when bScrollWindow.
    void ScrollTo(int x, int y, BOOL bScrollWindow);
    void ScrollToLogical(int x, int y, QV::CDurevaDC* pDC);
    void ShowMeasure(int nMeasure);
    // Width of a vertical bar, height of a horizontal one.
    static int ScrollBarExtent();

    // ---- Page navigation (ViewPages.cpp)
    // Makes the page of the index (limited to the last page) current, scrolled to the top
    // or keeping the scroll position; FALSE without pages or while that page is not laid
    // out yet. Deferred: waits for the repagination worker to pause, posts the change to
    // the view and answers TRUE.
    BOOL GoToPage(int nPage, BOOL bScrollToTop, BOOL bDeferred);
    // The next or previous page, scrolled to the top with the horizontal position kept.
    void NextPage() override;
    void PreviousPage() override;
    // The page holding the measure (limited to the last shown measure) becomes current;
    // the scroll position is kept.
    void ShowPageOfMeasure(int nMeasure);
    // Following the playback waits a while: the user turned the page.
    void PauseFollowing();

    // ---- Re-layout, pages and zoom (ViewPages.cpp)
    // Starts the repagination worker on the pages from the current page's last measure
    // (bKeepFrom FALSE) or from measure 10000, after raising a zoom too small for the window.
    void Repaginate(BOOL bKeepFrom) override;
    // Gives the score the page size in logical units (each limited to 32768 unless the
    // program's layout mode lifts the limit); TRUE when the size changed.
    BOOL SetViewWindows(int nWidth, int nHeight);
    // In window view, raises the zoom so that the page stays within 32768 logical units
    // (not when the program's layout mode lifts the limit).
    void LimitWindowViewZoom();
    // The window changed size: lays out again unless the size is the one laid out for
    // (bCheckSameSize), when the measure at the window centre is only shown again.
    void OnSizeChanged(BOOL bCheckSameSize);
    void ReengraveAll() override;
    BOOL PrepareForFileSave(BOOL bQuantize, BOOL bWriteOutRepeats) override;
    void PlayWholeSong(void* pCallerData, HWND hNotifyWnd) override;
    // Every shown note of the song starts and ends where its notation puts it.
    static void QuantizeToNotation(QV::CSong& song);
    void RefreshAfterUndo(BOOL bUndo);
    // The measure at the middle of the client area, -1 without a current page.
    int GetCentreMeasure();
    SIZE GetLayoutSize() const { return m_layoutSize; }
    int GetFirstPageNumber() const override;
    BOOL IsPageView() const { return m_bPageView; }
    // Page view lays the score out as printed pages; without a printer page it says so
    // and stays in window view.
    void SwitchToPageView(BOOL bClearMarks);
    void SwitchToWindowView();
    // On the page-layout or page-text palette: the selection emptied (no redraw) and the
    // main palette shown; TRUE then. FALSE on any other palette.
    BOOL LeaveLayoutPalette();
    // Stores the percentage and the drawing zoom and lays out again in window view.
    void SetZoomPercent(int nPercent);
    int GetRulerSpacing() const { return m_nRulerSpacing; }
    // The page, zoom and ruler commands.
    void OnGoToPage();
    void OnGoToMeasure();
    void OnGoToRehearsalMark();
    // The page navigation menu, popped up a third of the way into the client area.
    void OnGoToMenu();
    void OnZoom(UINT nID);
    void OnZoomPercentage();
    void OnRulerSpacing(UINT nID);
    // A handle drag is running; a size change during it is laid out when it ends.
    BOOL m_bHandleDragRunning = FALSE;
    // The running handle drag's record, and whether it drags a just-added object.
    std::shared_ptr<QV::HANDLEDRAGINFO> m_pHandleDrag;
    BOOL m_bHandleDragNew = FALSE;
    void HandleDragMove(POINT point);
    void HandleDragEnd(POINT point);
    // The end of the drag at a logical pointer point.
    void EndHandleDragAt(POINT logical);
    // The drag's state goes without touching its object (after an engine error).
    void DropHandleDrag();
    BOOL m_bRelayoutOwed = FALSE;
    // A move of the selected objects runs, from its last point (logical units).
    BOOL m_bObjectMoving = FALSE;
    POINT m_objectMoveLast{0, 0};
    void EndObjectMove(POINT point);

    CPlaybackCursor& GetPlaybackCursor() { return m_cursor; }

    // ---- Drawn over the page (ViewMarkers.cpp)
    CStaffMarginControls& GetStaffControls() { return m_staffControls; }
    // The picture of a staff's margin button: for the play button 160 while the staff
    // sounds, 161 while it is silent; for solo 165 soloed, 1712 the play-along staff, else
    // 164; for setup 188; for select 167 while the staff is selected from the song's start
    // to the score's end, else 166. 0 for an id that names no button.
    int GetStaffButtonBitmap(int nId, const QV::CStaffDescription* pStaff) const;
    // The four buttons of each shown staff of the page's first system (window view, the
    // controls shown).
    void DrawStaffControls(QV::CDurevaDC* pDC, QV::CPage* pPage);
    // While the song does not play, the green arrow over the playback position when it
    // lies on the page; playing or not, the arrows left of the focus staff (green) and the
    // play-along staff (red) in each system. Only with the program's option on.
    void DrawPlaybackMarkers(QV::CDurevaDC* pDC, QV::CPage* pPage);
    // The markers' rectangles (logical units) on the page: the position marker first when
    // bWithPosition, then the focus and play-along markers with their fill colours.
    struct CMarker {
        RECT rect;
        int nDirection;
        COLORREF fill;
    };
    std::vector<CMarker> GetPlaybackMarkers(QV::CDurevaDC* pDC, QV::CPage* pPage,
                                            BOOL bWithPosition) const;
    // The program's option that shows the markers (off without the program);
    // s_nShowPlaybackPosition 0 or 1 answers in its place (tests).
    static BOOL IsPlaybackPositionShown();
    static int s_nShowPlaybackPosition;

    // ---- Playback from the view (ViewPlayback.cpp)
    // Plays from the start tick to the end tick (kPlaybackNoEnd: the song's end) through
    // the MIDI system's controller; the view gets the engine's messages. The notify window
    // is sent WM_TEST_PLAYBACK_ENDED with the caller data when playback ends.
    void StartPlayback(int nStartTick, int nEndTick, BOOL bCountIn, BOOL bCloseAfter,
                       void* pCallerData, HWND hNotifyWnd);
    void StopPlayback(BOOL bNoRedraw);
    void TogglePlayback(BOOL bFromSelection, BOOL bPreferRange);
    // A window's own playback (an audition): from the start of the selection to the end of
    // the song, the window its owner. The owner hears WM_TEST_PLAYBACK_ENDED when that
    // playback stops or the view goes, unless it said before that it owns it no more.
    void PlayFromSelectionFor(HWND hOwner);
    void ReleasePlaybackOwner(HWND hOwner);
    HWND GetPlaybackOwner() const { return m_hPlaybackNotifyWnd; }
    void RestartPlaybackAt(int nStartTick);
    void SetPlaybackVolume(int nPercent) override;
    // The main toolbar's volume (the slider's) over the staves, the selected ones louder.
    void ApplyToolBarVolume();
    // A staff's volume for the percent: nSelected -1 without a whole-staff range
    // selection, else whether the staff lies in it.
    static int GetStaffPlaybackVolume(int nPercent, int nSelected);
    void SetPlaybackPosition(const QV::CLocation& location);
    const QV::CLocation& GetPlaybackPosition() const { return m_playbackPosition; }
    void GoToLocation(const QV::CLocation& location, BOOL bEndOfMeasure);
    // Keeps the playing place in sight: the system holding the measure, the focus staff at
    // its height in the window, sideways when the place leaves the window.
    void FollowPlayback(int nMeasure, const QV::TIMEVALUE& time, QV::CDurevaDC* pDC);
    void FollowIfPlaying(int nMeasure, const QV::TIMEVALUE& time, QV::CDurevaDC* pDC);
    void SetFocusStaff(QV::CTrack* pTrack, int nMeasure, QV::CDurevaDC* pDC);
    QV::CTrack* GetFocusTrack() const { return m_pFocusTrack; }
    BOOL IsFollowingPaused() const { return m_bFollowingPaused; }
    void SetDialogOpen(BOOL b) { m_bDialogOpen = b; }
    // While a staff setup dialog runs, MIDI input does not reach step-time entry.
    BOOL IsStaffSetupRunning() const { return m_bStaffSetupRunning; }
    // The single-staff setup dialog open on the view (its message window), which hears of
    // muting and device configuration changes; null when none is open.
    void SetOpenStaffSetup(HWND hDialog) { m_hOpenStaffSetup = hDialog; }
    HWND GetOpenStaffSetup() const { return m_hOpenStaffSetup; }
    // Fast forward: five times the speed, or back to the normal speed.
    void FastForward();
    // The MIDI system's controller (null before the engine starts), and whether the song
    // plays: s_isPlaying when set, else the controller.
    static QV::CRecordPlayback* GetPlaybackController();
    static BOOL IsSongPlaying();
    // Shows the playback messages in place of a message box (tests).
    static std::function<void(const std::string&)> s_playbackMessageBox;

    // The retained window surface (the window's pixels).
    CWindowSurface& Surface() { return m_surface; }
    // Paints now what a paint event would paint.
    void PaintNow();

    // ---- Practice runs (ViewPractice.cpp)
    CPracticeState& GetPracticeState() { return m_practice; }
    // The practice setup dialog (installed by the program): FALSE when cancelled; with
    // *pBegin set the run starts.
    static std::function<BOOL(CQLView* pView, CPracticeState& state, BOOL* pBegin)>
        s_practiceSetup;
    void OnPracticeSetup();
    // The page-turn anticipation dialog (installed by the program): the song's ticks in,
    // the chosen ticks out; FALSE when cancelled.
    static std::function<BOOL(CQLView* pView, int& nTicks)> s_pageTurnSetup;
    // A changed anticipation is one command, "Page Turn Anticipation", and re-engraves.
    void OnPageTurnSetup();
    // Plays the loop the set number of times, after the initial pause; nothing while
    // playing.
    void StartPractice();
    // One pass at its tempo, from the loop start to its end.
    void PlayPracticeLoop();
    // Ends the run: TRUE when one was going on (playback stops, the toolbar's tempo back).
    BOOL StopPractice();
    // The program's play-along sound becomes the sound of the arrangement's play-along
    // staff, and is remembered; FALSE without such a staff or when its device is not in the
    // current MIDI device configuration.
    BOOL ApplyPlayAlongSound();
    // The score's questions to its view (installed when the view is set up): 0, of a
    // rehearsal mark, whether its text is the practice loop's start (1) or end (2); 1 and 2,
    // whether the frame is in add or select mode; 3, whether karaoke line breaks show.
    // FALSE when the question is not answered.
    static BOOL ScoreCallback(void* pView, const QV::CNotation* pObject, int nRequest,
                              int* pAnswer);
    // After a pass: the next one (after the pause between loops), or the run's end. TRUE
    // while the run goes on.
    BOOL OnPracticePassEnded();
    // The tick of a loop end: "~tick~" and the tick, or a rehearsal mark's text.
    int ResolveLoopTick(const std::string& text, BOOL bEnd) const;
    void ShowLoopStartPage();
    // The loop between the rehearsal marks around the loop start (bNext: from the next
    // mark to the one after it); without marks there, the laid-out score's start or end.
    void SetPracticeLoopAtRehearsalMark(BOOL bNext);

    // ---- What the main toolbar asks of the view (ViewToolBar.cpp)
    void TogglePlaybackFromBar() override;
    BOOL GetToolBarLocation(QV::CLocation& location) const override;

    // ---- Undo of the view's state, pitches and the part's name (ViewUndoState.cpp)
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // The piano roll of the view's frame, or null.
    CPianoRollMgr* GetPianoRollMgr() const;
    // The selection an undo or redo brought back: made when the view's state comes back,
    // again once the pages are laid out after the undo, and a last time at the paint after
    // the layout's end when objects were missing then. Its objects that no longer exist
    // drop out.
    static constexpr int kReapplyAtRestore = 0;
    static constexpr int kReapplyAfterLayout = 1;
    static constexpr int kReapplyLast = 2;
    void ReapplyUndoSelection(int nStage);
    // Concert (bConcert) or transposed pitches, for all parts or the current one as the
    // user answers when the song has several.
    void OnShowPitches(BOOL bConcert);
    // The transposition wizard: the actual pitches (nMode 1) or the instrument key (0).
    void OnTranspose(int nMode);
    void OnEditPartName();

    // ---- Display options (ViewDisplayOptions.cpp)
    // Flips one kind of the part's hidden objects (CHideTypesOfObjects' index).
    void ToggleHiddenType(int nType, const char* pszHide, const char* pszShow);
    void ToggleAdjustmentBarlines();
    // One step of the music font size, up or down.
    void StepMusicFontSize(BOOL bUp);
    // The part's music font (slot 0), the first text slot's size following it.
    void SetMusicFont(QV::CStaffArrangement* pPart, const QV::CFontDescription& font);
    // One step of the horizontal spacing, up or down, large or small.
    void StepHorizontalSpacing(BOOL bUp, BOOL bLarge);
    void OnFontSizeAndSpacing();
    void OnTextFonts();
    void OnHideTypesOfObjects();
    void OnViewMeasureRange();
    void OnEasyNotes();
    void RefreshCurrentPage();
    void RefreshEntireScore();
    // The tempo played at (the main toolbar's percent) becomes the song's, the percent 100.
    void KeepAdjustedTempo();
    BOOL IsPlayNotesWhenSelected() const { return m_bPlayNotesWhenSelected; }
    BOOL AreOrnamentsShown() const;
    // The layout marks: objects of the score marked for the page-layout palettes.
    void SetLayoutMarkMode(BOOL bMode);
    BOOL GetLayoutMarkMode() const { return m_bLayoutMarkMode; }
    // The page-layout palette (1609) is the current palette.
    BOOL IsLayoutPaletteShown() const;
    // The palettes entered or left a page-layout palette: the layout marks follow the
    // current palette (on with either page-layout palette), and the score's
    // print-selection display with them.
    void OnPaletteChanged();
    // Marks the score's objects for the layout-mark mode as it stands.
    void ApplyLayoutMarks();

    // ---- Clean-up and split commands (ViewCleanup.cpp)
    // Removes short rests and/or overlaps of notes in the region or the selection.
    void RemoveRestsAndOverlaps(BOOL bRests, BOOL bOverlaps, const char* pszLabel);
    void OnRemoveInaudibleNotes();
    // The note filter of the kind (0: chosen in the dialog); bDirect selects at once when
    // there is a region.
    void FilterNotes(int nKind, BOOL bDirect);
    QV::CTrack* ChooseTrackToSplit(const char* pszTitle);
    void OnSplitHands();
    void OnSplitDrums();
    void OnSplitMelody();
    // The minimum rest kept by Remove rests, in ticks (the program's setting).
    static int GetMinRestKept();
    static void SetMinRestKept(int nTicks);
    static int s_nMinRestKept;
    // After a split the pages go and every measure is engraved again.
    void DropPagesForNewStaves();
    // The staves of the split's tracks, in order, take the split staff's place (when the
    // part still shows the split track there).
    void ReplaceSplitStaff(QV::CStaffDescription* pSplitStaff, QV::CTrack* pSplit,
                           const std::vector<QV::CTrack*>& parts);

protected:
    // A drawing context on the device at the view's zoom, origin and display options
    // (owning the device when bOwnsDC is set); null when the music font cannot be had.
    QV::CDurevaDC* MakeDurevaDC(CDC* pDC, BOOL bOwnsDC);
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // Sets the current page measure (-1: none) without redrawing.
    void SetCurrentPageMeasure(int nMeasure) { m_nCurrentPage = nMeasure; }
    void PlaceScrollBars();
    void FreeLayoutDC();
    // WM_PREPARE_SING_ALONG: unless the song plays, the wizard when some track has lyrics.
    void OnPrepareSingAlong();
    // WM_TRACK_MUTING_CHANGED, which is also the device configuration's change
    // (WM_MIDI_CONFIG_CHANGED): the muting follows the staves, and an open single-staff
    // setup dialog hears of it.
    void OnTrackMutingChanged();
    // The page commands' handlers and their update handlers (ViewPages.cpp).
    void RegisterPageCommands();
    // The common first steps of both layouts: the layout window size (kept; when it is
    // 0 either way: null), the layout's drawing context, off the list of live contexts
    // (bLimitZoom: the zoom limit right after it) and the page size.
    QV::CDurevaDC* PrepareLayout(BOOL bLimitZoom, BOOL* pPageSizeChanged);
    // The zoom or ruler change: lays out again in window view, shows the centre measure.
    void LayOutAroundCentre(int nCentreMeasure, BOOL bTakeFocus);
    void GoToMeasureAfterCommand(const QV::CLocation& location);
    // The page holding the measure becomes current, keeping the scroll position.
    BOOL GoToPageOfMeasure(int nMeasure);

    // ---- Playback from the view (ViewPlayback.cpp)
    static constexpr UINT_PTR kFollowingTimer = 100;
    static constexpr UINT_PTR kPracticeTimer = 101;
    void InitPlayback();
    // Space and Shift+Space; FALSE for other keys.
    BOOL OnPlaybackKey(QKeyEvent* pEvent);
    BOOL OnPlaybackTimer(UINT_PTR nIDEvent);
    void OnPlaybackEndedUI();
    int IsStaffInWholeStaffRange(QV::CTrack* pTrack) const;
    LRESULT OnPlaybackHighlight(WPARAM wParam, LPARAM lParam);
    LRESULT OnPlaybackPosition(WPARAM wParam, LPARAM lParam);
    LRESULT OnPlaybackStopped(WPARAM wParam, LPARAM lParam);
    BOOL m_bFollowingPaused = FALSE;
    BOOL m_bDialogOpen = FALSE;
    BOOL m_bStaffSetupRunning = FALSE;
    HWND m_hOpenStaffSetup = nullptr;
    // The first measure of the system that holds the playing measure (-1 none): compared,
    // never followed, so a new layout cannot leave it dangling.
    int m_nPlaybackSystem = -1;
    QV::CTrack* m_pFocusTrack = nullptr;
    int m_nFocusStaffDistance = 0;
    BOOL m_bCloseAfterPlayback = FALSE;
    // The input window of the take being recorded (null when not recording).
    std::unique_ptr<CRecordInputWindow> m_pRecordWindow;
    int m_nEchoedNotes = 0;
    // Whether the metronome clicks during the take (the playback's setting is not used).
    BOOL m_bRecordingMetronome = TRUE;
    void* m_pPlaybackCallerData = nullptr;
    HWND m_hPlaybackNotifyWnd = nullptr;
    int m_nPracticeLoopsRemaining = 0;
    CPracticeState m_practice;
    void InitPracticeCommands();
    void OnPracticeTimer();
    int m_nStoredPlaybackVolume = 50;

    std::unique_ptr<QV::CScore> m_pScore;
    QV::CPage* m_pDrawnPage = nullptr;
    int m_nCurrentPage = -1;
    BOOL m_bPageView = FALSE;
    BOOL m_bInitialised = FALSE;
    // The engine's text of the layout failure last told in a message, until a layout works.
    std::string m_strLayoutFailureTold;
    // The tracks of the song's staves, in order, when the view last laid out: an undo that
    // gives back or takes away a staff changes the top staff that shows the conductor's
    // marks.
    std::vector<const QV::CTrack*> m_staffTracksLaidOut;
    // The serial number of the newest undo step when the view's last command began (0:
    // none).
    std::uint64_t m_nStepBeforeCommand = 0;
    // While a command's end lays out its change: where a layout failure's text is kept
    // for the document instead of being told.
    CLayoutFailure* m_pLayoutFailureKept = nullptr;
    BOOL m_bHScroll = FALSE;
    BOOL m_bVScroll = FALSE;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    int m_nZoom = 64;
    int m_nZoomPercent = 100;
    int m_nRulerSpacing = 8;
    SIZE m_layoutSize{0, 0};
    int m_nHLine = 10, m_nHPage = 100, m_nVLine = 10, m_nVPage = 100;
    int m_nWheelAccumulator = 0;
    QV::CLocation m_playbackPosition;
    // The picture must be made again before the surface is shown.
    bool m_bPictureStale = true;
    // The layout's drawing context: the repagination worker borrows it while it runs.
    QV::CDurevaDC* m_pLayoutDC = nullptr;
    CWindowSurface m_surface;
    CPlaybackCursor m_cursor{this};
    CStaffMarginControls m_staffControls;
    QScrollBar* m_pHBar = nullptr;
    QScrollBar* m_pVBar = nullptr;
    bool m_bSettingBars = false;

    // ---- Printing and the page setup (ViewPrinting.cpp)
public:
    // File > Print: unless the song plays, the pages of the current part through the print
    // dialog. The dialog's PDF output is the way to a PDF file.
    void PrintScore();
    // Print direct: every page of the current part on the application's printer, with no
    // dialog; on PDF output the file is named after the song, beside it.
    void PrintScoreDirect();
    // The pages in the print preview.
    void PrintPreview();
    // Several parts in one go, the print dialog shown once; the part shown before and the
    // undo history come back afterwards.
    void OnPrintParts();
    // Page Setup (in window view page view comes first) and Print Setup.
    void OnPageSetupCommand();
    void OnPrintSetupCommand();
    // The steps of a print: the pages laid out and the range chosen (FALSE: nothing to
    // print), the printing flag, one page, and the view restored afterwards.
    BOOL OnPreparePrinting(CPrintInfo* pInfo);
    void OnBeginPrinting(CPrintInfo* pInfo);
    void OnPrint(QPainter* pPainter, CPrintInfo* pInfo);
    void OnEndPrinting(CPrintInfo* pInfo);
    // The print dialog (unless the print runs directly) and the odd or even start page;
    // above 0 when there is something to print.
    int PreparePrintRange(CPrintInfo* pInfo);
    BOOL IsPrinting() const { return m_bPrinting; }
    // All pages (0), odd (1) or even (2) pages only: the print dialog sets it.
    int GetOddEvenPages() const { return m_nOddEven; }
    // The page numbers the last print command put on paper, in order (every part's).
    const std::vector<int>& GetPrintedPages() const { return m_printedPages; }
    // How long a print runs before its progress shows (milliseconds).
    static int s_nPrintProgressDelayMs;

protected:
    void RegisterPrintCommands();
    // The print: the framework's loop over the chosen pages on the printer (the print
    // preview's, drawn at once without a dialog, when one is given), with a progress that
    // can be cancelled. FALSE when nothing was printed or the print was cancelled.
    BOOL OnFilePrint(QPrinter* pPreviewPrinter = nullptr, BOOL bDirect = FALSE);
    void RestoreAfterPrinting();
    // The PDF a print writes beside the song, named after it; empty for a song never saved.
    std::string PdfBesideSong() const;
    BOOL m_bPrintDirect = FALSE;
    BOOL m_bPrintSelectionSaved = FALSE;
    BOOL m_bPrintParts = FALSE;
    BOOL m_bFirstPart = FALSE;
    BOOL m_bWasInPageView = FALSE;
    BOOL m_bPrinting = FALSE;
    int m_nOddEven = 0;
    int m_nSavedPageMeasure = -1;
    POINT m_savedScroll{0, 0};
    std::vector<int> m_printedPages;

    // ---- The wheel, the scroll bars, the Page keys and the right button (ViewScroll.cpp)
public:
    // Scroll-bar codes of OnVScroll and OnHScroll (left and right are up and down).
    static constexpr UINT SB_LINEUP = 0;
    static constexpr UINT SB_LINEDOWN = 1;
    static constexpr UINT SB_PAGEUP = 2;
    static constexpr UINT SB_PAGEDOWN = 3;
    static constexpr UINT SB_THUMBPOSITION = 4;
    static constexpr UINT SB_THUMBTRACK = 5;
    static constexpr UINT SB_TOP = 6;
    static constexpr UINT SB_BOTTOM = 7;

    // A time of the line-scroll rule: whole seconds and the milliseconds within the second,
    // read from the process's monotonic millisecond clock (which tests set).
    struct CScrollTime {
        std::int64_t nSeconds = 0;
        int nMilliseconds = 0;
    };
    static CScrollTime ScrollClockNow();
    // Milliseconds from the last line scroll to now.
    int GetMsSinceLineScroll() const;

    // The wheel: delta positive away from the user. Scrolls while the page can move that
    // way; at the page's end four notches (480) in one direction turn the page. TRUE when
    // the wheel was used.
    BOOL OnMouseWheel(UINT nFlags, int zDelta, POINT pt);
    int GetWheelAccumulator() const { return m_nWheelAccumulator; }
    // The bars: line and page steps, the thumb, the ends; the vertical bar turns the page
    // at its ends.
    void OnVScroll(UINT nSBCode, UINT nPos);
    void OnHScroll(UINT nSBCode, UINT nPos);
    // Page Down (bDown) and Page Up: a screen at a time, the page turning at its ends.
    void ScrollByPage(BOOL bDown);
    // The view's keys in their order; FALSE leaves the key to the default handling.
    BOOL OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    // Toggles the mouse mode.
    void OnRButtonDown(UINT nFlags, POINT point);
    // An arrow key scrolls its bar one line that way.
    void ScrollForArrowKey(UINT nKey);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    // The left button's release, moves and leaving go to the tools (ViewToolHooks.h).
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;
    // Tool tips over the staff margin controls.
    bool event(QEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    // Taking the focus from another window makes this the frame's active score view and
    // brings the current tool and the palette to it; losing it deactivates the tool.
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    // The bars' actions become OnHScroll and OnVScroll codes.
    void ConnectScrollBarActions();
    // The mouse-mode manager of the view's main frame, or null.
    CMouseModeMgr* GetMouseModeMgr() const;
    BOOL IsLastPage() const;
    BOOL IsFirstPage() const;
    // Turns to the previous page and shows its bottom.
    void TurnToPreviousPageBottom();

    CScrollTime m_lastLineScroll = ScrollClockNow();

    // ---- The region and the selection (ViewSelection.cpp)
public:
    // Whether the main frame is in add mode (s_isAddMode answers first when set).
    BOOL IsFrameInAddMode() const;
    CRangeSelection& GetRangeSelection() { return m_region; }
    const CRangeSelection& GetRangeSelection() const { return m_region; }
    // A drag of the region ended with a region (nothing here; the recording view moves
    // its current location).
    virtual void OnRegionCompleted() {}
    // The complete region when bPreferRegion, else the region covering the selected
    // objects; TRUE when a region results.
    BOOL GetSelectionRange(BOOL bPreferRegion, QV::CTrack*& pFirst, QV::CTrack*& pLast,
                           QV::CLocation& start, QV::CLocation& end);
    // The region's first and last measure (the end measure less one when the end lies at
    // a measure's start), else the song's viewed range.
    void GetMeasureRange(int& nFirst, int& nLast) const;
    // Selects what the click or the sweep rectangle (logical units) covers.
    void SelectAt(QV::CDurevaDC* pDC, BOOL bAdd, RECT rect, POINT point, BOOL bToggle,
                  BOOL bSingleClick, BOOL bNotify);
    // One step of a sweep at the device point.
    void SweepSelect(int x, int y, BOOL bToggle, BOOL bNotify);
    // The select-mode press at the device point, Shift adding and toggling.
    void SelectModePress(POINT point, BOOL bShift);
    // Empties the object selection and the region (bReturnToMainPalette: the palette
    // follows).
    void ClearSelection(BOOL bReturnToMainPalette);
    // The press, move and release of the left button as the view dispatches them to the
    // margin buttons, the region, the tools and the selection; TRUE when taken.
    // nMods: kModShift, kModCtrl, kModAlt held.
    static constexpr UINT kModShift = 1;
    static constexpr UINT kModCtrl = 2;
    static constexpr UINT kModAlt = 4;
    BOOL OnLeftPress(POINT point, UINT nMods);
    BOOL OnLeftMove(POINT point, UINT nMods, BOOL bLeftDown);
    BOOL OnLeftRelease(POINT point, UINT nMods);
    void OnLeftDoubleClick(POINT point, UINT nMods);
    // The staff and location under the point: the playback position moves there
    // (continuing from it while playing) and the staff becomes the focus staff, as asked.
    // The staff (null where none) and the place under a point of the current page, at the
    // slice at or left of it; false without a page or a place there.
    bool LocateAt(POINT point, QV::CTrack*& pTrack, QV::CLocation& at);
    void SetPositionAt(POINT point, BOOL bSetPosition, BOOL bSetFocusStaff);
    // With R held the staff under the point becomes (or stops being) the play-along
    // staff; with S held the staff menu opens for it.
    void OnKeyAndClick(POINT point, BOOL bStaffMenu);
    // The sweep steps only after the mouse moved more than these since the last step.
    static constexpr int kSweepStepX = 4;
    static constexpr int kSweepStepY = 3;
    int GetSelectionClickFlag(int i) const { return m_bSelectionClick[i]; }

    // ---- The clipboard (ViewClipboard.cpp)
    // The program's music clipboard (s_pClipboard when set, else the application's);
    // null when there is none.
    static QV::CClipboard* GetMusicClipboard();
    static QV::CClipboard* s_pClipboard;
    void OnEditCopy();
    void OnEditCut();
    void OnEditClear();
    void OnEditPaste();
    void OnPasteTempo();
    // Without a region to paste into: the system clipboard's text replaces the open editor's
    // text, or the text of the selected text object in one step.
    void PasteClipboardTextIntoText();
    void OnCopyLyrics();
    void OnPasteLyrics();
    // Puts the song's 8-bit text on the system clipboard (empty: empties it); FALSE when
    // there is no clipboard.
    static BOOL PutClipboardText(const std::string& text);
    // The system clipboard's text in the song's 8-bit form; FALSE when it holds none.
    static BOOL GetClipboardText(std::string& text);
    // The text of the first selected object, when it carries one, onto the system clipboard;
    // answers that object, or null when there is none or the clipboard took nothing.
    QV::CNotation* CopySelectedTextToClipboard();
    static const char* const kRegionMessage;
    // What the region's clipboard commands act on: in graph mode only the shown graph's
    // events (the tempo graph's on the conductor), else everything on the region's staves.
    struct RegionClipTarget {
        QV::CEditRangeOptions options;
        QV::CTrack* pFirst = nullptr;
        QV::CTrack* pLast = nullptr;
        bool bTempo = false;
    };
    RegionClipTarget GetRegionClipTarget();

    // ---- Typing texts in place (ViewTextEditing.cpp)
    CEditTextCtl& GetTextEditor();
    BOOL IsTextBeingEdited() const;
    // Commits an open edit.
    void EndTextEditing();
    // Opens the editor on the track's lyric at the location (a new syllable when there is
    // none), on the verse's line.
    BOOL EditLyricAt(QV::CTrack* pTrack, const QV::CLocation& location, int nVerse);
    // Tab in a lyric: this syllable is committed and the next (bBackward: the previous)
    // note's opens.
    void OnLyricKey(BOOL bBackward, int nVerse);

    // ---- Song, measure and staff commands (ViewStaffCommands.cpp)
    // A staff's margin button (the play, solo, setup and select buttons).
    BOOL OnStaffControlPress(POINT point, BOOL bShift, BOOL bDoubleClick);
    void ToggleStaffPlay(QV::CStaffDescription* pStaff);
    void ToggleStaffSolo(QV::CStaffDescription* pStaff);
    void TogglePlayAlongStaff(QV::CStaffDescription* pStaff);
    void PlayAllStaves();
    // Every staff of the part shown: an arrangement that shows them all becomes current.
    void ShowAllStaves();
    // ---- Measures, staves and parts (ViewSongCommands.cpp)
    void OnInsertMeasures();
    void OnDeleteMeasures();
    void OnDeleteStaff();
    // A copy of the chosen staff right after it (its notes, performance and settings).
    void OnCloneStaff();
    // Every chord name of the score, after the user agrees.
    void OnRemoveChordNames();
    void OnClonePart();
    void OnSelectPart();
    void OnStaffProperties();
    void OnAddStaff();
    void OnReTranscribe();
    void OnCopyLyricsBetweenStaves();
    void OnStaffSetup();
    // Leaves the current tool when it holds an unfinished edit, before a command that
    // changes the staves it works on.
    void DeactivateToolOnRequest();
    // The view's own hide-empty-staves option (the staves are not hidden while the staff
    // margin controls show), handed to the layout with the song's flag.
    BOOL GetHideEmptyStavesOption() const { return m_bHideEmptyStavesOption; }
    void SetHideEmptyStavesOption(BOOL bOption) { m_bHideEmptyStavesOption = bOption; }
    // The layout hides no empty staff while the staff controls show in window view and the
    // option "Do not hide empty staves when staff controls are shown" is on.
    BOOL KeepsEmptyStavesForControls() const;
    // The setup dialog of one staff. Without an open command of the caller's (no undo
    // manager given, or none open in it) it runs in a command of its own, "Staff Setup
    // (name)", refused while playing, which OK closes and Cancel abandons. Answers whether
    // the dialog was confirmed.
    BOOL SetupOneStaff(QV::CTrack* pTrack, CUndoManager* pUndo);
    void OnDeletePart();
    void OnSelectRegion();
    void OnCopyStaffSettings();
    void OnPasteStaffSettings();
    // The staff of a region of one staff, else the one the staff chooser gives.
    QV::CTrack* ChooseStaffForSettings(const char* pszPrompt);
    // The staff of a region of one whole staff, else null.
    QV::CTrack* GetSingleWholeStaff() const;
    // TRUE with a region of whole staves that holds more than one staff.
    BOOL HasSeveralWholeStaves() const;
    // The staff margin control under the device point, in window view with the controls
    // shown: its tip's string id (its text and the button's rectangle given back), else -1.
    int OnToolHitTest(POINT point, std::string& text, RECT& rect);
    // The status bar's texts for the mouse pointer at the device point: the staff's name and
    // the position as measure/beat/tick (while playing, the playback position only).
    void GetPointerStatusText(POINT point, std::string& staff, std::string& position);
    // The same at the pointer, when it lies inside the view (else both empty).
    void GetPointerStatusText(std::string& staff, std::string& position);
    // Pops up the staff menu for the staff at the pointer (s_showStaffMenu in its place
    // when set).
    void ShowStaffMenu(QV::CTrack* pTrack);
    static std::function<void(CQLView*, QV::CTrack*)> s_showStaffMenu;
    void HideStaves(BOOL bHide);
    // The staff the staff menu acts on.
    void SetClickedTrack(QV::CTrack* pTrack) { m_pClickedTrack = pTrack; }

protected:
    void RegisterSelectionCommands();
    void RegisterClipboardCommands();
    void RegisterStaffCommands();
    void RegisterSongCommands();
    void RegisterUndoStateCommands();
    void RegisterDisplayOptionCommands();
    void RegisterCleanupCommands();
    BOOL m_bPlayNotesWhenSelected = TRUE;
    std::vector<std::unique_ptr<QV::CNotationPtr>> m_undoSelection;
    BOOL m_bLayoutMarkMode = FALSE;
    BOOL m_bHideEmptyStavesOption = FALSE;
    // The dialogs' library's commands (EditDialogs.h).
    void RegisterDialogCommands();
    // The song's devices reset, the highlights cleared, the notation updated.
    void AfterStaffSoundChange();
    // Each track but the conductor is muted exactly while its staff is silent. Muting
    // keeps no undo step, so it is brought in line again after an undo or a redo.
    void SyncMutingWithStaves();
    // The play-along flags toggled for the staff, the muting following.
    void SetPlayAlongFlags(QV::CStaffDescription* pStaff);
    QV::CTrack* m_pClickedTrack = nullptr;
    // The staff whose setup button is drawn pressed while its dialog runs.
    QV::CTrack* m_pSetupButtonTrack = nullptr;
    CRangeSelection m_region{this};
    BOOL m_bSelectionClick[2] = {TRUE, TRUE};
    POINT m_sweepAnchor{0, 0};
    POINT m_lastSweep{0, 0};
    BOOL m_bSweeping = FALSE;
    // Ctrl is held with the key being handled.
    BOOL m_bCtrlInKey = FALSE;
    std::unique_ptr<CEditTextCtl> m_pTextEditor;
};

// The clef of a staff the user adds: percussion for a one-line drum staff, bass for an
// instrument whose range lies below middle C and for a keyboard's second staff under its
// treble staff (the staff above, pAbove, plays the same program), else treble.
int ClefForAddedStaff(const QV::CTrack* pTrack, const QV::CTrack* pAbove);
