/*
 * Changes how chords are beamed to their neighbours, either by a click in add mode or by a command
 * on the selected chords. Both paths first turn a chord's left and right beam counts into a set of
 * facts, skip the chord if the command's result is already there, and otherwise rewrite the links
 * to the chords before and after it. A link belongs to the slice voice of its left chord, so
 * changing a chord's left side edits the previous chord's measure slice. The pending add-mode
 * command lives in m_nCommand, while the filter kind held by the tool manager decides whether
 * selected chords are offered to this tool.
 */
#include "app/tools/BeamTool.h"

#include "app/tools/NoteTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/engrave/Enbeam.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"

#include <algorithm>
#include <iterator>

namespace {

// The ids do not follow the order of the keys: "=-" gives 35604 and "-=" gives 35603, so keep each
// pair together when editing.
const CKeyCommand kBeamKeyCommands[] = {
    {"r", 35600}, {"l", 35601}, {"==", 35602}, {"=-", 35604},
    {"-=", 35603}, {"f", 35605}, {"d", 35606}, {"n", 35318},
};

// Maps a selected object to the chord whose beams can change. A notehead stands for its chord;
// rests, headless results and other kinds of notation give null, which callers must test.
QV::CChord* BeamChordOf(QV::CNotation* p) {
    QV::CChord* pChord = nullptr;
    if (p->IsKindOf(RUNTIME_CLASS(QV::CChord)))
        pChord = static_cast<QV::CChord*>(p);
    else if (p->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
        pChord = static_cast<QV::CNoteHead*>(p)->GetChord();
    return pChord != nullptr && !pChord->IsRest() ? pChord : nullptr;
}

constexpr UINT kNotesPalette = 1722;

} // namespace

// The side with fewer beams counts as "primary" only when the other side has more; equal counts
// make both sides "all". With 2 left and 1 right, bLeftAll and bRightPrimary are set; with 2 and
// 2, both "all" flags; with 0 and 0, none.
CBeamFacts CBeamFacts::FromCounts(int nLeft, int nRight) {
    CBeamFacts f;
    f.bRightAll = nRight > 0 && !(nLeft > nRight);
    f.bRightPrimary = nRight > 0 && nLeft > nRight;
    f.bLeftAll = nLeft > 0 && !(nRight > nLeft);
    f.bLeftPrimary = nLeft > 0 && nRight > nLeft;
    return f;
}

// A null chord or one without a beam node yields default facts rather than an error.
CBeamFacts CBeamFacts::Of(const QV::CChord* pChord) {
    if (pChord == nullptr || pChord->GetBeamNode() == nullptr)
        return CBeamFacts();
    return FromCounts(pChord->GetBeamNodeLeftCount(), pChord->GetBeamNodeRightCount());
}

// Tells whether a command would leave the chord as it is. Commands without a case here,
// ID_BEAM_DEFAULT among them, answer false, so they are applied each time and their button is not
// checked in select mode.
bool CBeamFacts::HasReached(UINT nCommand) const {
    switch (nCommand) {
    case ID_BEAM_RIGHT:
        return bRightAll && !AnyLeft();
    case ID_BEAM_LEFT:
        return bLeftAll && !AnyRight();
    case ID_BEAM_BOTH:
        return bLeftAll && bRightAll;
    case ID_BEAM_FEWER_LEFT:
        return bLeftPrimary && bRightAll;
    case ID_BEAM_FEWER_RIGHT:
        return bLeftAll && bRightPrimary;
    case ID_BEAM_FLAGS:
        return !AnyLeft() && !AnyRight();
    default:
        return false;
    }
}

CBeamTool::CBeamTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Beam) {
    // In add mode a command only becomes the setting for later clicks; otherwise it edits the
    // selection at once.
    OnCommandRange(ID_BEAM_FIRST, ID_BEAM_LAST, [this](UINT n) {
        if (IsAddMode())
            m_nCommand = n;
        else
            ChangeBeams(n);
    });
    OnUpdateCommandUIRange(ID_BEAM_FIRST, ID_BEAM_LAST, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        // Add mode checks just the pending command, while select mode can also show the mixed
        // state 2 from GetSelectionState.
        ui->SetCheck(IsAddMode() ? (ui->m_nID == m_nCommand ? 1 : 0) : GetSelectionState(ui->m_nID));
    });
    // "n": back to the notes palette.
    OnCommand(ID_BEAM_TO_NOTES, [this] {
        if (CPaletteMgr* pPalettes = GetPaletteMgr())
            pPalettes->SwitchToPalette(kNotesPalette, 0, 0);
    });
}

const CKeyCommand* CBeamTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kBeamKeyCommands));
    return kBeamKeyCommands;
}

// Chords become selectable only under the beam filter, which CanSwitchTo sets when this tool is
// entered.
void CBeamTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    CToolMgr* pMgr = GetToolMgr();
    if (pMgr != nullptr && pMgr->GetFilterKind() == kFilterBeams)
        list.push_back(RUNTIME_CLASS(QV::CChord));
}

void CBeamTool::Deactivate(CMainFrame* pFrame, BOOL bQuiet) {
    if (CNoteTool* pNotes = GetNoteToolOf(GetToolMgr()))
        pNotes->ResetToAddNotes();
    CTableTool::Deactivate(pFrame, bQuiet);
}

// Although phrased as a question, this has a side effect: it sets the filter that
// GetSelectableClasses and CanHandleSelection depend on. It does not refuse a switch.
BOOL CBeamTool::CanSwitchTo(UINT*, UINT*, UINT, UINT) {
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->SetFilterKind(kFilterBeams);
    return TRUE;
}

BOOL CBeamTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    CToolMgr* pMgr = GetToolMgr();
    if (pSelection == nullptr || pMgr == nullptr || pMgr->GetFilterKind() != kFilterBeams)
        return FALSE;
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        // A rest held as a chord passes this test too, but SelectedChords drops it later, so a
        // selection of rests alone changes nothing.
        if (p->IsKindOf(RUNTIME_CLASS(QV::CChord)) || p->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            return TRUE;
    }
    return FALSE;
}

std::vector<QV::CChord*> CBeamTool::SelectedChords() {
    std::vector<QV::CChord*> chords;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
            QV::CChord* pChord = BeamChordOf(p);
            // Several noteheads of one chord lead to the same pointer, so duplicates are dropped;
            // otherwise the chord would be edited and counted more than once.
            if (pChord != nullptr && std::find(chords.begin(), chords.end(), pChord) == chords.end())
                chords.push_back(pChord);
        }
    }
    return chords;
}

// ---- Links

QV::CChord* CBeamTool::GetAdjacentBeamableChord(QV::CChord* pChord, BOOL bNext) {
    QV::CScore* pScore = pChord == nullptr ? nullptr : pChord->GetScore();
    if (pScore == nullptr)
        return nullptr;
    QV::CChord* pOther = pScore->FindAdjacentChord(pChord->GetLocation(), pChord->GetStaffContext(),
                                                   bNext, pChord->GetVoice(), FALSE, FALSE);
    if (pOther == nullptr || pOther->IsRest())
        return nullptr;
    // CanBeamChords takes its chords in left-to-right order, so the pair is swapped when looking
    // backwards.
    QV::CChord* pLeft = bNext ? pChord : pOther;
    QV::CChord* pRight = bNext ? pOther : pChord;
    return QV::CBeam::CanBeamChords(pLeft, pRight) ? pOther : nullptr;
}

// Replaces the link between two neighbouring chords with one of the given kind. The left chord
// supplies the track, slice and voice that own it, so passing the chords in the wrong order would
// store the link in the wrong place.
void CBeamTool::ChangeBeamLink(CUndoManager* pUndo, QV::CChord* pLeft, QV::CChord* pRight,
                               int nKind) {
    QV::CTrack* pTrack = pLeft == nullptr ? nullptr : pLeft->GetStaffContext();
    if (pTrack == nullptr || pRight == nullptr)
        return;
    const QV::CLocation a = pLeft->GetLocation();
    const QV::CLocation b = pRight->GetLocation();
    // One link per slice voice: the one there goes first.
    if (QV::CTrackMeasureSlice* pSlice = pLeft->GetTrackMeasureSlice()) {
        if (QV::CTrackMeasureSliceVoice* pVoice =
                pSlice->GetOrCreateSliceVoice(pLeft->GetVoice(), nullptr, false))
            pVoice->ReleaseBeamGroup(pUndo, 0);
    }
    QV::CEngraveBeamGroup* pGroup =
        pTrack->GetEngraveBeamGroup(a.m_nMeasure, a.m_offset, pLeft->GetVoice(), pUndo, true);
    if (pGroup == nullptr)
        return;
    pGroup->SetKind(pUndo, nKind);
    pGroup->SetStart(pTrack, a.m_nMeasure, a.m_offset, pLeft->GetVoice());
    pGroup->SetEnd(pTrack, b.m_nMeasure, b.m_offset, pRight->GetVoice());
}

// Removes the explicit links on both sides without writing new ones, unlike ID_BEAM_FLAGS, which
// writes links of kind 1. The previous chord's link is released only if that chord can be beamed
// with this one.
void CBeamTool::SetDefaultBeams(CUndoManager* pUndo, QV::CChord* pChord) {
    QV::CTrackMeasureSlice* pSlice = pChord == nullptr ? nullptr : pChord->GetTrackMeasureSlice();
    QV::CTrack* pTrack = pChord == nullptr ? nullptr : pChord->GetStaffContext();
    if (pSlice == nullptr || pTrack == nullptr)
        return;
    if (QV::CTrackMeasureSliceVoice* pVoice =
            pSlice->GetOrCreateSliceVoice(pChord->GetVoice(), nullptr, false))
        pVoice->ReleaseBeamGroup(pUndo, 0);
    // The link from the chord before ends here.
    if (QV::CChord* pPrevious = GetAdjacentBeamableChord(pChord, FALSE)) {
        if (QV::CTrackMeasureSlice* pBefore = pPrevious->GetTrackMeasureSlice()) {
            if (QV::CTrackMeasureSliceVoice* pVoice =
                    pBefore->GetOrCreateSliceVoice(pPrevious->GetVoice(), nullptr, false))
                pVoice->ReleaseBeamGroup(pUndo, 0);
        }
    }
}

// Edits each side according to the facts taken before the change; a side without a beamable
// neighbour is skipped. With 2 beams left and 1 right, ID_BEAM_RIGHT writes kind 1 on the left
// link and kind 2 on the right one, while ID_BEAM_BOTH writes only kind 2 on the right.
void CBeamTool::ApplyBeamCommand(QV::CChord* pChord, UINT n, const CBeamFacts& f) {
    CUndoManager* pUndo = GetSong() != nullptr ? GetSong()->GetUndoManager() : nullptr;
    QV::CChord* pNext = GetAdjacentBeamableChord(pChord, TRUE);
    QV::CChord* pPrevious = GetAdjacentBeamableChord(pChord, FALSE);
    const bool bJoinsRight = n == ID_BEAM_RIGHT || n == ID_BEAM_BOTH ||
                             n == ID_BEAM_FEWER_LEFT || n == ID_BEAM_FEWER_RIGHT;
    const bool bJoinsLeft = n == ID_BEAM_LEFT || n == ID_BEAM_BOTH || n == ID_BEAM_FEWER_LEFT ||
                            n == ID_BEAM_FEWER_RIGHT;
    // Kind 0 joins a side that has no beam yet. From 0 and 0, ID_BEAM_FEWER_LEFT therefore just
    // joins both sides, because the kind 3 step below needs bLeftAll in the old facts.
    if (!f.AnyRight() && bJoinsRight && pNext != nullptr)
        ChangeBeamLink(pUndo, pChord, pNext, 0);
    if (!f.AnyLeft() && bJoinsLeft && pPrevious != nullptr)
        ChangeBeamLink(pUndo, pPrevious, pChord, 0);
    if (f.AnyRight() && (n == ID_BEAM_FLAGS || n == ID_BEAM_LEFT) && pNext != nullptr)
        ChangeBeamLink(pUndo, pChord, pNext, 1);
    if (f.AnyLeft() && (n == ID_BEAM_FLAGS || n == ID_BEAM_RIGHT) && pPrevious != nullptr)
        ChangeBeamLink(pUndo, pPrevious, pChord, 1);
    if (f.bRightPrimary && (n == ID_BEAM_RIGHT || n == ID_BEAM_BOTH) && pNext != nullptr)
        ChangeBeamLink(pUndo, pChord, pNext, 2);
    if (f.bLeftPrimary && (n == ID_BEAM_LEFT || n == ID_BEAM_BOTH) && pPrevious != nullptr)
        ChangeBeamLink(pUndo, pPrevious, pChord, 2);
    if (f.bRightAll && n == ID_BEAM_FEWER_RIGHT && pNext != nullptr)
        ChangeBeamLink(pUndo, pChord, pNext, 3);
    if (f.bLeftAll && n == ID_BEAM_FEWER_LEFT && pPrevious != nullptr)
        ChangeBeamLink(pUndo, pPrevious, pChord, 3);
    else if (n == ID_BEAM_DEFAULT)
        SetDefaultBeams(pUndo, pChord);
}

// Returns 1 when all selected chords have reached the command's state, 0 for none or an empty
// selection, and 2 for a mixture. It stops at the first mixture: one chord reached out of two
// gives 1 against 2.
int CBeamTool::GetSelectionState(UINT nCommand) {
    int nReached = 0, nCount = 0;
    for (QV::CChord* p : SelectedChords()) {
        ++nCount;
        nReached += CBeamFacts::Of(p).HasReached(nCommand) ? 1 : 0;
        if (nReached != 0 && nReached != nCount)
            return 2;
    }
    return nCount == 0 || nReached == 0 ? 0 : 1;
}

void CBeamTool::ChangeBeams(UINT nCommand) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    const std::vector<QV::CChord*> chords = SelectedChords();
    if (pView == nullptr || pScore == nullptr || chords.empty())
        return;
    // Facts for the whole selection are gathered before the first edit, so changing one chord's
    // links cannot alter how its neighbour is judged.
    std::vector<std::pair<QV::CChord*, CBeamFacts>> work;
    for (QV::CChord* p : chords)
        work.emplace_back(p, CBeamFacts::Of(p));
    if (!pView->BeginCommand("Change Beams", 0, FALSE, TRUE))
        return;
    for (const auto& [pChord, facts] : work) {
        if (!facts.HasReached(nCommand))
            ApplyBeamCommand(pChord, nCommand, facts);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

BOOL CBeamTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    {
        // The inner scope releases the drawing context before any editing starts.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
            return FALSE;
    }
    QV::CScore* pScore = pView->GetScore();
    // The hit values are copied out because they are needed again after the re-engraving to find
    // the chord.
    QV::CTrack* pTrack = m_hit.pStaffContext;
    const int nMeasure = m_hit.nMeasure;
    const QV::TIMEVALUE time = m_hit.time;
    QV::CChord* pChord = pScore->FindNoteChord(pTrack, nMeasure, time, 3);
    if (pChord == nullptr || pChord->IsRest())
        return FALSE;
    const CBeamFacts facts = CBeamFacts::Of(pChord);
    // Leaving here, before BeginCommand, means a click that would change nothing opens no command.
    if (facts.HasReached(m_nCommand))
        return FALSE;
    if (!pView->BeginCommand("Change Beam", 0, FALSE, TRUE))
        return FALSE;
    const int nVoice = pChord->GetVoice();
    ApplyBeamCommand(pChord, m_nCommand, facts);
    pScore->ClearSelection(FALSE);
    pView->EndCommandAndReengraveNoView(nMeasure, TRUE);
    // The chord is looked up afresh by track, measure, time and its own voice, instead of reusing
    // the pointer from before the re-engraving.
    if (QV::CChord* pAgain = pScore->FindNoteChord(pTrack, nMeasure, time, nVoice))
        pScore->SelectNotation(pAgain, FALSE);
    pView->CommitViewUndoState();
    return TRUE;
}

// In add mode nothing in the score is removed; the next click will take beams away instead.
void CBeamTool::DeleteSelection() {
    if (IsAddMode())
        m_nCommand = ID_BEAM_FLAGS;
    else
        ChangeBeams(ID_BEAM_FLAGS);
}

BOOL CBeamTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    QV::CSelectedNotationList* pSelection = GetSelection();
    CNoteTool* pNotes = GetNoteToolOf(GetToolMgr());
    if (pSelection != nullptr && pNotes != nullptr && IsSelectionOnlyNotes()) {
        // The note tool gets the selection in converted form, and the opposite flag converts it
        // back afterwards. The selection is fetched again for that, since the key may have changed
        // it.
        pSelection->ConvertChordsAndNoteHeads(FALSE);
        const BOOL bAnswer = pNotes->OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
        if (QV::CSelectedNotationList* pAfter = GetSelection())
            pAfter->ConvertChordsAndNoteHeads(TRUE);
        return bAnswer;
    }
    return CTableTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}
