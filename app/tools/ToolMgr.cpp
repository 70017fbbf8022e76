/*
 * Creates one tool object per entry of the tool identity table, owns them all in m_tools, and
 * decides which of them is in charge at a given moment. A selection change enters at
 * OnSelectionChanged, which refreshes the current tool and the palettes through
 * UpdatePalettesForTool and then informs the tool that GetCurrentTool names. That choice depends
 * on the frame's mode, the active view's layout state and the selection, so it is worked out anew
 * on each call and can differ from the stored m_pCurrentTool. Separately, the filter methods share
 * m_nFilterKind, which records what kind of object the selection was last narrowed to, and the
 * typed-text methods share the m_typed buffer shown in the status bar.
 */
#include "app/tools/ToolMgr.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/AccentTool.h"
#include "app/tools/AdjustmentBarlineTool.h"
#include "app/tools/BarlineTool.h"
#include "app/tools/BeamTool.h"
#include "app/tools/BracketTool.h"
#include "app/tools/ChordNameTool.h"
#include "app/tools/ClefTool.h"
#include "app/tools/DynamicTool.h"
#include "app/tools/GraceNoteTool.h"
#include "app/tools/GraphTool.h"
#include "app/tools/KeySigTool.h"
#include "app/tools/LayoutTool.h"
#include "app/tools/LyricTool.h"
#include "app/tools/MeterTool.h"
#include "app/tools/NoteTool.h"
#include "app/tools/OrnamentTool.h"
#include "app/tools/PageTextTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/RehearsalMarkTool.h"
#include "app/tools/RestTool.h"
#include "app/tools/SlurTool.h"
#include "app/tools/SoundChangeTool.h"
#include "app/tools/SpanMarkTools.h"
#include "app/tools/SymbolTool.h"
#include "app/tools/TableTool.h"
#include "app/tools/TextTool.h"
#include "app/tools/TieTool.h"
#include "app/view/QLView.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"

// The tools have to exist before the two assignments below, because CreateTools fills m_pNoteTool
// and m_pDefaultTool. The note tool becomes current without an Activate call, so a first
// SetCurrentTool with it takes the Reactivate path.
CToolMgr::CToolMgr(CMainFrame* pFrame) : m_pFrame(pFrame) {
    CreateTools();
    m_pCurrentTool = m_pNoteTool;
    m_pLastTool = m_pDefaultTool;
}

// Only m_tools owns the tools; m_pCurrentTool, m_pNoteTool and the other tool pointers are aliases
// into it and must not be deleted separately.
CToolMgr::~CToolMgr() {
    for (CTool* p : m_tools)
        delete p;
}

// The tools are stored in the order of the identity table. That order matters twice: the Find
// methods return the first match, and InstallTool indexes m_tools by the numeric value of the
// kind, so an entry's position has to equal its kind.
void CToolMgr::CreateTools() {
    for (int i = 0; i < kToolCount; ++i) {
        const ToolKind kind = GetToolIdentities()[i].kind;
        CTool* pTool = nullptr;
        switch (kind) {
        case ToolKind::NoObjectSelected:
            pTool = new CNoObjectSelectedTool(m_pFrame);
            break;
        case ToolKind::Accent:
            pTool = new CAccentTool(m_pFrame);
            break;
        case ToolKind::Note:
            pTool = new CNoteTool(m_pFrame);
            break;
        case ToolKind::Rest:
            pTool = new CRestTool(m_pFrame);
            break;
        case ToolKind::Tie:
            pTool = new CTieTool(m_pFrame);
            break;
        case ToolKind::Graph:
            pTool = new CContinuousEventTool(m_pFrame);
            break;
        case ToolKind::Crescendo:
            pTool = new CCrescendoTool(m_pFrame);
            break;
        case ToolKind::Octave:
            pTool = new COctaveTool(m_pFrame);
            break;
        case ToolKind::Pedal:
            pTool = new CPedalTool(m_pFrame);
            break;
        case ToolKind::Shape:
            pTool = new CShapeTool(m_pFrame);
            break;
        case ToolKind::Slur:
            pTool = new CSlurTool(m_pFrame);
            break;
        case ToolKind::Layout:
            pTool = new CLayoutTool(m_pFrame);
            break;
        case ToolKind::Bracket:
            pTool = new CBracketTool(m_pFrame);
            break;
        case ToolKind::DynamicMark:
            pTool = new CDynamicMarkTool(m_pFrame);
            break;
        case ToolKind::Text:
            pTool = new CTextTool(m_pFrame);
            break;
        case ToolKind::Lyric:
            pTool = new CLyricTool(m_pFrame);
            break;
        case ToolKind::ChordName:
            pTool = new CChordNameTool(m_pFrame);
            break;
        case ToolKind::RehearsalMark:
            pTool = new CRehearsalMarkTool(m_pFrame);
            break;
        case ToolKind::PageText:
            pTool = new CPageTextTool(m_pFrame);
            break;
        case ToolKind::Symbol:
            pTool = new CSymbolTool(m_pFrame);
            break;
        case ToolKind::InstrumentSoundChange:
            pTool = new CInstrumentSoundChangeTool(m_pFrame);
            break;
        case ToolKind::Barline:
            pTool = new CBarlineTool(m_pFrame);
            break;
        case ToolKind::AdjustmentBarline:
            pTool = new CAdjustmentBarlineTool(m_pFrame);
            break;
        case ToolKind::Meter:
            pTool = new CMeterTool(m_pFrame);
            break;
        case ToolKind::KeySig:
            pTool = new CKeySigTool(m_pFrame);
            break;
        case ToolKind::Clef:
            pTool = new CClefTool(m_pFrame);
            break;
        case ToolKind::Ornament:
            pTool = new COrnamentTool(m_pFrame);
            break;
        case ToolKind::GraceNote:
            pTool = new CGraceNoteTool(m_pFrame);
            break;
        case ToolKind::Beam:
            pTool = new CBeamTool(m_pFrame);
            break;
        default:
            // Kinds without a class of their own share CTableTool, which is handed the kind to
            // tell them apart. A new kind in the identity table therefore gets a working object
            // here even before it has its own case.
            pTool = new CTableTool(m_pFrame, kind);
            break;
        }
        pTool->SetToolMgr(this);
        m_tools.push_back(pTool);
    }
    // These shortcuts can only be looked up once the loop has filled the list. InstallTool repeats
    // the same set of members, so a shortcut added here must be added there too, or it would
    // dangle after a replacement.
    m_pDefaultTool = GetTool(ToolKind::NoObjectSelected);
    m_pNoteTool = GetTool(ToolKind::Note);
    m_pTieTool = GetTool(ToolKind::Tie);
    m_pBeamTool = GetTool(ToolKind::Beam);
    m_pRestTool = GetTool(ToolKind::Rest);
    m_pGraphTool = GetTool(ToolKind::Graph);
    m_pGraceNoteTool = GetTool(ToolKind::GraceNote);
    m_pOrnamentTool = GetTool(ToolKind::Ornament);
    m_pLayoutTool = GetTool(ToolKind::Layout);
}

void CToolMgr::CollectSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    // In layout mode a click or a sweep selects what the layout tool moves, nothing else.
    CQLView* pView = GetActiveView();
    // This test is wider than IsLayoutPageShown: layout mark mode is enough, whether or not the
    // view is a page view.
    if (pView != nullptr && pView->GetLayoutMarkMode() && m_pLayoutTool != nullptr) {
        m_pLayoutTool->GetSelectableClasses(list);
        return;
    }
    for (CTool* p : m_tools)
        p->GetSelectableClasses(list);
}

// True only when the active view is both in layout mark mode and a page view; without an active
// view the answer is FALSE.
BOOL CToolMgr::IsLayoutPageShown() const {
    CQLView* pView = GetActiveView();
    return pView != nullptr && pView->GetLayoutMarkMode() && pView->IsPageView() ? TRUE : FALSE;
}

CQLView* CToolMgr::GetActiveView() const {
    // The cast gives null when the frame's active score view is absent or of another type, so
    // callers have to test the result.
    return m_pFrame == nullptr ? nullptr : dynamic_cast<CQLView*>(m_pFrame->GetActiveScoreView());
}

QV::CSelectedNotationList* CToolMgr::GetSelection() const {
    CQLView* pView = GetActiveView();
    return pView == nullptr || pView->GetScore() == nullptr ? nullptr
                                                            : pView->GetScore()->GetSelection();
}

// Select mode comes first and leaves the choice to the selection. Otherwise a shown layout page
// wins over the stored tool. The flag is merely passed on to ChooseToolForSelection, which ignores
// it.
CTool* CToolMgr::GetCurrentTool(int nFlag) {
    if (m_pFrame != nullptr && m_pFrame->IsSelectMode())
        return ChooseToolForSelection(nFlag);
    if (IsLayoutPageShown() && m_pLayoutTool != nullptr)
        return m_pLayoutTool;
    // The note tool stands in for the grace note tool. When UpdateCurrentTool runs while the grace
    // note tool is stored, it therefore switches the stored tool to the note tool.
    if (m_pCurrentTool == m_pGraceNoteTool)
        return m_pNoteTool;
    return m_pCurrentTool;
}

// The first tool in list order that accepts the selection wins. A null selection gives null, while
// a selection nobody accepts gives the default tool, so the two cases stay distinguishable.
CTool* CToolMgr::FindToolForSelection(QV::CSelectedNotationList* pSelection, UINT nCommand) {
    if (pSelection == nullptr)
        return nullptr;
    for (CTool* p : m_tools) {
        if (p->CanHandleSelection(pSelection, nCommand))
            return p;
    }
    return m_pDefaultTool;
}

CTool* CToolMgr::FindToolWantingActivation() {
    for (CTool* p : m_tools) {
        if (p->WantsActivation())
            return p;
    }
    // Null rather than the default tool, so that the caller decides on the fallback.
    return nullptr;
}

CTool* CToolMgr::ChooseToolForSelection(int) {
    if (IsLayoutPageShown() && m_pLayoutTool != nullptr)
        return m_pLayoutTool;
    QV::CSelectedNotationList* pSelection = GetSelection();
    // An empty selection is treated like a missing one: the choice then falls to a tool that asks
    // for activation, and last to the default tool. Command 0 means the selection is matched
    // without a particular command.
    if (pSelection != nullptr && pSelection->GetSelectedCount() > 0)
        return FindToolForSelection(pSelection, 0);
    CTool* pTool = FindToolWantingActivation();
    return pTool != nullptr ? pTool : m_pDefaultTool;
}

CTool* CToolMgr::FindToolByCommand(UINT nCommand) {
    for (CTool* p : m_tools) {
        if (p->IsToolCommand(nCommand))
            return p;
    }
    return m_pDefaultTool;
}

void CToolMgr::UpdateCurrentTool() {
    CTool* pTool = GetCurrentTool(0);
    if (pTool == nullptr)
        return;
    // The adjustment barline tool stays active when the choice would only fall back to the default
    // tool; otherwise losing the selection would deactivate it.
    if (pTool == m_pDefaultTool && m_pCurrentTool == GetTool(ToolKind::AdjustmentBarline))
        return;
    SetCurrentTool(pTool);
}

// The tool must not be null, since both paths call it. The old tool is deactivated before the new
// one is activated.
void CToolMgr::SetCurrentTool(CTool* pTool) {
    if (pTool == m_pCurrentTool) {
        pTool->Reactivate(m_pFrame);
        return;
    }
    if (m_pCurrentTool != nullptr)
        m_pCurrentTool->Deactivate(m_pFrame, FALSE);
    pTool->Activate(m_pFrame);
    // The default tool puts its menu up but is never stored as the current tool.
    if (pTool != m_pDefaultTool)
        m_pCurrentTool = pTool;
}

// Repeats on another selection a conversion that belongs to the filter kind stored by
// FilterSelectionForCommand. Kinds other than beams, accents and ties leave the selection as it
// is.
void CToolMgr::ApplySelectionFilter(QV::CSelectedNotationList* pSelection) {
    if (pSelection == nullptr)
        return;
    switch (m_nFilterKind) {
    case kFilterBeams:
        pSelection->ConvertBeamsAndChords(TRUE);
        break;
    case kFilterAccents:
        pSelection->ConvertArticulationsAndChords(TRUE);
        break;
    case kFilterTies:
        pSelection->ConvertTiesAndNoteHeads(TRUE);
        break;
    default:
        break;
    }
}

// Converts the selection for a filter command, stores the matching filter kind and returns whether
// any conversion reported a change. FALSE can thus also mean that the command was a filter but had
// nothing to convert.
BOOL CToolMgr::FilterSelectionForCommand(QV::CSelectedNotationList* pSelection, UINT nCommand) {
    if (pSelection == nullptr)
        return FALSE;
    BOOL bChanged = FALSE;
    // The conversion is evaluated as the argument before the lambda runs, so every one takes place
    // even after an earlier one has reported a change. Writing them as one chain of || would skip
    // the later ones.
    auto apply = [&bChanged](BOOL b) { bChanged = bChanged || b; };
    switch (nCommand) {
    case 42210:
    case 42243:
        apply(pSelection->ConvertChordsAndNoteHeads(FALSE));
        m_nFilterKind = kFilterNotes;
        break;
    case 42241:
        apply(pSelection->ConvertChordsAndNoteHeads(FALSE));
        m_nFilterKind = kFilterOrnaments;
        break;
    case 42242:
        apply(pSelection->ConvertChordsAndNoteHeads(FALSE));
        m_nFilterKind = kFilterGraceNotes;
        break;
    case 42245:
        apply(pSelection->ConvertTiesAndNoteHeads(TRUE));
        apply(pSelection->ConvertArticulationsAndChords(FALSE));
        m_nFilterKind = kFilterTies;
        break;
    case 42246:
        apply(pSelection->ConvertTiesAndNoteHeads(FALSE));
        apply(pSelection->ConvertBeamsAndChords(TRUE));
        apply(pSelection->ConvertArticulationsAndChords(FALSE));
        m_nFilterKind = kFilterBeams;
        break;
    case 42247:
        apply(pSelection->ConvertArticulationsAndChords(TRUE));
        apply(pSelection->ConvertTiesAndNoteHeads(FALSE));
        apply(pSelection->ConvertBeamsAndChords(FALSE));
        apply(pSelection->ConvertChordsAndNoteHeads(TRUE));
        m_nFilterKind = kFilterAccents;
        break;
    // This command leaves the stored filter kind as it was, unlike the other cases.
    case 42248:
        apply(pSelection->ConvertArticulationsAndChords(FALSE));
        break;
    case 42249:
        apply(pSelection->ConvertChordsAndNoteHeads(FALSE));
        m_nFilterKind = kFilterNotes2;
        break;
    default:
        // Any other command ends the filter, so a later ApplySelectionFilter does nothing.
        m_nFilterKind = kFilterNone;
        return FALSE;
    }
    return bChanged;
}

// Derives the kind from the chords behind the selected noteheads and chords; other objects are
// ignored. Only grace chords set the grace kind, replacing whatever was stored. With one grace and
// one normal chord, a stored kFilterNone becomes kFilterNotes, while a stored kFilterBeams stays.
void CToolMgr::DetectFilterKind(QV::CSelectedNotationList* pSelection) {
    if (pSelection == nullptr)
        return;
    bool bGrace = false;
    bool bNormal = false;
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        QV::CChord* pChord = nullptr;
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            pChord = static_cast<QV::CNoteHead*>(pObject)->GetChord();
        else if (pObject->IsKindOf(RUNTIME_CLASS(QV::CChord)))
            pChord = static_cast<QV::CChord*>(pObject);
        if (pChord == nullptr)
            continue;
        (pChord->IsGrace() ? bGrace : bNormal) = true;
        // Once both sorts are found, further objects cannot alter the result.
        if (bGrace && bNormal)
            break;
    }
    if (bGrace && !bNormal)
        m_nFilterKind = kFilterGraceNotes;
    else if (bNormal && m_nFilterKind == kFilterNone)
        m_nFilterKind = kFilterNotes;
}

// Takes ownership of the new tool and destroys the one it replaces, so the caller must pass a
// separate object and keep no pointer to the old one. The kind must lie within the filled list, as
// the index is unchecked.
void CToolMgr::InstallTool(ToolKind kind, CTool* pTool) {
    CTool*& slot = m_tools[static_cast<size_t>(kind)];
    CTool* pOld = slot;
    pTool->SetToolMgr(this);
    slot = pTool;
    // Every alias of the old tool is redirected before the delete. One tool can be held by several
    // members at once, for example the note tool as both m_pNoteTool and m_pCurrentTool, so the
    // loop does not stop at the first match.
    for (CTool** pp :
         {&m_pCurrentTool, &m_pLastTool, &m_pDefaultTool, &m_pNoteTool, &m_pTieTool, &m_pBeamTool,
          &m_pRestTool, &m_pGraphTool, &m_pGraceNoteTool, &m_pOrnamentTool, &m_pLayoutTool}) {
        if (*pp == pOld)
            *pp = pTool;
    }
    delete pOld;
}

// All tools are told, not just the current one, because they outlive a change of the current tool.
void CToolMgr::ForgetView(CQLView* pView) {
    for (CTool* p : m_tools)
        p->ForgetView(pView);
}

// A given tool only decides whose palette is shown; the current tool is still refreshed by
// UpdateCurrentTool from the mode and selection. With null, the current tool's palette is used.
void CToolMgr::UpdatePalettesForTool(CTool* pTool) {
    // Read first, because the steps below may change the toolbar and PostPaletteChanged needs the
    // earlier one.
    const UINT nOld = m_pPaletteMgr != nullptr ? m_pPaletteMgr->GetCurrentToolBar() : 0;
    // In add mode without any tool, the add mode palette is restored and no palette change is
    // posted.
    if (pTool == nullptr && GetCurrentTool(0) == nullptr && m_pFrame != nullptr &&
        m_pFrame->IsAddMode()) {
        if (m_pPaletteMgr != nullptr)
            m_pPaletteMgr->RestoreAddModePalette();
        return;
    }
    if (GetActiveView() != nullptr)
        UpdateCurrentTool();
    // Asked only after UpdateCurrentTool, which may have replaced the stored tool.
    if (pTool == nullptr)
        pTool = GetCurrentTool(0);
    CToolBarMgr* pBars = m_pFrame != nullptr ? m_pFrame->GetToolBarMgr() : nullptr;
    if (pTool != nullptr && pBars != nullptr && pBars->m_bShowDetailPalette)
        pTool->ShowToolPalette();
    if (m_pPaletteMgr != nullptr)
        m_pPaletteMgr->PostPaletteChanged(nOld);
}

// The palettes and current tool are brought up to date first, so the notification reaches the tool
// that fits the new selection. That tool, possibly the default one, is remembered in m_pLastTool.
void CToolMgr::OnSelectionChanged(BOOL bFlag) {
    UpdatePalettesForTool(nullptr);
    if (CTool* pTool = GetCurrentTool(0)) {
        pTool->OnSelectionChanged(m_pFrame, bFlag);
        m_pLastTool = pTool;
    }
}

void CToolMgr::AppendTypedChar(UINT nChar) {
    // 8 is the backspace character: it removes the last character, and on an empty buffer it
    // changes nothing.
    if (nChar == 8) {
        if (!m_typed.empty())
            m_typed.pop_back();
    } else {
        m_typed.push_back(static_cast<char>(nChar));
    }
    if (m_pFrame != nullptr && m_pFrame->GetStatusBar() != nullptr)
        m_pFrame->GetStatusBar()->SetPaneTextById(m_typed);
}

void CToolMgr::CancelTypedText() {
    m_typed.clear();
    if (m_pFrame != nullptr && m_pFrame->GetStatusBar() != nullptr)
        m_pFrame->GetStatusBar()->SetPaneTextById(m_typed);
}
