// The score view's clean-up and split commands: short rests and overlaps of notes removed,
// notes too short or too soft to hear deleted, notes selected by a filter, and one staff
// split into two hands, into its drums, or into melody and accompaniment. Each is one
// undoable command; the work is the engine's.
#include "app/view/QLView.h"

#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/EditDialogs.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Entextc.h"
#include "engine/notation/elements/NoteFltr.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Splithnd.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/ui/CmdTarget.h"

#include <string>
#include <vector>

using namespace QV;

namespace {

// Used by the command that accepts either a region or selected notes; the next text is for the
// command that needs a complete region.
constexpr const char* kSelectRegionOrNotes =
    "Select a region, or select notes and rests, before using this command.";
constexpr const char* kSelectCompleteRegion =
    "Use the Select Region command in the Region menu, or use mouse Ctrl+drag, before using "
    "this command.";

// The rest sizes the user keeps, with their menu commands and names.
struct RestSize {
    // The command ID ties a size to its menu item, and the ticks are what the engine compares
    // rests with. The name goes into the menu text.
    UINT nID;
    int nTicks;
    const char* pszName;
};

// The ticks follow from 480 to a quarter: a 16th is 480 / 4 = 120 and a half 480 * 2 = 960. The
// menu items are registered from this table, so a new row needs a command ID of its own.
constexpr RestSize kRestSizes[] = {
    {ID_REMOVE_RESTS_16TH, 120, "16th rest"},
    {ID_REMOVE_RESTS_8TH, 240, "8th rest"},
    {ID_REMOVE_RESTS_QUARTER, 480, "quarter rest"},
    {ID_REMOVE_RESTS_HALF, 960, "half rest"},
};

// The split is the user's to stop while it runs; nothing here asks to stop it.
bool NeverAbortSplit() {
    return false;
}

} // namespace

// An override of the stored setting. Zero means that there is none and that the value in the shell
// settings applies.
int CQLView::s_nMinRestKept = 0;

int CQLView::GetMinRestKept() {
    return s_nMinRestKept != 0 ? s_nMinRestKept : GetShellSettings().m_nMinRestNotRemoved;
}

// Writes to the place GetMinRestKept reads from. With an override of 240, setting 480 changes the
// override and leaves the stored setting alone; with an override of 0, the stored setting changes.
// Passing 0 while an override is in force ends it, and the stored setting applies again.
void CQLView::SetMinRestKept(int nTicks) {
    if (s_nMinRestKept != 0)
        s_nMinRestKept = nTicks;
    else
        GetShellSettings().SetMinRestNotRemoved(nTicks);
}

// Turns the region, or failing that the selection, into a list of track ranges and has each track
// clean its own range. The two flags choose the work, so one command can do rests, overlaps or
// both. Everything that can end it early is settled before the command opens.
void CQLView::RemoveRestsAndOverlaps(BOOL bRests, BOOL bOverlaps, const char* pszLabel) {
    if (IsSongPlaying())
        return;
    CSong* pSong = GetSong();
    CSelectionRegionList regions;
    if (m_region.IsComplete()) {
        m_region.BuildRegionList(regions, m_pScore.get());
    } else if (m_pScore->GetSelection() != nullptr) {
        // The selection belongs to the notation, so repagination is paused before its ranges are
        // read.
        m_pScore->WaitForRepaginationPause();
        regions.BuildFromSelection(*m_pScore->GetSelection(), TRUE, FALSE, FALSE, TRUE,
                                   pSong->GetConductor());
    }
    // Reached with an empty list when there is neither a region nor a selection, or when these
    // yield no range. No command is open yet, so there is nothing to close.
    if (regions.GetCount() == 0) {
        GetUserMessages().MessageBox(kSelectRegionOrNotes, MB_OK);
        return;
    }
    if (!BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    // Read once before the loop, so that one command treats its ranges with the same limit.
    const int nMinRest = GetMinRestKept();
    for (int i = 0; i < regions.GetCount(); ++i) {
        const CSelectionRegion& r = regions.Get(i);
        // The conductor holds no notes to clean, and an entry without a track has nothing to work
        // on.
        if (r.pTrack == nullptr || r.pTrack->IsConductor())
            continue;
        const CStaffDescription* pStaff = pArrangement->FindStaffOfTrack(r.pTrack);
        // A staff the user cannot see is left unchanged, as is a track that has no staff in this
        // arrangement.
        if (pStaff == nullptr || pStaff->IsHidden())
            continue;
        r.pTrack->RemoveRestsInRange(pUndo, r.start, r.end, 3, bRests != FALSE, bOverlaps != FALSE,
                                     nMinRest);
    }
    EndCommandAndReengrave(-1, TRUE, FALSE);
    InvalidateScore(FALSE);
}

// The region is checked and the dialog answered before the command begins, so cancelling leaves
// nothing to undo.
void CQLView::OnRemoveInaudibleNotes() {
    if (IsSongPlaying())
        return;
    if (!m_region.IsComplete()) {
        GetUserMessages().MessageBox(kSelectCompleteRegion, MB_OK);
        return;
    }
    CRemoveInaudibleNotesRequest dlg;
    if (dlg.DoModal() != IDOK)
        return;
    if (!BeginCommand("Remove Inaudible Notes", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    // From the region's first staff to its last, in the arrangement's order.
    BOOL bInside = FALSE;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        // The first track is tested before the work and the last one after it, so both ends are
        // included. With staves A, B, C, D and a region from B to C, the work falls on B and C. A
        // region of one staff passes both tests in the same round.
        if (pTrack == m_region.GetFirstTrack())
            bInside = TRUE;
        // Hidden staves and the conductor inside the region are passed over, but they can still
        // start or end the walk, because the tests for the region's ends do not look at this
        // condition.
        if (bInside && pTrack != nullptr && !pTrack->IsConductor() && !p->IsHidden()) {
            // Short and soft notes have separate switches, each with its own limit from the
            // dialog: ticks for length, velocity for loudness.
            pTrack->RemoveInaudibleNotes(pUndo, m_region.GetStart(), m_region.GetEnd(),
                                         dlg.m_bRemoveShort != FALSE, dlg.m_nTicks,
                                         dlg.m_bRemoveSoft != FALSE, dlg.m_nVelocity);
        }
        if (pTrack == m_region.GetLastTrack())
            break;
    }
    EndCommandAndReengrave(-1, TRUE, FALSE);
    InvalidateScore(FALSE);
}

// With bDirect and a complete region, the filter runs at once with the default value of its kind.
// Otherwise the dialog opens with the kind preset, so a quick filter used without a region ends up
// there too. No command is begun on either path.
void CQLView::FilterNotes(int nKind, BOOL bDirect) {
    if (IsSongPlaying())
        return;
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (m_region.IsComplete()) {
        if (bDirect) {
            CNoteFilter filter(pArrangement);
            CLocation start;
            CLocation end;
            // Start and end are fetched together into locals, which SetRange then takes with the
            // two tracks.
            m_region.GetStartEnd(start, end);
            filter.SetRange(m_region.GetFirstTrack(), m_region.GetLastTrack(), start, end);
            filter.SetCriterion(nKind, CNoteFilter::kDefaultValue);
            m_pScore->WaitForRepaginationPause();
            filter.Apply(m_pScore.get());
            InvalidateScore(FALSE);
            return;
        }
    }
    CNoteFilterRequest dlg;
    dlg.m_pSong = GetSong();
    dlg.m_nKind = nKind;
    // The region fills in the dialog's range beforehand; without one, the range is gathered from
    // the arrangement.
    if (m_region.IsComplete()) {
        dlg.m_pFirstTrack = m_region.GetFirstTrack();
        dlg.m_pLastTrack = m_region.GetLastTrack();
        m_region.GetStartEnd(dlg.m_start, dlg.m_end);
    } else {
        // Every shown staff from the start of the song to the end of the score.
        POSITION pos = nullptr;
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            CTrack* pTrack = p->GetTrack();
            if (pTrack == nullptr || pTrack->IsConductor())
                continue;
            // The first track is fixed at the first shown staff, while the last is overwritten at
            // each further one, shown or not. With A hidden, B shown and C hidden, the range runs
            // from B to C.
            if (dlg.m_pFirstTrack == nullptr && !p->IsHidden())
                dlg.m_pFirstTrack = pTrack;
            dlg.m_pLastTrack = pTrack;
        }
        // The start of the displayed range is not wanted here. It goes into a local that is
        // dropped, and the dialog gets measure 0, time 0 instead.
        CLocation start;
        m_region.GetDisplayedRange(start, dlg.m_end);
        dlg.m_start = CLocation(0, TIMEVALUE(0));
    }
    if (dlg.DoModal() != IDOK)
        return;
    CNoteFilter filter(pArrangement);
    // Range, kind and value are read back from the dialog, since the user may have changed what
    // was preset.
    filter.SetRange(dlg.m_pFirstTrack, dlg.m_pLastTrack, dlg.m_start, dlg.m_end);
    filter.SetCriterion(dlg.m_nKind, dlg.m_nValue);
    // The filter works on the score's notation, so repagination has to pause before it is applied.
    m_pScore->WaitForRepaginationPause();
    filter.Apply(m_pScore.get());
    InvalidateScore(FALSE);
}

// Puts the staves of the parts where the split staff stood. The caller looks pSplitStaff up before
// deleting the track; if the arrangement no longer pairs that staff with pSplit, nothing is
// changed. It needs an open command, because the changes are recorded for undo.
void CQLView::ReplaceSplitStaff(CStaffDescription* pSplitStaff, CTrack* pSplit,
                                const std::vector<CTrack*>& parts) {
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pSplitStaff == nullptr || pArrangement->FindStaffOfTrack(pSplit) != pSplitStaff)
        return;
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    CStaffDescription* pAfter = pSplitStaff;
    // Each new staff goes after the one added before it, which keeps the order of the vector. For
    // right and left the arrangement reads split, right, left, and after the removal right, left.
    // A part that already has a staff is skipped and does not move the insertion point.
    for (CTrack* pPart : parts) {
        if (pArrangement->FindStaffOfTrack(pPart) == nullptr)
            pAfter = pArrangement->AddStaff(pUndo, pPart, true, pAfter);
    }
    // Removed last, because the first new staff is placed relative to it.
    pArrangement->RemoveStaff(pUndo, pSplitStaff);
    // The new tracks are muted or not as the staves' flags now say (while another staff
    // plays solo they are silent; a split solo staff leaves no solo), as an undo and redo
    // would leave them.
    SyncMutingWithStaves();
}

// Called once the tracks and staves have changed, inside the open command. It leaves the score
// without pages, so the caller must follow with UpdateNotation or EndCommandAndReengrave to lay it
// out again.
void CQLView::DropPagesForNewStaves() {
    // The split track's notation goes with its pages: the staves are laid out anew.
    GetSong()->InvalidateAllTrackMeasures(true, nullptr);
    // The cursor lets go of what it remembers before the pages are deleted, so that it does not
    // refer to notation that is gone.
    m_cursor.Forget(nullptr);
    InvalidateScore(TRUE);
    m_pScore->DeletePages(0, FALSE, FALSE, 0);
}

// The staff a split command works on: the user's choice, starting from the region's first
// staff; null when the user cancels, chooses nothing or the conductor, or while playing.
CTrack* CQLView::ChooseTrackToSplit(const char* pszTitle) {
    if (IsSongPlaying())
        return nullptr;
    CSelectTrackRequest dlg(GetStaffArrangement(), pszTitle);
    // The region's first track is preset, so a user who has already marked the staff can simply
    // confirm.
    dlg.m_pTrack = m_region.GetFirstTrack();
    if (dlg.DoModal() != IDOK || dlg.m_pTrack == nullptr || dlg.m_pTrack->IsConductor())
        return nullptr;
    return dlg.m_pTrack;
}

// Splits one track into two new ones, moves the lyrics over, and then swaps the staves. The order
// matters: whatever still needs the old track or its staff comes before DeleteTrack, and the
// layout comes last. The success path has no EndCommand; it finishes with UpdateNotation.
void CQLView::OnSplitHands() {
    CTrack* pSplit = ChooseTrackToSplit("Split Hands");
    if (pSplit == nullptr)
        return;
    CStaffArrangement* pArrangement = GetStaffArrangement();
    CWaitCursor wait;
    if (!BeginCommand("Split Hands", 0, FALSE, TRUE))
        return;
    GetUserMessages().SetStatusText("Splitting hands may take a while . . .");
    m_pScore->WaitForRepaginationPause();
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CTrack* pRight = nullptr;
    CTrack* pLeft = nullptr;
    bool bDone = false;
    try {
        // Success takes both a result of 1 and two tracks, since the steps below use both hands
        // without further tests.
        bDone = SplitTrackIntoHands(pSplit, pUndo, NeverAbortSplit, &pRight, &pLeft) == 1 &&
                pRight != nullptr && pLeft != nullptr;
    } catch (const CNotationException&) {
        bDone = false;
    }
    if (!bDone) {
        // Failed or stopped: the command leaves nothing.
        EndCommand(FALSE);
        GetUserMessages().SetDefaultStatusText();
        return;
    }
    CConductor* pConductor = pSong->GetConductor();
    // The lyrics go to the right hand over the whole song, from measure 0 to the measure count.
    // This has to happen while the split track still exists.
    CopyLyricsBetweenTracks(pRight, pUndo, pSplit, 0, CLocation(0, TIMEVALUE(0)),
                            CLocation(pConductor->GetMeasureCount(), TIMEVALUE(0)));
    // Looked up before the track is deleted, because ReplaceSplitStaff needs the staff as its
    // anchor.
    CStaffDescription* pSplitStaff = pArrangement->FindStaffOfTrack(pSplit);
    pSong->GetTrackList()->DeleteTrack(pUndo, pSplit);
    // The region may still name the deleted track as one of its ends.
    m_region.Clear();
    // The bracket joins the two hands, with the right one as the upper end.
    CEngraveBracketList::AddBracket(pConductor, pUndo, pRight, pLeft, 0);
    ReplaceSplitStaff(pSplitStaff, pSplit, {pRight, pLeft});
    DropPagesForNewStaves();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    // Clearing the staff marks is recorded for undo as well, so the command is opened again after
    // the first layout. The second UpdateNotation then brings the notation up to date with that
    // change.
    m_pScore->ReopenCommand();
    pArrangement->ClearStaffMarks(pUndo);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    GetUserMessages().SetDefaultStatusText();
    InvalidateScore(FALSE);
}

// The engine reports the new tracks as a first and a last one in the track list, and the method
// collects the tracks between them into a vector for ReplaceSplitStaff.
void CQLView::OnSplitDrums() {
    CTrack* pSplit = ChooseTrackToSplit("Split Drums");
    if (pSplit == nullptr)
        return;
    CWaitCursor wait;
    if (!BeginCommand("Split Drums", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CTranscriptionOptions options;
    // The split follows the user's own transcription settings, loaded into a local copy.
    GetShellSettings().GetTranscriptionOptions(options);
    CTrack* pFirst = nullptr;
    CTrack* pLast = nullptr;
    bool bDone = false;
    try {
        bDone = pSplit->SplitDrums(pUndo, GetCurrentMidiDeviceConfiguration(), &options,
                                         &pFirst, &pLast, nullptr);
    } catch (const CNotationException&) {
        bDone = false;
    }
    // Closes the command with FALSE, as the other splits do on failure. No status text was set
    // here, so there is none to put back.
    if (!bDone) {
        EndCommand(FALSE);
        return;
    }
    // The drum staves, in the track list's order from the first to the last, take the
    // split staff's place.
    std::vector<CTrack*> drums;
    bool bInside = false;
    POSITION pos = nullptr;
    // With the list conductor, split, kick, snare, piano and a result from kick to snare, the
    // vector becomes kick, snare. The walk stops after the last drum track, so the piano is not
    // reached.
    for (CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pSong->GetTrackList()->GetNextTrack(pos)) {
        bInside = bInside || p == pFirst;
        // The split track may lie between the new ones. It is left out because it is deleted next
        // and must not get a staff as a part.
        if (bInside && p != pSplit && !p->IsConductor())
            drums.push_back(p);
        if (p == pLast)
            break;
    }
    // The staff is looked up, and the vector filled, while the split track is still in the list.
    CStaffDescription* pSplitStaff = GetStaffArrangement()->FindStaffOfTrack(pSplit);
    pSong->GetTrackList()->DeleteTrack(pUndo, pSplit);
    ReplaceSplitStaff(pSplitStaff, pSplit, drums);
    DropPagesForNewStaves();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    m_region.Clear();
    InvalidateScore(FALSE);
}

// Runs like the split into hands, but without lyrics or a bracket, and the accompaniment may be
// missing from the result.
void CQLView::OnSplitMelody() {
    CTrack* pSplit = ChooseTrackToSplit("Split Melody and Accompaniment Notes");
    if (pSplit == nullptr)
        return;
    CWaitCursor wait;
    if (!BeginCommand("Split Melody and Accompaniment Notes", 0, FALSE, TRUE))
        return;
    GetUserMessages().SetStatusText("Splitting staff may take a while . . .");
    m_pScore->WaitForRepaginationPause();
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    CTrack* pMelody = nullptr;
    CTrack* pAccompaniment = nullptr;
    bool bDone = false;
    try {
        // Success is judged by the returned flag; the accompaniment gets a test of its own further
        // down.
        bDone = pSplit->SplitMelodyAndNonMelody(pUndo, &pMelody, &pAccompaniment, true);
    } catch (const CNotationException&) {
        bDone = false;
    }
    if (!bDone) {
        EndCommand(FALSE);
        GetUserMessages().SetDefaultStatusText();
        return;
    }
    CStaffDescription* pSplitStaff = GetStaffArrangement()->FindStaffOfTrack(pSplit);
    pSong->GetTrackList()->DeleteTrack(pUndo, pSplit);
    m_region.Clear();
    // An accompaniment that lost nothing is gone already.
    std::vector<CTrack*> parts{pMelody};
    // The pointer can be non-null although its track is no longer in the song, so it is looked up
    // in the track list before it is used. If it is not found, the melody staff alone takes the
    // split staff's place.
    if (pAccompaniment != nullptr && pSong->GetTrackList()->FindTrack(pAccompaniment) != nullptr)
        parts.push_back(pAccompaniment);
    ReplaceSplitStaff(pSplitStaff, pSplit, parts);
    DropPagesForNewStaves();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    GetUserMessages().SetDefaultStatusText();
    InvalidateScore(FALSE);
}

// Connects the menu commands with the methods above. The update handlers disable commands while
// the song plays, and the methods test for playback again themselves, since a command may start
// while its menu state is out of date.
void CQLView::RegisterCleanupCommands() {
    const auto notPlaying = [](CCmdUI* pCmdUI) { pCmdUI->Enable(!IsSongPlaying()); };
    OnCommand(ID_REMOVE_RESTS, [this] { RemoveRestsAndOverlaps(TRUE, FALSE, "Remove Rests"); });
    OnUpdateCommandUI(ID_REMOVE_RESTS, [](CCmdUI* pCmdUI) {
        const int nMinRest = GetMinRestKept();
        // This text stays when the kept size matches no row of the table. With 240 ticks the loop
        // changes it to "Remove rests smaller than 8th rest".
        std::string text = "Remove rests\tqrr";
        for (const RestSize& size : kRestSizes) {
            if (size.nTicks == nMinRest)
                text = std::string("Remove rests smaller than ") + size.pszName + "\trr";
        }
        pCmdUI->SetText(text);
        pCmdUI->Enable(!IsSongPlaying());
    });
    for (const RestSize& size : kRestSizes) {
        // The row is captured by value, so the handler does not depend on the loop variable.
        OnCommand(size.nID, [this, size] {
            // Tested before the size is stored. Otherwise a command refused during playback would
            // still change the user's setting.
            if (IsSongPlaying())
                return;
            SetMinRestKept(size.nTicks);
            RemoveRestsAndOverlaps(TRUE, FALSE, "Remove Rests");
        });
        OnUpdateCommandUI(size.nID, [size](CCmdUI* pCmdUI) {
            // The sizes in the table differ, so at most one item is checked, and none when the
            // kept size is not among them.
            pCmdUI->SetCheck(GetMinRestKept() == size.nTicks ? 1 : 0);
            pCmdUI->Enable(!IsSongPlaying());
        });
    }
    OnCommand(ID_REMOVE_OVERLAPS,
              [this] { RemoveRestsAndOverlaps(FALSE, TRUE, "Remove Overlaps of Notes"); });
    OnUpdateCommandUI(ID_REMOVE_OVERLAPS, notPlaying);
    OnCommand(ID_REMOVE_RESTS_AND_OVERLAPS, [this] {
        RemoveRestsAndOverlaps(TRUE, TRUE, "Remove Rests and Overlaps of Notes");
    });
    OnUpdateCommandUI(ID_REMOVE_RESTS_AND_OVERLAPS, notPlaying);
    OnCommand(ID_REMOVE_SILENT_NOTES, [this] { OnRemoveInaudibleNotes(); });
    OnUpdateCommandUI(ID_REMOVE_SILENT_NOTES, [](CCmdUI* pCmdUI) {
        // Needs its dialog to be available, because the command has no path without it.
        pCmdUI->Enable(!IsSongPlaying() && CRemoveInaudibleNotesRequest::IsAvailable());
    });
    // Kind 0 with bDirect FALSE leads to the dialog even when a region exists.
    OnCommand(ID_FILTER_NOTES, [this] { FilterNotes(0, FALSE); });
    OnUpdateCommandUI(ID_FILTER_NOTES, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CNoteFilterRequest::IsAvailable());
    });
    // The second number is the kind passed to FilterNotes, where it selects the filter's
    // criterion.
    const std::pair<UINT, int> quickFilters[] = {{ID_FILTER_MELODY, 1},
                                                 {ID_FILTER_ACCOMPANIMENT, 2},
                                                 {ID_FILTER_UPPER_VOICE, 3},
                                                 {ID_FILTER_LOWER_VOICE, 4}};
    for (const auto& [nID, nKind] : quickFilters) {
        // The init-capture copies the kind, because a structured binding cannot be captured by its
        // plain name before C++20.
        OnCommand(nID, [this, nKind = nKind] { FilterNotes(nKind, TRUE); });
        OnUpdateCommandUI(nID, notPlaying);
    }
    OnCommand(ID_SPLIT_HANDS, [this] { OnSplitHands(); });
    OnUpdateCommandUI(ID_SPLIT_HANDS, [](CCmdUI* pCmdUI) {
        // While the song plays, the item keeps the text it has and is just disabled.
        if (!IsSongPlaying())
            pCmdUI->SetText("Split hands\tqsplh");
        pCmdUI->Enable(!IsSongPlaying() && CSelectTrackRequest::IsAvailable());
    });
    OnCommand(ID_SPLIT_DRUMS, [this] { OnSplitDrums(); });
    OnCommand(ID_SPLIT_MELODY, [this] { OnSplitMelody(); });
    // These two share one update handler, which needs the staff dialog because ChooseTrackToSplit
    // opens it for both.
    for (const UINT nID : {ID_SPLIT_DRUMS, ID_SPLIT_MELODY}) {
        OnUpdateCommandUI(nID, [](CCmdUI* pCmdUI) {
            pCmdUI->Enable(!IsSongPlaying() && CSelectTrackRequest::IsAvailable());
        });
    }
}
