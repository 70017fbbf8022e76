// The score view's measure, staff, part and staff display commands: inserting and
// deleting measures, deleting and cloning a staff, showing every staff of the part,
// cloning and choosing parts, the instrument names, empty staves and the staff margin
// controls.
#include "app/view/QLView.h"

#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/EditDialogs.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/tracks/TrackEdit.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/Transcription.h"
#include "platform/ui/CmdTarget.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <string>
#include <vector>

using namespace QV;

namespace {

constexpr const char* kStaffPropertiesHelp =
    "While holding down the 'S' key, click the mouse on anywhere\non the staff that you wish "
    "to mute, un-mute, solo,\nselect, or change the sound assignment.\n\nAlternatively, "
    "select the Show Staff Controls option in the\nView menu, and click one of the four "
    "staff controls.";
constexpr const char* kOnePartMessage =
    "Only one part has been prepared for this song, and you are viewing it now. Use the Part "
    "menu Extract One Part command to prepare additional parts that display one or more "
    "staves among all of the staves in the song.  Or, if you wish to temporarily or "
    "permanently change the list of staves displayed for the current part that you are "
    "viewing, then using the Part menu Select Staves for Current Part command.";
constexpr const char* kOneStaffMessage =
    "There is only one visible (non-hidden) staff in the song. It cannot be deleted.";

} // namespace

CTrack* CQLView::GetSingleWholeStaff() const {
    if (IsStaffInWholeStaffRange(nullptr) < 0 || m_region.GetFirstTrack() != m_region.GetLastTrack())
        return nullptr;
    return m_region.GetFirstTrack();
}

BOOL CQLView::HasSeveralWholeStaves() const {
    return IsStaffInWholeStaffRange(nullptr) >= 0 && m_region.GetFirstTrack() != m_region.GetLastTrack()
               ? TRUE
               : FALSE;
}

void CQLView::OnInsertMeasures() {
    // Typed commands come here without their enabled state: nothing runs while playing.
    if (IsSongPlaying())
        return;
    CSong* pSong = GetSong();
    CConductor* pConductor = pSong->GetConductor();
    CInsertMeasureRequest dlg;
    dlg.m_pSong = pSong;
    dlg.m_bInsert = m_region.IsComplete();
    const int nIndex =
        m_region.IsComplete() ? m_region.GetStart().m_nMeasure : pConductor->GetMeasureCount();
    dlg.m_nMeasureNumber = nIndex + pSong->GetFirstMeasureNumber();
    if (nIndex > 0) {
        if (const CConductorMeasure* p = pConductor->GetConductorMeasure(nIndex - 1)) {
            dlg.m_meter = p->GetMeter();
            dlg.m_grouping = p->GetBeamGrouping();
        }
    }
    if (dlg.DoModal() != IDOK || dlg.m_nCount <= 0)
        return;
    const int nAt = dlg.GetMeasureIndex(pSong);
    CWaitCursor wait;
    GetUserMessages().SetStatusText("Inserting measure . . .");
    // The score goes on from the page of the chosen measure (the last page for the end).
    SetCurrentPageMeasure(std::min(std::max(nAt, 0), pConductor->GetMeasureCount() - 1));
    if (!BeginCommand("Insert Measure", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    // Engraved from the measure inserted before, or from the song's last measure when
    // the new ones go at its end.
    const int nFrom = std::max(0, std::min(nAt, pConductor->GetMeasureCount() - 1));
    if (nAt >= 0 && nAt < pConductor->GetMeasureCount()) {
        m_pScore->InsertMeasuresAt(dlg.m_meter, dlg.m_grouping, nAt, dlg.m_nCount, 0);
        m_region.OnMeasuresInserted(nAt, dlg.m_nCount);
    } else {
        m_pScore->AppendMeasures(dlg.m_nCount, dlg.m_meter, 0);
    }
    if (EndCommandAndReengrave(nFrom, TRUE, FALSE) != 0)
        GetUserMessages().SetDefaultStatusText();
    InvalidateScore(FALSE);
}

void CQLView::OnDeleteMeasures() {
    if (IsSongPlaying())
        return;
    CDeleteMeasureRequest dlg;
    dlg.m_pSong = GetSong();
    dlg.m_bFromRegion = m_region.IsComplete() != FALSE;
    GetMeasureRange(dlg.m_nFirst, dlg.m_nLast);
    if (dlg.DoModal() != IDOK)
        return;
    const int nCount = GetSong()->GetConductor()->GetMeasureCount();
    if (dlg.m_nFirst < 0 || dlg.m_nLast < dlg.m_nFirst || dlg.m_nLast >= nCount)
        return;
    CWaitCursor wait;
    GetUserMessages().SetStatusText("Deleting measure . . .");
    // The score goes on from the page of the first deleted measure.
    SetCurrentPageMeasure(dlg.m_nFirst);
    if (!BeginCommand("Delete Measures", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    m_pScore->DeleteMeasuresAt(dlg.m_nFirst, dlg.m_nLast - dlg.m_nFirst + 1, 0);
    m_region.Clear();
    if (EndCommandAndReengrave(dlg.m_nFirst, TRUE, FALSE) != 0)
        GetUserMessages().SetDefaultStatusText();
    InvalidateScore(FALSE);
}

void CQLView::OnDeleteStaff() {
    if (IsSongPlaying())
        return;
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pArrangement->GetStaffCount(true, true) <= 1) {
        GetUserMessages().MessageBox(kOneStaffMessage, MB_OK);
        return;
    }
    CTrack* pTrack = GetSingleWholeStaff();
    if (pTrack == nullptr) {
        CSelectTrackRequest dlg(pArrangement, "Delete Staff");
        if (dlg.DoModal() != IDOK || dlg.m_pTrack == nullptr)
            return;
        pTrack = dlg.m_pTrack;
    }
    if (!BeginCommand("Delete Staff", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    m_region.Clear();
    CSong* pSong = GetSong();
    pSong->GetTrackList()->DeleteTrack(pSong->GetRecordingManager(), pTrack);
    // The staff goes with its track now (not at the next engraving), and with the soloed
    // staff gone the others sound again, as an undo and redo would leave them.
    pSong->SyncStaffArrangements(pSong->GetRecordingManager());
    SyncMutingWithStaves();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::OnCloneStaff() {
    if (IsSongPlaying())
        return;
    CTrack* pTrack = GetSingleWholeStaff();
    if (pTrack == nullptr) {
        CSelectTrackRequest dlg(GetStaffArrangement(), "Clone Staff");
        if (dlg.DoModal() != IDOK || dlg.m_pTrack == nullptr)
            return;
        pTrack = dlg.m_pTrack;
    }
    if (!BeginCommand("Clone Track", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    GetSong()->GetTrackList()->DuplicateTrack(GetSong()->GetRecordingManager(), pTrack);
    // The copy of a soloed staff is no solo staff: it is silent while the other plays solo.
    SyncMutingWithStaves();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::OnRemoveChordNames() {
    if (IsSongPlaying())
        return;
    if (GetUserMessages().MessageBox(
            "This command permanently removes all chord names from the score. Use the "
            "Temporarily Hide Chord Names command in the View menu if you do not wish to "
            "permanently remove the chord names.  Do you wish to permanently remove the chord "
            "names?",
            MB_YESNO) != IDYES)
        return;
    if (!BeginCommand("Remove Chord Names", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    DeleteChordNames(m_pScore.get(), GetSong()->GetRecordingManager(), 0, -1);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::ShowAllStaves() {
    if (!BeginCommand("Show All Staves"))
        return;
    m_pScore->WaitForRepaginationPause();
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CStaffArrangement* pCurrent = GetStaffArrangement();
    std::vector<CTrack*> tracks;
    bool bHidden = false;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pCurrent->GetFirstStaff(pos); p != nullptr;
         p = pCurrent->GetNextStaff(pos)) {
        if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
            tracks.push_back(p->GetTrack());
        bHidden = bHidden || p->IsHidden();
    }
    if (bHidden) {
        // An arrangement that already shows every staff becomes current; else a copy of
        // this one with every staff shown.
        CStaffArrangement* pShowing =
            pSong->GetArrangementList()->FindArrangementShowing(tracks, pCurrent);
        if (pShowing == nullptr) {
            pShowing = pCurrent->CreateCopy(pUndo, pSong->GetArrangementList());
            for (CStaffDescription* p = pShowing->GetFirstStaff(pos); p != nullptr;
                 p = pShowing->GetNextStaff(pos))
                p->SetHidden(pUndo, false);
        }
        pSong->SetStaffArrangement(pUndo, pShowing);
        pSong->InvalidateAllTrackMeasures(true, pUndo);
    }
    m_region.Clear();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::OnClonePart() {
    if (IsSongPlaying())
        return;
    CStaffArrangement* pCurrent = GetStaffArrangement();
    CPartNameRequest dlg(GetSong(), "Part Name for Cloned Part", pCurrent->GetName());
    if (dlg.DoModal() != IDOK)
        return;
    if (!BeginCommand("Clone Part", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CStaffArrangement* pCopy = pCurrent->CreateCopy(pUndo, pSong->GetArrangementList());
    pCopy->SetName(pUndo, dlg.m_strName, true);
    pSong->SetStaffArrangement(pUndo, pCopy);
    m_region.Clear();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::OnSelectPart() {
    if (IsSongPlaying())
        return;
    CSong* pSong = GetSong();
    if (pSong->GetArrangementList()->GetCount() < 2) {
        GetUserMessages().MessageBox(kOnePartMessage, MB_OK);
        return;
    }
    CSelectPartRequest dlg(pSong);
    if (dlg.DoModal() != IDOK || (dlg.m_pArrangement == nullptr && !dlg.m_bAllStaves))
        return;
    if (dlg.m_pArrangement == GetStaffArrangement())
        return;
    if (!BeginCommand("Select Part", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CStaffArrangement* pChosen = dlg.m_pArrangement;
    if (pChosen == nullptr) {
        // Every staff, in a new part.
        CUndoManager* pUndo = pSong->GetRecordingManager();
        pChosen = GetStaffArrangement()->CreateCopy(pUndo, pSong->GetArrangementList());
        POSITION pos = nullptr;
        for (CStaffDescription* p = pChosen->GetFirstStaff(pos); p != nullptr;
             p = pChosen->GetNextStaff(pos))
            p->SetHidden(pUndo, false);
    }
    pSong->SetStaffArrangement(pSong->GetRecordingManager(), pChosen);
    SyncMutingWithStaves();
    pSong->InvalidateAllTrackMeasures(true, pSong->GetRecordingManager());
    m_region.Clear();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::OnStaffProperties() {
    if (IsSongPlaying())
        return;
    if (m_region.IsComplete() && m_region.GetFirstTrack() == m_region.GetLastTrack()) {
        // The staff menu for the region's staff (its items act on the clicked staff).
        ShowStaffMenu(m_region.GetFirstTrack());
        return;
    }
    GetUserMessages().MessageBox(kStaffPropertiesHelp, MB_OK);
}

std::function<void(CQLView*, QV::CTrack*)> CQLView::s_showStaffMenu;

void CQLView::ShowStaffMenu(CTrack* pTrack) {
    m_pClickedTrack = pTrack;
    if (s_showStaffMenu) {
        s_showStaffMenu(this, pTrack);
        return;
    }
    // The staff menu at the pointer, its items the view's commands for the clicked staff.
    QMenu menu(this);
    const struct {
        UINT nID;
        const char* pszText;
    } items[] = {{ID_STAFF_MENU_SELECT, "&Select staff"},
                 {ID_STAFF_MENU_MUTE, "&Mute staff"},
                 {ID_STAFF_MENU_SOLO, "S&olo staff"},
                 {ID_STAFF_MENU_SETUP, "&Instrument sound..."}};
    for (const auto& item : items) {
        QAction* pAction = menu.addAction(QString::fromLatin1(item.pszText));
        CCmdUI ui(item.nID);
        OnCmdMsg(item.nID, CmdCode::UpdateUI, &ui);
        pAction->setEnabled(ui.m_enabled.value_or(true));
        if (ui.m_check.has_value()) {
            pAction->setCheckable(true);
            pAction->setChecked(*ui.m_check != 0);
        }
        const UINT nID = item.nID;
        QObject::connect(pAction, &QAction::triggered, this,
                         [this, nID] { OnCmdMsg(nID, CmdCode::Command, nullptr); });
    }
    menu.exec(QCursor::pos());
}

void CQLView::OnDeletePart() {
    if (IsSongPlaying())
        return;
    CSong* pSong = GetSong();
    if (pSong->GetArrangementList()->GetCount() <= 1) {
        GetUserMessages().MessageBox("There must be at least one part for the song.  Since this "
                                     "song only has one part, the part cannot be deleted.",
                                     MB_OK);
        return;
    }
    CDeletePartRequest dlg(pSong);
    if (dlg.DoModal() != IDOK || dlg.m_pArrangement == nullptr)
        return;
    if (!BeginCommand("Delete Part"))
        return;
    m_pScore->WaitForRepaginationPause();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CStaffArrangement* pDoomed = dlg.m_pArrangement;
    if (pDoomed == GetStaffArrangement()) {
        // Another part is shown first: the one after it, else the one before.
        CStaffArrangement* pOther = pDoomed->GetNextArrangement();
        if (pOther == nullptr)
            pOther = pDoomed->GetPrevChild();
        pSong->SetStaffArrangement(pUndo, pOther);
        pSong->InvalidateAllTrackMeasures(true, pUndo);
        pSong->InvalidateLayout(nullptr);
    }
    pDoomed->DeleteArrangement(pUndo);
    m_region.Clear();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::OnSelectRegion() {
    CSelectRangeRequest dlg;
    dlg.m_pSong = GetSong();
    if (m_region.IsComplete()) {
        dlg.m_from = m_region.GetStart();
        dlg.m_to = m_region.GetEnd();
    } else {
        GetSong()->GetConductor()->GetEndLocation(dlg.m_to);
    }
    dlg.m_pFirstTrack = m_region.GetFirstTrack();
    dlg.m_pLastTrack = m_region.GetLastTrack();
    GetMeasureRange(dlg.m_nFirstMeasure, dlg.m_nLastMeasure);
    if (dlg.DoModal() != IDOK || dlg.m_pFirstTrack == nullptr || dlg.m_pLastTrack == nullptr)
        return;
    const int nCount = GetSong()->GetConductor()->GetMeasureCount();
    if (dlg.m_nFirstMeasure < 0 || dlg.m_nLastMeasure < dlg.m_nFirstMeasure ||
        dlg.m_nLastMeasure >= nCount)
        return;
    m_region.Erase();
    if (dlg.m_bLocations)
        m_region.SetRange(dlg.m_pFirstTrack, dlg.m_pLastTrack, dlg.m_from, dlg.m_to);
    else
        m_region.SetRange(dlg.m_pFirstTrack, dlg.m_pLastTrack,
                          CLocation(dlg.m_nFirstMeasure, TIMEVALUE(0)),
                          CLocation(dlg.m_nLastMeasure + 1, TIMEVALUE(0)));
    InvalidateScore(FALSE);
}

void CQLView::OnReTranscribe() {
    if (IsSongPlaying())
        return;
    CReTranscribeRequest dlg(GetStaffArrangement(), m_region.GetFirstTrack(), m_region.GetLastTrack());
    if (dlg.DoModal() != IDOK || dlg.m_tracks.empty() || dlg.m_pOptions == nullptr)
        return;
    CWaitCursor wait;
    GetUserMessages().SetStatusText("Re-transcription in progress...");
    if (!BeginCommand("Re-Transcribe Rhythms", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    const CLocation from(0, TIMEVALUE(0));
    const CLocation to(pSong->GetConductor()->GetMeasureCount(), TIMEVALUE(0));
    try {
        for (CTrack* pTrack : dlg.m_tracks) {
            ReTranscribeRange(pTrack, pUndo, dlg.m_pOptions, nullptr, from, to);
            TranscribeLyricEvents(pTrack);
            pTrack->AttachLyricsToNearbyNotes(pUndo, 60, 60);
        }
    } catch (const CNotationException&) {
        // The run was stopped: nothing of it stays.
        EndCommand(FALSE);
        GetUserMessages().SetDefaultStatusText();
        return;
    }
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    EndCommandAndReengrave(-1, TRUE, FALSE);
    GetUserMessages().SetDefaultStatusText();
    InvalidateScore(FALSE);
}

void CQLView::OnCopyLyricsBetweenStaves() {
    if (IsSongPlaying())
        return;
    CSong* pSong = GetSong();
    CConductor* pConductor = pSong->GetConductor();
    CCopyObjectForRangeRequest dlg("Copy Lyrics Between Tracks");
    if (m_region.IsComplete()) {
        dlg.m_pSource = m_region.GetFirstTrack();
        dlg.m_from = m_region.GetStart();
        dlg.m_to = m_region.GetEnd();
    } else {
        CStaffDescription* pFirst = GetStaffArrangement()->GetFirstVisibleStaff(true);
        dlg.m_pSource = pFirst != nullptr ? pFirst->GetTrack() : nullptr;
        const int nLast = pConductor->GetMeasureCount() - 1;
        dlg.m_from = CLocation(0, TIMEVALUE(0));
        const CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(std::max(0, nLast));
        dlg.m_to = CLocation(std::max(0, nLast),
                             pMeasure != nullptr ? pMeasure->GetMeter().GetLength() : TIMEVALUE(0));
    }
    if (dlg.DoModal() != IDOK || dlg.m_pSource == nullptr || dlg.m_pDestination == nullptr)
        return;
    if (!BeginCommand("Copy Lyrics Between Staves", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CopyLyricsBetweenTracks(dlg.m_pDestination, pSong->GetRecordingManager(), dlg.m_pSource,
                            dlg.m_from.m_nMeasure, dlg.m_from, dlg.m_to);
    EndCommandAndReengrave(-1, TRUE, FALSE);
    InvalidateScore(FALSE);
}

void CQLView::DeactivateToolOnRequest() {
    if (ViewToolHooks().deactivateOnRequest)
        ViewToolHooks().deactivateOnRequest(this);
}

void CQLView::OnStaffSetup() {
    if (IsSongPlaying())
        return;
    DeactivateToolOnRequest();
    if (!BeginCommand("Staff Setup", 0, FALSE, TRUE))
        return;
    CTrack* pTrack = m_region.GetFirstTrack();
    if (pTrack == nullptr) {
        CStaffDescription* pFirst = GetStaffArrangement()->GetFirstVisibleStaff(true);
        pTrack = pFirst != nullptr ? pFirst->GetTrack() : nullptr;
    }
    SetDialogOpen(TRUE);
    m_bStaffSetupRunning = TRUE;
    CAllStavesSetupRequest dlg(pTrack);
    const int nResult = dlg.DoModal();
    m_bStaffSetupRunning = FALSE;
    SetDialogOpen(FALSE);
    if (nResult == IDOK) {
        GetSong()->InvalidateLayout(nullptr);
        EndCommandAndReengrave(-1, TRUE, TRUE);
    } else {
        // Whatever the dialog changed is undone.
        EndCommand(TRUE);
    }
    InvalidateScore(FALSE);
}

BOOL CQLView::SetupOneStaff(CTrack* pTrack, CUndoManager* pUndo) {
    if (pTrack == nullptr)
        return FALSE;
    DeactivateToolOnRequest();
    const bool bOwnCommand = pUndo == nullptr || pUndo->GetDepth() == 0;
    if (bOwnCommand) {
        const std::string label = "Staff Setup (" + pTrack->GetName() + ")";
        if (!BeginCommand(label.c_str(), 0, FALSE, TRUE))
            return FALSE;
    }
    const std::string name = pTrack->GetName();
    const std::string shortName = pTrack->GetShortName();
    SetDialogOpen(TRUE);
    m_bStaffSetupRunning = TRUE;
    // The dialog makes itself known to the view while it is open.
    COneStaffSetupRequest dlg(pTrack);
    const int nResult = dlg.DoModal();
    m_hOpenStaffSetup = nullptr;
    m_bStaffSetupRunning = FALSE;
    SetDialogOpen(FALSE);
    if (nResult != IDOK) {
        // Whatever the dialog changed is undone with the command.
        if (bOwnCommand)
            EndCommand(TRUE);
        return FALSE;
    }
    if (pTrack->GetName() != name || pTrack->GetShortName() != shortName)
        GetSong()->InvalidateLayout(nullptr);
    if (bOwnCommand)
        m_pScore->UpdateNotation(-1, TRUE, 0);
    return TRUE;
}

namespace {

// General MIDI programs whose range lies below middle C: the basses, cello and
// contrabass, trombone, tuba, baritone saxophone and bassoon.
bool IsLowRangeProgram(int nProgram) {
    return (nProgram >= 32 && nProgram <= 39) || nProgram == 42 || nProgram == 43 ||
           nProgram == 57 || nProgram == 58 || nProgram == 67 || nProgram == 70;
}

// Pianos and organs: their range needs a treble and a bass staff.
bool IsKeyboardProgram(int nProgram) {
    return (nProgram >= 0 && nProgram <= 7) || (nProgram >= 16 && nProgram <= 19);
}

int FirstClef(const CTrack* pTrack) {
    const CTrackMeasure* pMeasure =
        pTrack != nullptr ? const_cast<CTrack*>(pTrack)->GetMeasure(0, nullptr, false) : nullptr;
    return pMeasure != nullptr ? pMeasure->GetClef() : CLEF_TREBLE;
}

} // namespace

int ClefForAddedStaff(const CTrack* pTrack, const CTrack* pAbove) {
    if (pTrack->IsDrum() && pTrack->GetStaffType() == 1)
        return CLEF_PERCUSSION;
    const int nProgram = pTrack->GetProgram();
    if (IsLowRangeProgram(nProgram))
        return CLEF_BASS;
    // The second staff of a keyboard, below its treble staff, holds the lower hand.
    if (IsKeyboardProgram(nProgram) && pAbove != nullptr &&
        pAbove->GetProgram() == nProgram && FirstClef(pAbove) == CLEF_TREBLE)
        return CLEF_BASS;
    return CLEF_TREBLE;
}

void CQLView::OnAddStaff() {
    CWaitCursor wait;
    CTrack* pReference = m_region.IsComplete() ? m_region.GetLastTrack() : nullptr;
    if (pReference == nullptr) {
        CStaffDescription* pLast = GetStaffArrangement()->GetLastVisibleStaff();
        pReference = pLast != nullptr ? pLast->GetTrack() : nullptr;
    }
    if (pReference == nullptr || !BeginCommand("Add Staff", 0, TRUE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    CTrack* pTrack = GetSong()->GetConductor()->CreateTrack(pUndo, true, true, pReference, false);
    if (pTrack == nullptr) {
        EndCommand(TRUE);
        return;
    }
    // The reference's sound; its channels too only for a drum channel (index 9).
    pTrack->CopyPlaybackSettingsFrom(pUndo, pReference, pReference->GetChannel(0) != 9);
    pTrack->CopyKeySignaturesFrom(pUndo, pReference);
    pTrack->SetInitialVolume(pUndo, 96);
    COneStaffSetupRequest dlg(pTrack);
    if (dlg.DoModal() == IDOK) {
        // The empty staff takes the clef its instrument's range needs.
        if (const int nCount = pTrack->GetMeasureCount(); nCount > 0)
            pTrack->SetClefRange(pUndo, 0, nCount - 1, ClefForAddedStaff(pTrack, pReference));
        // The new staff is muted or not as the staves' flags say (while another staff
        // plays solo it is silent), as an undo and redo would leave it.
        SyncMutingWithStaves();
        EndCommandAndReengrave(-1, TRUE, TRUE);
    } else {
        // Cancel takes the new staff away again.
        EndCommand(TRUE);
    }
    InvalidateScore(FALSE);
}

CTrack* CQLView::ChooseStaffForSettings(const char* pszPrompt) {
    if (m_region.IsComplete() && m_region.GetFirstTrack() == m_region.GetLastTrack())
        return m_region.GetFirstTrack();
    CSelectTrackRequest dlg(GetStaffArrangement(), pszPrompt);
    return dlg.DoModal() == IDOK ? dlg.m_pTrack : nullptr;
}

void CQLView::OnCopyStaffSettings() {
    CClipboard* pClipboard = GetMusicClipboard();
    if (IsSongPlaying() || pClipboard == nullptr)
        return;
    CTrack* pTrack = ChooseStaffForSettings("Copy Staff Settings to Clipboard");
    if (pTrack == nullptr)
        return;
    // The staff's first measure: the clipboard then carries the track and its settings.
    CEditRangeOptions options;
    m_pScore->WaitForRepaginationPause();
    pClipboard->Copy(&options, CLocation(0, TIMEVALUE(0)), CLocation(1, TIMEVALUE(0)), true,
                     pTrack, pTrack, GetStaffArrangement());
}

void CQLView::OnPasteStaffSettings() {
    if (IsSongPlaying())
        return;
    CTrack* pTarget = ChooseStaffForSettings("Paste Staff Settings");
    if (pTarget == nullptr)
        return;
    CClipboard* pClipboard = GetMusicClipboard();
    CTrack* pSource = nullptr;
    if (pClipboard != nullptr) {
        POSITION pos = nullptr;
        for (CTrack* p = pClipboard->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = pClipboard->GetTrackList()->GetNextTrack(pos)) {
            if (!p->IsConductor()) {
                pSource = p;
                break;
            }
        }
    }
    if (pSource == nullptr) {
        GetUserMessages().MessageBox("Use the Copy Staff Settings to Clipboard command before "
                                     "using the Paste Staff Settings from Clipboard command.",
                                     MB_OK);
        return;
    }
    if (!BeginCommand("Paste Staff Settings", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    pTarget->CopySettingsFrom(GetSong()->GetRecordingManager(), pSource, false);
    EndCommandAndReengrave(-1, TRUE, FALSE);
    InvalidateScore(FALSE);
}

void CQLView::RegisterSongCommands() {
    const auto notPlaying = [](CCmdUI* pCmdUI) { pCmdUI->Enable(!IsSongPlaying()); };
    // The status bar's staff and position panes follow the pointer.
    OnUpdateCommandUI(ID_INDICATOR_STAFF, [this](CCmdUI* pCmdUI) {
        std::string staff;
        std::string position;
        GetPointerStatusText(staff, position);
        pCmdUI->SetText(staff);
    });
    OnUpdateCommandUI(ID_INDICATOR_POSITION, [this](CCmdUI* pCmdUI) {
        std::string staff;
        std::string position;
        GetPointerStatusText(staff, position);
        pCmdUI->SetText(position);
    });
    // The metronome setup over this view; nothing while the song plays.
    OnCommand(CMainToolBar::ID_METRONOME_SETUP, [this] {
        if (IsSongPlaying())
            return;
        if (const auto& open = GetMidiSetupWindows().metronomeSetup)
            open(this);
    });
    OnUpdateCommandUI(CMainToolBar::ID_METRONOME_SETUP, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(GetMidiSetupWindows().metronomeSetup ? TRUE : FALSE);
    });
    OnCommand(ID_INSERT_MEASURES, [this] { OnInsertMeasures(); });
    OnUpdateCommandUI(ID_INSERT_MEASURES, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CInsertMeasureRequest::IsAvailable());
    });
    OnCommand(ID_DELETE_MEASURES, [this] { OnDeleteMeasures(); });
    OnUpdateCommandUI(ID_DELETE_MEASURES, [this](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CDeleteMeasureRequest::IsAvailable() &&
                       GetSong()->GetConductor()->GetMeasureCount() > 0);
    });
    OnCommand(ID_DELETE_STAFF, [this] { OnDeleteStaff(); });
    OnUpdateCommandUI(ID_DELETE_STAFF, [this](CCmdUI* pCmdUI) {
        const bool bOne = GetSingleWholeStaff() != nullptr;
        pCmdUI->SetText(bOne ? "Delete staff\tqds" : "Delete staff...\tqds");
        pCmdUI->Enable(!IsSongPlaying() && (bOne || CSelectTrackRequest::IsAvailable()));
    });
    OnCommand(ID_CLONE_STAFF, [this] { OnCloneStaff(); });
    OnUpdateCommandUI(ID_CLONE_STAFF, [this](CCmdUI* pCmdUI) {
        const bool bOne = GetSingleWholeStaff() != nullptr;
        pCmdUI->SetText(bOne ? "Clone staff\tqcls" : "Clone staff...\tqcls");
        pCmdUI->Enable(!IsSongPlaying() && (bOne || CSelectTrackRequest::IsAvailable()));
    });
    OnCommand(ID_REMOVE_CHORD_NAMES, [this] { OnRemoveChordNames(); });
    OnUpdateCommandUI(ID_REMOVE_CHORD_NAMES, notPlaying);
    OnCommand(ID_SHOW_ALL_STAVES, [this] {
        CWaitCursor wait;
        if (IsSongPlaying())
            return;
        ShowAllStaves();
    });
    OnUpdateCommandUI(ID_SHOW_ALL_STAVES, notPlaying);
    OnCommand(ID_CLONE_PART, [this] { OnClonePart(); });
    OnUpdateCommandUI(ID_CLONE_PART, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CPartNameRequest::IsAvailable());
    });
    OnCommand(ID_SELECT_PART, [this] { OnSelectPart(); });
    OnUpdateCommandUI(ID_SELECT_PART, notPlaying);
    OnCommand(ID_STAFF_PROPERTIES, [this] { OnStaffProperties(); });
    OnUpdateCommandUI(ID_STAFF_PROPERTIES, notPlaying);

    OnCommand(ID_DELETE_PART, [this] { OnDeletePart(); });
    OnUpdateCommandUI(ID_DELETE_PART, notPlaying);
    for (const UINT nID : {ID_SELECT_REGION, ID_SELECT_REGION_2}) {
        OnCommand(nID, [this] { OnSelectRegion(); });
        OnUpdateCommandUI(nID, [](CCmdUI* pCmdUI) { pCmdUI->Enable(CSelectRangeRequest::IsAvailable()); });
    }
    OnCommand(ID_RETRANSCRIBE, [this] { OnReTranscribe(); });
    OnUpdateCommandUI(ID_RETRANSCRIBE, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CReTranscribeRequest::IsAvailable());
    });
    OnCommand(ID_COPY_LYRICS_BETWEEN_STAVES, [this] { OnCopyLyricsBetweenStaves(); });
    OnUpdateCommandUI(ID_COPY_LYRICS_BETWEEN_STAVES, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CCopyObjectForRangeRequest::IsAvailable());
    });
    OnCommand(ID_MULTI_STAFF_SETUP, [this] { OnStaffSetup(); });
    OnUpdateCommandUI(ID_MULTI_STAFF_SETUP, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CAllStavesSetupRequest::IsAvailable());
    });
    OnCommand(ID_ADD_STAFF, [this] { OnAddStaff(); });
    OnUpdateCommandUI(ID_ADD_STAFF, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && COneStaffSetupRequest::IsAvailable());
    });
    OnCommand(ID_COPY_STAFF_SETTINGS, [this] { OnCopyStaffSettings(); });
    OnUpdateCommandUI(ID_COPY_STAFF_SETTINGS, notPlaying);
    OnCommand(ID_PASTE_STAFF_SETTINGS, [this] { OnPasteStaffSettings(); });
    OnUpdateCommandUI(ID_PASTE_STAFF_SETTINGS, notPlaying);
    OnCommand(ID_SHOW_INSTRUMENT_NAMES, [this] {
        CStaffArrangement* pArrangement = GetStaffArrangement();
        const BOOL bShow = !pArrangement->IsShowInstrumentNames();
        if (!BeginCommand(bShow ? "Show Instrument Names" : "Hide Instrument Names"))
            return;
        m_pScore->WaitForRepaginationPause();
        pArrangement->SetShowInstrumentNames(GetSong()->GetRecordingManager(), bShow);
        GetSong()->InvalidateLayout(nullptr);
        m_pScore->UpdateNotation(-1, TRUE, 0);
        InvalidateScore(FALSE);
    });
    OnUpdateCommandUI(ID_SHOW_INSTRUMENT_NAMES, [this](CCmdUI* pCmdUI) {
        pCmdUI->SetCheck(GetStaffArrangement()->IsShowInstrumentNames() ? 1 : 0);
    });
    OnCommand(ID_HIDE_EMPTY_STAVES, [this] {
        CSong* pSong = GetSong();
        const BOOL bHide = !pSong->IsHideEmptyStaves();
        if (!BeginCommand(bHide ? "Hide Empty Staves" : "Show Empty Staves"))
            return;
        m_pScore->WaitForRepaginationPause();
        pSong->SetHideEmptyStaves(bHide);
        GetShellSettings().WriteHideEmptyStaves(bHide, m_bHideEmptyStavesOption);
        pSong->InvalidateLayout(pSong->GetRecordingManager());
        m_pScore->UpdateNotation(-1, TRUE, 0);
        InvalidateScore(FALSE);
    });
    OnUpdateCommandUI(ID_HIDE_EMPTY_STAVES, [this](CCmdUI* pCmdUI) {
        pCmdUI->SetCheck(GetSong()->IsHideEmptyStaves() ? 1 : 0);
    });
    OnCommand(ID_SHOW_STAFF_CONTROLS, [this] {
        if (m_bPageView)
            return;
        m_staffControls.SetShown(!m_staffControls.IsShown());
        GetSong()->InvalidateLayout(nullptr);
        Repaginate(FALSE);
        InvalidateScore(TRUE);
    });
    OnUpdateCommandUI(ID_SHOW_STAFF_CONTROLS, [this](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!m_bPageView);
        pCmdUI->SetCheck(!m_bPageView && m_staffControls.IsShown() ? 1 : 0);
    });
}
