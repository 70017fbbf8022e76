/*
 * Adds dynamic marks to the score in add mode and changes the selected ones in select mode. In add
 * mode the mark, position and double-press commands mostly store the next choice as command ids in
 * m_nMark and m_nPosition, and a click turns these into a kind and a placement. In select mode the
 * same commands go through SetSelected and edit the selected marks at once. One table links kind,
 * command and sub-palette, and the palette shown picks the key table, so a new mark needs all of
 * these kept in step.
 */
#include "app/tools/DynamicTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/PaletteMgr.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Dynmark.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/music/Location.h"

#include <iterator>

// The function-local static is built on first use, so the slot can be filled without depending on
// the order in which files initialise their globals.
std::function<BOOL(int&, int&)>& DynamicMarkDialog() {
    static std::function<BOOL(int&, int&)> dialog;
    return dialog;
}

namespace {

// Lookups scan the rows from the top and take the first match, so both nKind and nCommand must
// stay unique for a kind to come back from its own command.
struct CDynamicRow {
    int nKind;
    UINT nCommand;
    UINT nPalette;
};

// Both columns have gaps: kind 17 has no row, and command 34754 lies in the mark range without
// one. The lookups therefore need an answer for a miss.
const CDynamicRow kDynamicRows[] = {
    {1, 34752, 1751},  {2, 34753, 1751},  {3, 34758, 1751},  {4, 34759, 1751},
    {5, 34760, 1752},  {6, 34761, 1752},  {7, 34762, 1753},  {8, 34763, 1753},
    {9, 34764, 1753},  {10, 34766, 1753}, {11, 34768, 1754}, {12, 34769, 1754},
    {13, 34770, 1754}, {14, 34771, 1753}, {15, 34772, 1753}, {16, 34774, 318},
    {18, 34777, 318},
};

// The five position rows end every table.
#define QUILLORA_DYNAMIC_POSITIONS {"ac", 34802}, {"bc", 34803}, {"as", 34804}, {"bs", 34805}, {"bts", 34806}

// The digits run downwards in kind here: key 1 sends 34759 (kind 4) and key 4 sends 34752 (kind
// 1).
const CKeyCommand kKeysP[] = {{"p", 42283}, {"m", 42284}, {"f", 42285}, {"s", 42286}, {"1", 34759},
                              {"2", 34758}, {"3", 34753}, {"4", 34752}, QUILLORA_DYNAMIC_POSITIONS};
// Here p and f send double-press commands instead of palette commands, so the first press sets a
// mark and a repeated one changes the palette.
const CKeyCommand kKeysM[] = {{"p", 42300}, {"m", 42284}, {"f", 42301}, {"s", 42286},
                              QUILLORA_DYNAMIC_POSITIONS};
const CKeyCommand kKeysF[] = {{"p", 42302}, {"m", 42284}, {"f", 42285}, {"s", 42286}, {"1", 34762},
                              {"2", 34763}, {"3", 34764}, {"4", 34766}, {"z", 34771}, {"p", 34772},
                              QUILLORA_DYNAMIC_POSITIONS};
const CKeyCommand kKeysS[] = {{"p", 42303}, {"m", 42284}, {"f", 42304}, {"s", 42286}, {"z", 34770},
                              QUILLORA_DYNAMIC_POSITIONS};
const CKeyCommand kKeysMain[] = {{"c", 34774}, {"d", 34777}, QUILLORA_DYNAMIC_POSITIONS};

#undef QUILLORA_DYNAMIC_POSITIONS

// The double-press commands: the mark, and the palette command a second press sends.
struct CDoublePress {
    UINT nCommand;
    UINT nMark;
    // This is a command id sent to the main frame, unlike CDynamicRow::nPalette, which is a
    // toolbar id.
    UINT nPalette;
};
// For example, 42303 sets mark 34768 (kind 11), and sends 42283 when that mark is already the
// current one.
const CDoublePress kDoublePresses[] = {{42300, 34760, 42283},
                                       {42301, 34761, 42285},
                                       {42302, 34772, 42283},
                                       {42303, 34768, 42283},
                                       {42304, 34769, 42285}};

// N is deduced from the array itself, so the count cannot drift from the table. A null pCount is
// allowed.
template <size_t N> const CKeyCommand* KeysOf(const CKeyCommand (&table)[N], int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(N);
    return table;
}

// The range covers kinds 11 to 15. OnMark uses it to choose between the chord's row and the
// staff's.
bool AttachesToChord(UINT nMark) {
    return nMark >= 34768 && nMark <= 34772;
}

// Picks the dynamic marks out of a mixed selection, in selection order. The pointers are not
// owned, and a null selection gives an empty vector.
std::vector<QV::CDynamicMark*> SelectedMarksOf(QV::CSelectedNotationList* pSelection) {
    std::vector<QV::CDynamicMark*> marks;
    if (pSelection == nullptr)
        return marks;
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        // IsKindOf also accepts derived classes, and it is what makes the static_cast below valid.
        if (p->IsKindOf(RUNTIME_CLASS(QV::CDynamicMark)))
            marks.push_back(static_cast<QV::CDynamicMark*>(p));
    }
    return marks;
}

} // namespace

CDynamicMarkTool::CDynamicMarkTool(CMainFrame* pFrame)
    : CTableTool(pFrame, ToolKind::DynamicMark) {
    // The mark and position ranges are wider than the tables, so a handler can receive an id
    // without a row and then works with the lookup's fallback.
    OnCommandRange(ID_DYNAMIC_MARK_FIRST, ID_DYNAMIC_MARK_LAST, [this](UINT n) { OnMark(n); });
    OnUpdateCommandUIRange(ID_DYNAMIC_MARK_FIRST, ID_DYNAMIC_MARK_LAST,
                           [this](CCmdUI* ui) { OnUpdateMark(ui); });
    OnCommandRange(ID_DYNAMIC_POSITION_FIRST, ID_DYNAMIC_POSITION_LAST,
                   [this](UINT n) { OnPosition(n); });
    OnUpdateCommandUIRange(ID_DYNAMIC_POSITION_FIRST, ID_DYNAMIC_POSITION_LAST,
                           [this](CCmdUI* ui) { OnUpdatePosition(ui); });
    OnCommandRange(ID_DYNAMIC_DOUBLE_FIRST, ID_DYNAMIC_DOUBLE_LAST,
                   [this](UINT n) { OnDoublePress(n); });
    OnUpdateCommandUIRange(ID_DYNAMIC_DOUBLE_FIRST, ID_DYNAMIC_DOUBLE_LAST,
                           [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

// ---- The table lookups

int CDynamicMarkTool::KindFromCommand(UINT nID) {
    for (const CDynamicRow& r : kDynamicRows) {
        if (r.nCommand == nID)
            return r.nKind;
    }
    // m_nMark starts as ID_DYNAMIC_NONE, which has no row, so a click before any mark was chosen
    // adds kind 7.
    return 7;
}

int CDynamicMarkTool::CommandFromKind(int nKind) {
    for (const CDynamicRow& r : kDynamicRows) {
        if (r.nKind == nKind)
            return static_cast<int>(r.nCommand);
    }
    // No command is negative, so -1 matches none of them in comparisons; OnSelectionChanged tests
    // for it.
    return -1;
}

UINT CDynamicMarkTool::SubPaletteFromCommand(UINT nID) {
    for (const CDynamicRow& r : kDynamicRows) {
        if (r.nCommand == nID)
            return r.nPalette;
    }
    return 0;
}

int CDynamicMarkTool::PositionFromCommand(UINT nID) {
    // 34802 gives 1 and 34806 gives 5. Any other id reads as 4, the same as
    // ID_DYNAMIC_BELOW_STAFF.
    return nID >= 34802 && nID <= 34806 ? static_cast<int>(nID - 34801) : 4;
}

int CDynamicMarkTool::CommandFromPosition(int nPosition) {
    return nPosition >= 1 && nPosition <= 5 ? 34801 + nPosition : -1;
}

// ---- The tool's operations

void CDynamicMarkTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CDynamicMark));
}

BOOL CDynamicMarkTool::Activate(CMainFrame* pFrame) {
    // The base activation records the view and puts the tool's menu up.
    const BOOL bDone = CTableTool::Activate(pFrame);
    // Brings up the sub-palette of the mark chosen earlier. With no mark chosen the lookup gives 0
    // and the palette stays as it is.
    if (IsAddMode())
        OnEnterAddMode();
    return bDone;
}

// The first selected object decides: a mixed selection is accepted when that object is a dynamic
// mark.
BOOL CDynamicMarkTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    return pSelection != nullptr && pSelection->GetSelectedCount() > 0 &&
                   dynamic_cast<QV::CDynamicMark*>(GetFirstSelected()) != nullptr
               ? TRUE
               : FALSE;
}

void CDynamicMarkTool::LoadSubPalette(UINT nToolBar) {
    // 0 is what SubPaletteFromCommand answers for an id without a row.
    if (nToolBar == 0)
        return;
    if (CPaletteMgr* pPalettes = GetPaletteMgr())
        pPalettes->LoadPaletteToolBar(nToolBar);
}

void CDynamicMarkTool::OnEnterAddMode() {
    LoadSubPalette(SubPaletteFromCommand(m_nMark));
}

void CDynamicMarkTool::OnSelectionChanged(CMainFrame*, BOOL) {
    if (auto* pMark = dynamic_cast<QV::CDynamicMark*>(GetFirstSelected())) {
        const int nCommand = CommandFromKind(pMark->GetDynamic());
        // Kind 5 leads through command 34760 to palette 1752; a kind without a row, such as 17,
        // shows palette 318.
        LoadSubPalette(nCommand < 0 ? 318 : SubPaletteFromCommand(static_cast<UINT>(nCommand)));
    }
}

BOOL CDynamicMarkTool::OnPaletteSwitch(UINT, UINT nCommand, UINT) {
    if (nCommand == ID_DYNAMIC_NONE && IsSelectMode()) {
        LoadSubPalette(318);
        return TRUE;
    }
    return FALSE;
}

// The key table follows the palette shown, so one key can mean different marks: 1 sends 34759 on
// palette 1751, 34762 on 1753 and nothing on 1752.
const CKeyCommand* CDynamicMarkTool::GetKeyCommandTable(int* pCount) {
    switch (GetCurrentPaletteId()) {
    case 1751:
        return KeysOf(kKeysP, pCount);
    case 1752:
        return KeysOf(kKeysM, pCount);
    case 1753:
        return KeysOf(kKeysF, pCount);
    case 1754:
        return KeysOf(kKeysS, pCount);
    default:
        return KeysOf(kKeysMain, pCount);
    }
}

// ---- Commands

void CDynamicMarkTool::SetSelected(int nKind, int nPosition, const char* pszLabel) {
    // A kind or position of 0 means leave that property alone, which works because real values
    // start at 1.
    CQLView* pView = GetActiveView();
    const std::vector<QV::CDynamicMark*> marks = SelectedMarksOf(GetSelection());
    // BeginCommand comes last in the test, so no command is opened when there is no mark to
    // change.
    if (pView == nullptr || marks.empty() || !pView->BeginCommand(pszLabel, 0, 0, TRUE))
        return;
    for (QV::CDynamicMark* p : marks) {
        if (nKind > 0 && p->GetDynamic() != nKind)
            p->SetDynamic(nKind);
        if (nPosition > 0)
            p->SetPlacement(nPosition);
    }
    // One update after the loop covers all the marks changed.
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
}

void CDynamicMarkTool::OnMark(UINT nID) {
    if (!IsAddMode()) {
        // The choice for add mode, m_nMark, is left untouched here.
        SetSelected(KindFromCommand(nID), 0, "Set Dynamic");
        return;
    }
    // A chord mark takes the chord's row, a staff mark the staff's; between staves stays.
    if (m_nPosition != 34806) {
        const bool bAbove = m_nPosition == 34802 || m_nPosition == 34804;
        // With 34805 stored, choosing mark 34768 moves the position to 34803; choosing 34760 next
        // moves it back to 34805. Above or below is kept.
        m_nPosition = AttachesToChord(nID) ? (bAbove ? 34802 : 34803) : (bAbove ? 34804 : 34805);
    }
    m_nMark = nID;
}

void CDynamicMarkTool::OnPosition(UINT nID) {
    if (!IsAddMode()) {
        SetSelected(0, PositionFromCommand(nID), "Set Dynamic Position");
        return;
    }
    m_nPosition = nID;
}

// No timer is involved: a press counts as the second one when the row's mark is already the
// current choice, or already the kind of the first selected mark.
void CDynamicMarkTool::OnDoublePress(UINT nID) {
    const CDoublePress* pRow = nullptr;
    for (const CDoublePress& r : kDoublePresses) {
        if (r.nCommand == nID)
            pRow = &r;
    }
    if (pRow == nullptr)
        return;
    auto sendPalette = [this, pRow] {
        // SendMessage returns only after the frame has handled the command, so the palette has its
        // turn before OnMark runs below.
        if (GetMainFrame() != nullptr)
            GetMainFrame()->SendMessage(WM_COMMAND, pRow->nPalette);
    };
    if (IsAddMode()) {
        if (m_nMark == pRow->nMark) {
            sendPalette();
            return;
        }
        OnMark(pRow->nMark);
        return;
    }
    auto* pFirst = dynamic_cast<QV::CDynamicMark*>(GetFirstSelected());
    if (pFirst != nullptr && CommandFromKind(pFirst->GetDynamic()) == static_cast<int>(pRow->nMark))
        sendPalette();
    // Runs after a second press too, which brings the other selected marks to the first one's
    // kind.
    OnMark(pRow->nMark);
}

void CDynamicMarkTool::OnUpdateMark(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (IsAddMode()) {
        pCmdUI->SetCheck(pCmdUI->m_nID == m_nMark ? 1 : 0);
        return;
    }
    const std::vector<QV::CDynamicMark*> marks = SelectedMarksOf(GetSelection());
    auto* pFirst = dynamic_cast<QV::CDynamicMark*>(GetFirstSelected());
    const int nKind = KindFromCommand(pCmdUI->m_nID);
    // KindFromCommand answers 7 for an id without a row, so the way back is checked as well: 34754
    // gives 7, which gives 34762, and the item stays unchecked.
    if (pFirst == nullptr || pFirst->GetDynamic() != nKind ||
        CommandFromKind(nKind) != static_cast<int>(pCmdUI->m_nID)) {
        pCmdUI->SetCheck(0);
        return;
    }
    // 1 means that all selected marks share this kind; 2 is the indeterminate state for a mixed
    // selection.
    int nCheck = 1;
    for (QV::CDynamicMark* p : marks) {
        if (p->GetDynamic() != nKind)
            nCheck = 2;
    }
    pCmdUI->SetCheck(nCheck);
}

void CDynamicMarkTool::OnUpdatePosition(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (IsAddMode()) {
        pCmdUI->SetCheck(pCmdUI->m_nID == m_nPosition ? 1 : 0);
        return;
    }
    const std::vector<QV::CDynamicMark*> marks = SelectedMarksOf(GetSelection());
    auto* pFirst = dynamic_cast<QV::CDynamicMark*>(GetFirstSelected());
    const int nPosition = PositionFromCommand(pCmdUI->m_nID);
    if (pFirst == nullptr || pFirst->GetPlacement() != nPosition) {
        pCmdUI->SetCheck(0);
        return;
    }
    int nCheck = 1;
    for (QV::CDynamicMark* p : marks) {
        if (p->GetPlacement() != nPosition)
            nCheck = 2;
    }
    pCmdUI->SetCheck(nCheck);
}

BOOL CDynamicMarkTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (!IsAddMode() || pView == nullptr || pView->GetScore() == nullptr)
        return FALSE;
    // The location comes from a hit test at the click itself: a hover's record may name a
    // staff that an undo has taken away since.
    {
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
            return FALSE;
    }
    // A copy, so that later changes to m_hit cannot move the place where the mark is added.
    const CToolHitRecord hit = m_hit;
    if (hit.pStaffContext == nullptr)
        return FALSE;
    const int nKind = KindFromCommand(m_nMark);
    const int nPosition = PositionFromCommand(m_nPosition);
    QV::CScore* pScore = pView->GetScore();
    pScore->ClearSelection(FALSE);
    if (!pView->BeginCommand("Add Dynamic Mark", 0, 0, TRUE))
        return FALSE;
    QV::CDynamicMark* pMark =
        QV::CDynamicMark::Create(pScore, hit.pStaffContext, QV::CLocation(hit.nMeasure, hit.time));
    if (pMark == nullptr) {
        // The command is already open at this point, so a failed creation has to close it.
        pView->EndCommand(FALSE);
        return FALSE;
    }
    // Kind and placement are set before UpdateNotation, so the update works on the finished mark.
    pMark->SetDynamic(nKind);
    pMark->SetPlacement(nPosition);
    pScore->UpdateNotation(-1, TRUE, 0);
    pView->InvalidateScore(TRUE);
    return TRUE;
}

void CDynamicMarkTool::ShowContextMenu() {
    auto* pFirst = dynamic_cast<QV::CDynamicMark*>(GetFirstSelected());
    if (pFirst == nullptr)
        return;
    int nKind = pFirst->GetDynamic();
    int nPosition = pFirst->GetPlacement();
    // Calling an empty std::function would throw, so the slot is tested first. The dialog changes
    // both values by reference.
    if (!DynamicMarkDialog() || !DynamicMarkDialog()(nKind, nPosition))
        return;
    // The result goes to all selected dynamic marks: confirming the dialog unchanged still gives
    // them the first mark's kind and position.
    SetSelected(nKind, nPosition, "Set Dynamic");
}
