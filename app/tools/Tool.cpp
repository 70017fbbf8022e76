/*
 * Gives every tool its default behaviour, so a derived tool overrides only what differs. Score,
 * song and selection are looked up afresh through the frame's active score view and come back null
 * when there is none, so callers test them. A mouse move runs the hit test, whose result stays in
 * the hit record, and then measures, saves the pixels under, and draws the feedback; the saved
 * pixels must go back before anything new is drawn. Typed characters gather in the tool manager
 * until they match an entry of the tool's key table, which is then sent to the frame as a command.
 */
#include "app/tools/Tool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMenus.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "platform/core/Codec.h"
#include "platform/gdi/DC.h"
#include "platform/ui/WindowSurface.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

std::function<void(const std::string&)> g_toolMessageBox;

void CDurevaDCDeleter::operator()(QV::CDurevaDC* p) const {
    QV::DeleteDurevaDC(p);
}

// The handlers are lambdas that call members on this object, so a derived tool's override of
// DeleteSelection or ShowContextMenu runs without being registered again. ID_RANGE_HINT gets only
// an enabler here, no handler.
CTool::CTool(CMainFrame* pFrame) : m_pFrame(pFrame) {
    m_hit.time.SetUndefined();
    OnCommand(ID_DELETE_SELECTION, [this] { DeleteSelection(); });
    OnUpdateCommandUI(ID_DELETE_SELECTION, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
    OnCommand(ID_CONTEXT_MENU, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_CONTEXT_MENU, [this](CCmdUI* ui) { OnUpdateContextMenu(ui); });
    OnUpdateCommandUI(ID_RANGE_HINT, [this](CCmdUI* ui) { OnUpdateAlwaysEnabled(ui); });
}

CTool::~CTool() = default;

void CTool::ShowMessage(const std::string& text) {
    // The hook receives the text as passed in, still in code page 1252; only the message box path
    // converts it to UTF-8.
    if (g_toolMessageBox) {
        g_toolMessageBox(text);
        return;
    }
    QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Quillora"),
                             QString::fromStdString(Cp1252ToUtf8(text)));
}

// ---- Helpers

CQLView* CTool::GetActiveView() const {
    return m_pFrame == nullptr ? nullptr : dynamic_cast<CQLView*>(m_pFrame->GetActiveScoreView());
}

QV::CScore* CTool::GetScore() const {
    CQLView* pView = GetActiveView();
    return pView == nullptr ? nullptr : pView->GetScore();
}

QV::CSong* CTool::GetSong() const {
    CQLView* pView = GetActiveView();
    return pView == nullptr ? nullptr : pView->GetSong();
}

QV::CSelectedNotationList* CTool::GetSelection() const {
    QV::CScore* pScore = GetScore();
    return pScore == nullptr ? nullptr : pScore->GetSelection();
}

QV::CNotation* CTool::GetFirstSelected() const {
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return nullptr;
    QV::CSelectedNotationList::Position pos;
    return pSelection->GetFirstNotation(pos);
}

// TRUE only for a non-empty selection made up of note heads and of chords that are not rests. A
// rest is stored as a chord too, so the class test alone would let it through.
BOOL CTool::IsSelectionOnlyNotes() const {
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return FALSE;
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    if (objects.empty())
        return FALSE;
    for (QV::CNotation* p : objects) {
        if (!p->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)) && !p->IsKindOf(RUNTIME_CLASS(QV::CChord)))
            return FALSE;
        if (p->IsKindOf(RUNTIME_CLASS(QV::CChord)) && static_cast<QV::CChord*>(p)->IsRest())
            return FALSE;
    }
    return TRUE;
}

void CTool::ClearScoreSelection(BOOL bFlag) {
    if (QV::CScore* pScore = GetScore())
        pScore->ClearSelection(bFlag);
}

CPaletteMgr* CTool::GetPaletteMgr() const {
    return m_pToolMgr == nullptr ? nullptr : m_pToolMgr->GetPaletteMgr();
}

UINT CTool::GetCurrentPaletteId() const {
    CPaletteMgr* pPalette = GetPaletteMgr();
    return pPalette == nullptr ? 0 : pPalette->GetCurrentToolBar();
}

void CTool::ShowToolPalette() {
    if (CPaletteMgr* pPalette = GetPaletteMgr())
        pPalette->LoadPaletteToolBar(GetToolBarID());
}

BOOL CTool::IsGraceNotePalette() const {
    return GetCurrentPaletteId() == IDR_GRACE_NOTE_PALETTE ? TRUE : FALSE;
}

BOOL CTool::IsAddMode() const {
    return m_pFrame != nullptr && m_pFrame->IsAddMode() ? TRUE : FALSE;
}

BOOL CTool::IsSelectMode() const {
    return m_pFrame != nullptr && m_pFrame->IsSelectMode() ? TRUE : FALSE;
}

BOOL CTool::IsPlaying() const {
    return CQLView::IsSongPlaying();
}

int CTool::MakeUndoMergeKey(int nCode) const {
    QV::CSelectedNotationList* pSelection = GetSelection();
    const int nCount = pSelection == nullptr ? 0 : pSelection->GetChangeCount();
    // The change count sits above bit 13 and the code below it: count 3 with code 5 gives 24576 +
    // 5 = 24581. A code must therefore stay within 0 to 8191 or it runs into the count. The same
    // code gives the same key only while the selection's count is unchanged. The shift is done
    // unsigned so that a large count does not overflow a signed int.
    return static_cast<int>(static_cast<unsigned>(nCount) << 13) | nCode;
}

// Drops the saved pixels without putting them back, unlike RemoveHoverFeedback. It suits a view
// that is going away or is about to be repainted as a whole.
void CTool::ClearHover() {
    m_saved.reset();
    m_pHoverView = nullptr;
}

// Pointers to the view are compared and dropped, and the view itself is not touched, so nothing is
// drawn into it here. An override that holds more of the view should still call this one.
void CTool::ForgetView(CQLView* pView) {
    if (m_pHoverView == pView)
        ClearHover();
    if (m_pActiveView == pView)
        m_pActiveView = nullptr;
}

// Each dot adds half of the previous addition, and the tuplet factor is applied to the dotted sum.
// With a base of 480, one dot gives 480 + 240 = 720, two dots 840, a triplet 2 * 480 / 3 = 320 and
// a quintuplet 4 * 480 / 5 = 384. Any other tuplet number leaves the length alone, and integer
// division drops fractions.
int CTool::ComputeDuration(int nBase, int nDots, int nTuplet) {
    int d = nBase;
    for (int k = nDots; k >= 1; --k)
        d += nBase >> k;
    if (nTuplet == 3)
        d = (2 * d) / 3;
    else if (nTuplet == 5)
        d = (4 * d) / 5;
    return d;
}

// ---- Activation and the tool menu

void CTool::GetSelectableClasses(std::vector<const CRuntimeClass*>&) {}

// The activated view is recorded even when the menu cannot be inserted; the return value speaks
// only of the menu. Reactivate rebuilds the menu but leaves the recorded view as it is.
BOOL CTool::Activate(CMainFrame* pFrame) {
    m_pActiveView =
        pFrame == nullptr ? nullptr : dynamic_cast<CQLView*>(pFrame->GetActiveScoreView());
    return InsertToolMenu(pFrame);
}

BOOL CTool::Reactivate(CMainFrame* pFrame) {
    return InsertToolMenu(pFrame);
}

void CTool::Deactivate(CMainFrame* pFrame, BOOL bQuiet) {
    m_pActiveView = nullptr;
    // A quiet deactivation only forgets the activated view. The status texts, the cursor and any
    // saved hover pixels stay as they are.
    if (bQuiet || pFrame == nullptr)
        return;
    if (CCustomStatusBar* pBar = pFrame->GetStatusBar()) {
        // A refusal of this tool's click is no longer true of the next tool's.
        pBar->ClearPointerText();
        pBar->ClearStatusText();
    }
    if (CQLView* pView = dynamic_cast<CQLView*>(pFrame->GetActiveScoreView())) {
        CToolDCPtr dc(pView->CreateDurevaDC());
        RemoveHoverFeedback(pView, dc.get(), TRUE);
    }
}

BOOL CTool::InsertToolMenu(CMainFrame* pFrame) {
    if (pFrame == nullptr)
        return FALSE;
    QMenuBar* pBar = pFrame->menuBar();
    // The position is checked before the menu is built, because LoadToolMenu returns a menu
    // without a parent and only ReplaceMenuBarItem hands it to the bar. Leaving after the load
    // would leak it.
    const int nPosition = GetToolMenuPosition(pBar);
    if (nPosition < 0)
        return FALSE;
    QMenu* pMenu = LoadToolMenu(pFrame, GetMenuID(), GetName(TRUE));
    ReplaceMenuBarItem(pBar, nPosition, pMenu);
    return TRUE;
}

BOOL CTool::CanSwitchTo(UINT*, UINT*, UINT, UINT) {
    return TRUE;
}

BOOL CTool::CanHandleSelection(QV::CSelectedNotationList*, UINT) {
    return FALSE;
}

std::string CTool::GetName(BOOL) {
    return std::string();
}

const CKeyCommand* CTool::GetKeyCommandTable(int*) {
    return nullptr;
}

// Measure and staff are read before the move and compared afterwards. *pChanged is written in both
// cases, so an earlier TRUE does not survive a move that stays in place.
void CTool::DelegateToObject(QV::CNotation* pObject, int, int, int dx, int dy, QV::CDurevaDC* pDC,
                             BOOL* pChanged, void* pLocator) {
    (void)pLocator;
    // An object that moved itself into another measure or staff asks for a re-layout.
    const int nMeasure = pObject->GetMeasureNumber();
    const QV::CTrack* pTrack = pObject->GetStaffContext();
    pObject->MoveBy(dx, dy, pDC, 0, 0);
    if (pChanged != nullptr)
        *pChanged = pObject->GetMeasureNumber() != nMeasure || pObject->GetStaffContext() != pTrack
                        ? TRUE
                        : FALSE;
}

void CTool::RestoreMainPalette() {
    // The main palette comes back only if the palette's current command is ID_GRAPH_TOOL; with any
    // other command the user's palette is left alone.
    CPaletteMgr* pPalette = GetPaletteMgr();
    if (pPalette != nullptr && pPalette->GetCurrentCommand() == ID_GRAPH_TOOL)
        pPalette->LoadPaletteToolBar(IDR_MAIN_PALETTE);
}

BOOL CTool::IsPaletteCommand(UINT nCmd) {
    return CPaletteMgr::CommandFromToolBar(GetToolBarID()) == nCmd ? TRUE : FALSE;
}

// ---- Hit testing

BOOL CTool::HitTest(int x, int y, CQLView* pView, QV::CDurevaDC* pDC, int, int o2, int o3, int o4,
                    int o5, int, int o7) {
    if (pView == nullptr || pDC == nullptr)
        return FALSE;
    QV::CPage* pPage = pView->GetCurrentPage();
    if (pPage == nullptr)
        return FALSE;
    // The mouse comes in device units while the finder searches the page in logical ones, so the
    // point is converted through the same context that the finder uses.
    POINT point{x, y};
    pDC->GetDC()->DPtoLP(&point);
    QV::CFindLocation finder(pPage, point.x, point.y, pDC, o2, o4, FALSE, o3,
                             reinterpret_cast<QV::CStaff*>(static_cast<intptr_t>(o5)), nullptr,
                             nullptr, o7);
    // A miss leaves m_hit untouched, so the record still describes the previous hit. Callers must
    // go by the return value before they read it.
    if (!finder.Find())
        return FALSE;
    TakeHit(finder);
    return TRUE;
}

void CTool::TakeHit(const QV::CFindLocation& finder) {
    m_hit.nMeasure = finder.m_nMeasure;
    m_hit.time = finder.m_time;
    m_hit.pStaffContext = finder.m_pTrack;
    m_hit.pStaff = finder.m_pStaff;
    m_hit.nVoice = finder.m_nVoice;
    m_hit.nPitch = finder.m_nPitch;
    m_hit.nStaffPosition = finder.m_nStaffPosition;
    m_hit.nXOffset = finder.m_nXOffset;
    m_hit.nYOffset = finder.m_nYInStaff;
    m_hit.nRemainder = finder.m_nYRemainder;
}

// ---- Typed key commands

UINT CTool::MatchKeyCommand(const std::string& typed, BOOL* pNoMatch) {
    int nCount = 0;
    const CKeyCommand* pTable = GetKeyCommandTable(&nCount);
    if (pTable == nullptr)
        return 0;
    // The flag is cleared only once a table exists. Without a table it keeps the caller's value,
    // which is why OnChar also asks for the table itself.
    if (pNoMatch != nullptr)
        *pNoMatch = FALSE;
    // Whole entries are tried before beginnings, so a text that is an entry fires at once even if
    // a longer entry starts with it. In a table with both "t" and "tr", the "r" would never be
    // reached. With duplicate keys the first entry wins.
    for (int i = 0; i < nCount; ++i) {
        if (typed == pTable[i].keys)
            return pTable[i].command;
    }
    BOOL bNoMatch = TRUE;
    for (int i = 0; i < nCount; ++i) {
        // An entry that begins with the typed text means more characters may still complete it:
        // "c" is a beginning of "ct". An empty text counts as a beginning of every entry.
        if (std::string(pTable[i].keys).compare(0, typed.size(), typed) == 0) {
            bNoMatch = FALSE;
            break;
        }
    }
    if (pNoMatch != nullptr)
        *pNoMatch = bNoMatch;
    return 0;
}

BOOL CTool::OnChar(CQLView*, UINT nChar, UINT, BOOL bShift, BOOL) {
    // Shift + Enter opens the context menu and is not added to the typed text; what was typed
    // before it is thrown away.
    if (nChar == 13 && bShift) {
        ShowContextMenu();
        if (m_pToolMgr != nullptr)
            m_pToolMgr->CancelTypedText();
        return TRUE;
    }
    if (m_pToolMgr == nullptr)
        return FALSE;
    // The typed text is cleared after the command has been sent, so a handler still sees it, and
    // the next character starts a new text.
    auto sendCommand = [this](UINT nCommand) {
        if (m_pFrame != nullptr)
            m_pFrame->SendMessage(WM_COMMAND, nCommand, 0);
        m_pToolMgr->CancelTypedText();
    };
    m_pToolMgr->AppendTypedChar(nChar);
    BOOL bNoMatch = FALSE;
    UINT nCommand = MatchKeyCommand(m_pToolMgr->GetTypedText(), &bNoMatch);
    if (nCommand != 0) {
        sendCommand(nCommand);
        return TRUE;
    }
    // The text so far begins some entry, so the character is consumed and the text kept for the
    // next one. The table is asked for with a null count here, so overrides must accept a null
    // pointer.
    if (!bNoMatch && GetKeyCommandTable(nullptr) != nullptr)
        return TRUE;
    // The longer text leads nowhere, so the last character is tried alone as the start of a new
    // command. With entries "ct" and "u", typing "c" and then "u" drops the "c" and sends the
    // command of "u".
    m_pToolMgr->CancelTypedText();
    m_pToolMgr->AppendTypedChar(nChar);
    nCommand = MatchKeyCommand(m_pToolMgr->GetTypedText(), &bNoMatch);
    if (nCommand != 0) {
        sendCommand(nCommand);
        return TRUE;
    }
    if (bNoMatch || GetKeyCommandTable(nullptr) == nullptr)
        m_pToolMgr->CancelTypedText();
    return FALSE;
}

// ---- Mouse

BOOL CTool::OnLButtonDblClk(CQLView*, UINT, int, int) {
    ShowContextMenu();
    return TRUE;
}

BOOL CTool::OnMouseMove(CQLView* pView, UINT, int x, int y) {
    // The saved pixels belong to the view that was left and must not be put into the new one. The
    // old view is repainted instead, which takes its feedback away, and the pixels are dropped.
    if (m_pHoverView != nullptr && m_pHoverView != pView) {
        m_pHoverView->InvalidateScore(FALSE);
        ClearHover();
    }
    m_pHoverView = pView;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return TRUE;
    if (HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
        DrawHoverFeedback(pView, dc.get(), x, y, TRUE);
    else
        RemoveHoverFeedback(pView, dc.get(), TRUE);
    return TRUE;
}

// ---- Hover feedback over saved pixels

RECT CTool::FeedbackDeviceRect(CQLView* pView, QV::CDurevaDC* pDC) const {
    RECT r = m_feedbackRect;
    pDC->GetDC()->LPtoDP(&r);
    const SIZE size = pView->Surface().GetSize();
    r.left = std::clamp<int>(std::min(r.left, r.right), 0, size.cx);
    r.right = std::clamp<int>(std::max(r.left, r.right), 0, size.cx);
    r.top = std::clamp<int>(std::min(r.top, r.bottom), 0, size.cy);
    r.bottom = std::clamp<int>(std::max(r.top, r.bottom), 0, size.cy);
    return r;
}

BOOL CTool::DrawFeedbackPass(CQLView* pView, QV::CDurevaDC* pDC, int x, int y) {
    return DrawFeedback(pView, pDC, x, y, FALSE);
}

BOOL CTool::DrawFeedbackFinal(CQLView* pView, QV::CDurevaDC* pDC, int x, int y) {
    return DrawFeedback(pView, pDC, x, y, TRUE);
}

BOOL CTool::DrawHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y, BOOL bHideCursor) {
    // Old feedback goes first; otherwise the pixels saved below would contain it, and it would be
    // put back as if it were part of the score.
    RemoveHoverFeedback(pView, pDC, FALSE);
    pDC->SetMode(2);
    // DrawFeedbackFinal only measures: it passes TRUE for bMeasureOnly, and the override is
    // expected to leave its rectangle in m_feedbackRect in logical units. SaveUnder copies that
    // area, and only then does DrawFeedbackPass paint. A DrawFeedback that paints outside the
    // rectangle it measured leaves traces when the mouse moves on.
    if (DrawFeedbackFinal(pView, pDC, x, y) && SaveUnder(pView, pDC)) {
        DrawFeedbackPass(pView, pDC, x, y);
        if (bHideCursor)
            pView->setCursor(Qt::BlankCursor);
        return TRUE;
    }
    pView->unsetCursor();
    return FALSE;
}

BOOL CTool::SaveUnder(CQLView* pView, QV::CDurevaDC* pDC) {
    const RECT r = FeedbackDeviceRect(pView, pDC);
    m_saved = pView->Surface().CopyPixels(r);
    m_savedAt = POINT{r.left, r.top};
    m_pHoverView = pView;
    return TRUE;
}

void CTool::RemoveHoverFeedback(CQLView* pView, QV::CDurevaDC*, BOOL bShowCursor) {
    if (pView == nullptr)
        return;
    if (bShowCursor)
        pView->unsetCursor();
    // The pixels are put back once and then released, so a second call does not paint an outdated
    // piece of the score over newer content.
    if (m_saved.has_value()) {
        pView->Surface().PutPixels(*m_saved, m_savedAt.x, m_savedAt.y);
        m_saved.reset();
    }
}

// ---- Deleting

void CTool::DeleteSelection() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    const std::string label = "Delete " + GetName(FALSE);
    // If the command cannot begin, nothing has been changed yet and the selection stays.
    if (!pView->BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return;
    // The entries are taken first and each found again before it goes: an object that has
    // removed itself no longer makes a locator (a spanning mark has lost its record), so its
    // entry leaves the selection by itself.
    QV::CSelectedNotationList* pSelection = pScore->GetSelection();
    QV::CSong* pSong = GetSong();
    std::vector<BYTE> opening;
    std::string error;
    // The song's bytes are kept to tell later whether anything really changed. If saving fails,
    // the comparison is skipped and the count is reported as it stands.
    if (pSong != nullptr && !pSong->SaveToBytes(opening, error))
        pSong = nullptr;
    size_t nDeleted = 0;
    for (const QV::CNotationPtr* pEntry : pSelection->GetMarkedPtrs()) {
        if (!pSelection->HoldsEntry(pEntry))
            continue;
        if (QV::CNotation* pObject = const_cast<QV::CNotationPtr*>(pEntry)->Resolve(FALSE)) {
            pObject->OnUnlink();
            ++nDeleted;
        }
        if (pSelection->HoldsEntry(pEntry))
            pSelection->RemovePtr(pEntry);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    if (m_pToolMgr != nullptr)
        m_pToolMgr->UpdatePalettesForTool(nullptr);
    // The status bar says what went; objects that could not go (a staff's first clef, a
    // rest with no chord before it) leave the song as it was, and nothing is said.
    std::vector<BYTE> after;
    // The whole song is compared, not each object. Identical bytes set the count to 0 and suppress
    // the message; any difference keeps the full count of unlinked objects.
    if (nDeleted > 0 && pSong != nullptr && pSong->SaveToBytes(after, error) && after == opening)
        nDeleted = 0;
    CMainFrame* pFrame = GetMainFrame();
    if (nDeleted > 0 && pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->SetStatusText(label + ": " + std::to_string(nDeleted) +
                                              (nDeleted == 1 ? " object deleted" : " objects deleted"));
}

BOOL CTool::AdvanceSelection(BOOL bForward) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return FALSE;
    QV::CLocation at;
    QV::CTrack* pTrack = nullptr;
    BOOL bChord = FALSE;
    if (!pScore->MoveSelectionToAdjacentChord(bForward, FALSE, &at, &pTrack, &bChord))
        return FALSE;
    QV::CPage* pPage = pView->GetCurrentPage();
    // The page is turned only when the new measure lies outside the current one. On a page of
    // measures 9 to 16, moving to 16 stays and moving to 17 turns.
    if (pPage == nullptr || at.m_nMeasure < pPage->GetFirstMeasure() ||
        at.m_nMeasure > pPage->GetLastMeasure())
        pView->ShowPageOfMeasure(at.m_nMeasure);
    pView->InvalidateScore(TRUE);
    return TRUE;
}

// ---- Context menu

void CTool::ShowContextMenu() {
    CQLView* pView = GetActiveView();
    QV::CNotation* pObject = GetFirstSelected();
    if (pView == nullptr || pObject == nullptr || m_pFrame == nullptr)
        return;
    // An object on another page has no place in the window to hang the menu on, so nothing opens.
    if (pObject->FindAncestor(RUNTIME_CLASS(QV::CPage)) != pView->GetCurrentPage())
        return;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return;
    RECT r = pObject->CalcAbsoluteRect(dc.get());
    // The menu opens level with the middle of the object's right edge. The edge is converted from
    // logical to device units first, and half a note head's width is added afterwards because that
    // measure is already in device units.
    POINT anchor{r.right, (r.top + r.bottom) / 2};
    dc->GetDC()->LPtoDP(&anchor);
    anchor.x += dc->Metrics().headWidthDev / 2;
    const int nPosition = GetToolMenuPosition(m_pFrame->menuBar());
    // The popup is whatever menu stands right after "&Region" on the bar, so InsertToolMenu must
    // have put the tool's own menu there. Without "&Region" the position is -1 and the lookup
    // gives null.
    QMenu* pMenu = GetMenuBarItem(m_pFrame->menuBar(), nPosition);
    if (pMenu != nullptr)
        pMenu->popup(pView->mapToGlobal(QPoint(anchor.x, anchor.y)));
}

// ---- Command enablers

void CTool::OnUpdateContextMenu(CCmdUI* pCmdUI) {
    QV::CSelectedNotationList* pSelection = GetSelection();
    const bool bSelection = pSelection != nullptr && pSelection->GetSelectedCount() > 0;
    pCmdUI->Enable((IsAddMode() || bSelection) && !IsPlaying());
}

void CTool::OnUpdateNeedsSelection(CCmdUI* pCmdUI) {
    QV::CSelectedNotationList* pSelection = GetSelection();
    pCmdUI->Enable(pSelection != nullptr && pSelection->GetSelectedCount() > 0 && !IsPlaying());
}

void CTool::OnUpdateAlwaysEnabled(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
}

void CTool::OnUpdateNotPageView(CCmdUI* pCmdUI) {
    CQLView* pView = GetActiveView();
    // With no score view the command stays enabled; only a view known to be in page view disables
    // it.
    pCmdUI->Enable(pView == nullptr || !pView->IsPageView());
}

void CTool::OnUpdateSelectMode(CCmdUI* pCmdUI) {
    pCmdUI->Enable(IsSelectMode());
}

void CTool::OnUpdateSelectModeNotPlaying(CCmdUI* pCmdUI) {
    pCmdUI->Enable(IsSelectMode() && !IsPlaying());
}

void CTool::OnUpdateDisableWhilePlaying(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!IsPlaying());
}
