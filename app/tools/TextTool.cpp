/*
 * Lets the user place, edit, restyle, move and align free texts on a staff, and serves as the base
 * for other text-like tools. A click in add mode first tries to select a text already there;
 * failing that, it hit-tests the staff, creates the object inside an undo command and opens the
 * editor or the mixed text dialog on it. Engraving replaces notation objects, so pointers are not
 * kept across it: locators are made before and resolved afterwards. Font changes go first to an
 * open editor and only then to the selection. The last location and staff are remembered both to
 * place a new object and to decide whether a repeated size step joins the previous undo step.
 */
#include "app/tools/TextTool.h"

#include "Undo/src/Undotrns.h"
#include "app/shell/frames/MainFrm.h"
#include "app/tools/TextToolRequests.h"
#include "app/tools/ToolMgr.h"
#include "app/view/EditTextCtl.h"
#include "app/shell/frames/MouseModes.h"
#include "app/view/QLView.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/texts/Freetext.h"
#include "engine/notation/texts/InstSnd.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/texts/Tempo.h"
#include "engine/notation/texts/Textcell.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/ui/UiTypes.h"

#include <algorithm>

using namespace QV;

// ---- The dialogs' requests

std::function<int(CSymbolRequest&)> CSymbolRequest::s_hook;
std::function<int(CObjectFontRequest&)> CObjectFontRequest::s_hook;
std::function<int(CMixedTextRequest&)> CMixedTextRequest::s_hook;
std::function<int(CChordNameTextRequest&)> CChordNameTextRequest::s_hook;
std::function<int(CSoundChangeRequest&)> CSoundChangeRequest::s_hook;

// Without an installed hook each request answers IDCANCEL, so the calling tool takes its cancel
// path and changes nothing.
int CSymbolRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CObjectFontRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CMixedTextRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CChordNameTextRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}
int CSoundChangeRequest::DoModal() {
    return s_hook ? s_hook(*this) : IDCANCEL;
}

// ---- The tool

CTextTool::CTextTool(CMainFrame* pFrame) : CTool(pFrame) {
    m_lastLocation = CLocation();
    OnCommand(ID_TEXT_DELETE, [this] { DeleteSelection(); });
    OnUpdateCommandUI(ID_TEXT_DELETE, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    OnCommand(ID_TEXT_DELETE_SELECTED, [this] { OnDeleteCommand(); });
    OnUpdateCommandUI(ID_TEXT_DELETE_SELECTED, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
    OnCommand(ID_TEXT_UNSELECT, [this] { UnselectEditedText(); });
    OnUpdateCommandUI(ID_TEXT_UNSELECT, [this](CCmdUI* ui) {
        ui->Enable(CanHandleSelection(GetSelection(), 0) && !IsPlaying());
    });
    for (UINT n : {ID_TEXT_BOLD, ID_TEXT_BOLD_KEY})
        OnCommand(n, [this] { ToggleBold(); });
    for (UINT n : {ID_TEXT_ITALIC, ID_TEXT_ITALIC_KEY})
        OnCommand(n, [this] { ToggleItalic(); });
    for (UINT n : {ID_TEXT_SIZE_UP, ID_TEXT_SIZE_UP_KEY})
        OnCommand(n, [this] { IncreaseFontSize(); });
    for (UINT n : {ID_TEXT_SIZE_DOWN, ID_TEXT_SIZE_DOWN_KEY})
        OnCommand(n, [this] { DecreaseFontSize(); });
    for (UINT n : {ID_TEXT_BOLD_KEY, ID_TEXT_ITALIC_KEY, ID_TEXT_SIZE_UP_KEY, ID_TEXT_SIZE_DOWN_KEY})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateTextFormat(ui); });
    // The two alignment ids lie inside this range but are skipped, because they get their own
    // updater below, which asks for at least two texts on one staff.
    for (UINT n = ID_TEXT_FORMAT_FIRST; n <= ID_TEXT_FORMAT_LAST; ++n) {
        if (n == ID_TEXT_ALIGN_TOP || n == ID_TEXT_ALIGN_BOTTOM)
            continue;
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateTextFormat(ui); });
    }
    // Slot 13 is also the one whose letter M CreateTextObject measures, so the dialog's fallback
    // font and the placement of new texts refer to the same slot.
    OnCommand(ID_TEXT_FONT, [this] {
        ChangeTextFont(RUNTIME_CLASS(CFreeText), 13, "Select Font for Free Text");
    });
    OnUpdateCommandUI(ID_TEXT_FONT, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
    OnCommand(ID_TEXT_MIXED, [this] { OnMixedText(); });
    OnUpdateCommandUI(ID_TEXT_MIXED, [this](CCmdUI* ui) {
        CQLView* pView = GetActiveView();
        ui->Enable(pView != nullptr && pView->IsTextBeingEdited());
    });
    OnCommand(ID_CONTEXT_MENU, [this] { OnMixedText(); });
    OnCommand(ID_TEXT_ALIGN_TOP, [this] { AlignTextEdges("Align Top Edge of Page Text", TRUE); });
    OnCommand(ID_TEXT_ALIGN_BOTTOM,
              [this] { AlignTextEdges("Align Bottom Edge of Page Text", FALSE); });
    for (UINT n : {ID_TEXT_ALIGN_TOP, ID_TEXT_ALIGN_BOTTOM})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateAlignText(ui); });
}

CTextTool::~CTextTool() = default;

std::string CTextTool::GetName(BOOL bWithAmpersand) {
    return bWithAmpersand ? "&Text" : "Text";
}

void CTextTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(CFreeText));
}

BOOL CTextTool::Activate(CMainFrame* pFrame) {
    const BOOL bResult = CTool::Activate(pFrame);
    // Activating the tool runs the same handler as a selection change, which closes an editor that
    // is still open.
    OnSelectionChanged(pFrame, FALSE);
    return bResult;
}

// The view and staff are plain pointers and are dropped here, so they cannot outlive the tool's
// active time. The edited object's locator stays; ForgetView or ForgetEditedObject releases it.
void CTextTool::Deactivate(CMainFrame*, BOOL) {
    m_pActiveView = nullptr;
    m_pLastStaffContext = nullptr;
}

BOOL CTextTool::IsTypingText() {
    QV::CSelectedNotationList* pSelection = GetSelection();
    return pSelection != nullptr && pSelection->GetSelectedCount() > 0 &&
                   CanHandleSelection(pSelection, 0)
               ? TRUE
               : FALSE;
}

BOOL CTextTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    QV::CSelectedNotationList::Position pos;
    CNotation* pFirst = pSelection->GetFirstNotation(pos);
    // The class must match exactly, so an object of a class derived from CFreeText is refused.
    // Only the first selected object counts, whatever else is selected with it.
    return pFirst != nullptr && pFirst->GetRuntimeClass() == RUNTIME_CLASS(CFreeText) ? TRUE
                                                                                       : FALSE;
}

const CKeyCommand* CTextTool::GetKeyCommandTable(int* pCount) {
    static const CKeyCommand kTable[] = {
        {"+", ID_TEXT_SIZE_UP}, {"-", ID_TEXT_SIZE_DOWN}, {"b", ID_TEXT_BOLD}, {"i", ID_TEXT_ITALIC}};
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kTable));
    return kTable;
}

// ---- The edited object

CNotation* CTextTool::GetEditedObject() const {
    // The locator is resolved anew on each call, so the result may be null and should not be
    // stored across an engraving.
    return m_pEdited != nullptr ? m_pEdited->Resolve(FALSE) : nullptr;
}

void CTextTool::ForgetEditedObject() {
    m_pEdited.reset();
}

// The edited object's locator is registered with the view's song, which deletes the locators
// left when it goes with its document: the tool lets go of it first.
void CTextTool::ForgetView(CQLView* pView) {
    CTool::ForgetView(pView);
    // The scores are compared because the edited object may belong to another view's document; its
    // locator then has to survive.
    if (m_pEdited != nullptr && pView != nullptr && m_pEdited->GetScore() == pView->GetScore())
        m_pEdited.reset();
}

void CTextTool::SetEditedObject(CNotation* pObject) {
    m_pEdited.reset(pObject != nullptr ? pObject->CreateNotationPtr() : nullptr);
}

BOOL CTextTool::OpenEditor(CQLView* pView, CNotation* pObject, BOOL bNew, int nLine) {
    if (pView == nullptr || pObject == nullptr || !pObject->IsTextObject())
        return FALSE;
    // The object is registered before the editor starts and forgotten again if the editor refuses
    // it, so a FALSE result leaves no edited object behind.
    SetEditedObject(pObject);
    if (!pView->GetTextEditor().BeginEditing(pObject, bNew, nLine,
                                             CEditTextCtl::SelectionColor(pView))) {
        ForgetEditedObject();
        return FALSE;
    }
    return TRUE;
}

void CTextTool::SelectOnly(CNotation* pObject) {
    CScore* pScore = GetScore();
    if (pScore == nullptr || pObject == nullptr)
        return;
    pScore->ClearSelection(FALSE);
    pScore->SelectNotation(pObject, FALSE);
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
}

// Each object returned has a text part that is not null. The font functions below rely on this and
// use GetMIText() without a check. The list holds plain pointers and is good only until the next
// engraving.
std::vector<CNotation*> CTextTool::SelectedTexts() const {
    std::vector<CNotation*> list;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (CNotation* p : pSelection->GetSelectedObjects()) {
            if (p->IsTextObject() && p->GetMIText() != nullptr)
                list.push_back(p);
        }
    }
    return list;
}

BOOL CTextTool::UnselectEditedText() {
    CQLView* pView = GetActiveView();
    // The editor is closed even when nothing is selected; FALSE then says only that there was no
    // selection to clear.
    if (pView != nullptr)
        pView->EndTextEditing();
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr || pSelection->GetSelectedCount() == 0)
        return FALSE;
    ClearScoreSelection(FALSE);
    // Clearing the staff also breaks undo merging: for a text on a staff, BeginTextCommand no
    // longer finds a match and the next size step starts a command of its own.
    m_pLastStaffContext = nullptr;
    if (pView != nullptr)
        pView->InvalidateScore(TRUE);
    ForgetEditedObject();
    return TRUE;
}

// ---- Clicks

BOOL CTextTool::SelectTextAtPoint(CQLView* pView, int x, int y) {
    CPage* pPage = pView->GetCurrentPage();
    CScore* pScore = pView->GetScore();
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (pPage == nullptr || pScore == nullptr || !dc)
        return FALSE;
    std::vector<const CRuntimeClass*> classes;
    GetSelectableClasses(classes);
    CNotationRuntimeClassList list;
    for (const CRuntimeClass* pClass : classes)
        list.Add(pClass);
    // The old selection goes before the test, so the count below reflects this click alone, and a
    // miss leaves nothing selected.
    pScore->ClearSelection(FALSE);
    POINT point{x, y};
    dc->GetDC()->DPtoLP(&point);
    // The click is widened to a small square in logical units: a point at (100, 200) gives left
    // 99, top 199, right 102, bottom 202. It is built after DPtoLP because the page is tested in
    // logical units.
    const RECT rect{point.x - 1, point.y - 1, point.x + 2, point.y + 2};
    BOOL bFirstHit = TRUE;
    BOOL bSelecting = TRUE;
    CNotation* pFirst = nullptr;
    pPage->SelectNotations(dc.get(), &bFirstHit, &bSelecting, rect, point.x, point.y, &list, FALSE,
                           FALSE, &pFirst, nullptr);
    if (pScore->GetSelection()->GetSelectedCount() == 0)
        return FALSE;
    // A hit in add mode moves the program to select mode, so the next click edits the text found
    // instead of adding another.
    if (auto* pEdition = dynamic_cast<CTunewrightMainFrame*>(m_pFrame))
        pEdition->GetMouseModeMgr().OnSelectMode();
    pView->InvalidateScore(TRUE);
    return TRUE;
}

BOOL CTextTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr)
        return FALSE;
    // In select mode a click can only open the editor on a text that is already selected. The rest
    // of the method is for add mode, where a text under the click is selected and nothing new is
    // added.
    if (!IsAddMode())
        return BeginInPlaceEdit(x, y, pView);
    UnselectEditedText();
    if (SelectTextAtPoint(pView, x, y))
        return TRUE;
    if (!AddTextObject(x, y, pView))
        return FALSE;
    // AddTextObject leaves the new text selected, so this call reaches the dialog branch of
    // OnMixedText rather than the one that flips the entry mode.
    if (m_bMixedTextEntry) {
        OnMixedText();
        return TRUE;
    }
    // The new object is fetched from the selection because engraving has replaced the one that was
    // created.
    CNotation* pNew = GetFirstSelected();
    if (pNew != nullptr && pNew->IsTextObject())
        OpenEditor(pView, pNew, m_bNewObject, EditorLine());
    return TRUE;
}

// TRUE means that a new object exists and is selected. When an existing text is found at the
// place, it is selected but the result is FALSE, so the caller opens no editor on it.
BOOL CTextTool::AddTextObject(int x, int y, CQLView* pView) {
    UnselectEditedText();
    CToolDCPtr dc(pView->CreateDurevaDC());
    // The place comes from a hit test at the click itself, never from an older hover.
    if (!HitTest(x, y, pView, dc.get(), 0, 0, 1, 0, 0, 0, 0))
        return FALSE;
    const CLocation location(m_hit.nMeasure, m_hit.time);
    if (SelectsExistingText()) {
        if (CNotation* pFound = FindTextObject(m_hit.pStaffContext, location, 0)) {
            SelectOnly(pFound);
            return FALSE;
        }
    }
    // The selection must be empty before CreateTextObject runs: whatever is selected afterwards is
    // taken for the new object.
    ClearScoreSelection(FALSE);
    m_bNewObject = TRUE;
    const std::string label = "Add " + GetName(FALSE);
    if (!pView->BeginCommand(label.c_str(), GetAddCommandKind(), FALSE, TRUE))
        return FALSE;
    // CreateTextObject and its helpers take no arguments and read the place from these two members
    // and m_hit, so they must be set before the call.
    m_lastLocation = location;
    m_pLastStaffContext = m_hit.pStaffContext;
    CreateTextObject();
    CNotation* pNew = GetFirstSelected();
    // The locator has to be made before the command ends, while the object still exists. A free
    // text has no notation at this point, so nothing is selected, the locator is null and the
    // search after engraving takes over.
    std::unique_ptr<CNotationPtr> locator(pNew != nullptr ? pNew->CreateNotationPtr() : nullptr);
    pView->EndCommandAndReengrave(-1, TRUE, FALSE);
    // Engraving made the notation anew: the new object is selected again.
    if (locator != nullptr) {
        if (CNotation* p = locator->Resolve(FALSE))
            SelectOnly(p);
    } else {
        CreatedAfterEngraving();
    }
    pView->InvalidateScore(TRUE);
    return GetFirstSelected() != nullptr ? TRUE : FALSE;
}

void CTextTool::CreatedAfterEngraving() {
    // A free text's notation is made by the engraving: find it by its engraving.
    CScore* pScore = GetScore();
    if (pScore == nullptr || m_pNewEngrave == nullptr || m_pLastStaffContext == nullptr)
        return;
    // The layout makes the notation of free texts.
    pScore->WaitForRepaginationPause();
    CMeasure* pMeasure = pScore->GetStaffMeasure(m_pLastStaffContext, m_lastLocation.m_nMeasure);
    CNotation* p = pMeasure != nullptr ? pMeasure->FindFreeTextOfEngrave(m_pNewEngrave) : nullptr;
    // The pointer is cleared whether or not the notation was found, so that a later call cannot
    // search for this engraving again.
    m_pNewEngrave = nullptr;
    if (p != nullptr)
        SelectOnly(p);
}

// Needs an open command, because the engraving is created with the recording undo manager, and a
// valid m_hit for the horizontal offset. The caller gives the vertical offset. Null comes back
// when there is no song, staff or measure.
CEngraveFreeText* CTextTool::MakeFreeTextEngraving(int nYOffset) {
    CSong* pSong = GetSong();
    if (pSong == nullptr || m_pLastStaffContext == nullptr)
        return nullptr;
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CTrackMeasure* pMeasure =
        m_pLastStaffContext->GetMeasure(m_lastLocation.m_nMeasure, pUndo, false);
    if (pMeasure == nullptr)
        return nullptr;
    auto* p = new CEngraveFreeText(pUndo, pMeasure, m_lastLocation.m_offset);
    p->SetOffset(pUndo, m_hit.nXOffset, nYOffset);
    // The layout makes free texts: an undo must lay the measure out again, so that no
    // notation stays behind for the record it takes away.
    pSong->SetLayoutChangedFrom(m_lastLocation.m_nMeasure);
    return p;
}

// Gives 0 when the view, song, font manager or drawing context is missing, so the text is then
// placed with no correction. Integer division rounds down: a height of 31 gives 15.
int CTextTool::HalfLetterMHeight(int nSlot) {
    CQLView* pView = GetActiveView();
    CSong* pSong = GetSong();
    if (pView == nullptr || pSong == nullptr || pSong->GetFontManager() == nullptr)
        return 0;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return 0;
    SIZE extent{0, 0};
    GetLetterMExtent(extent, pSong->GetFontManager(), pSong->GetStaffArrangement(), dc.get(), nSlot);
    return extent.cy / 2;
}

void CTextTool::CreateTextObject() {
    ForgetEditedObject();
    // Half the height of the letter M is added to the clicked offset: with an offset of 40 and an
    // M 24 units high, the text is stored at 52. The engraving is kept so that
    // CreatedAfterEngraving can find the notation that the layout makes for it.
    m_pNewEngrave = MakeFreeTextEngraving(m_hit.nYOffset + HalfLetterMHeight(13));
}

BOOL CTextTool::FirstSelectedIs(QV::CSelectedNotationList* pSelection,
                                const CRuntimeClass* pClass) {
    if (pSelection == nullptr)
        return FALSE;
    QV::CSelectedNotationList::Position pos;
    CNotation* pFirst = pSelection->GetFirstNotation(pos);
    // Unlike CTextTool::CanHandleSelection, this test also accepts classes derived from pClass.
    return pFirst != nullptr && pFirst->IsKindOf(pClass) ? TRUE : FALSE;
}

CNotation* CTextTool::SelectedObjectAt(CQLView* pView, int x, int y,
                                       const std::function<bool(CNotation*)>& accept) {
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr || pSelection->GetSelectedCount() == 0)
        return nullptr;
    // The editor or a dialog makes its own drawing context: this one ends first.
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return nullptr;
    POINT point{x, y};
    dc->GetDC()->DPtoLP(&point);
    // The first accepted object in selection order wins when several overlap. The filter runs
    // before the rectangle is computed, so refused objects are not measured.
    for (CNotation* p : pSelection->GetSelectedObjects()) {
        if (!accept(p))
            continue;
        const RECT r = p->CalcAbsoluteRect(dc.get());
        // Left and top edges belong to the object, right and bottom do not: with left 10 and right
        // 20, x = 10 hits and x = 20 misses.
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return p;
    }
    return nullptr;
}

BOOL CTextTool::BeginInPlaceEdit(int x, int y, CQLView* pView) {
    CNotation* pHit =
        SelectedObjectAt(pView, x, y, [](CNotation* p) { return p->IsTextObject() != FALSE; });
    // Only objects already selected are looked at, so clicking an unselected text closes any open
    // editor and returns FALSE.
    if (pHit != nullptr)
        return OpenEditor(pView, pHit, FALSE);
    pView->EndTextEditing();
    return FALSE;
}

// ---- Undo merging

void CTextTool::GetTextObjectLocation(CNotation* pObject, CTrack** ppStaffContext,
                                      CLocation* pLocation) {
    *ppStaffContext = nullptr;
    *pLocation = CLocation();
    if (pObject == nullptr)
        return;
    // A free text takes its time from its engraving and its measure from its owner. If either is
    // missing, 0 stands in for that part, so the location can still be compared.
    if (auto* pFree = dynamic_cast<CFreeText*>(pObject)) {
        CMeasure* pOwner = pFree->GetOwner();
        const TIMEVALUE time =
            pFree->GetFreeTextEngrave() != nullptr ? pFree->GetFreeTextEngrave()->m_time : TIMEVALUE(0);
        *pLocation = CLocation(pOwner != nullptr ? pOwner->GetMeasureNumber() : 0, time);
        *ppStaffContext = pFree->GetStaffContext();
        return;
    }
    // Page texts keep the default location and the null staff set above.
    if (pObject->IsKindOf(RUNTIME_CLASS(CPageText)))
        return;
    if (auto* pVertical = dynamic_cast<CVerticalObject*>(pObject)) {
        *pLocation = pVertical->GetLocation();
        // Sound changes and tempos report their location but leave the staff null, so merging
        // compares them by location alone.
        if (!pObject->IsKindOf(RUNTIME_CLASS(CInstrumentSoundChange)) &&
            !pObject->IsKindOf(RUNTIME_CLASS(CTempo)))
            *ppStaffContext = pObject->GetStaffContext();
    }
}

BOOL CTextTool::BeginTextCommand(CNotation* pObject, const char* pszLabel, int nKind) {
    CSong* pSong = GetSong();
    CScore* pScore = GetScore();
    if (pSong == nullptr || pScore == nullptr)
        return FALSE;
    CUndoManager* pUndo = pSong->GetUndoManager();
    CUndoTransaction* pLast = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    CTrack* pStaffContext = nullptr;
    CLocation location;
    GetTextObjectLocation(pObject, &pStaffContext, &location);
    // The last command is continued only if it has the same kind, nothing is waiting to be redone,
    // and place and staff equal those stored. Three size-up steps on one text thus form one undo
    // step; a size-down in between has another kind and starts a new one. The stored place is
    // updated only for a new command, since a continued one already matches it.
    if (pLast != nullptr && pUndo->GetRedoTransaction() == nullptr && pLast->GetKindId() == nKind &&
        location == m_lastLocation && pStaffContext == m_pLastStaffContext) {
        pScore->ReopenCommand();
        return TRUE;
    }
    const std::string label = std::string(pszLabel) + " " + GetName(FALSE);
    pScore->BeginCommand(label.c_str(), nKind);
    StoreLastEdited(pStaffContext, location);
    return TRUE;
}

void CTextTool::StoreLastEdited(CTrack* pStaffContext, const CLocation& location) {
    m_lastLocation = location;
    m_pLastStaffContext = pStaffContext;
}

// ---- Keys

BOOL CTextTool::OnKeyDown(CQLView* pView, UINT nChar, UINT, BOOL, BOOL) {
    if (IsPlaying() || GetFirstSelected() == nullptr)
        return FALSE;
    // Arrow keys come first; Escape and Enter then end the work on the text. Other keys return
    // FALSE, which leaves them to the caller.
    if (MoveSelectionByArrowKey(pView, nChar, "Move Free Text", 406, RUNTIME_CLASS(CFreeText)))
        return TRUE;
    if (nChar == VK_ESCAPE || nChar == VK_RETURN) {
        UnselectEditedText();
        return TRUE;
    }
    return FALSE;
}

BOOL CTextTool::MoveSelectionByArrowKey(CQLView* pView, UINT nChar, const char* pszLabel,
                                        int nCode, const CRuntimeClass* pClass) {
    // Any key other than the four arrows returns FALSE before a command is begun, so the method
    // can be tried on every key.
    int dx = 0;
    int dy = 0;
    switch (nChar) {
    case VK_LEFT:
        dx = -1;
        break;
    case VK_UP:
        dy = -1;
        break;
    case VK_RIGHT:
        dx = 1;
        break;
    case VK_DOWN:
        dy = 1;
        break;
    default:
        return FALSE;
    }
    CScore* pScore = GetScore();
    CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return FALSE;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return FALSE;
    // One screen pixel in logical units.
    POINT origin{0, 0};
    // A single converted point would include the offset of the mapping, so two are converted and
    // subtracted. If (0, 0) becomes (50, 80) and (1, 0) becomes (65, 80), the step is 15 across
    // and 0 down.
    POINT step{dx, dy};
    dc->GetDC()->DPtoLP(&origin);
    dc->GetDC()->DPtoLP(&step);
    dx = step.x - origin.x;
    dy = step.y - origin.y;
    const int nKey = MakeUndoMergeKey(nCode);
    CUndoManager* pUndo = pSong->GetUndoManager();
    CUndoTransaction* pLast = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    // Repeated presses with the same key continue the last command and are undone together. A key
    // with bit 0x1000 set is not merged, even when it equals the last one.
    if (pLast != nullptr && pLast->GetKindId() == nKey && (nKey & 0x1000) == 0) {
        pView->EndTextEditing();
        pScore->ReopenCommand();
    } else if (!pView->BeginCommand(pszLabel, nKey, FALSE, TRUE)) {
        return FALSE;
    }
    for (CNotation* p : pScore->GetSelection()->GetSelectedObjects()) {
        // Exact class again: other objects in a mixed selection stay where they are.
        if (p->GetRuntimeClass() != pClass)
            continue;
        std::unique_ptr<CNotationPtr> locator(p->CreateNotationPtr());
        BOOL bChanged = FALSE;
        DelegateToObject(p, 0, 0, dx, dy, dc.get(), &bChanged, locator.get());
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    return TRUE;
}

void CTextTool::AlignTextEdges(const char* pszLabel, BOOL bTop) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    CNotation* pFirst = GetFirstSelected();
    if (pView == nullptr || pScore == nullptr || pFirst == nullptr ||
        pFirst->GetRuntimeClass() != RUNTIME_CLASS(CFreeText))
        return;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc || !pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    // The first selected text is the reference and does not move; its rectangle is taken once,
    // before the others shift. Texts on other staves are left alone.
    const RECT reference = pFirst->CalcAbsoluteRect(dc.get());
    CTrack* pContext = pFirst->GetStaffContext();
    for (CNotation* p : pScore->GetSelection()->GetSelectedObjects()) {
        if (p == pFirst || p->GetRuntimeClass() != RUNTIME_CLASS(CFreeText) ||
            p->GetStaffContext() != pContext)
            continue;
        const RECT r = p->CalcAbsoluteRect(dc.get());
        // The distance is signed: with the reference top at 100 and this top at 130, d is -30.
        // Aligning bottoms uses the same rule on the lower edges, so texts of different heights
        // still line up.
        const int d = bTop ? reference.top - r.top : reference.bottom - r.bottom;
        if (d != 0)
            p->MoveBy(0, d, dc.get(), 0, 0);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CTextTool::OnUpdateAlignText(CCmdUI* pCmdUI) {
    CNotation* pFirst = nullptr;
    int nCount = 0;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (CNotation* p : pSelection->GetSelectedObjects()) {
            if (p->GetRuntimeClass() != RUNTIME_CLASS(CFreeText))
                continue;
            if (pFirst == nullptr)
                pFirst = p;
            if (p->GetStaffContext() == pFirst->GetStaffContext())
                ++nCount;
        }
    }
    // The first text counts itself, so 2 means that at least one other free text shares its staff.
    pCmdUI->Enable(!IsPlaying() && nCount >= 2);
}

// ---- Style and size

void CTextTool::ComputeTextStyleState() {
    // The states are -1 for no text seen, 0 for all off, 1 for all on and 2 for mixed. Once mixed,
    // a state stays mixed: on, off, on runs through 1, 2, 2.
    m_nBoldState = -1;
    m_nItalicState = -1;
    auto step = [](int nState, bool bOn) {
        if (nState == -1)
            return bOn ? 1 : 0;
        if (nState == 1)
            return bOn ? 1 : 2;
        if (nState == 0)
            return bOn ? 2 : 0;
        return 2;
    };
    for (CNotation* p : SelectedTexts()) {
        const CFontDescription* pFont = p->GetMIText()->GetFontDescription();
        // Weights 600 and 700 count as bold. A text without a font description counts as neither
        // bold nor italic.
        const bool bBold = pFont != nullptr && (pFont->m_nWeight == 600 || pFont->m_nWeight == 700);
        const bool bItalic = pFont != nullptr && pFont->m_bItalic != 0;
        m_nBoldState = step(m_nBoldState, bBold);
        m_nItalicState = step(m_nItalicState, bItalic);
    }
}

void CTextTool::OnUpdateTextFormat(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (GetFirstSelected() == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const UINT nId = pCmdUI->m_nID;
    if (nId == ID_TEXT_BOLD || nId == ID_TEXT_ITALIC) {
        ComputeTextStyleState();
        const int nState = nId == ID_TEXT_BOLD ? m_nBoldState : m_nItalicState;
        // State 2 goes through as the indeterminate check mark; -1, with no text to judge, shows
        // as unchecked.
        pCmdUI->SetCheck(nState == -1 ? 0 : nState);
    }
}

void CTextTool::ApplyFontChange(const char* pszLabel,
                                const std::function<void(CFontDescription&)>& change) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr || !pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    for (CNotation* p : SelectedTexts()) {
        const CFontDescription* pFont = p->GetMIText()->GetFontDescription();
        // The change is applied to a local copy, because the text hands out its description as
        // const. A text that has none starts from a default one.
        CFontDescription font = pFont != nullptr ? *pFont : CFontDescription();
        change(font);
        p->GetMIText()->SetFontDescription(&font);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// FALSE means that no editor is open and the caller should change the selection instead. TRUE
// means that the request has been dealt with, even if playback or a missing text prevented a
// change, so the caller must stop there.
BOOL CTextTool::ChangeEditedTextFont(
    const std::function<void(CFontDescription&)>& change,
    const std::function<void(CEditTextCtl&, const CFontDescription&)>& show) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr || !pView->IsTextBeingEdited())
        return FALSE;
    CEditTextCtl& editor = pView->GetTextEditor();
    CNotation* pObject = editor.GetObject();
    CMIText* pText = pObject != nullptr ? pObject->GetMIText() : nullptr;
    if (pText == nullptr || IsPlaying())
        return TRUE;
    // The edit's command is open: the change is recorded in it.
    pScore->WaitForRepaginationPause();
    const CFontDescription* pFont = pText->GetFontDescription();
    CFontDescription font = pFont != nullptr ? *pFont : CFontDescription();
    change(font);
    pText->SetFontDescription(&font);
    // The text object and the editor control each hold the font, so both are set; show passes on
    // only the property that changed.
    show(editor, font);
    return TRUE;
}

void CTextTool::ToggleBold() {
    ComputeTextStyleState();
    // Only a selection that is bold throughout is turned back to 400. A mixed one becomes bold
    // everywhere first, so a second press is needed to remove it.
    const int nWeight = m_nBoldState == 1 ? 400 : 700;
    const auto change = [nWeight](CFontDescription& f) { f.SetWeight(nWeight); };
    if (ChangeEditedTextFont(change, [nWeight](CEditTextCtl& editor, const CFontDescription&) {
            editor.SetBold(nWeight == 700 ? TRUE : FALSE);
        }))
        return;
    ApplyFontChange(nWeight == 700 ? "Set Bold Text" : "Set Text Not Bold", change);
}

void CTextTool::ToggleItalic() {
    ComputeTextStyleState();
    // Same rule as for bold: italics are removed only when every selected text has them.
    const BYTE bItalic = m_nItalicState == 1 ? 0 : 1;
    const auto change = [bItalic](CFontDescription& f) { f.m_bItalic = bItalic; };
    if (ChangeEditedTextFont(change, [bItalic](CEditTextCtl& editor, const CFontDescription&) {
            editor.SetItalic(bItalic != 0 ? TRUE : FALSE);
        }))
        return;
    ApplyFontChange(bItalic != 0 ? "Set ItalicsText " : "Set Text Not Italics", change);
}

// Steps grow with the size: 10 below 120, then multiples of 20, then multiples of 40 from 230 on.
// So 110 gives 120, 130 gives 140, 229 gives 240 and 240 gives 280.
int CTextTool::IncreasedFontSize(int s) {
    if (s < 120)
        return s + 10;
    if (s < 230)
        return (s / 20 + 1) * 20;
    return (s / 40 + 1) * 40;
}

// Sizes below 30 stay as they are, which keeps repeated steps from reaching zero. Otherwise 120
// gives 110, 140 gives 120 and 280 gives 240. A size between the multiples is rounded down first
// and then lowered: 150 becomes 140, then 120.
int CTextTool::DecreasedFontSize(int s) {
    if (s < 30)
        return s;
    if (s < 130)
        return s - 10;
    if (s < 250)
        return (s / 20) * 20 - 20;
    return (s / 40) * 40 - 40;
}

void CTextTool::IncreaseFontSize() {
    StepFontSize(TRUE);
}

void CTextTool::DecreaseFontSize() {
    StepFontSize(FALSE);
}

void CTextTool::StepFontSize(BOOL bUp) {
    // One step function serves both the open editor and the selection, so each text is stepped
    // from its own size and size differences within a selection are not levelled.
    const auto step = [bUp](CFontDescription& f) {
        f.SetSize(bUp ? IncreasedFontSize(f.m_nSize) : DecreasedFontSize(f.m_nSize));
    };
    if (ChangeEditedTextFont(step, [](CEditTextCtl& editor, const CFontDescription& f) {
            editor.SetFontSize(f.m_nSize);
        }))
        return;
    CNotation* pFirst = GetFirstSelected();
    CScore* pScore = GetScore();
    if (pFirst == nullptr || pScore == nullptr)
        return;
    if (CQLView* pView = GetActiveView())
        pView->EndTextEditing();
    // The first object is read again after the editor has been closed, and the method stops if
    // nothing is selected any more.
    pFirst = GetFirstSelected();
    if (pFirst == nullptr)
        return;
    // Whether the step joins the last command depends on the first selected text alone, but the
    // new size is then applied to all selected texts. Separate kinds keep growing and shrinking
    // apart in the undo list.
    if (!BeginTextCommand(pFirst, bUp ? "Increase Font Size of " : "Decrease Font Size of ",
                          bUp ? kUndoKindSizeUp : kUndoKindSizeDown))
        return;
    for (CNotation* p : SelectedTexts()) {
        const CFontDescription* pFont = p->GetMIText()->GetFontDescription();
        CFontDescription font = pFont != nullptr ? *pFont : CFontDescription();
        step(font);
        p->GetMIText()->SetFontDescription(&font);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// ---- Dialogs

void CTextTool::ChangeTextFont(const CRuntimeClass* pClass, int nFontIndex, const char* pszTitle) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return;
    std::vector<CNotation*> objects;
    for (CNotation* p : SelectedTexts()) {
        if (p->IsKindOf(pClass))
            objects.push_back(p);
    }
    if (objects.empty())
        return;
    pView->EndTextEditing();
    // Locators are made before the dialog opens, because the plain pointers may be stale by the
    // time it returns.
    std::vector<std::unique_ptr<CNotationPtr>> locators;
    for (CNotation* p : objects)
        locators.emplace_back(p->CreateNotationPtr());
    CObjectFontRequest request;
    request.m_pFonts = pSong->GetFontManager();
    request.m_pArrangement = pSong->GetStaffArrangement();
    request.m_nSlot = nFontIndex;
    request.m_strTitle = pszTitle;
    // The dialog starts with the font the texts share. At the first one that differs, the font of
    // the given slot is used instead, so no single text's font is presented as common to all.
    const CFontDescription* pStart = objects.front()->GetMIText()->GetFontDescription();
    for (CNotation* p : objects) {
        const CFontDescription* pOther = p->GetMIText()->GetFontDescription();
        if (pStart != nullptr && pOther != nullptr && !(*pOther == *pStart)) {
            pStart = request.m_pFonts != nullptr
                         ? request.m_pFonts->GetSlotDescription(request.m_pArrangement, nFontIndex)
                         : nullptr;
            break;
        }
    }
    if (pStart != nullptr)
        request.m_description = *pStart;
    if (request.DoModal() != IDOK)
        return;
    // The command begins only after OK, so a cancelled dialog leaves no undo step.
    if (!pView->BeginCommand("Change Text Font", 0, FALSE, TRUE))
        return;
    for (auto& locator : locators) {
        // A text that can no longer be found is skipped and the others still get the font.
        CNotation* p = locator ? locator->Resolve(FALSE) : nullptr;
        if (p == nullptr || p->GetMIText() == nullptr)
            continue;
        // The dialog can answer with the type's font instead of a particular one; index 0 is then
        // set and m_description is ignored.
        if (request.m_bUseTypeFont)
            p->GetMIText()->SetFontIndex(0);
        else
            p->GetMIText()->SetFontDescription(&request.m_description);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// Does two jobs: with a free text selected first, it opens the dialog on that text; otherwise, in
// add mode, it flips whether new texts are entered through the dialog. In select mode without such
// a text it does nothing.
void CTextTool::OnMixedText() {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    CNotation* pFirst = GetFirstSelected();
    if (pView != nullptr && pScore != nullptr && pFirst != nullptr &&
        pFirst->GetRuntimeClass() == RUNTIME_CLASS(CFreeText)) {
        CMixedTextRequest request;
        request.m_pSong = GetSong();
        const BOOL bEditing = pView->IsTextBeingEdited();
        request.m_nMode = bEditing ? 1 : 2;
        // During an edit the text is taken from the editor, not from the notation object, so the
        // dialog starts with what is on screen.
        if (bEditing)
            pView->GetTextEditor().GetAllText(request.m_strText);
        else
            pFirst->GetMIText()->GetText(request.m_strText, 0);
        std::unique_ptr<CNotationPtr> locator(pFirst->CreateNotationPtr());
        if (request.DoModal() != IDOK)
            return;
        // The editor is checked again because it may have closed while the dialog was up. If it is
        // still open, the text goes through it and ends with that edit; otherwise a command of its
        // own is begun on the resolved object.
        if (bEditing && pView->IsTextBeingEdited()) {
            pView->GetTextEditor().ReplaceAllText(request.m_strText);
            pView->EndTextEditing();
            return;
        }
        CNotation* pObject = locator->Resolve(FALSE);
        if (pObject == nullptr || !pView->BeginCommand("Set Mixed Text", 0, FALSE, TRUE))
            return;
        pObject->GetMIText()->SetText(request.m_strText);
        pScore->UpdateNotation(-1, TRUE, 0);
        pView->InvalidateScore(TRUE);
        return;
    }
    if (IsAddMode())
        m_bMixedTextEntry = m_bMixedTextEntry ? FALSE : TRUE;
}

// ---- Deleting and selection changes

void CTextTool::DeleteSelection() {
    // The editor closes before the objects go, so that it is not left open on a deleted text; the
    // locator is dropped last.
    if (CQLView* pView = GetActiveView())
        pView->EndTextEditing();
    CTool::DeleteSelection();
    ForgetEditedObject();
}

// Any change of selection ends the edit, so the editor does not stay open on an object that is no
// longer the selected one.
void CTextTool::OnSelectionChanged(CMainFrame*, BOOL) {
    if (CQLView* pView = GetActiveView())
        pView->EndTextEditing();
}

void CTextTool::OnHandleDragStart() {
    // A drag begun during an edit closes the editor and clears the selection; without an edit the
    // selection is left for the drag to use.
    if (IsEditing())
        UnselectEditedText();
}
