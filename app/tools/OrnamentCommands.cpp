/*
 * Runs the commands on ornaments and grace notes: it wires command ids to handlers, finds the
 * selected ornament signs and their engravings, and edits them or the tracks beneath. The
 * accidental commands and sign removal start from SelectedOrnaments, and EngravingOf leads from a
 * sign to the object that holds its accidentals. Editing handlers check their view, gather what
 * they need, call BeginCommand and stop if it refuses, then change the music through the song's
 * undo manager or by unlinking signs. UpdateNotation comes last, once per command, so the notation
 * is refreshed after the whole batch of changes.
 */
#include "app/tools/OrnamentCommands.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/NoteTool.h"
#include "app/tools/StructureDialogs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/UiTypes.h"

#include <iterator>

namespace {

// The accidental codes of 42355..42360: double flat, flat, natural, sharp, double sharp,
// none.
constexpr int kOrnamentAccidentals[] = {5, 4, 3, 1, 2, 16};

} // namespace

// Registers handlers as lambdas that capture this. They read m_bGraceTool when the command state
// is asked for, not here, so a derived constructor can still set it after this one has run.
COrnamentToolBase::COrnamentToolBase(CMainFrame* pFrame, ToolKind kind) : CTableTool(pFrame, kind) {
    OnCommand(ID_ORNAMENT_TRANSCRIBE_GRACE, [this] { TranscribeGraceNotesInRange(); });
    OnUpdateCommandUI(ID_ORNAMENT_TRANSCRIBE_GRACE,
                      [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    OnCommand(ID_ORNAMENT_ACCIDENTAL_DIALOG, [this] { OnAccidentalDialog(); });
    // Looks at the first selected object alone, because the dialog takes its starting values from
    // that one. The range commands below accept a usable ornament anywhere in the selection.
    OnUpdateCommandUI(ID_ORNAMENT_ACCIDENTAL_DIALOG, [this](CCmdUI* ui) {
        ui->Enable(IsSelectMode() && !IsPlaying() &&
                   EngravingOf(GetFirstSelected()) != nullptr);
    });
    OnCommandRange(ID_ORNAMENT_ACCIDENTAL_FIRST, ID_ORNAMENT_ACCIDENTAL_LAST,
                   [this](UINT n) { SetAccidentalOfSelection(AccidentalOfCommand(n)); });
    OnUpdateCommandUIRange(ID_ORNAMENT_ACCIDENTAL_FIRST, ID_ORNAMENT_ACCIDENTAL_LAST,
                           [this](CCmdUI* ui) {
                               // Outside select mode this first state stands, because the handler
                               // returns just after it. In select mode the Enable call at the end
                               // overrides it.
                               if (!m_bGraceTool)
                                   OnUpdateDisableWhilePlaying(ui);
                               if (!IsSelectMode())
                                   return;
                               bool bAny = false;
                               for (QV::COrnament* p : SelectedOrnaments()) {
                                   // Throwaway outputs: what counts here is whether
                                   // GetOrnamentAccidentals succeeds, which one ornament is enough
                                   // to show.
                                   BOOL a = FALSE, b = FALSE;
                                   int u = 16, l = 16;
                                   QV::CEngraveOrnament* e = EngravingOf(p);
                                   bAny = bAny || (e != nullptr &&
                                                   e->GetOrnamentAccidentals(a, b, u, l));
                               }
                               ui->Enable(bAny && !IsPlaying());
                           });
    for (UINT n : {ID_ORNAMENT_TO_NORMAL_NOTES, ID_GRACE_TO_NORMAL_NOTES}) {
        OnCommand(n, [this] { ConvertToNormalNotes(); });
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    }
}

// The id's distance from the first command is the table index: 42358 gives index 3 and so code 1,
// a sharp. The table's order and length must keep matching the id range.
int COrnamentToolBase::AccidentalOfCommand(UINT nCommand) {
    // This check keeps the index inside the table; an id below the first would wrap round in the
    // unsigned subtraction.
    if (nCommand < ID_ORNAMENT_ACCIDENTAL_FIRST || nCommand > ID_ORNAMENT_ACCIDENTAL_LAST)
        return 16;
    return kOrnamentAccidentals[nCommand - ID_ORNAMENT_ACCIDENTAL_FIRST];
}

QV::CEngraveOrnament* COrnamentToolBase::EngravingOf(QV::CNotation* pObject) {
    // The kind check must precede the static_cast. The dynamic_cast then turns an engraving of
    // another class into null, so callers need only one null test.
    if (pObject == nullptr || !pObject->IsKindOf(RUNTIME_CLASS(QV::COrnament)))
        return nullptr;
    return dynamic_cast<QV::CEngraveOrnament*>(static_cast<QV::COrnament*>(pObject)->GetEngrave());
}

// Returns a separate vector in selection order, empty when there is no selection. Callers can
// therefore deselect signs while looping over it.
std::vector<QV::COrnament*> COrnamentToolBase::SelectedOrnaments() {
    std::vector<QV::COrnament*> ornaments;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
            if (p->IsKindOf(RUNTIME_CLASS(QV::COrnament)))
                ornaments.push_back(static_cast<QV::COrnament*>(p));
        }
    }
    return ornaments;
}

BOOL COrnamentToolBase::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift,
                                  BOOL bCtrl) {
    // Backspace counts as handled even when the conversion returns early, so it never reaches the
    // note tool or the base class.
    if (nChar == VK_BACK) {
        ConvertToNormalNotes();
        return TRUE;
    }
    QV::CSelectedNotationList* pSelection = GetSelection();
    CNoteTool* pNotes = GetNoteToolOf(GetToolMgr());
    if (pSelection != nullptr && pNotes != nullptr && IsSelectionOnlyNotes()) {
        // The two conversions with opposite flags bracket the note tool's handling. The selection
        // is fetched again afterwards because the key may have changed it or left none.
        pSelection->ConvertChordsAndNoteHeads(FALSE);
        const BOOL bAnswer = pNotes->OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
        if (QV::CSelectedNotationList* pAfter = GetSelection())
            pAfter->ConvertChordsAndNoteHeads(TRUE);
        return bAnswer;
    }
    return CTableTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

void COrnamentToolBase::ConvertToNormalNotes() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return;
    if (!pView->BeginCommand("Convert Ornament to Normal Notes", 0, FALSE, TRUE))
        return;
    // The signs first: each keeps its performance as written notes.
    for (QV::COrnament* p : SelectedOrnaments()) {
        // Deselected before it is unlinked, so the selection does not hold on to a removed sign
        // and the regions below are built from what remains.
        pScore->Deselect(p);
        p->OnUnlink();
    }
    // Then the ornaments over the rest of the selection (grace notes among them).
    QV::CSelectionRegionList regions;
    regions.BuildFromSelection(*pScore->GetSelection(), TRUE, TRUE, FALSE, FALSE,
                               pSong->GetConductor());
    for (int i = 0; i < regions.GetCount(); ++i) {
        const QV::CSelectionRegion& r = regions.Get(i);
        // Searches the region afresh after each deletion instead of stepping on from a deleted
        // ornament. The loop ends only because Delete takes the ornament out of what the search
        // finds.
        for (QV::CEngraveOrnament* pOrnament =
                 r.pTrack->FindOverlappingOrnament(r.start, r.end, TRUE, nullptr, nullptr);
             pOrnament != nullptr;
             pOrnament = r.pTrack->FindOverlappingOrnament(r.start, r.end, TRUE, nullptr, nullptr))
            pOrnament->Delete(pSong->GetUndoManager(), true);
    }
    pScore->ClearSelection(FALSE);
    pScore->UpdateNotation(-1, TRUE, 0);
}

// Collects the ornaments before BeginCommand, so a selection without signs starts no command.
void COrnamentToolBase::SetAccidentalOfSelection(int nCode) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    const std::vector<QV::COrnament*> ornaments = SelectedOrnaments();
    if (pView == nullptr || pScore == nullptr || ornaments.empty())
        return;
    if (!pView->BeginCommand("Ornament Accidental", 0, FALSE, TRUE))
        return;
    for (QV::COrnament* p : ornaments) {
        QV::CEngraveOrnament* pOrnament = EngravingOf(p);
        BOOL bNoBelow = FALSE, bNoAbove = FALSE;
        int nUpper = 16, nLower = 16;
        // Signs without an engraving or without accidentals are passed over; the rest of the
        // selection is still changed.
        if (pOrnament == nullptr ||
            !pOrnament->GetOrnamentAccidentals(bNoBelow, bNoAbove, nUpper, nLower))
            continue;
        // Only one side takes the new code, the other is written back as read. With upper 16,
        // lower 4 and code 1, the result is 1 and 4, or 16 and 1 when bNoAbove is set.
        if (bNoAbove)
            nLower = nCode;
        else
            nUpper = nCode;
        pOrnament->SetOrnamentAccidentals(GetSong()->GetUndoManager(), nUpper, nLower, TRUE);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// The first selected ornament fills the dialog, and the answer goes to each selected ornament that
// has the same sides available. BeginCommand waits for OK, so cancelling changes nothing.
void COrnamentToolBase::OnAccidentalDialog() {
    QV::CNotation* pFirst = GetFirstSelected();
    QV::CEngraveOrnament* pOrnament = EngravingOf(pFirst);
    if (pOrnament == nullptr) {
        if (!m_bGraceTool)
            ShowMessage("To set the accidental for an ornament, select the ornament symbol "
                        "first.");
        return;
    }
    BOOL bNoBelow = FALSE, bNoAbove = FALSE;
    int nUpper = 16, nLower = 16;
    if (!pOrnament->GetOrnamentAccidentals(bNoBelow, bNoAbove, nUpper, nLower))
        return;
    COrnamentAccidentalRequest request;
    request.m_strTitle = std::string(pFirst->GetTypeName()) + " Accidental";
    request.m_bNoBelow = bNoBelow;
    request.m_bNoAbove = bNoAbove;
    request.m_nUpper = nUpper;
    request.m_nLower = nLower;
    if (request.DoModal() != IDOK)
        return;
    CQLView* pView = GetActiveView();
    if (pView == nullptr || !pView->BeginCommand(request.m_strTitle.c_str(), 0, FALSE, TRUE))
        return;
    for (QV::COrnament* p : SelectedOrnaments()) {
        QV::CEngraveOrnament* e = EngravingOf(p);
        BOOL a = FALSE, b = FALSE;
        int u = 16, l = 16;
        // Both codes are overwritten, so they suit only ornaments whose two flags equal the first
        // one's. If the first has no accidental below, an ornament with both sides is left alone.
        if (e != nullptr && e->GetOrnamentAccidentals(a, b, u, l) && a == bNoBelow &&
            b == bNoAbove)
            e->SetOrnamentAccidentals(GetSong()->GetUndoManager(), request.m_nUpper,
                                      request.m_nLower, request.m_bChangePitches);
    }
    GetScore()->UpdateNotation(-1, TRUE, 0);
}

void COrnamentToolBase::TranscribeGraceNotesInRange() {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pSong == nullptr)
        return;
    CRangeSelection& range = pView->GetRangeSelection();
    QV::CLocation start, end;
    QV::CTrack* pFirst = nullptr;
    QV::CTrack* pLast = nullptr;
    // An incomplete range and a failed GetStartEnd both lead to the whole song, with pFirst and
    // pLast left null.
    if (range.IsComplete() && range.GetStartEnd(start, end)) {
        pFirst = range.GetFirstTrack();
        pLast = range.GetLastTrack();
    } else {
        // Without a range: every staff over the whole song.
        start = QV::CLocation(0, QV::TIMEVALUE(0));
        pSong->GetConductor()->GetEndLocation(end);
    }
    if (!pView->BeginCommand("Transcribe Grace Notes", 0, FALSE, TRUE))
        return;
    QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    // Becomes true at the first track of the range and stays so; without a range it is true from
    // the start.
    bool bIn = pFirst == nullptr;
    POSITION pos = nullptr;
    for (QV::CStaffDescription* pStaff =
             pArrangement == nullptr ? nullptr : pArrangement->GetFirstStaff(pos);
         pStaff != nullptr; pStaff = pArrangement->GetNextStaff(pos)) {
        QV::CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr)
            continue;
        // Set before the hidden and conductor tests, so a hidden first staff still opens the
        // range. For staves A, B, C, D and a range from B to C, A is skipped and B and C are
        // transcribed.
        bIn = bIn || pTrack == pFirst;
        if (bIn && !pStaff->IsHidden() && !pTrack->IsConductor())
            QV::TranscribeGraceNotes(pTrack, pSong->GetUndoManager(), start, end);
        // Tested after the work so that the last track is included, and outside the hidden test so
        // that a hidden last staff still ends the loop.
        if (pLast != nullptr && pTrack == pLast)
            break;
    }
    GetScore()->UpdateNotation(-1, TRUE, 0);
}
