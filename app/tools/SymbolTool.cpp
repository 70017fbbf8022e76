/*
 * Places music symbols as free-text objects and changes the symbol of existing ones. A
 * CSymbolRequest dialog always makes the choice, and the undo command opens only after OK, so
 * cancelling leaves no undo step. Adding keeps the choice in m_nSymbol for the next click, whereas
 * the two changing paths leave that member alone.
 */
#include "app/tools/SymbolTool.h"

#include "app/tools/TextToolRequests.h"
#include "app/view/QLView.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/texts/Freetext.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "platform/gdi/DC.h"
#include "platform/ui/UiTypes.h"

using namespace QV;

namespace {
constexpr UINT ID_SYMBOL_CHOOSE = 42797;
}

CSymbolTool::CSymbolTool(CMainFrame* pFrame) : CTextTool(pFrame) {
    OnCommand(ID_CONTEXT_MENU, [this] { ShowContextMenu(); });
    OnCommand(ID_SYMBOL_CHOOSE, [this] { ChooseSymbolForSelection(); });
    OnUpdateCommandUI(ID_SYMBOL_CHOOSE, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    // The font of a symbol is the music font's.
    OnCommand(ID_TEXT_FONT, [] {});
}

std::string CSymbolTool::GetName(BOOL bWithAmpersand) {
    return bWithAmpersand ? "&Symbol" : "Symbol";
}

void CSymbolTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(CSymbol));
}

// Looks only at the first selected object and compares the exact class, so a class derived from
// CSymbol is refused.
BOOL CSymbolTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    QV::CSelectedNotationList::Position pos;
    CNotation* pFirst = pSelection->GetFirstNotation(pos);
    return pFirst != nullptr && pFirst->GetRuntimeClass() == RUNTIME_CLASS(CSymbol) ? TRUE : FALSE;
}

BOOL CSymbolTool::OnEnterKey() {
    if (GetFirstSelected() == nullptr)
        return FALSE;
    UnselectEditedText();
    return TRUE;
}

BOOL CSymbolTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    // Handled before the base class, which would otherwise get Shift+Enter as an ordinary Enter
    // key.
    if (nChar == VK_RETURN && bShift) {
        ShowContextMenu();
        return TRUE;
    }
    return CTextTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

BOOL CSymbolTool::AddTextObject(int x, int y, CQLView* pView) {
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!HitTest(x, y, pView, dc.get(), 0, 0, 1, 0, 0, 0, 0))
        return FALSE;
    // Releases the drawing context before the modal dialog, so it isn't held while the dialog is
    // open.
    dc.reset();
    ClearScoreSelection(FALSE);
    // Copied before the dialog, since m_hit is shared and could be refilled while it is open. The
    // copy is put back below because CreateTextObject reads m_hit.
    const CToolHitRecord hit = m_hit;
    CSymbolRequest request;
    request.m_nSymbol = m_nSymbol;
    request.m_bStartWithAll = TRUE;
    if (request.DoModal() != IDOK)
        return FALSE;
    // Remembered before the command opens, so the choice is kept even if BeginCommand refuses.
    m_nSymbol = request.m_nSymbol;
    if (!pView->BeginCommand("Add Symbol", kUndoKindSymbols, FALSE, TRUE))
        return FALSE;
    m_hit = hit;
    m_lastLocation = CLocation(hit.nMeasure, hit.time);
    m_pLastStaffContext = hit.pStaffContext;
    CreateTextObject();
    // The order matters: CreateTextObject sets up the engraving, this call engraves it, and
    // CreatedAfterEngraving then works on the result.
    pView->EndCommandAndReengrave(-1, TRUE, FALSE);
    CreatedAfterEngraving();
    pView->InvalidateScore(TRUE);
    // The click opens no editor for a symbol.
    return FALSE;
}

void CSymbolTool::CreateTextObject() {
    ForgetEditedObject();
    // The height is the clicked offset less the helper's value: an offset of 40 and a helper
    // result of 6 would give 34. The result can be null, hence the test below.
    m_pNewEngrave = MakeFreeTextEngraving(m_hit.nYOffset - HalfLetterMHeight(13));
    if (m_pNewEngrave != nullptr)
        m_pNewEngrave->SetSymbol(GetSong()->GetRecordingManager(), m_nSymbol);
}

BOOL CSymbolTool::BeginInPlaceEdit(int x, int y, CQLView* pView) {
    // The predicate accepts only CSymbol objects, which makes the static_cast valid. A null result
    // stays null.
    auto* pSymbol = static_cast<CSymbol*>(SelectedObjectAt(
        pView, x, y, [](CNotation* p) { return dynamic_cast<CSymbol*>(p) != nullptr; }));
    if (pSymbol != nullptr) {
        CSymbolRequest request;
        request.m_nSymbol = pSymbol->GetSymbol();
        request.m_bStartWithAll = FALSE;
        // Choosing the symbol already shown counts as no change and opens no command.
        if (request.DoModal() != IDOK || request.m_nSymbol == pSymbol->GetSymbol())
            return FALSE;
        CEngraveFreeText* pEngrave = pSymbol->GetFreeTextEngrave();
        // The engraving is tested first, so no command is opened when there is nothing to change.
        if (pEngrave == nullptr || !pView->BeginCommand("Change Symbol", 0, FALSE, TRUE))
            return FALSE;
        pEngrave->SetSymbol(GetSong()->GetRecordingManager(), request.m_nSymbol);
        GetScore()->UpdateNotation(-1, TRUE, 0);
        return TRUE;
    }
    // Reached when no symbol lies at the point: any text editing in progress is ended instead.
    pView->EndTextEditing();
    return FALSE;
}

void CSymbolTool::ChooseSymbolForSelection() {
    if (IsAddMode()) {
        ShowMessage("In Add Mode, click mouse in score to add a music symbol.  You will then be "
                    "presented with a dialog box in which you can select the type of symbol.");
        return;
    }
    auto* pFirst = dynamic_cast<CSymbol*>(GetFirstSelected());
    CQLView* pView = GetActiveView();
    if (pFirst == nullptr || pFirst->GetRuntimeClass() != RUNTIME_CLASS(CSymbol) || pView == nullptr)
        return;
    CSymbolRequest request;
    request.m_nSymbol = pFirst->GetSymbol();
    request.m_bStartWithAll = FALSE;
    // An unchanged choice is not skipped here, because other selected symbols may differ from the
    // first. With symbols A and B selected, confirming A still turns B into A.
    if (request.DoModal() != IDOK || !pView->BeginCommand("Set Symbol", 0, FALSE, TRUE))
        return;
    for (CNotation* p : GetScore()->GetSelection()->GetSelectedObjects()) {
        // The selection may be mixed, and the exact class test also protects the cast below.
        if (p->GetRuntimeClass() != RUNTIME_CLASS(CSymbol))
            continue;
        if (CEngraveFreeText* pEngrave = static_cast<CSymbol*>(p)->GetFreeTextEngrave())
            pEngrave->SetSymbol(GetSong()->GetRecordingManager(), request.m_nSymbol);
    }
    // Runs once after the loop, so all changed symbols share one update.
    GetScore()->UpdateNotation(-1, TRUE, 0);
    pView->InvalidateScore(TRUE);
}
