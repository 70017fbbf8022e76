/*
 * Supplies the tools for hairpins, octave lines, pedal marks and lines, on top of the shared
 * dragging and moving in CSpanningObjectTool. A kind command has two meanings: in add mode it
 * stores the kind, which ApplyKind later writes to a mark, and otherwise it changes the selected
 * marks together through ChangeSelectedMarks. The menu checks follow the same split, showing
 * either the stored kind or that of the selection. The pedal tool also toggles the sustain graph
 * and turns marks into performance data and back, and the line tool can snap its marks to an axis.
 */
#include "app/tools/SpanMarkTools.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/GraphTool.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Cresc.h"
#include "engine/notation/elements/Octave.h"
#include "engine/notation/elements/Pedal.h"
#include "engine/notation/elements/Shape.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/music/Location.h"

#include <iterator>

namespace {

// These tables pair typed text, which may be longer than one character as in "15ma", with a
// command number. KeyTable takes the row count from the array, so a row can be added without
// touching a count.
const CKeyCommand kHairpinKeys[] = {{"<", 36035}, {">", 36036}, {"c", 42429}};
const CKeyCommand kOctaveKeys[] = {{"8va", 42728}, {"8vb", 42729}, {"15ma", 42730}};
const CKeyCommand kPedalKeys[] = {{"g", 43035}, {"p", 43036}, {"m", 43038}};
const CKeyCommand kLineKeys[] = {{"l", 43750},  {".", 43751},  {"-", 43752},  {"~", 43753},
                                 {"p", 43754},  {"g", 43755},  {"da", 43905}, {"db", 43908},
                                 {"dc", 43909}, {"h", 43800},  {"v", 43801},  {"c", 43802}};

// Taking the array by reference lets the compiler deduce N: kOctaveKeys gives 3 and kLineKeys
// gives 12. The tables have static storage, so the returned pointer stays valid after the call. A
// null pCount is accepted.
template <size_t N> const CKeyCommand* KeyTable(const CKeyCommand (&table)[N], int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(N);
    return table;
}

// A select-mode change of the selected marks as one view command; FALSE when refused.
template <class F> BOOL ChangeSelectedMarks(CTool* pTool, const char* pszLabel, BOOL bViewCommand,
                                            const std::vector<QV::CSpanningObject*>& marks,
                                            F&& change) {
    // The change is handed base class pointers and the callers' lambdas cast them down unchecked,
    // so the list must hold marks of the calling tool's own class.
    CQLView* pView = pTool->GetActiveView();
    if (pView == nullptr || pView->GetScore() == nullptr)
        return FALSE;
    // A view command can be refused, and then no mark is touched. The score command is begun
    // without looking at a result. Hairpin, octave and line style changes use the first form;
    // pedal styles, dynamic lines and centring of lines use the second.
    if (bViewCommand) {
        if (!pView->BeginCommand(pszLabel, 0, 0, TRUE))
            return FALSE;
    } else {
        pView->GetScore()->BeginCommand(pszLabel, 0);
    }
    for (QV::CSpanningObject* p : marks)
        change(p);
    // The notation is updated once after the loop, so the marks are laid out again together and
    // not one by one.
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    return TRUE;
}

} // namespace

// ---- Hairpins

CCrescendoTool::CCrescendoTool(CMainFrame* pFrame)
    : CSpanningObjectTool(pFrame, ToolKind::Crescendo) {
    RegisterMoveCommands(FALSE);
    OnCommandRange(ID_HAIRPIN_CRESCENDO, ID_HAIRPIN_KIND_LAST, [this](UINT n) { OnHairpinKind(n); });
    OnUpdateCommandUIRange(ID_HAIRPIN_CRESCENDO, ID_HAIRPIN_KIND_LAST,
                           [this](CCmdUI* ui) { OnUpdateHairpinKind(ui); });
    OnCommand(ID_HAIRPIN_CENTER, [this] { OnCenterHairpin(); });
    OnUpdateCommandUI(ID_HAIRPIN_CENTER, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

const CSpanToolLabels& CCrescendoTool::GetLabels() const {
    static const CSpanToolLabels labels{"Add Hairpin", "Move Cresc End to ", "Move Cresc Start to ",
                                        nullptr,       42434,                42437,
                                        42438,         42436};
    return labels;
}

const CRuntimeClass* CCrescendoTool::GetMarkClass() const {
    return RUNTIME_CLASS(QV::CCrescendo);
}

const CKeyCommand* CCrescendoTool::GetKeyCommandTable(int* pCount) {
    return KeyTable(kHairpinKeys, pCount);
}

// The base class decides first, and a refused switch leaves the stored kind as it was. On success
// the key that led here picks the kind: '>' gives a decrescendo and any other key a crescendo.
BOOL CCrescendoTool::CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) {
    if (!CSpanningObjectTool::CanSwitchTo(pCmd, pToolBar, nOldToolBar, nKey))
        return FALSE;
    m_nKind = nKey == '>' ? ID_HAIRPIN_DECRESCENDO : ID_HAIRPIN_CRESCENDO;
    return TRUE;
}

void CCrescendoTool::ApplyKind(QV::CSpanningObject* pMark) {
    // Direction 1 stands for a decrescendo and 0 for a crescendo. With a crescendo stored there is
    // no call, and the mark keeps the direction it already has.
    if (m_nKind == ID_HAIRPIN_DECRESCENDO)
        static_cast<QV::CCrescendo*>(pMark)->SetDirection(1);
}

int CCrescendoTool::GetHandleToGrab(QV::CSpanningObject* pMark) const {
    // The answer comes from the mark's own direction and not from the stored kind, so the
    // direction has to be set before the handle is asked for. A decrescendo gives 0, a crescendo
    // 1.
    return static_cast<QV::CCrescendo*>(pMark)->GetDirection() != 0 ? 0 : 1;
}

void CCrescendoTool::OnHairpinKind(UINT nID) {
    if (IsAddMode()) {
        m_nKind = nID;
        return;
    }
    // Any command of the range other than the decrescendo one counts as direction 0 here, whereas
    // add mode above stores the command number itself.
    const int nDirection = nID == ID_HAIRPIN_DECRESCENDO ? 1 : 0;
    ChangeSelectedMarks(this, "Change Cresc or Decresc", TRUE, SelectedMarks(),
                        [nDirection](QV::CSpanningObject* p) {
                            auto* pHairpin = static_cast<QV::CCrescendo*>(p);
                            // Hairpins that already have the wanted direction are passed over, so
                            // in a mixed selection just the others are set.
                            if (pHairpin->GetDirection() != nDirection)
                                pHairpin->SetDirection(nDirection);
                        });
}

void CCrescendoTool::OnUpdateHairpinKind(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (IsAddMode()) {
        pCmdUI->SetCheck(pCmdUI->m_nID == m_nKind ? 1 : 0);
        return;
    }
    const UINT nID = pCmdUI->m_nID;
    // The direction is turned back into a command number so that it can be compared with the menu
    // item being updated.
    pCmdUI->SetCheck(SelectedKindCheck([nID](QV::CSpanningObject* p) {
        const UINT nKind = static_cast<QV::CCrescendo*>(p)->GetDirection() != 0
                               ? ID_HAIRPIN_DECRESCENDO
                               : ID_HAIRPIN_CRESCENDO;
        return nKind == nID;
    }));
}

void CCrescendoTool::OnCenterHairpin() {
    ChangeSelectedMarks(this, "Center Hairpin Cresc", TRUE, SelectedMarks(),
                        [](QV::CSpanningObject* p) { static_cast<QV::CCrescendo*>(p)->MakeLevel(); });
}

// ---- Octave lines

COctaveTool::COctaveTool(CMainFrame* pFrame) : CSpanningObjectTool(pFrame, ToolKind::Octave) {
    RegisterMoveCommands(FALSE);
    OnCommandRange(ID_OCTAVE_8VA, ID_OCTAVE_15MA, [this](UINT n) { OnOctaveKind(n); });
    OnUpdateCommandUIRange(ID_OCTAVE_8VA, ID_OCTAVE_15MA,
                           [this](CCmdUI* ui) { OnUpdateOctaveKind(ui); });
}

const CSpanToolLabels& COctaveTool::GetLabels() const {
    static const CSpanToolLabels labels{
        "Add 8va", "Move 8va End to ", "Move 8va Start to ",
        "Drag the start or end handle of the Octave mark to change its length.",
        42731, 42732, 42734, 42733};
    return labels;
}

const CRuntimeClass* COctaveTool::GetMarkClass() const {
    return RUNTIME_CLASS(QV::COctave);
}

const CKeyCommand* COctaveTool::GetKeyCommandTable(int* pCount) {
    return KeyTable(kOctaveKeys, pCount);
}

// Gives 1 for 8vb, 2 for 15ma and 0 for anything else, 8va included. The same numbers are stored
// in m_nKind and compared with GetKind, so the mapping must stay in step with COctave.
int COctaveTool::KindFromCommand(UINT nID) {
    return nID == ID_OCTAVE_8VB ? 1 : nID == ID_OCTAVE_15MA ? 2 : 0;
}

int COctaveTool::GetCreationHeight(const CToolHitRecord&) const {
    // The height depends on the kind stored for the next mark, so choosing another kind in add
    // mode also changes where creation reckons with the line. The hit record plays no part.
    return QV::COctave::GetLineHeight(m_nKind);
}

void COctaveTool::ApplyKind(QV::CSpanningObject* pMark) {
    auto* pOctave = static_cast<QV::COctave*>(pMark);
    // SetKind takes the undo manager, so the test keeps an unchanged mark from going through it.
    if (pOctave->GetKind() != m_nKind)
        pOctave->SetKind(GetToolUndoManager(this), m_nKind);
}

void COctaveTool::OnOctaveKind(UINT nID) {
    const int nKind = KindFromCommand(nID);
    if (IsAddMode()) {
        m_nKind = nKind;
        return;
    }
    // The undo manager is fetched once, before the command begins, and the lambda carries the
    // pointer to each selected mark.
    CUndoManager* pUndo = GetToolUndoManager(this);
    ChangeSelectedMarks(this, "Change 8va Type", TRUE, SelectedMarks(),
                        [pUndo, nKind](QV::CSpanningObject* p) {
                            static_cast<QV::COctave*>(p)->SetKind(pUndo, nKind);
                        });
}

void COctaveTool::OnUpdateOctaveKind(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nKind = KindFromCommand(pCmdUI->m_nID);
    if (IsAddMode()) {
        pCmdUI->SetCheck(nKind == m_nKind ? 1 : 0);
        return;
    }
    // Outside add mode the check is worked out by SelectedKindCheck from this test on the selected
    // marks; the stored kind is not consulted.
    pCmdUI->SetCheck(SelectedKindCheck([nKind](QV::CSpanningObject* p) {
        return static_cast<QV::COctave*>(p)->GetKind() == nKind;
    }));
}

// ---- Pedal marks

CPedalTool::CPedalTool(CMainFrame* pFrame) : CSpanningObjectTool(pFrame, ToolKind::Pedal) {
    RegisterMoveCommands(FALSE);
    OnCommand(ID_PEDAL_HINT, [this] { ShowContextMenu(); });
    OnCommand(ID_PEDAL_VIEW_GRAPH, [this] { OnViewPedalGraph(); });
    OnUpdateCommandUI(ID_PEDAL_VIEW_GRAPH,
                      [this](CCmdUI* ui) { ui->SetCheck(IsPedalGraphShown() ? 1 : 0); });
    OnCommand(ID_PEDAL_CREATE_PERFORMANCE, [this] { OnCreatePedalPerformance(); });
    OnUpdateCommandUI(ID_PEDAL_CREATE_PERFORMANCE,
                      [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
    OnCommand(ID_PEDAL_CONVERT_PERFORMANCE, [this] { OnConvertPedalPerformance(); });
    OnCommandRange(ID_PEDAL_BRACKET_STYLE, ID_PEDAL_TEXT_STYLE, [this](UINT n) { OnPedalStyle(n); });
    OnUpdateCommandUIRange(ID_PEDAL_BRACKET_STYLE, ID_PEDAL_TEXT_STYLE,
                           [this](CCmdUI* ui) { OnUpdatePedalStyle(ui); });
}

const CSpanToolLabels& CPedalTool::GetLabels() const {
    // The pedal tool's own move labels.
    static const CSpanToolLabels labels{
        "Add Pedal", "Move Pedal End to ", "Move Pedal Start to ",
        "Drag the start or end handle of the pedal mark to change its length.",
        42441, 42442, 42444, 42443};
    return labels;
}

const CRuntimeClass* CPedalTool::GetMarkClass() const {
    return RUNTIME_CLASS(QV::CPedal);
}

const CKeyCommand* CPedalTool::GetKeyCommandTable(int* pCount) {
    return KeyTable(kPedalKeys, pCount);
}

void CPedalTool::ApplyKind(QV::CSpanningObject* pMark) {
    auto* pPedal = static_cast<QV::CPedal*>(pMark);
    // A mark that already has the stored style is left alone, which spares a call on the undo
    // manager.
    if (pPedal->GetStyle() != m_nStyle)
        pPedal->SetStyle(GetToolUndoManager(this), m_nStyle);
}

BOOL CPedalTool::IsPedalGraphShown() const {
    const CRuntimeClass* pClass = nullptr;
    int nController = 0;
    // The call fills in pClass and nController, so it must stay first in the chain. A graph has to
    // be on show, draw control changes and use the sustain controller; a graph of another
    // controller counts as not shown.
    return GetShownGraphEventClass(GetMainFrame(), pClass, nController) &&
                   pClass == RUNTIME_CLASS(QV::CEventControlChange) &&
                   nController == QV::CPedal::kSustainController
               ? TRUE
               : FALSE;
}

void CPedalTool::OnViewPedalGraph() {
    // The switch turns on the sustain graph and not on graphs in general. If another controller's
    // graph is showing, the first branch is not taken: the graph view is turned on and set to
    // sustain instead of being closed.
    if (IsPedalGraphShown()) {
        SetGraphView(GetMainFrame(), FALSE);
    } else {
        SetGraphView(GetMainFrame(), TRUE);
        if (CToolMgr* pMgr = GetToolMgr()) {
            // The cast gives null when the manager has no graph tool of this class; the graph view
            // is then on, but its choice of graph is left alone.
            if (auto* pGraph = dynamic_cast<CContinuousEventTool*>(pMgr->GetTool(ToolKind::Graph)))
                pGraph->SetGraphCommand(ID_GRAPH_SUSTAIN);
        }
    }
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
}

void CPedalTool::OnCreatePedalPerformance() {
    CQLView* pView = GetActiveView();
    // Playback is tested before BeginCommand, so a call during playing leaves without a command to
    // close.
    if (pView == nullptr || pView->GetScore() == nullptr || IsPlaying())
        return;
    const std::vector<QV::CSpanningObject*> marks = SelectedMarks();
    QV::CScore* pScore = pView->GetScore();
    pScore->BeginCommand("Create Pedal Performance", 0);
    {
        // One device context serves the whole loop, and the block releases it before the notation
        // is updated.
        CToolDCPtr dc(pView->CreateDurevaDC());
        for (QV::CSpanningObject* p : marks)
            static_cast<QV::CPedal*>(p)->CreatePerformance(GetToolUndoManager(this), dc.get());
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CPedalTool::OnConvertPedalPerformance() {
    CQLView* pView = GetActiveView();
    if (pView == nullptr || pView->GetScore() == nullptr)
        return;
    CRangeSelection& range = pView->GetRangeSelection();
    // The conversion reads a range, so it needs a complete one, and it asks for the sustain graph
    // to be on view as well. If either is absent the user gets the message and no command is
    // begun. The playback test comes later, so the message can also appear while the song plays.
    if (!IsPedalGraphShown() || !range.IsComplete()) {
        ShowMessage("In order to use this command, turn on viewing of the pedal marks graph; and "
                    "select a range (see Range menu) of the song  for which you wish to convert "
                    "the pedal performance to pedal marks.");
        return;
    }
    if (IsPlaying())
        return;
    QV::CScore* pScore = pView->GetScore();
    pScore->BeginCommand("Convert Pedal Performance to Marks", 0);
    QV::CTrack* pFirst = nullptr;
    QV::CTrack* pLast = nullptr;
    QV::CLocation start;
    QV::CLocation end;
    range.GetRange(pFirst, pLast, start, end);
    if (QV::CStaffArrangement* pStaves = pView->GetStaffArrangement()) {
        // Walks the staves in the order of the arrangement, from the staff of pFirst to that of
        // pLast. With staves A, B, C and D and a range from B to C, A is passed over, B and C are
        // converted and the loop ends before D.
        bool bInRange = false;
        POSITION pos = nullptr;
        for (QV::CStaffDescription* pStaff = pStaves->GetFirstStaff(pos); pStaff != nullptr;
             pStaff = pStaves->GetNextStaff(pos)) {
            if (pStaff->GetTrack() == pFirst)
                bInRange = true;
            // Hidden staves and those without a track are not converted. The tests for the ends of
            // the range do not look at hiding, so a hidden first or last staff still opens or
            // closes the range.
            if (bInRange && !pStaff->IsHidden() && pStaff->GetTrack() != nullptr)
                QV::CPedal::ConvertPerformanceToMarks(pStaff->GetTrack(), GetToolUndoManager(this),
                                                      start, end);
            // This test follows the conversion so that the last staff is included. When pFirst and
            // pLast are the same track, that one staff is converted and the loop ends.
            if (bInRange && pStaff->GetTrack() == pLast)
                break;
        }
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CPedalTool::OnPedalStyle(UINT nID) {
    const int nStyle = StyleFromCommand(nID);
    if (IsAddMode()) {
        m_nStyle = nStyle;
        return;
    }
    CUndoManager* pUndo = GetToolUndoManager(this);
    // FALSE picks the plain score command, so unlike the hairpin and octave changes this one has
    // no refusal to allow for.
    ChangeSelectedMarks(this, "Change Pedal Mark Style", FALSE, SelectedMarks(),
                        [pUndo, nStyle](QV::CSpanningObject* p) {
                            static_cast<QV::CPedal*>(p)->SetStyle(pUndo, nStyle);
                        });
}

void CPedalTool::OnUpdatePedalStyle(CCmdUI* pCmdUI) {
    const int nStyle = StyleFromCommand(pCmdUI->m_nID);
    if (IsAddMode()) {
        // Add mode enables the item outright, because the style can be chosen for the next mark
        // with nothing selected.
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(nStyle == m_nStyle ? 1 : 0);
        return;
    }
    int nWith = 0;
    int nWithout = 0;
    for (QV::CSpanningObject* p : SelectedMarks())
        (static_cast<QV::CPedal*>(p)->GetStyle() == nStyle ? nWith : nWithout) += 1;
    // The check has three states: 0 when no selected mark has the style, 1 when they all have it
    // and 2 when they differ. Two marks with the style and one without give 2; an empty selection
    // gives 0.
    pCmdUI->SetCheck(nWith == 0 ? 0 : nWithout == 0 ? 1 : 2);
}

// ---- Lines and shapes

CShapeTool::CShapeTool(CMainFrame* pFrame) : CSpanningObjectTool(pFrame, ToolKind::Shape) {
    RegisterMoveCommands(FALSE);
    OnCommandRange(ID_LINE_SOLID, ID_LINE_STYLE_LAST, [this](UINT n) { OnLineStyle(n); });
    OnUpdateCommandUIRange(ID_LINE_SOLID, ID_LINE_STYLE_LAST,
                           [this](CCmdUI* ui) { OnUpdateLineStyle(ui); });
    // The placement numbers go unchanged to SetOption and are compared with GetOption, so they
    // must stay the values that CEngraveShape uses.
    const std::pair<UINT, int> placements[] = {{ID_LINE_DYNAMIC_ABOVE, 8},
                                               {ID_LINE_DYNAMIC_BELOW, 15},
                                               {ID_LINE_DYNAMIC_CENTERED, 16}};
    for (const auto& [nID, nPlacement] : placements) {
        // The plain copy is there because a lambda could not capture a structured binding before
        // C++20. It is captured by value since the handlers run long after the loop variables are
        // gone.
        const int n = nPlacement;
        OnCommand(nID, [this, n] { OnDynamicLine(n); });
        OnUpdateCommandUI(nID, [this, n](CCmdUI* ui) { OnUpdateDynamicLine(ui, n); });
    }
    OnCommand(ID_LINE_CENTER_HORIZONTALLY, [this] { OnCenterShape(TRUE, FALSE); });
    OnCommand(ID_LINE_CENTER_VERTICALLY, [this] { OnCenterShape(FALSE, TRUE); });
    OnCommand(ID_LINE_CENTER, [this] { OnCenterShape(TRUE, TRUE); });
    for (const UINT nID : {ID_LINE_CENTER_HORIZONTALLY, ID_LINE_CENTER_VERTICALLY, ID_LINE_CENTER})
        OnUpdateCommandUI(nID, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
}

const CSpanToolLabels& CShapeTool::GetLabels() const {
    // The line tool's own add and move labels and its own move commands.
    static const CSpanToolLabels labels{
        "Add Line", "Move Line End to ", "Move Line Start to ",
        "Drag the start or end handle of the Shape mark to change its length.",
        43732, 43733, 43731, 43730};
    return labels;
}

const CRuntimeClass* CShapeTool::GetMarkClass() const {
    return RUNTIME_CLASS(QV::CShape);
}

const CKeyCommand* CShapeTool::GetKeyCommandTable(int* pCount) {
    return KeyTable(kLineKeys, pCount);
}

// The results are the kinds that SetKind takes. They are not consecutive here, with 4 left out and
// glissando at 5 before portamento at 6, so they are mapped case by case. A solid line has no case
// of its own and falls to the default 0.
int CShapeTool::LineStyleFromCommand(UINT nID) {
    switch (nID) {
    case ID_LINE_DOTTED:
        return 1;
    case ID_LINE_DASHED:
        return 2;
    case ID_LINE_WAVE:
        return 3;
    case ID_LINE_PORTAMENTO:
        return 6;
    case ID_LINE_GLISSANDO:
        return 5;
    default:
        return 0;
    }
}

void CShapeTool::ApplyKind(QV::CSpanningObject* pMark) {
    // Style and placement are set on the mark's engrave object, not on the mark. The cast depends
    // on the mark being a CShape, the class this tool names in GetMarkClass. Values that already
    // agree are not written again.
    auto* pEngrave = static_cast<QV::CEngraveShape*>(pMark->GetSpanningEngrave());
    CUndoManager* pUndo = GetToolUndoManager(this);
    if (pEngrave->GetKind() != m_nStyle)
        pEngrave->SetKind(pUndo, m_nStyle);
    if (pEngrave->GetOption() != m_nPlacement)
        pEngrave->SetOption(pUndo, m_nPlacement);
}

void CShapeTool::OnLineStyle(UINT nID) {
    const int nStyle = LineStyleFromCommand(nID);
    if (IsAddMode()) {
        m_nStyle = nStyle;
        return;
    }
    CUndoManager* pUndo = GetToolUndoManager(this);
    ChangeSelectedMarks(this, "Change Line Style", TRUE, SelectedMarks(),
                        [pUndo, nStyle](QV::CSpanningObject* p) {
                            static_cast<QV::CEngraveShape*>(p->GetSpanningEngrave())
                                ->SetKind(pUndo, nStyle);
                        });
}

void CShapeTool::OnUpdateLineStyle(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nStyle = LineStyleFromCommand(pCmdUI->m_nID);
    if (IsAddMode()) {
        pCmdUI->SetCheck(nStyle == m_nStyle ? 1 : 0);
        return;
    }
    pCmdUI->SetCheck(SelectedKindCheck(
        [nStyle](QV::CSpanningObject* p) { return static_cast<QV::CShape*>(p)->GetKind() == nStyle; }));
}

void CShapeTool::OnDynamicLine(int nPlacement) {
    if (IsAddMode()) {
        m_nPlacement = nPlacement;
        return;
    }
    const std::vector<QV::CSpanningObject*> marks = SelectedMarks();
    // This test has to come before front(), which is undefined on an empty vector.
    if (marks.empty() || IsPlaying())
        return;
    const int nHas = static_cast<QV::CEngraveShape*>(marks.front()->GetSpanningEngrave())->GetOption();
    CUndoManager* pUndo = GetToolUndoManager(this);
    ChangeSelectedMarks(this,
                        nHas != 0 ? "Unset Line Between Dynamic Marks"
                                  : "Set Line Between Dynamic Marks",
                        FALSE, marks, [pUndo, nPlacement](QV::CSpanningObject* p) {
                            static_cast<QV::CEngraveShape*>(p->GetSpanningEngrave())
                                ->SetOption(pUndo, nPlacement);
                        });
}

void CShapeTool::OnUpdateDynamicLine(CCmdUI* pCmdUI, int nPlacement) {
    if (IsAddMode()) {
        pCmdUI->SetCheck(nPlacement == m_nPlacement ? 1 : 0);
        return;
    }
    const std::vector<QV::CSpanningObject*> marks = SelectedMarks();
    pCmdUI->Enable(!marks.empty() ? TRUE : FALSE);
    // Just the first selected line decides the check, so a mixed selection has no third state as
    // it has for pedal styles. The empty test comes first in the condition and keeps front() from
    // being reached without a mark.
    pCmdUI->SetCheck(
        !marks.empty() &&
                static_cast<QV::CEngraveShape*>(marks.front()->GetSpanningEngrave())->GetOption() ==
                    nPlacement
            ? 1
            : 0);
}

// The single commands arrive with one flag set, and the combined one is reduced to one flag below.
// From then on bVertically alone carries the choice: it selects the label and is what SnapToAxis
// receives.
void CShapeTool::OnCenterShape(BOOL bHorizontally, BOOL bVertically) {
    const std::vector<QV::CSpanningObject*> marks = SelectedMarks();
    CQLView* pView = GetActiveView();
    if (pView == nullptr || IsPlaying())
        return;
    if (bHorizontally && bVertically) {
        // "c": the first selected line decides by its shape.
        if (!IsFirstSelectedMark())
            return;
        CToolDCPtr dc(pView->CreateDurevaDC());
        // A first line that is more horizontal than vertical gives bHorizontally TRUE and
        // bVertically FALSE; otherwise it is the reverse. The choice then holds for the whole
        // selection, so a steep line selected after a flat one is snapped the same way as the flat
        // one.
        const BOOL bWide = marks.front()->IsMoreHorizontal(dc.get());
        bHorizontally = bWide;
        bVertically = bWide ? FALSE : TRUE;
    }
    ChangeSelectedMarks(this, bVertically ? "Center Shape Vertically" : "Center Shape Horizontally",
                        FALSE, marks,
                        [bVertically](QV::CSpanningObject* p) { p->SnapToAxis(bVertically); });
}
