/*
 * Turns accent commands, clicks and keys into changes of articulation records, which belong to a
 * track and are found by a chord's measure, time and voice. In add mode the commands only change
 * the tool's chosen kinds and placement, and a click applies them to the chord it hits. In select
 * mode they act at once on the selected chords. A change first opens a command on the view, then
 * edits records with the song's undo manager, and last has the score updated or engraved again.
 * The menu states are computed afresh from the same records.
 */
#include "app/tools/AccentTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kAtNoteHead = 1;
constexpr int kAtStemEnd = 0;

// The chord a selected object stands for, or null.
QV::CChord* ChordOf(QV::CNotation* pObject) {
    // Note heads and articulations lead back to their chord, so a selection may name one chord
    // several times; SelectedChords removes the repeats.
    if (pObject->IsKindOf(RUNTIME_CLASS(QV::CChord)))
        return static_cast<QV::CChord*>(pObject);
    if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
        return static_cast<QV::CNoteHead*>(pObject)->GetChord();
    if (pObject->IsKindOf(RUNTIME_CLASS(QV::CArticulation)))
        return static_cast<QV::CArticulation*>(pObject)->GetChord();
    return nullptr;
}

// A record holds up to two kinds, in either place, so both codes are compared. A chord without a
// record has no kind at all.
bool HasKind(const QV::CEngraveArticulation* pRecord, int nKind) {
    return pRecord != nullptr &&
           (pRecord->m_nFirstCode == nKind || pRecord->m_nSecondCode == nKind);
}

} // namespace

CAccentTool::CAccentTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Accent) {
    OnCommandRange(ID_ARTICULATION_FIRST, ID_ARTICULATION_LAST,
                   [this](UINT nID) { OnArticulationCommand(nID); });
    OnUpdateCommandUIRange(ID_ARTICULATION_FIRST, ID_ARTICULATION_LAST,
                           [this](CCmdUI* ui) { OnUpdateArticulation(ui); });
    OnCommandRange(ID_PLACE_AT_NOTEHEAD, ID_PLACE_AT_STEM,
                   [this](UINT nID) { OnPlacementCommand(nID); });
    OnUpdateCommandUIRange(ID_PLACE_AT_NOTEHEAD, ID_PLACE_AT_STEM,
                           [this](CCmdUI* ui) { OnUpdatePlacement(ui); });
    OnCommand(ID_REPLACE_WITH_STACCATO, [this] { ReplaceNoteAndRestWithStaccato(); });
    OnUpdateCommandUI(ID_REPLACE_WITH_STACCATO,
                      [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

// Readers pass a null undo manager with bCreate false, so that asking for a state makes no record.
// The result is also null when the chord is null or has no track.
QV::CEngraveArticulation* CAccentTool::FindRecord(QV::CChord* pChord, CUndoManager* pUndo,
                                                  bool bCreate) {
    QV::CTrack* pTrack = pChord == nullptr ? nullptr : pChord->GetStaffContext();
    if (pTrack == nullptr)
        return nullptr;
    return pTrack->GetEngraveArticulation(pChord->GetMeasureNumber(), pChord->GetTime(),
                                          pChord->GetVoice(), pUndo, bCreate);
}

std::vector<QV::CChord*> CAccentTool::SelectedChords(bool bWithRests) {
    std::vector<QV::CChord*> chords;
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return chords;
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        QV::CChord* pChord = ChordOf(pObject);
        if (pChord == nullptr || (pChord->IsRest() && !bWithRests))
            continue;
        // Two selected heads of one chord must yield it once, or a command would be applied to
        // that chord twice. The order is that of the first appearance in the selection.
        if (std::find(chords.begin(), chords.end(), pChord) == chords.end())
            chords.push_back(pChord);
    }
    return chords;
}

void CAccentTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    CToolMgr* pMgr = GetToolMgr();
    // Chords and rests can be picked with this tool only while the accent filter is on;
    // articulations can be picked under any filter.
    if (pMgr != nullptr && pMgr->GetFilterKind() == kFilterAccents) {
        list.push_back(RUNTIME_CLASS(QV::CChord));
        list.push_back(RUNTIME_CLASS(QV::CRest));
    }
    list.push_back(RUNTIME_CLASS(QV::CArticulation));
}

BOOL CAccentTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    CToolMgr* pMgr = GetToolMgr();
    // The first articulation, chord or note head in the list decides, and objects of other kinds
    // are passed over. With a chord first and an articulation second the answer thus rests on the
    // filter alone.
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        if (pObject->GetRuntimeClass() == RUNTIME_CLASS(QV::CArticulation))
            return TRUE;
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CChord)) ||
            pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            return pMgr != nullptr && pMgr->GetFilterKind() == kFilterAccents ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL CAccentTool::CanSwitchTo(UINT*, UINT*, UINT, UINT) {
    // Setting the filter here is what lets GetSelectableClasses offer chords and
    // CanHandleSelection accept them once the tool is active.
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->SetFilterKind(kFilterAccents);
    return TRUE;
}

const CKeyCommand* CAccentTool::GetKeyCommandTable(int* pCount) {
    // The numbers are command identifiers: "." sends 9100, which is kind 0 or staccato, and "f"
    // sends 9109, kind 9 or fermata. Both brackets send 9110. The table is static because the
    // caller gets a pointer to it.
    static const CKeyCommand kTable[] = {
        {".", 9100},  {"-", 9102},  {"v", 9101},  {">", 9103},   {"^", 9104},
        {"db", 9107}, {"ub", 9108}, {"+", 9106},  {"f", 9109},   {"[", 9110},
        {"]", 9110},  {"n", 41004}, {"s", 41005}, {"r.", 42823},
    };
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kTable));
    return kTable;
}

// ---- States of the selection

int CAccentTool::GetArticulationState(int nKind) {
    // One flag records a chord with the kind, the other a chord without it. As soon as both are
    // set the answer is 2 and the rest need not be read: with staccato on the first of three
    // chords, the loop ends at the second.
    bool bSome = false;
    bool bNone = false;
    for (QV::CChord* pChord : SelectedChords(false)) {
        (HasKind(FindRecord(pChord, nullptr, false), nKind) ? bSome : bNone) = true;
        if (bSome && bNone)
            return 2;
    }
    return bSome ? 1 : 0;
}

int CAccentTool::GetPlacementState(int nPlacement) {
    bool bSome = false;
    bool bNone = false;
    for (QV::CChord* pChord : SelectedChords(false)) {
        // A chord without a record counts as not matching for either placement, so a selection
        // with no articulations gives 0 for both.
        const QV::CEngraveArticulation* pRecord = FindRecord(pChord, nullptr, false);
        (pRecord != nullptr && pRecord->m_nPlacement == nPlacement ? bSome : bNone) = true;
        if (bSome && bNone)
            return 2;
    }
    return bSome ? 1 : 0;
}

// ---- Commands

void CAccentTool::OnArticulationCommand(UINT nCommand) {
    const int nKind = static_cast<int>(nCommand - ID_ARTICULATION_FIRST);
    if (IsSelectMode()) {
        // A mixed selection counts as not set: states 0 and 2 add the kind to all the chords, and
        // only state 1 removes it. A second press on a mixed selection therefore removes what the
        // first completed.
        SetArticulationOnSelection(nKind, GetArticulationState(nKind) != 1);
        return;
    }
    // Add mode keeps at most two kinds, and the second is set only while the first is. From 3
    // alone, choosing 0 gives 3 and 0; choosing 1 then gives 1 and 3, dropping 0; choosing 5 gives
    // 1 and 5.
    if (m_nFirstKind == kArticulationNone) {
        m_nFirstKind = nKind;
        m_nSecondKind = kArticulationNone;
    } else if (m_nFirstKind == nKind) {
        // The second kind moves up, so an empty first kind means that nothing is chosen.
        // OnLButtonDown relies on this and tests the first kind alone.
        m_nFirstKind = m_nSecondKind;
        m_nSecondKind = kArticulationNone;
    } else if (m_nSecondKind == nKind) {
        m_nSecondKind = kArticulationNone;
    } else if (m_nSecondKind != kArticulationNone && nKind < m_nFirstKind) {
        m_nSecondKind = m_nFirstKind;
        m_nFirstKind = nKind;
    } else {
        m_nSecondKind = nKind;
    }
}

void CAccentTool::OnUpdateArticulation(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nKind = static_cast<int>(pCmdUI->m_nID - ID_ARTICULATION_FIRST);
    // Select mode shows what the chords have, where 2 is the mixed state; add mode shows what the
    // next click would put down.
    if (IsSelectMode())
        pCmdUI->SetCheck(GetArticulationState(nKind));
    else
        pCmdUI->SetCheck(nKind == m_nFirstKind || nKind == m_nSecondKind ? 1 : 0);
}

void CAccentTool::SetArticulationOnSelection(int nKind, BOOL bAdd) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    const char* pszLabel = !bAdd                           ? "Remove Accent or Fermata"
                           : nKind == kArticulationFermata ? "Add Fermata"
                                                           : "Add Accent";
    const std::vector<QV::CChord*> chords = SelectedChords(false);
    if (!pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    for (QV::CChord* pChord : chords) {
        if (bAdd) {
            // A chord that already has a record keeps its placement when a kind is added; the
            // tool's own placement serves chords that have none. This lookup only reads, so it
            // takes no undo manager.
            QV::CEngraveArticulation* pOld = FindRecord(pChord, nullptr, false);
            const int nPlacement = pOld != nullptr ? pOld->m_nPlacement
                                   : m_bAtNoteHead ? kAtNoteHead
                                                   : kAtStemEnd;
            FindRecord(pChord, pUndo, true)->AddArticulation(pUndo, nKind, nPlacement);
        } else if (QV::CEngraveArticulation* pRecord = FindRecord(pChord, pUndo, false)) {
            pRecord->RemoveArticulation(pUndo, nKind);
        }
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CAccentTool::OnPlacementCommand(UINT nCommand) {
    const int nPlacement = nCommand == ID_PLACE_AT_NOTEHEAD ? kAtNoteHead : kAtStemEnd;
    // In add mode the choice is only remembered for later clicks: no chord changes and no undo
    // step is opened.
    if (IsAddMode()) {
        m_bAtNoteHead = nPlacement == kAtNoteHead ? TRUE : FALSE;
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    const std::vector<QV::CChord*> chords = SelectedChords(false);
    if (!pView->BeginCommand(nCommand == ID_PLACE_AT_NOTEHEAD ? "Place accent at notehead"
                                                              : "Place accent at stem end",
                             0, FALSE, TRUE))
        return;
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    for (QV::CChord* pChord : chords) {
        // Placement is a property of an existing record, so selected chords without articulations
        // are passed over and get no empty record.
        if (QV::CEngraveArticulation* pRecord = FindRecord(pChord, pUndo, false))
            pRecord->SetPlacement(pUndo, nPlacement);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CAccentTool::OnUpdatePlacement(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const bool bNoteHead = pCmdUI->m_nID == ID_PLACE_AT_NOTEHEAD;
    if (IsSelectMode())
        pCmdUI->SetCheck(GetPlacementState(bNoteHead ? kAtNoteHead : kAtStemEnd));
    else
        pCmdUI->SetCheck((m_bAtNoteHead != FALSE) == bNoteHead ? 1 : 0);
}

void CAccentTool::ReplaceNoteAndRestWithStaccato() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    const std::vector<QV::CChord*> chords = SelectedChords(false);
    if (!pView->BeginCommand("Change Note and Rest to Stacatto Note", 0, FALSE, TRUE))
        return;
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    const int nPlacement = m_bAtNoteHead ? kAtNoteHead : kAtStemEnd;
    for (QV::CChord* pChord : chords) {
        QV::CTrack* pTrack = pChord->GetStaffContext();
        // A chord with no rest after it is left entirely as it was, without even the staccato. The
        // conductor is needed below for the meter of the chord's measure.
        if (pTrack == nullptr || pTrack->GetConductor() == nullptr ||
            pChord->GetFollowingRest() == nullptr)
            continue;
        FindRecord(pChord, pUndo, true)->AddArticulation(pUndo, kArticulationStaccato, nPlacement);
        // The chord takes over the rests within the metric unit of its place in the meter
        // (the measure on its first beat, a beat on a beat, ...), and at least up to a
        // dotted eighth's length.
        const QV::CLocation at = pChord->GetLocation();
        QV::METER meter;
        pTrack->GetConductor()->GetMeter(meter, at.m_nMeasure);
        // The larger of the two lengths wins: a metric unit of 240 is raised to 361, while one of
        // 480 stays 480.
        const int nUnit = std::max(meter.GetMetricUnitAt(at.m_offset.GetTicks(), false),
                                   kShortestStaccatoUnit);
        QV::CLocation restsEnd;
        pChord->LengthenOverFollowingRests(nUnit, &restsEnd);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// ---- Mouse and keys

BOOL CAccentTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (!IsAddMode() || pView == nullptr)
        return FALSE;
    if (m_nFirstKind == kArticulationNone) {
        ShowMessage("Select one or two accents that will be added to chords where you click the "
                    "mouse.");
        return FALSE;
    }
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    // The hit is copied because findChord uses it again after the engraving; the second search
    // must go to the same place even if m_hit has changed by then.
    const CToolHitRecord hit = m_hit;
    auto findChord = [&]() -> QV::CChord* {
        if (QV::CChord* p =
                pScore->FindChord(hit.pStaffContext, hit.nMeasure, hit.time, hit.nVoice))
            return p;
        // When the hit voice has no chord at that time, voices 0 to 2 are tried in turn, so a
        // click still finds a chord that another voice has there.
        for (int v = 0; v < 3; ++v) {
            if (QV::CChord* p = pScore->FindChord(hit.pStaffContext, hit.nMeasure, hit.time, v))
                return p;
        }
        return nullptr;
    };
    QV::CChord* pChord = findChord();
    if (pChord == nullptr)
        return FALSE;
    // A rest takes a fermata on its own and nothing else: with a fermata and a second kind chosen,
    // the click is refused as a whole.
    if (pChord->IsRest() &&
        !(m_nFirstKind == kArticulationFermata && m_nSecondKind == kArticulationNone)) {
        if (CCustomStatusBar* pBar = GetMainFrame()->GetStatusBar())
            pBar->ShowPointerText("Cannot add accent to rest");
        return FALSE;
    }
    // The hit test was the last use of the device context, so it is given up before the command
    // starts and is not held through the engraving.
    dc.reset();
    if (!pView->BeginCommand(m_nFirstKind == kArticulationFermata ? "Add Fermata" : "Add Accent", 0,
                             FALSE, TRUE))
        return FALSE;
    CUndoManager* pUndo = pView->GetSong()->GetUndoManager();
    const int nPlacement = m_bAtNoteHead ? kAtNoteHead : kAtStemEnd;
    // Both kinds go into the same record and share one placement and one undo step.
    QV::CEngraveArticulation* pRecord = FindRecord(pChord, pUndo, true);
    pRecord->AddArticulation(pUndo, m_nFirstKind, nPlacement);
    if (m_nSecondKind != kArticulationNone)
        pRecord->AddArticulation(pUndo, m_nSecondKind, nPlacement);
    pScore->ClearSelection(FALSE);
    pView->EndCommandAndReengraveNoView(hit.nMeasure, TRUE);
    // The chord is looked up anew by its place, since engraving can rebuild the notation objects
    // and leave pChord pointing at an old one.
    if (QV::CChord* pAgain = findChord())
        pScore->SelectNotation(pAgain, FALSE);
    pView->CommitViewUndoState();
    return TRUE;
}

BOOL CAccentTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    CToolMgr* pMgr = GetToolMgr();
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (!IsSelectionOnlyNotes() || pMgr == nullptr || pMgr->GetNoteTool() == nullptr)
        return FALSE;
    // The two conversions form a pair around the note tool's key handling. A return added between
    // them would leave the selection in the form meant for the note tool.
    pSelection->ConvertChordsAndNoteHeads(FALSE);
    const BOOL bTaken = pMgr->GetNoteTool()->OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
    pSelection->ConvertChordsAndNoteHeads(TRUE);
    return bTaken;
}

void CAccentTool::DeleteSelection() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    // An in-place edit still open (another tool's text) ends first, as the command's start
    // would end it: its engraving rebuilds the objects that the selection resolves to, and a
    // text it drops leaves the selection. The objects are read after it.
    if (pView->IsTextBeingEdited())
        pView->EndTextEditing();
    if (!pView->BeginCommand("Delete Accent or Fermata", 0, FALSE, TRUE))
        return;
    // This is a copy of the list, so objects may drop out of the selection during the loop without
    // disturbing it.
    const std::vector<QV::CNotation*> objects = pScore->GetSelection()->GetSelectedObjects();
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    for (QV::CNotation* pObject : objects) {
        // A selected articulation is unlinked by itself, while a selected chord or note head loses
        // its whole record, with both kinds.
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CArticulation))) {
            pObject->OnUnlink();
            continue;
        }
        QV::CChord* pChord = ChordOf(pObject);
        // A selected rest is skipped, so a fermata on it goes only when the fermata itself is
        // selected.
        if (pChord == nullptr || pChord->IsRest())
            continue;
        if (QV::CEngraveArticulation* pRecord = FindRecord(pChord, pUndo, false))
            pRecord->Delete(pUndo, true);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}
