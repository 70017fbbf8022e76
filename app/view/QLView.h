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
#include "app/view/PlaybackCursor.h"
#include "engine/song/music/Location.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowSurface.h"

#include <cstdint>
#include <functional>
#include <memory>

class CDC;
class CMouseModeMgr;
class QEnterEvent;
class QKeyEvent;
class QMouseEvent;
class QScrollBar;

namespace QV {
class CDurevaDC;
class CPage;
class CScore;
class CSong;
class CStaffArrangement;
} // namespace QV

// What a view needs of its document: the song it shows. The song document implements it.
class CSongViewSource {
public:
    virtual ~CSongViewSource() = default;
    virtual QV::CSong* GetViewSong() = 0;
};

// The update hint 1 object: the measure the command passed to its end.
class CUpdateHintDoEngraving : public CObject {
public:
    explicit CUpdateHintDoEngraving(int nMeasure) : m_nMeasure(nMeasure) {}
    int m_nMeasure;
};

// The view's own state in a transaction: the page shown and the scroll position.
class CQLViewUndoSnapshot : public CUndoSnapshot {
public:
    int m_nCurrentPage = -1;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
};

// Messages of the view to itself.
inline constexpr UINT WM_VIEW_BEEP = 0x473;
inline constexpr UINT WM_VIEW_TAKE_FOCUS = 0x47F;

class CQLView : public CView, public CUndoObj {
public:
    CQLView();
    ~CQLView() override;

    // ---- Framework operations
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    // Paints the current page into the off-screen picture and copies it to the device
    // context (the window surface's). Without a current page nothing is drawn.
    virtual void OnDraw(CDC* pDC);

    // ---- Own operations
    // Draws the page; the base draws nothing (the edition view draws the notation).
    virtual void DrawPage(QV::CPage* pPage, QV::CDurevaDC* pDC, const RECT* pClip, int nFlags);
    // The measure of the first selected object, -1 when nothing is selected.
    virtual int GetSelectionMeasure() const { return -1; }
    // Engraves the song's view range and lays the pages out for the window; keeps the
    // current page (-1: the first page) and sets up the scroll bars.
    virtual void Relayout(int nFromMeasure, int nFlag, BOOL bKeepPosition);
    virtual BOOL IsRecording() const { return FALSE; }

    // ---- The command protocol
    BOOL BeginCommand(const char* pszLabel, int nKind = 0, BOOL bForce = FALSE,
                      BOOL bRefuseWhilePlaying = FALSE);
    int EndCommandAndReengrave(int nFromMeasure, BOOL bFlag, BOOL bForce);
    int EndCommandAndReengraveNoView(int nFromMeasure, BOOL bFlag);
    void CommitViewUndoState();
    void EndCommand(BOOL bForce);

    // ---- Core queries
    QV::CSong* GetSong() const;
    QV::CScore* GetScore() const { return m_pScore.get(); }
    QV::CStaffArrangement* GetStaffArrangement() const;
    // The laid-out page holding the current-page measure; null when there is none.
    QV::CPage* GetCurrentPage() const;
    int GetCurrentPageMeasure() const { return m_nCurrentPage; }
    // The current page's index or -1, the page count or -1 while repagination runs.
    void GetPageStatus(int& nCurrent, int& nCount) const;
    // Marks the off-screen picture invalid and the whole client area for repainting.
    void InvalidateScore(BOOL bErase = TRUE);
    QV::CPage* GetDrawnPage() const { return m_pDrawnPage; }
    BOOL IsInitialised() const { return m_bInitialised; }
    void SetAutoSaveTimer(int nMinutes, BOOL bKillFirst);

    // Whether the song is playing; answered by the playback controller when there is one.
    static std::function<bool()> s_isPlaying;
    // Whether the main frame is in add mode (the mouse modes).
    static std::function<bool()> s_isAddMode;

    // ---- Drawing contexts (freed with QV::DeleteDurevaDC)
    QV::CDurevaDC* CreateDurevaDC();
    QV::CDurevaDC* CreateDurevaDCForDC(CDC* pDC);
    QV::CDurevaDC* CreateLayoutDurevaDC();
    void ApplyDisplayOptions(QV::CDurevaDC* pDC);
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

    CPlaybackCursor& GetPlaybackCursor() { return m_cursor; }

    // The retained window surface (the window's pixels).
    CWindowSurface& Surface() { return m_surface; }
    // Paints now what a paint event would paint.
    void PaintNow();

    // ---- Undo of the view's state
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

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

    std::unique_ptr<QV::CScore> m_pScore;
    QV::CPage* m_pDrawnPage = nullptr;
    int m_nCurrentPage = -1;
    BOOL m_bPageView = FALSE;
    BOOL m_bInitialised = FALSE;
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
    QScrollBar* m_pHBar = nullptr;
    QScrollBar* m_pVBar = nullptr;
    bool m_bSettingBars = false;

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

    // Page navigation.
    BOOL GoToPage(int nPage, BOOL bScrollToTop, BOOL bDeferred);
    void NextPage();
    void PreviousPage();

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    // The bars' actions become OnHScroll and OnVScroll codes.
    void ConnectScrollBarActions();
    // Whether the main frame is in add mode (s_isAddMode answers first when set).
    BOOL IsFrameInAddMode() const;
    // The mouse-mode manager of the view's main frame, or null.
    CMouseModeMgr* GetMouseModeMgr() const;
    BOOL IsLastPage() const;
    BOOL IsFirstPage() const;
    // Turns to the previous page and shows its bottom.
    void TurnToPreviousPageBottom();

    CScrollTime m_lastLineScroll = ScrollClockNow();
};
