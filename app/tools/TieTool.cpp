/*
 * Adds ties between neighbouring notes of one pitch, collapses tied notes into one longer note,
 * sets the direction of tie arcs and deletes ties. In add mode the Add and Collapse commands only
 * set m_nTieMode and m_nCollapseMode, which choose what the next click does and what feedback is
 * drawn; in select mode they change the selected objects at once. FindTiePartner serves the click,
 * the feedback and the Add command, while TiesWorkedOn turns the selection into ties for arcs and
 * deletion. Each change of the score needs a successful BeginCommand first, and then
 * UpdateNotation for a selection, or re-engraving and committing the view's undo state for a
 * click.
 */
#include "app/tools/TieTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/NoteTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/music/Utility.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <iterator>

namespace {

const CKeyCommand kTieKeyCommands[] = {
    {"t", 34747}, {"-", 34747}, {"u", 35321}, {"d", 35322}, {"a", 35323}, {"ct", 42826},
};

// Does nothing without a frame or status bar, so callers may pass GetMainFrame() unchecked.
void ShowStatus(CMainFrame* pFrame, const char* pszText) {
    if (pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->ShowPointerText(pszText);
}

} // namespace

CTieTool::CTieTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Tie) {
    OnCommand(ID_TIE_ADD, [this] { OnAddTie(); });
    // The check mark tells which mode a click uses, so it is set only in add mode; in select mode
    // the command acts on the selection and has no state to show.
    OnUpdateCommandUI(ID_TIE_ADD, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        if (IsAddMode())
            ui->SetCheck(m_nTieMode);
    });
    OnCommand(ID_TIE_COLLAPSE, [this] { OnCollapse(); });
    OnUpdateCommandUI(ID_TIE_COLLAPSE, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        if (IsAddMode())
            ui->SetCheck(m_nCollapseMode);
    });
    OnCommand(ID_TIE_DELETE, [this] { DeleteSelection(); });
    // Enabled by the same list DeleteSelection works on, so a selected note that starts a tie
    // enables it, but a note that only ends one does not.
    OnUpdateCommandUI(ID_TIE_DELETE,
                      [this](CCmdUI* ui) { ui->Enable(!TiesWorkedOn().empty() && !IsPlaying()); });
    // One handler serves the whole range and gets the id, from which OnArc picks the direction.
    OnCommandRange(ID_TIE_ARC_UP, ID_TIE_ARC_AUTO, [this](UINT n) { OnArc(n); });
    OnUpdateCommandUIRange(ID_TIE_ARC_UP, ID_TIE_ARC_AUTO, [this](CCmdUI* ui) {
        const bool bAny = !TiesWorkedOn().empty();
        ui->Enable(bAny && !IsPlaying());
        // The automatic choice carries no check. For up and down the state is 0, 1 or 2, and a
        // selection with arcs both ways gives 2 on both buttons.
        if (ui->m_nID != ID_TIE_ARC_AUTO)
            ui->SetCheck(bAny ? GetArcState(ui->m_nID == ID_TIE_ARC_UP) : 0);
    });
}

const CKeyCommand* CTieTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kTieKeyCommands));
    // The array has static storage, so the pointer stays valid after the call.
    return kTieKeyCommands;
}

void CTieTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CTie));
}

void CTieTool::Deactivate(CMainFrame* pFrame, BOOL bQuiet) {
    if (CNoteTool* pNotes = GetNoteToolOf(GetToolMgr()))
        pNotes->ResetToAddNotes();
    CTableTool::Deactivate(pFrame, bQuiet);
}

// Accepts every switch, but has a side effect: it sets the ties filter, on which
// CanHandleSelection depends to accept note heads.
BOOL CTieTool::CanSwitchTo(UINT*, UINT*, UINT, UINT) {
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->SetFilterKind(kFilterTies);
    return TRUE;
}

// The first tie or note head in the selection decides, and objects of other classes are skipped.
// Under another filter, a note followed by a tie gives FALSE, while the tie followed by the note
// gives TRUE.
BOOL CTieTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    CToolMgr* pMgr = GetToolMgr();
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CTie)))
            return TRUE;
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            return pMgr != nullptr && pMgr->GetFilterKind() == kFilterTies ? TRUE : FALSE;
    }
    return FALSE;
}

// ---- Partners and collapsing

BOOL CTieTool::FindTiePartner(QV::CScore* pScore, QV::CNoteHead* pNote,
                              std::pair<QV::CNoteHead*, QV::CNoteHead*>* pPair) {
    // On TRUE the pair holds the earlier note first and the later one second, whichever of them
    // was passed in; on FALSE the pair is left untouched. Callers rely on this order when they
    // call AddTieTo.
    if (pScore == nullptr || pNote == nullptr)
        return FALSE;
    QV::CTrack* pTrack = pNote->GetStaffContext();
    // The note of the pitch that begins where this one ends, in its voice, then in any.
    if (pNote->GetOutgoingTie() == nullptr) {
        const QV::CLocation end = pNote->GetEngraveLocation();
        // The note's own voice goes first so that a unison in another voice is not preferred. A
        // candidate that already has an incoming tie is passed over and the wider search still
        // runs.
        for (const int nVoice : {pNote->GetVoice(), 3}) {
            QV::CNoteHead* p = pScore->FindNoteHead(pTrack, end.m_nMeasure, end.m_offset,
                                                    pNote->GetPitch(), nVoice);
            if (p != nullptr && p != pNote && p->GetIncomingTie() == nullptr) {
                *pPair = {pNote, p};
                return TRUE;
            }
        }
    }
    // Else the note of the pitch that ends where this one begins.
    if (pNote->GetIncomingTie() == nullptr) {
        // With two neighbouring quarters of one pitch and nothing after them, passing the second
        // finds no follower and arrives here; the result is the first, then the second.
        QV::CNoteHead* p =
            pScore->FindNoteHeadEndingAt(pTrack, pNote->GetLocation(), pNote->GetPitch(), 3);
        if (p != nullptr && p != pNote && p->GetOutgoingTie() == nullptr) {
            *pPair = {p, pNote};
            return TRUE;
        }
    }
    return FALSE;
}

// Gives the summed length of the chord and its tied followers, or 0 when they cannot become one
// note. A quarter tied to an eighth passes as a dotted quarter; a sum that needs three dots is
// refused.
int CTieTool::GetCollapsibleLength(const QV::CChord* pChord) {
    if (pChord == nullptr)
        return 0;
    const int nSum = pChord->GetCollapsedTieDuration(nullptr);
    int nValue = 0, nDots = 0, nTuplet = 0;
    // The sum must itself be a note value: a quarter tied to a sixteenth stays two notes.
    if (nSum <= 0 || !QV::DurationToNoteValue(nSum, nValue, nDots, nTuplet) || nDots > 2)
        return 0;
    return nSum;
}

// Returns the value stored for the chord's voice in its measure slice; 0 means the chord is not
// collapsed. It only reads, so no undo manager is passed, unlike in Uncollapse.
int CTieTool::GetCollapsedLength(const QV::CChord* pChord) {
    QV::CTrackMeasureSlice* pSlice = pChord == nullptr ? nullptr : pChord->GetTrackMeasureSlice();
    QV::CTrackMeasureSliceVoice* pVoice =
        pSlice == nullptr ? nullptr : pSlice->GetOrCreateSliceVoice(pChord->GetVoice(), nullptr,
                                                                    false);
    return pVoice == nullptr ? 0 : pVoice->GetChordValue();
}

// Resets the stored value to 0, with the chord's undo manager handed over because this writes.
// Call it inside an open command. FALSE means there was nothing to undo, which OnCollapse ignores
// so that ordinary chords in the selection are skipped.
BOOL CTieTool::Uncollapse(QV::CChord* pChord) {
    QV::CTrackMeasureSlice* pSlice = pChord == nullptr ? nullptr : pChord->GetTrackMeasureSlice();
    QV::CTrackMeasureSliceVoice* pVoice =
        pSlice == nullptr ? nullptr
                          : pSlice->GetOrCreateSliceVoice(pChord->GetVoice(),
                                                          pChord->GetUndoManager(), false);
    if (pVoice == nullptr || pVoice->GetChordValue() == 0)
        return FALSE;
    pVoice->SetChordValue(0);
    return TRUE;
}

// Lists the ties in selection order, each once: a tie selected together with its starting note
// counts a single time. A note stands only for the tie it starts, so selecting just the end note
// of a tie gives an empty list.
std::vector<QV::CTie*> CTieTool::TiesWorkedOn() const {
    std::vector<QV::CTie*> ties;
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return ties;
    auto add = [&ties](QV::CTie* p) {
        if (p != nullptr && std::find(ties.begin(), ties.end(), p) == ties.end())
            ties.push_back(p);
    };
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CTie)))
            add(static_cast<QV::CTie*>(pObject));
        else if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            add(static_cast<QV::CNoteHead*>(pObject)->GetOutgoingTie());
    }
    return ties;
}

// Answers 0 when no tie bends the asked way, 1 when all do and 2 when they differ. Two arcs up and
// one down give 2 for either question; one arc down gives 0 for up and 1 for down.
int CTieTool::GetArcState(BOOL bUp) const {
    bool bThis = false;
    bool bOther = false;
    for (QV::CTie* p : TiesWorkedOn()) {
        BOOL bArcUp = FALSE;
        // Without a choice of the user's the arc goes where it is drawn.
        if (!p->GetUserDirection(&bArcUp))
            bArcUp = p->GetHeight() <= 0 ? TRUE : FALSE;
        ((bArcUp != FALSE) == (bUp != FALSE) ? bThis : bOther) = true;
    }
    return bThis && bOther ? 2 : bThis ? 1 : 0;
}

// ---- Commands

void CTieTool::OnAddTie() {
    // In add mode this only picks what a click does; exactly one of the two modes is then on.
    if (IsAddMode()) {
        m_nTieMode = 1;
        m_nCollapseMode = 0;
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    // The notes are gathered first because the loop below deselects notes while it runs.
    std::vector<QV::CNoteHead*> notes;
    for (QV::CNotation* pObject : pScore->GetSelection()->GetSelectedObjects()) {
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            notes.push_back(static_cast<QV::CNoteHead*>(pObject));
    }
    if (!pView->BeginCommand("Add Tie", 0, FALSE, TRUE))
        return;
    // A note without a partner ends the command there; the ties made before it stay.
    for (QV::CNoteHead* pNote : notes) {
        std::pair<QV::CNoteHead*, QV::CNoteHead*> pair;
        // The search starts at the end of an existing chain, so a note already tied to its
        // neighbour has the chain extended by one more note instead of failing.
        QV::CNoteHead* pLast = pNote->GetLastOfTieChain();
        if (!FindTiePartner(pScore, pLast, &pair))
            break;
        pScore->Deselect(pLast);
        // The later note takes the tie from the earlier one.
        pair.second->AddTieTo(pair.first, TRUE);
    }
    // Also reached after an early break, so the opened command always gets its update.
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CTieTool::OnCollapse() {
    if (IsAddMode()) {
        // A toggle: from tie mode the first press gives collapse mode and the second returns to
        // tie mode.
        m_nCollapseMode = m_nCollapseMode != 0 ? 0 : 1;
        m_nTieMode = m_nCollapseMode != 0 ? 0 : 1;
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    std::vector<QV::CChord*> chords;
    bool bCanCollapse = false;
    bool bCollapsed = false;
    for (QV::CNotation* pObject : pScore->GetSelection()->GetSelectedObjects()) {
        QV::CChord* pChord = nullptr;
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CTie)))
            pChord = static_cast<QV::CTie*>(pObject)->GetFromNoteHead()->GetChord();
        else if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            pChord = static_cast<QV::CNoteHead*>(pObject)->GetChord();
        // Several selected heads of one chord, or a tie and its starting note, lead to the same
        // chord, which must be handled once.
        if (pChord == nullptr || std::find(chords.begin(), chords.end(), pChord) != chords.end())
            continue;
        chords.push_back(pChord);
        // Collapsing wins: if even one chord can be collapsed, the command collapses those that
        // can and leaves the rest alone. Only when none can are the collapsed ones restored.
        bCanCollapse = bCanCollapse || GetCollapsibleLength(pChord) > 0;
        bCollapsed = bCollapsed || GetCollapsedLength(pChord) > 0;
    }
    if (!bCanCollapse && !bCollapsed)
        return;
    if (!pView->BeginCommand(bCanCollapse ? "Collapse Tie" : "Uncollapse Tie", 0, FALSE, TRUE))
        return;
    for (QV::CChord* pChord : chords) {
        if (bCanCollapse) {
            // The flag says only that some chord qualifies, so each is tested again.
            if (GetCollapsibleLength(pChord) > 0)
                pChord->CollapseTie();
        } else {
            Uncollapse(pChord);
        }
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CTieTool::OnArc(UINT nID) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    const std::vector<QV::CTie*> ties = TiesWorkedOn();
    if (pView == nullptr || pScore == nullptr || ties.empty())
        return;
    const char* pszLabel = nID == ID_TIE_ARC_UP     ? "Set Tie Arc Up"
                           : nID == ID_TIE_ARC_DOWN ? "Set Tie Arc Down"
                                                    : "Set Default Tie Arc Up or Down";
    if (!pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    for (QV::CTie* p : ties) {
        if (nID == ID_TIE_ARC_AUTO)
            p->ClearUserDirection();
        else
            p->SetUserDirection(nID == ID_TIE_ARC_UP ? TRUE : FALSE);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CTieTool::DeleteSelection() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    // Taken before ClearSelection below, since the list is built from the selection and would be
    // empty afterwards.
    const std::vector<QV::CTie*> ties = TiesWorkedOn();
    if (pView == nullptr || pScore == nullptr || ties.empty())
        return;
    // The selected notes stand for the ties they start.
    if (!pView->BeginCommand(("Delete " + GetName(FALSE)).c_str(), 0, FALSE, TRUE))
        return;
    // The selection may hold the very ties about to be unlinked, so it is emptied first.
    pScore->ClearSelection(FALSE);
    for (QV::CTie* p : ties)
        p->OnUnlink();
    pScore->UpdateNotation(-1, TRUE, 0);
}

// ---- Clicks

QV::CNoteHead* CTieTool::NoteHeadAt(CQLView* pView, QV::CDurevaDC* pDC, int x, int y) {
    // The note head under the point, else the one at the hit's place and pitch.
    QV::CPage* pPage = pView->GetCurrentPage();
    if (pPage == nullptr)
        return nullptr;
    POINT point{x, y};
    // The page search wants logical units, while HitTest below takes the original device point;
    // hence the converted copy.
    pDC->GetDC()->DPtoLP(&point);
    auto* pNote = static_cast<QV::CNoteHead*>(pPage->FindNotationAtAbsPoint(
        pDC, point.x, point.y, nullptr, RUNTIME_CLASS(QV::CNoteHead), TRUE));
    // This fallback overwrites m_hit, but only when no head lies directly under the point.
    if (pNote == nullptr && HitTest(x, y, pView, pDC, 0, 1, 1, 0, 0, 0, 0) &&
        m_hit.pStaffContext != nullptr)
        pNote = pView->GetScore()->FindNoteHead(m_hit.pStaffContext, m_hit.nMeasure,
                                                m_hit.time, m_hit.nPitch, 3);
    return pNote;
}

// With bMeasureOnly it only stores the arc's rectangle in m_feedbackRect; otherwise it draws the
// arc. Collapse mode shows no feedback, because m_nTieMode is then 0.
BOOL CTieTool::DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                            BOOL bMeasureOnly) {
    if (pView == nullptr || pDC == nullptr || !IsAddMode() || m_nTieMode == 0)
        return FALSE;
    QV::CNoteHead* pNote = NoteHeadAt(pView, pDC, x, y);
    std::pair<QV::CNoteHead*, QV::CNoteHead*> pair;
    QV::CStaff* pStaff = nullptr;
    QV::CMeasure* pMeasure = nullptr;
    if (pNote == nullptr || !FindTiePartner(pView->GetScore(), pNote, &pair) ||
        !pView->GetScore()->FindStaffAndMeasure(pNote->GetStaffContext(),
                                                pNote->GetLocation().m_nMeasure, &pStaff,
                                                &pMeasure) ||
        pStaff == nullptr) {
        if (!bMeasureOnly)
            pView->unsetCursor();
        return FALSE;
    }
    // The arc the click would add: from the first note to the second, a step below the
    // pressed note, drawn with the staff's top as its origin.
    const RECT from = pair.first->CalcAbsoluteRect(pDC);
    const RECT to = pair.second->CalcAbsoluteRect(pDC);
    const int x1 = from.right;
    // Keeps the arc at least 32 units wide. With x1 at 1000, a second note at 1010 gives 1032,
    // while one at 1100 stays. It also covers a second note lying further left, as on the next
    // system.
    const int x2 = std::max<int>(to.left, x1 + 32);
    const int nPosition = pNote->GetStaffPosition();
    const int nTop = pStaff->GetAbsoluteY();
    if (bMeasureOnly) {
        RECT r{0, 0, 0, 0};
        // Must use the same ends, position and curvature as DrawSlur below, or the rectangle would
        // not fit the drawn arc. The result is relative to the staff, so it is moved down by the
        // staff's top and widened by 32 on every side.
        pDC->GetSlurRect(x1, x2, nPosition, kTieFeedbackCurvature, 0, 0, r);
        OffsetRect(&r, 0, nTop);
        InflateRect(&r, 32, 32);
        m_feedbackRect = r;
        return TRUE;
    }
    CDC* pDevice = pDC->GetDC();
    // Moves the origin to the staff's top for this arc only; without restoring it afterwards,
    // later drawing on this context would be shifted.
    const POINT previous = pDevice->OffsetViewportOrg(0, pDC->ScaleY(nTop));
    pDC->SetMode(2);
    pDC->DrawSlur(x1, x2, nPosition, kTieFeedbackCurvature, 0, nullptr, nullptr);
    pDevice->SetViewportOrg(previous.x, previous.y);
    return TRUE;
}

BOOL CTieTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc || pView->GetCurrentPage() == nullptr)
        return FALSE;
    if (m_nCollapseMode != 0) {
        POINT point{x, y};
        dc->GetDC()->DPtoLP(&point);
        QV::CPage* pPage = pView->GetCurrentPage();
        QV::CTie* pTie = static_cast<QV::CTie*>(pPage->FindNotationAtAbsPoint(
            dc.get(), point.x, point.y, nullptr, RUNTIME_CLASS(QV::CTie), TRUE));
        // A tie under the point is preferred; otherwise a note head counts through the tie it
        // starts.
        if (pTie == nullptr) {
            auto* pNote = static_cast<QV::CNoteHead*>(pPage->FindNotationAtAbsPoint(
                dc.get(), point.x, point.y, nullptr, RUNTIME_CLASS(QV::CNoteHead), TRUE));
            pTie = pNote == nullptr ? nullptr : pNote->GetOutgoingTie();
        }
        QV::CChord* pChord = pTie == nullptr ? nullptr : pTie->GetFromNoteHead()->GetChord();
        // Checked before the command opens, so a refused click leaves no undo step.
        if (pChord == nullptr || GetCollapsibleLength(pChord) == 0) {
            ShowStatus(GetMainFrame(),
                       "Click a tied note that can be replaced as a Collapsed untied note.");
            return FALSE;
        }
        dc.reset();
        if (!pView->BeginCommand("Replace Tie with Collapsed Note", 0, FALSE, TRUE))
            return FALSE;
        // Read before CollapseTie changes the chord, for the re-engraving afterwards.
        const int nMeasure = pChord->GetMeasureNumber();
        pScore->ClearSelection(FALSE);
        // On failure the command is still closed, but nothing is re-engraved or committed.
        if (!pChord->CollapseTie()) {
            GetMainFrame()->ShowEngineError();
            pScore->CloseCommand(-1);
            return FALSE;
        }
        pView->EndCommandAndReengraveNoView(nMeasure, TRUE);
        pView->CommitViewUndoState();
        return TRUE;
    }
    // The same finder as in DrawFeedback, so the click ties the pair whose arc was shown.
    QV::CNoteHead* pNote = NoteHeadAt(pView, dc.get(), x, y);
    if (pNote == nullptr) {
        ShowStatus(GetMainFrame(),
                   "Click a note that can be tied to an adjacent note with the same pitch.");
        return FALSE;
    }
    std::pair<QV::CNoteHead*, QV::CNoteHead*> pair;
    if (!FindTiePartner(pScore, pNote, &pair)) {
        ShowStatus(GetMainFrame(), "There is not an adjacent note of same pitch for tie.");
        return FALSE;
    }
    dc.reset();
    if (!pView->BeginCommand("Add Tie", 0, FALSE, TRUE))
        return FALSE;
    // The earlier note's measure, even if the later note was clicked: a tie from measure 4 into
    // measure 5 passes 4.
    const int nMeasure = pair.first->GetLocation().m_nMeasure;
    pScore->ClearSelection(FALSE);
    pair.second->AddTieTo(pair.first, TRUE);
    pView->EndCommandAndReengraveNoView(nMeasure, TRUE);
    pView->CommitViewUndoState();
    return TRUE;
}
