// The score view's wheel, scroll bars, Page keys, the keys held with them and the right
// button.
//
// Page turning by scrolling: at the bottom of a page, going down turns to the next page and
// shows its top; at the top (position below 1), going up turns to the previous page and
// shows its bottom. A turn that follows a line scroll by less than 500 ms is refused, so a
// run of line scrolls stops at the page's end instead of running on into the next page.
// The wheel turns only after four notches (480) in one direction at a page's end.
#include "app/view/QLView.h"
#include "app/view/ViewToolHooks.h"

#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/PlaybackCommands.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/frames/MouseModes.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "platform/midi/MidiClock.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/HeldKeys.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace QV;

namespace {

// The wheel delta of four notches: a page turns at the page's end.
constexpr int kWheelTurnDelta = 480;
// A page turn this soon after a line scroll is refused.
constexpr int kLineScrollGuardMs = 500;

struct ScrollContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};

bool KeyHeld(int nVirtKey) {
    return GetKeyState(nVirtKey) < 0;
}

UINT ModsOf(Qt::KeyboardModifiers modifiers) {
    UINT n = 0;
    if (modifiers & Qt::ShiftModifier)
        n |= CQLView::kModShift;
    if (modifiers & Qt::ControlModifier)
        n |= CQLView::kModCtrl;
    if (modifiers & Qt::AltModifier)
        n |= CQLView::kModAlt;
    return n;
}

// The main frame of a view: its child frame's frame, else the application's.
CMainFrame* MainFrameOf(const CView* pView) {
    if (CMDIChildWnd* pChild = pView->GetParentFrame()) {
        if (auto* pFrame = dynamic_cast<CMainFrame*>(pChild->GetMDIFrame()))
            return pFrame;
    }
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

// Runs one of the view's commands when it is enabled; FALSE when it is not there or
// disabled.
BOOL RunEnabledCommand(CView* pView, UINT nID) {
    if (!pView->OnCmdMsg(nID, CmdCode::Probe, nullptr))
        return FALSE;
    CCmdUI ui(nID);
    pView->OnCmdMsg(nID, CmdCode::UpdateUI, &ui);
    if (ui.m_enabled.has_value() && !*ui.m_enabled)
        return FALSE;
    return pView->OnCmdMsg(nID, CmdCode::Command, nullptr);
}

} // namespace

// ---- The clock of the line-scroll rule

CQLView::CScrollTime CQLView::ScrollClockNow() {
    const std::uint64_t ms = GetMidiClock().NowMs();
    return CScrollTime{static_cast<std::int64_t>(ms / 1000), static_cast<int>(ms % 1000)};
}

int CQLView::GetMsSinceLineScroll() const {
    // Whole seconds times 1000 plus the difference of the millisecond fields. The seconds
    // are counted from the clock's start, not within a minute, so the difference stays
    // right when a minute turns.
    const CScrollTime now = ScrollClockNow();
    const std::int64_t ms = (now.nSeconds - m_lastLineScroll.nSeconds) * 1000 +
                            (now.nMilliseconds - m_lastLineScroll.nMilliseconds);
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 1 << 30));
}

// ---- Frame and pages

BOOL CQLView::IsFrameInAddMode() const {
    if (s_isAddMode)
        return s_isAddMode() ? TRUE : FALSE;
    CMainFrame* pFrame = MainFrameOf(this);
    return pFrame != nullptr ? pFrame->IsAddMode() : FALSE;
}

CMouseModeMgr* CQLView::GetMouseModeMgr() const {
    auto* pFrame = dynamic_cast<CTunewrightMainFrame*>(MainFrameOf(this));
    return pFrame != nullptr ? &pFrame->GetMouseModeMgr() : nullptr;
}

BOOL CQLView::IsFirstPage() const {
    CPage* pPage = GetCurrentPage();
    return pPage != nullptr && pPage->GetIndex() == 0 ? TRUE : FALSE;
}

BOOL CQLView::IsLastPage() const {
    CPage* pPage = GetCurrentPage();
    return pPage != nullptr && pPage->GetIndex() >= m_pScore->GetPageCount() - 1 ? TRUE : FALSE;
}

void CQLView::TurnToPreviousPageBottom() {
    const int nBefore = m_nCurrentPage;
    PreviousPage();
    if (m_nCurrentPage == nBefore)
        return;
    if (m_bVScroll)
        ScrollTo(GetScrollPositions().x, m_pVBar->maximum(), FALSE);
    InvalidateScore(TRUE);
}

// ---- The wheel

BOOL CQLView::OnMouseWheel(UINT, int zDelta, POINT) {
    if (GetCurrentPage() == nullptr || zDelta == 0)
        return FALSE;
    if (m_bVScroll) {
        const int nPos = m_pVBar->value();
        const int nEnd = m_pVBar->maximum(); // the range less the page
        if ((zDelta > 0 && nPos >= 1) || (zDelta < 0 && nPos < nEnd)) {
            std::unique_ptr<CDurevaDC, ScrollContextDeleter> dc(CreateDurevaDC());
            if (!dc)
                return FALSE;
            // A quarter of the client's width (its width, not its height), at most four
            // vertical line units of the drawing context.
            const int nStep =
                std::min<int>(GetClientSize().cx / 4, 4 * dc->Metrics().staffSpaceDev);
            dc.reset();
            ScrollTo(GetScrollPositions().x, zDelta > 0 ? nPos - nStep : nPos + nStep, TRUE);
            m_nWheelAccumulator = 0;
            return TRUE;
        }
    }
    m_nWheelAccumulator += zDelta;
    if (std::abs(m_nWheelAccumulator) < kWheelTurnDelta) {
        if ((m_nWheelAccumulator < 0) != (zDelta < 0))
            m_nWheelAccumulator = zDelta;
        return FALSE;
    }
    if (GetMsSinceLineScroll() < kLineScrollGuardMs)
        return FALSE;
    if (m_nWheelAccumulator > 0) {
        if (!IsFirstPage())
            TurnToPreviousPageBottom();
    } else {
        NextPage();
    }
    m_nWheelAccumulator = 0;
    return TRUE;
}

void CQLView::wheelEvent(QWheelEvent* pEvent) {
    const QPoint at = pEvent->position().toPoint();
    OnMouseWheel(0, pEvent->angleDelta().y(), POINT{at.x(), at.y()});
    // The wheel over the score never scrolls the windows around it.
    pEvent->accept();
}

// ---- The scroll bars

void CQLView::OnVScroll(UINT nSBCode, UINT nPos) {
    if (GetCurrentPage() == nullptr || !m_bVScroll)
        return;
    const int nEnd = m_pVBar->maximum();
    int y = m_pVBar->value();
    switch (nSBCode) {
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        if (y >= nEnd) {
            if (nSBCode == SB_LINEDOWN && GetMsSinceLineScroll() < kLineScrollGuardMs)
                return;
            if (!IsLastPage())
                NextPage();
            return;
        }
        if (nSBCode == SB_LINEDOWN) {
            y += m_nVLine;
            m_lastLineScroll = ScrollClockNow();
        } else {
            y += m_nVPage;
        }
        break;
    case SB_LINEUP:
    case SB_PAGEUP:
        if (y < 1) {
            if (nSBCode == SB_LINEUP && GetMsSinceLineScroll() < kLineScrollGuardMs)
                return;
            if (!IsFirstPage())
                TurnToPreviousPageBottom();
            return;
        }
        if (nSBCode == SB_LINEUP) {
            y -= m_nVLine;
            m_lastLineScroll = ScrollClockNow();
        } else {
            y -= m_nVPage;
        }
        break;
    case SB_THUMBTRACK:
        y = static_cast<int>(nPos);
        break;
    case SB_TOP:
        y = 0;
        break;
    case SB_BOTTOM:
        y = nEnd;
        break;
    default:
        break;
    }
    ScrollTo(GetScrollPositions().x, std::clamp(y, 0, nEnd), TRUE);
}

void CQLView::OnHScroll(UINT nSBCode, UINT nPos) {
    if (GetCurrentPage() == nullptr || !m_bHScroll)
        return;
    const int nEnd = m_pHBar->maximum();
    int x = m_pHBar->value();
    switch (nSBCode) {
    case SB_LINEUP:
        x -= m_nHLine;
        break;
    case SB_LINEDOWN:
        x += m_nHLine;
        break;
    case SB_PAGEUP:
        x -= m_nHPage;
        break;
    case SB_PAGEDOWN:
        x += m_nHPage;
        break;
    case SB_THUMBTRACK:
        x = static_cast<int>(nPos);
        break;
    case SB_TOP:
        x = 0;
        break;
    case SB_BOTTOM:
        x = nEnd;
        break;
    default:
        break;
    }
    ScrollTo(std::clamp(x, 0, nEnd), GetScrollPositions().y, TRUE);
}

void CQLView::ConnectScrollBarActions() {
    for (QScrollBar* pBar : {m_pHBar, m_pVBar}) {
        QObject::connect(pBar, &QAbstractSlider::actionTriggered, this, [this, pBar](int action) {
            UINT nCode = 0;
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                nCode = SB_LINEUP;
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                nCode = SB_LINEDOWN;
                break;
            case QAbstractSlider::SliderPageStepSub:
                nCode = SB_PAGEUP;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                nCode = SB_PAGEDOWN;
                break;
            case QAbstractSlider::SliderToMinimum:
                nCode = SB_TOP;
                break;
            case QAbstractSlider::SliderToMaximum:
                nCode = SB_BOTTOM;
                break;
            case QAbstractSlider::SliderMove:
                nCode = SB_THUMBTRACK;
                break;
            default:
                return;
            }
            // The bar proposes its own position; the view decides. The slider is put back
            // where the view stands, so that the bar's own step is not applied after this.
            const UINT nPos = static_cast<UINT>(std::max(0, pBar->sliderPosition()));
            if (pBar == m_pVBar)
                OnVScroll(nCode, nPos);
            else
                OnHScroll(nCode, nPos);
            m_bSettingBars = true;
            pBar->setSliderPosition(pBar->value());
            m_bSettingBars = false;
        });
    }
}

// ---- Page Down and Page Up

void CQLView::ScrollByPage(BOOL bDown) {
    if (GetCurrentPage() == nullptr)
        return;
    // With a selected object of a track, or a range selection, the key turns the page at
    // once, and the page turn keeps that staff in place.
    bool bTrackSelected = m_region.GetState() != CRangeSelection::kNone;
    if (CSelectedNotationList* pSelection = m_pScore->GetSelection()) {
        for (CNotation* pObject : pSelection->GetSelectedObjects()) {
            if (pObject != nullptr && pObject->GetStaffContext() != nullptr) {
                bTrackSelected = true;
                break;
            }
        }
    }
    if (bTrackSelected || !m_bVScroll) {
        if (bDown)
            NextPage();
        else
            PreviousPage();
        return;
    }
    const int nEnd = m_pVBar->maximum();
    const int y = m_pVBar->value();
    const bool bGuarded = GetMsSinceLineScroll() < kLineScrollGuardMs;
    if (bDown && y >= nEnd) {
        if (!bGuarded && !IsLastPage())
            NextPage();
        return;
    }
    if (!bDown && y < 1) {
        if (!bGuarded && !IsFirstPage())
            TurnToPreviousPageBottom();
        return;
    }
    ScrollTo(GetScrollPositions().x, std::clamp(bDown ? y + m_nVPage : y - m_nVPage, 0, nEnd),
             TRUE);
}

// ---- Keys

void CQLView::ScrollForArrowKey(UINT nKey) {
    switch (nKey) {
    case VK_LEFT:
        OnHScroll(SB_LINEUP, 0);
        break;
    case VK_RIGHT:
        OnHScroll(SB_LINEDOWN, 0);
        break;
    case VK_UP:
        OnVScroll(SB_LINEUP, 0);
        break;
    case VK_DOWN:
        OnVScroll(SB_LINEDOWN, 0);
        break;
    default:
        break;
    }
}

BOOL CQLView::OnKeyDown(UINT nChar, UINT, UINT) {
    const int nKey = static_cast<int>(nChar);
    // Ctrl+C copies and Ctrl+V pastes.
    if ((m_bCtrlInKey || KeyHeld(VK_CONTROL)) && (nKey == 'C' || nKey == 'V')) {
        RunEnabledCommand(this, nKey == 'C' ? ID_EDIT_COPY : ID_EDIT_PASTE);
        return TRUE;
    }
    // Ctrl with an arrow scrolls a line that way; Ctrl+Up and Ctrl+Down over selected notes
    // go on to the note tool, which changes their pitch.
    if ((m_bCtrlInKey || KeyHeld(VK_CONTROL)) &&
        (nKey == VK_LEFT || nKey == VK_RIGHT || nKey == VK_UP || nKey == VK_DOWN)) {
        if ((nKey == VK_UP || nKey == VK_DOWN) && m_pScore != nullptr &&
            m_pScore->GetSelection()->HasSelectedOfClass(RUNTIME_CLASS(CNoteHead)))
            return FALSE;
        ScrollForArrowKey(static_cast<UINT>(nKey));
        return TRUE;
    }
    // The volume (V) and tempo (T) steps, zoom (Z) and the ruler-mark spacing (S) with the
    // arrows and Enter.
    const bool bArrowOrEnter = nKey == VK_RETURN || nKey == VK_LEFT || nKey == VK_RIGHT ||
                               nKey == VK_UP || nKey == VK_DOWN;
    if (bArrowOrEnter) {
        // The held letter, and its command for Enter, for Left or Down, for Up or Right.
        static const struct {
            int nHeld;
            UINT nReset, nLess, nMore;
        } kHeldSteps[] = {
            {'V', ID_VOLUME_RESET, ID_VOLUME_DOWN, ID_VOLUME_UP},
            {'T', ID_TEMPO_RESET, ID_TEMPO_DOWN, ID_TEMPO_UP},
            {'Z', ID_VIEW_NO_ZOOM, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT},
            {'S', ID_RULER_SPACING_DEFAULT, ID_RULER_SPACING_DECREASE, ID_RULER_SPACING_INCREASE}};
        const bool bLessKey = nKey == VK_LEFT || nKey == VK_DOWN;
        for (const auto& step : kHeldSteps) {
            if (!KeyHeld(step.nHeld))
                continue;
            const UINT nID = nKey == VK_RETURN ? step.nReset : bLessKey ? step.nLess : step.nMore;
            if (RunEnabledCommand(this, nID))
                return TRUE;
        }
    }
    switch (nKey) {
    case VK_NEXT:
    case VK_PRIOR:
        if (KeyHeld('P'))
            return FALSE;
        if (KeyHeld(VK_SHIFT)) {
            if (nKey == VK_NEXT)
                NextPage();
            else
                PreviousPage();
        } else {
            ScrollByPage(nKey == VK_NEXT ? TRUE : FALSE);
        }
        return TRUE;
    case VK_RETURN:
        if (KeyHeld(VK_F1 + 2) || KeyHeld('R')) {
            if (CMouseModeMgr* pModes = GetMouseModeMgr()) {
                pModes->SetMode(CMouseModeMgr::kAddMode2);
                return TRUE;
            }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void CQLView::keyPressEvent(QKeyEvent* pEvent) {
    const int nKey = CHeldKeys::VirtualKeyFromQtKey(pEvent->key());
    // A key ends a running handle drag first (Shift, Ctrl and Alt alone do not).
    if (m_bHandleDragRunning && nKey != VK_SHIFT && nKey != VK_CONTROL && nKey != VK_MENU)
        FinishHandleDrag();
    const BOOL bShift = (pEvent->modifiers() & Qt::ShiftModifier) ? TRUE : FALSE;
    const BOOL bCtrl = (pEvent->modifiers() & Qt::ControlModifier) ? TRUE : FALSE;
    const UINT nRepCnt = pEvent->isAutoRepeat() ? 2 : 1;
    CViewToolHooks& tools = ViewToolHooks();
    m_bCtrlInKey = bCtrl;
    const BOOL bTaken = nKey != 0 && OnKeyDown(static_cast<UINT>(nKey), 1, 0);
    m_bCtrlInKey = FALSE;
    if (bTaken) {
        pEvent->accept();
        return;
    }
    if (nKey != 0 && tools.onKeyDown &&
        tools.onKeyDown(this, static_cast<UINT>(nKey), nRepCnt, bShift, bCtrl)) {
        pEvent->accept();
        return;
    }
    // Esc that nothing else took: the selection and the region go. (Enter goes on to the
    // typed characters, which end typed commands with it.)
    if (nKey == VK_ESCAPE && !bShift && !bCtrl) {
        ClearSelection(TRUE);
        pEvent->accept();
        return;
    }
    // Space and Shift+Space start and stop playback.
    if (OnPlaybackKey(pEvent)) {
        pEvent->accept();
        return;
    }
    // The typed character: Shift+Enter types 13, Backspace 8.
    const QByteArray typed = QString(pEvent->text()).toLatin1();
    UINT nChar = typed.size() == 1 ? static_cast<unsigned char>(typed[0]) : 0;
    if (nChar == 0 && (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter))
        nChar = 13;
    if (nChar != 0 && !bCtrl && tools.onChar && tools.onChar(this, nChar, nRepCnt, bShift, bCtrl)) {
        pEvent->accept();
        return;
    }
    CView::keyPressEvent(pEvent);
}

// ---- The right button and the cursor of the mouse mode

void CQLView::OnRButtonDown(UINT, POINT) {
    FinishHandleDrag();
    // While a text is edited in place the button commits the edit; else it toggles the
    // mouse mode.
    if (IsTextBeingEdited()) {
        EndTextEditing();
        return;
    }
    if (CMouseModeMgr* pModes = GetMouseModeMgr())
        pModes->OnToggleMode();
}

void CQLView::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::RightButton) {
        const QPoint at = pEvent->position().toPoint();
        OnRButtonDown(0, POINT{at.x(), at.y()});
        pEvent->accept();
        return;
    }
    if (pEvent->button() == Qt::LeftButton) {
        const QPoint at = pEvent->position().toPoint();
        if (OnLeftPress(POINT{at.x(), at.y()}, ModsOf(pEvent->modifiers()))) {
            pEvent->accept();
            return;
        }
    }
    CView::mousePressEvent(pEvent);
}

void CQLView::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton) {
        const QPoint at = pEvent->position().toPoint();
        OnLeftDoubleClick(POINT{at.x(), at.y()}, ModsOf(pEvent->modifiers()));
        pEvent->accept();
        return;
    }
    CView::mouseDoubleClickEvent(pEvent);
}

void CQLView::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton) {
        const QPoint at = pEvent->position().toPoint();
        if (OnLeftRelease(POINT{at.x(), at.y()}, ModsOf(pEvent->modifiers()))) {
            pEvent->accept();
            return;
        }
    }
    if (pEvent->button() == Qt::LeftButton && ViewToolHooks().onLButtonUp) {
        const QPoint at = pEvent->position().toPoint();
        if (ViewToolHooks().onLButtonUp(this, 0, POINT{at.x(), at.y()})) {
            pEvent->accept();
            return;
        }
    }
    CView::mouseReleaseEvent(pEvent);
}

void CQLView::mouseMoveEvent(QMouseEvent* pEvent) {
    {
        const QPoint at = pEvent->position().toPoint();
        if (OnLeftMove(POINT{at.x(), at.y()}, ModsOf(pEvent->modifiers()),
                       (pEvent->buttons() & Qt::LeftButton) ? TRUE : FALSE)) {
            CView::mouseMoveEvent(pEvent);
            return;
        }
    }
    if (ViewToolHooks().onMouseMove) {
        const QPoint at = pEvent->position().toPoint();
        ViewToolHooks().onMouseMove(this, 0, POINT{at.x(), at.y()});
    }
    CView::mouseMoveEvent(pEvent);
}

void CQLView::leaveEvent(QEvent* pEvent) {
    if (ViewToolHooks().onMouseLeave)
        ViewToolHooks().onMouseLeave(this);
    CView::leaveEvent(pEvent);
}

void CQLView::enterEvent(QEnterEvent* pEvent) {
    if (CMouseModeMgr* pModes = GetMouseModeMgr())
        pModes->UpdateCursor(this);
    CView::enterEvent(pEvent);
}
