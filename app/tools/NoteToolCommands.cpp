// The note tool's commands: its typed shortcuts, the entry settings chosen by value, dot,
// tuplet and voice commands, and the edits over the selected notes (pitch, loudness,
// duration, voice, ties, chords, deleting), each one undo step that a repetition on the same
// selection continues.

#include "app/tools/NoteTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/services/ShellHelpers.h"
#include "app/tools/NoteAudition.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/layout/SPELL.h"
#include "engine/engrave/Ennote.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace {

// The note tool's typed shortcuts: the typed text and the command it sends.
const CKeyCommand kNoteKeyCommands[] = {
    {"11", 11920},   {"22", 10960},   {"4", 10480},    {"8", 10240},   {"16", 10120},
    {"32", 10060},   {"64", 10030},   {"0.", 34730},   {".", 34728},   {"1.", 34728},
    {"2.", 34731},   {"0d", 34730},   {"1d", 34728},   {"2d", 34731},  {"00", 34735},
    {"33", 34733},   {"3s", 34736},   {"55", 34734},   {"dt", 34714},  {"jt", 34715},
    {"sv", 34704},   {"uv", 34705},   {"lv", 34706},   {"hn", 43053},  {"hd", 43054},
    {"hh", 43054},   {"hx", 43055},   {"h+", 43056},   {"hs", 43057},  {"ht", 43058},
    {"ra", 42360},   {"na", 42357},   {"b", 42356},    {"f", 42356},   {"#", 42358},
    {"ss", 42358},   {"db", 42355},   {"df", 42355},   {"d#", 42359},  {"ds", 42359},
    {"x", 42359},    {"ca", 42789},   {"(", 42789},    {"rc", 42790},  {"sp", 43000},
    {"sl", 41010},   {"la", 41020},   {"ls", 41026},   {"9", 42812},   {"ti", 34747},
    {"-", 34747},    {"ct", 42826},   {"p=n", 42292},  {"n=p", 42292}, {"en", 42294},
    {"ep", 42295},   {"da", 42296},   {"lp", 43070},   {"cnr", 42401}, {"crn", 42400},
    {"crt", 42404},  {"sda", 42408},  {"ada", 42406},  {"eda", 42407}, {"cro", 42363},
    {"rr", 42361},   {"r16r", 42364}, {"r8r", 42365},  {"r4r", 42366}, {"r2r", 42815},
    {"ro", 42362},   {"rsn", 42385},  {"sn", 42855},   {"cut", 42856}, {"ru", 42882},
    {"tr", 42902},   {"t~", 42903},   {"mu", 42904},   {"md", 42905},  {"tu", 42911},
    {"ta", 42912},   {"au", 42913},   {"ad", 42914},   {"1t", 42909},  {"2t", 42908},
    {"tgn", 42876},  {"ac", 42889},   {"gr", 42917},   {"gsr", 42918}, {"gasr", 42919},
    {"gl", 42920},   {"gsl", 42921},  {"gasl", 42922}, {"g/", 43002},  {"gn/", 43003},
    {"gsa", 43008},  {"gsu", 43006},  {"gsd", 43007},  {"cc", 43899},
};

// The result is 1 for the upper voice, 2 for the lower and 0 for the single voice. Numbers inside
// the registered voice ranges that have no case of their own also give 0, so a new voice command
// needs a case here before it does anything else.
int VoiceOfCommand(UINT nID) {
    switch (nID) {
    case ID_VOICE_UPPER:
    case 42251:
        return 1;
    case ID_VOICE_LOWER:
    case ID_VOICE_LOWER2:
        return 2;
    default:
        return 0;
    }
}

// Dot commands are registered as a range up to 34732, so the range also brings numbers that are
// neither the single nor the double dot. They give 0, which the callers take as "no dots".
int DotsOfCommand(UINT nID) {
    return nID == ID_DOT_SINGLE ? 1 : nID == ID_DOT_DOUBLE ? 2 : 0;
}

// Both the plain triplet and the one with a double first note give 3. OnTuplet and OnUpdateTuplet
// therefore compare the command number itself to tell them apart. Whatever else the range brings
// gives 0, which means no tuplet.
int TupletOfCommand(UINT nID) {
    return nID == ID_TUPLET_TRIPLET || nID == ID_TUPLET_DOUBLE_FIRST ? 3
           : nID == ID_TUPLET_QUINTUPLET                             ? 5
                                                                     : 0;
}

// The note head's tied length, written, with the tied notes before and after it.
int TiedDuration(const QV::CNoteHead* pNote) {
    // The three parts are added so that a tied note is judged as one length: a quarter of 480 tied
    // to an eighth of 240 counts as 720, whichever of the two heads is selected.
    int nOwn = 0, nBefore = 0, nAfter = 0;
    pNote->GetTiedDuration(TRUE, &nOwn, &nBefore, &nAfter);
    return nOwn + nBefore + nAfter;
}

} // namespace

const CKeyCommand* CNoteTool::GetKeyCommandTable(int* pCount) {
    // The count is optional, but the table has no end marker, so a caller that walks it needs the
    // count. The table is static and stays valid for the whole run; the caller must not free it.
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kNoteKeyCommands));
    return kNoteKeyCommands;
}

// Binds each command number to a handler and, beside it, to an update handler that enables or
// ticks its menu entry. The handlers capture this, so they may run only while the tool exists. The
// enabling here is not the only guard: many edits test the selection or the playing state again
// themselves.
void CNoteTool::RegisterCommands() {
    OnCommandRange(ID_NOTE_VALUE_FIRST, ID_NOTE_VALUE_LAST, [this](UINT n) { OnNoteValue(n); });
    OnUpdateCommandUIRange(ID_NOTE_VALUE_FIRST, ID_NOTE_VALUE_LAST,
                           [this](CCmdUI* ui) { OnUpdateNoteValue(ui); });
    // The whole range goes to one handler, which turns the number into dots through DotsOfCommand.
    // The update range must cover the same numbers, or a command would work without showing its
    // tick.
    OnCommandRange(ID_DOT_SINGLE, 34732, [this](UINT n) { OnDots(n); });
    OnUpdateCommandUIRange(ID_DOT_SINGLE, 34732, [this](CCmdUI* ui) { OnUpdateDots(ui); });
    OnCommandRange(ID_TUPLET_TRIPLET, 34738, [this](UINT n) { OnTuplet(n); });
    OnUpdateCommandUIRange(ID_TUPLET_TRIPLET, 34738, [this](CCmdUI* ui) { OnUpdateTuplet(ui); });
    OnCommandRange(ID_VOICE_SINGLE, 34707, [this](UINT n) { OnVoice(n); });
    OnUpdateCommandUIRange(ID_VOICE_SINGLE, 34707, [this](CCmdUI* ui) { OnUpdateVoice(ui); });
    // A second block of voice numbers leads to the same handlers as the first. VoiceOfCommand
    // knows the numbers of both blocks, so the two sets of commands act and tick alike.
    OnCommandRange(ID_VOICE_SINGLE2, ID_VOICE_LOWER2, [this](UINT n) { OnVoice(n); });
    OnUpdateCommandUIRange(ID_VOICE_SINGLE2, ID_VOICE_LOWER2,
                           [this](CCmdUI* ui) { OnUpdateVoice(ui); });
    OnCommand(ID_SEQUENTIAL_ENTRY, [this] { OnSequentialEntry(); });
    // The shared playing test runs first and decides the enabling; the tick is set after it and
    // shows the mode even while the entry is disabled.
    OnUpdateCommandUI(ID_SEQUENTIAL_ENTRY, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(m_nEntryMode == kEntrySequential ? 1 : 0);
    });
    OnCommand(ID_CUT_DURATIONS, [this] { OnCutDurations(); });
    OnUpdateCommandUI(ID_CUT_DURATIONS, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(m_nEntryMode == kEntryCut ? 1 : 0);
    });
    OnCommand(ID_ADD_NOTE_HINT, [this] {
        ShowMessage("Move the red note to the location where you want to add it, and either hit "
                    "the Ins(ert) key or click the left mouse button.  To raise (or lower) the "
                    "pitch afterwards, type 'p + Up (or Down) Arrow' or 'Ctrl + Up (or Down) "
                    "Arrow'.");
    });
    OnUpdateCommandUI(ID_ADD_NOTE_HINT, [this](CCmdUI* ui) { ui->Enable(IsAddMode()); });
    // Kept as one lambda and passed by copy to each registration below, so that the commands that
    // work on selected notes share one enabling rule.
    auto needsSelection = [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); };
    OnCommand(ID_PITCH_RAISE, [this] { StepPitch(1); });
    OnCommand(ID_PITCH_LOWER, [this] { StepPitch(-1); });
    OnCommand(ID_PITCH_OCTAVE_UP, [this] { StepPitch(12); });
    OnCommand(ID_PITCH_OCTAVE_DOWN, [this] { StepPitch(-12); });
    for (UINT n : {ID_PITCH_RAISE, ID_PITCH_LOWER, ID_PITCH_OCTAVE_UP, ID_PITCH_OCTAVE_DOWN,
                   ID_LOUDER, ID_SOFTER, ID_ADD_TIE, ID_MAKE_CHORD})
        OnUpdateCommandUI(n, needsSelection);
    OnCommand(ID_LOUDER, [this] { StepLoudness(4); });
    OnCommand(ID_SOFTER, [this] { StepLoudness(-4); });
    OnCommand(41014, [this] { ChangeContrast(TRUE); });
    OnCommand(41015, [this] { ChangeContrast(FALSE); });
    OnCommand(41016, [this] { ShapeCrescendo(1); });
    OnCommand(41017, [this] { ShapeCrescendo(-1); });
    OnCommand(41020, [this] { SetLoudnessToAverage(); });
    OnCommand(41026, [this] { SaveLoudnessForNewNotes(); });
    OnCommand(42812, [this] { SetConstantVelocity(); });
    OnUpdateCommandUI(42812, needsSelection);
    OnUpdateCommandUI(41020, needsSelection);
    OnUpdateCommandUI(41026, needsSelection);
    // Contrast compares notes with each other, so one selected note is not enough: the entries
    // need at least two, counted after chords are opened into their notes.
    for (UINT n : {41014u, 41015u})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) {
            ui->Enable(GetSelectedNoteHeads().size() >= 2 && !IsPlaying());
        });
    // A crescendo needs two groups, not just two notes, so the statistics are computed each time
    // the menu entry is updated. The test on nGroups is reached only when the computation
    // succeeded, since s holds nothing usable otherwise.
    for (UINT n : {41016u, 41017u})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) {
            LoudnessStatistics s;
            ui->Enable(ComputeLoudnessStatistics(FALSE, &s) && s.nGroups >= 2 && !IsPlaying());
        });
    OnCommand(ID_ADD_TIE, [this] { AddTieToSelection(); });
    OnCommand(ID_MAKE_CHORD, [this] { MakeChord(); });
    OnCommand(ID_DELETE_NOTE, [this] { DeleteNotes(); });
    OnUpdateCommandUI(ID_DELETE_NOTE, needsSelection);
    // Dividing and joining the tuplet of the first selected note or rest.
    OnCommand(ID_DIVIDE_TUPLET, [this] { DivideTupletOfSelection(); });
    // The zone is looked up afresh at each update and not stored, because edits can replace it.
    // The test here mirrors the one in ChangeTupletZone, which checks again when the command runs.
    OnUpdateCommandUI(ID_DIVIDE_TUPLET, [this](CCmdUI* ui) {
        const QV::CTrackMeasureZone* pZone = ZoneOfFirstSelected();
        ui->Enable(pZone != nullptr && pZone->HasTuplet() && !IsPlaying());
    });
    OnCommand(ID_JOIN_TUPLETS, [this] { JoinTupletsOfSelection(); });
    OnUpdateCommandUI(ID_JOIN_TUPLETS, [this](CCmdUI* ui) {
        const QV::CTrackMeasureZone* pZone = ZoneOfFirstSelected();
        ui->Enable(pZone != nullptr && pZone->FindJoinableZone(false) != nullptr && !IsPlaying());
    });
    OnCommand(ID_NOTES_TO_REGION, [this] { ConvertSelectionToRegion(); });
    OnUpdateCommandUI(ID_NOTES_TO_REGION, needsSelection);
    // The durations and the ruler are refreshed only when the selection really moved. At the end
    // of the music AdvanceSelection can report failure, and then nothing needs to be counted
    // again.
    OnCommand(41062, [this] {
        if (AdvanceSelection(TRUE))
            AfterNoteEdit(kEditNeverContinues);
    });
    OnCommand(41063, [this] {
        if (AdvanceSelection(FALSE))
            AfterNoteEdit(kEditNeverContinues);
    });
    OnCommand(42353, [this] {
        if (QV::CScore* pScore = GetScore())
            pScore->SelectNeighbourNoteInChord(FALSE);
    });
    OnCommand(42354, [this] {
        if (QV::CScore* pScore = GetScore())
            pScore->SelectNeighbourNoteInChord(TRUE);
    });
    for (UINT n : {41062u, 41063u, 42353u, 42354u})
        OnUpdateCommandUI(n, needsSelection);
    // Timing: the menu commands move by 15 ticks.
    const std::pair<UINT, std::pair<int, int>> timing[] = {
        {32880, {0, 15}}, {32881, {0, -15}}, {32882, {1, 15}},
        {32883, {1, -15}}, {32955, {2, 15}}, {32956, {2, -15}},
    };
    // In each pair the first number picks what moves, as the menu texts tell: 0 the attack, 1 the
    // duration, 2 the whole note. The second is the signed distance in ticks, so 32883 with {1,
    // -15} shortens by 15. The handler captures the pair by value, as the table is local to this
    // method.
    for (const auto& [id, move] : timing) {
        OnCommand(id, [this, move] { MoveTiming(move.first, move.second); });
        OnUpdateCommandUI(id, [this](CCmdUI* ui) { OnUpdateTimingCommand(ui); });
    }
    OnCommand(32884, [this] { SnapTiming(TRUE, FALSE); });
    OnCommand(32887, [this] { SnapTiming(FALSE, TRUE); });
    OnCommand(32907, [this] { SnapTiming(TRUE, TRUE); });
    OnCommand(32937, [this] { SnapTiming(TRUE, TRUE); });
    for (UINT n : {32884u, 32887u, 32907u, 32937u})
        OnUpdateCommandUI(n, needsSelection);
    // Accidentals: the note keeps its staff position.
    const std::pair<UINT, int> accidentals[] = {{42355, 5}, {42356, 4}, {42357, 3},
                                                {42358, 1}, {42359, 2}, {42360, 16}};
    // The codes are those PitchForAccidental switches on: 1 and 2 raise by one and two semitones,
    // 4 and 5 lower by one and two, 3 is the natural, and 16 removes the accidental. Changing a
    // code means changing both places.
    for (const auto& [id, code] : accidentals) {
        OnCommand(id, [this, code] { SetAccidentalOfSelection(code); });
        OnUpdateCommandUI(id, needsSelection);
    }
    // Locking the played timing, and the song's duration adjustments applied.
    OnCommand(ID_LOCK_TIMING, [this] { ToggleTimingLock(); });
    OnUpdateCommandUI(ID_LOCK_TIMING, [this](CCmdUI* ui) {
        OnUpdateNeedsSelection(ui);
        // Both flags can become true in one pass. Locked and free notes together give the half-set
        // mark 2, only locked ones 1, and only free ones or no notes 0.
        bool bLocked = false;
        bool bFree = false;
        for (QV::CNoteHead* p : GetSelectedNoteHeads())
            (p->IsPerformedEdited() ? bLocked : bFree) = true;
        ui->SetCheck(bLocked && bFree ? 2 : bLocked ? 1 : 0);
    });
    OnCommand(ID_SAVE_ADJUSTMENT, [this] { SaveDurationAdjustment(); });
    OnUpdateCommandUI(ID_SAVE_ADJUSTMENT, [this](CCmdUI* ui) {
        CQLView* pView = GetActiveView();
        // Unlike the entries that need selected notes, this one also works from a complete range,
        // because SaveDurationAdjustment can measure either.
        ui->Enable(!IsPlaying() && pView != nullptr &&
                           (pView->GetRangeSelection().IsComplete() ||
                            !GetSelectedNoteHeads().empty())
                       ? TRUE
                       : FALSE);
    });
    OnCommand(ID_APPLY_ADJUSTMENTS, [this] { ApplyDurationAdjustments(); });
    OnUpdateCommandUI(ID_APPLY_ADJUSTMENTS, needsSelection);
    // Enharmonic spelling: the next or previous letter, round the seven.
    OnCommand(ID_SPELLING_UP, [this] { StepSpelling(1); });
    OnCommand(ID_SPELLING_DOWN, [this] { StepSpelling(-1); });
    OnUpdateCommandUI(ID_SPELLING_UP, needsSelection);
    OnUpdateCommandUI(ID_SPELLING_DOWN, needsSelection);
    // Note-head shapes.
    OnCommandRange(ID_HEAD_NORMAL, 43069, [this](UINT n) { SetHeadShapeOfSelection(n); });
    OnUpdateCommandUIRange(ID_HEAD_NORMAL, 43069, needsSelection);
    // Courtesy accidentals.
    OnCommand(ID_ADD_COURTESY, [this] {
        // The edit lambda ignores its number; the 1 here and the 0 for removing are only passed
        // through. Returning TRUE for each note keeps ApplyToSelectedNotes from giving up the
        // whole command.
        ApplyToSelectedNotes(
            [](QV::CNoteHead* p, int) {
                p->SetCautionaryAccidental(TRUE);
                return TRUE;
            },
            0, "Add Courtesy Accidental", 1);
    });
    OnUpdateCommandUI(ID_ADD_COURTESY, needsSelection);
    OnCommand(ID_REMOVE_COURTESY, [this] {
        ApplyToSelectedNotes(
            [](QV::CNoteHead* p, int) {
                p->SetCautionaryAccidental(FALSE);
                return TRUE;
            },
            0, "Remove Courtesy Accidental", 0);
    });
    OnUpdateCommandUI(ID_REMOVE_COURTESY, [this](CCmdUI* ui) {
        // Removing is offered as soon as one selected note carries a courtesy accidental. The
        // others are then set to FALSE too, which is the state they already have.
        bool bAny = false;
        for (QV::CNoteHead* p : GetSelectedNoteHeads())
            bAny = bAny || p->IsCautionaryAccidental();
        ui->Enable(bAny && !IsPlaying());
    });
    // To the staff above or below.
    OnCommand(ID_STAFF_UP, [this] { MoveSelectionToAdjacentStaff(FALSE); });
    OnCommand(ID_STAFF_DOWN, [this] { MoveSelectionToAdjacentStaff(TRUE); });
    OnUpdateCommandUI(ID_STAFF_UP, needsSelection);
    OnUpdateCommandUI(ID_STAFF_DOWN, needsSelection);
}

// Gives the pitch a note would have on its present staff position with the given accidental, and
// through pScaleStep the letter's distance from the key's tonic. A note outside a measure returns
// its own pitch and leaves *pScaleStep untouched, so callers must set that variable beforehand.
int CNoteTool::PitchForAccidental(QV::CNoteHead* pNote, int nAccidental, int* pScaleStep) {
    QV::CChord* pChord = pNote->GetChord();
    QV::CMeasure* pMeasure = pChord == nullptr ? nullptr : pChord->GetMeasure();
    if (pMeasure == nullptr)
        return pNote->GetPitch();
    const QV::TIMEVALUE time = pChord->GetTime();
    const int nStep = pNote->GetStaffPosition();
    const int nClef = pMeasure->GetClefAt(time, true);
    if (pScaleStep != nullptr) {
        static const char kLetters[] = "CDEFGAB";
        // The letter becomes an index from C = 0 to B = 6, and the step counts from the tonic's
        // letter. With letter E (2) and a tonic letter of 4 it is (2 - 4 + 7) % 7 = 5. Adding 7
        // keeps the left side of % from going negative.
        const char* pAt = std::strchr(kLetters, QV::NoteLetterOfPosition(nClef, nStep));
        const int nLetter = pAt != nullptr ? static_cast<int>(pAt - kLetters) : 0;
        *pScaleStep = (nLetter - pMeasure->GetKeySignature().GetTonicLetter() + 7) % 7;
    }
    // Without an accidental: the pitch the key and the accidentals before it give.
    if (nAccidental == 16)
        return pMeasure->GetPitchAtStaffPosition(time, nStep, false);
    // Key and accidental are passed as 0 to get the plain letter's pitch, so the key signature
    // cannot be counted in twice. The octave shift in force at that time is taken off before the
    // accidental is added.
    const int nNatural =
        QV::PitchOfStaffPosition(nClef, 0, 0, nStep, nullptr) - pMeasure->GetOctaveShiftAt(time);
    switch (nAccidental) {
    case 1:
        return nNatural + 1;
    case 2:
        return nNatural + 2;
    case 4:
        return nNatural - 1;
    case 5:
        return nNatural - 2;
    // Code 3, the natural, has no case of its own and lands here, as would an unknown code.
    default:
        return nNatural;
    }
}

// Gives each selected note the accidental without moving it on the staff: the pitch changes and
// the spelling is pinned to the letter. Flats use an edit kind and a label of their own, apart
// from the other accidentals. When the command succeeds, the notes are sounded with their new
// pitches.
void CNoteTool::SetAccidentalOfSelection(int nAccidental) {
    const BOOL bDone = ApplyToSelectedNotes(
        [nAccidental](QV::CNoteHead* pNote, int) {
            int nScaleStep = 0;
            const int nPitch = PitchForAccidental(pNote, nAccidental, &nScaleStep);
            // Returning TRUE skips this note alone and lets the rest go on. FALSE would stop the
            // loop and end the whole command with an error.
            if (nPitch < 0 || nPitch > 127)
                return TRUE;
            // A note that keeps its pitch is already written on its staff position with the
            // accidental asked for: without a spelling of its own (or with that one) it
            // stays as it is, since the spelling pass drops a spelling that gives what it
            // gives anyway, and the step would change nothing.
            int nKept = 0;
            // GetSpelling reports whether the note has a spelling, and bFixed tells more about it;
            // both are needed for the test below. The stored step is brought into 0 to 6 before
            // comparing, so a stored -1 equals step 6.
            BOOL bFixed = FALSE;
            const BOOL bSpelled = pNote->GetSpelling(&nKept, &bFixed);
            if (nPitch == pNote->GetPitch() &&
                (!bSpelled || (nAccidental != 16 && bFixed && (nKept % 7 + 7) % 7 == nScaleStep)))
                return TRUE;
            // The pitch must change before the spelling is set or cleared, and a refused pitch
            // change leaves the spelling as it was.
            if (!pNote->SetPitchInTransaction(pNote->GetUndoManager(), nPitch, FALSE))
                return FALSE;
            // With the accidental removed, the letter is again left to the spelling pass. In the
            // other cases the step computed from the present staff position is stored, which keeps
            // the note on its line or space.
            if (nAccidental == 16)
                pNote->ClearSpelling();
            else
                pNote->SetSpelling(nScaleStep);
            return TRUE;
        },
        nAccidental == 4 ? kEditFlat : kEditPitch, nAccidental == 4 ? "Add Flat" : "Change Pitch",
        nAccidental);
    if (bDone) {
        // The notes are fetched again after the edit, so the pitches sounded are the new ones.
        std::vector<QV::CAuditionNote> notes;
        for (QV::CNoteHead* p : GetSelectedNoteHeads())
            notes.push_back(QV::CAuditionNote{p->GetStaffContext(), p->GetLocation(),
                                              p->GetPitch(), p->GetVelocity()});
        AuditionNotes(notes, kToolAuditionMs);
    }
}

// One command serves for locking and unlocking. If at least one selected note is free, it locks
// them all; only when all are locked does it unlock. With two locked notes and one free, the first
// use locks three and the second frees three.
void CNoteTool::ToggleTimingLock() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    const std::vector<QV::CNoteHead*> notes = GetSelectedNoteHeads();
    if (pView == nullptr || pScore == nullptr || notes.empty() || IsPlaying())
        return;
    // The direction is settled before the first mark is changed. Deciding note by note would swap
    // the states of a mixed selection instead of making them equal.
    bool bSomeFree = false;
    for (QV::CNoteHead* p : notes)
        bSomeFree = bSomeFree || !p->IsPerformedEdited();
    pScore->BeginCommand(bSomeFree ? "Lock Performed Timing of Note"
                                   : "Unlock Performed Timing of Note",
                         0);
    for (QV::CNoteHead* p : notes)
        p->SetPerformedEditedMark(p->GetUndoManager(), bSomeFree ? TRUE : FALSE);
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CNoteTool::ApplyDurationAdjustments() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr ||
        pSong->GetDurationAdjustments() == nullptr || GetSelectedNoteHeads().empty())
        return;
    // The view may refuse to begin a command, and then nothing may be changed, because the change
    // would belong to no undo step.
    if (!pView->BeginCommand("Apply Attack and/or Release Offsets", 4418, FALSE, TRUE))
        return;
    // The table works on the score's selection directly rather than through ApplyToSelectedNotes,
    // so the engraving and the refresh of durations and timing display have to be called here.
    pSong->GetDurationAdjustments()->ApplyToSelection(pSong->GetRecordingManager(),
                                                      pScore->GetSelection());
    pScore->UpdateNotation(-1, TRUE, 0);
    AfterNoteEdit(4418);
    ShowTimingInfo();
}

// Steps round the seven letters in both directions. From 6 upwards, 7 % 7 gives 0; from 0
// downwards, -1 % 7 is -1 in C++, and adding 7 gives 6.
int CNoteTool::NextSpelling(int nSpelling, int nDirection) {
    return ((nSpelling + nDirection) % 7 + 7) % 7;
}

// Moves each selected note to the next or previous letter while its sounding pitch stays the same.
// Letters that cannot spell the pitch are skipped over as "no change" for that note, so the
// command can succeed with some or all notes as they were.
void CNoteTool::StepSpelling(int nDirection) {
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    ApplyToSelectedNotes(
        [pScore, pSong](QV::CNoteHead* pNote, int d) {
            int nSpelling = 0;
            BOOL bFixed = FALSE;
            // Without a spelling of its own the note starts from the letter it shows.
            if (!pNote->GetSpelling(&nSpelling, &bFixed) || !bFixed)
                PitchForAccidental(pNote, 16, &nSpelling);
            // PitchForAccidental is called above only for the scale step it stores; its returned
            // pitch is not used. The step is relative to the tonic, as is the stored spelling, so
            // the two can be stepped alike.
            const int nNext = NextSpelling(nSpelling, d);
            // A letter that no accidental up to a double one spells the pitch on is one the
            // spelling pass drops again: the note stays as it is.
            QV::CChord* pChord = pNote->GetChord();
            QV::CMeasure* pMeasure = pChord == nullptr ? nullptr : pChord->GetMeasure();
            // These two start from the note's present values and are handed to SpellScaleStep as
            // working copies. The note itself is not touched until SetSpelling.
            int nAccidental = pNote->GetAccidental();
            int nPosition = pNote->GetStaffPosition();
            if (pMeasure != nullptr &&
                (!QV::SpellScaleStep(pNote->GetWrittenPitch(), nNext, pMeasure->GetKeySignature(),
                                     pMeasure->GetClefAt(pChord->GetTime(), true), nAccidental,
                                     nPosition) ||
                 nAccidental == pNote->GetAccidental()))
                return TRUE;
            // The new letter must be in the note before the measure is spelled below, since that
            // pass reads it and may drop it.
            pNote->SetSpelling(nNext);
            // The measure is spelled again now, as its engraving will spell it: a letter
            // that the note shows without a spelling of its own (Up, then Down) leaves no
            // spelling in the note, inside the command, which then knows it changed nothing.
            QV::CEngraveSpanningObject* pOctave = nullptr;
            if (pMeasure != nullptr && pScore != nullptr && pSong != nullptr)
                QV::SpellMeasure(pNote->GetUndoManager(), pScore, pSong->GetStaffArrangement(),
                                 pNote->GetStaffContext(), pMeasure->GetMeasureNumber(), pOctave,
                                 nullptr);
            return TRUE;
        },
        kEditSpelling, "Change Enharmonic Spelling", nDirection);
}

// Maps a command to the shape number handed to the note head. The registered range reaches to
// 43069, so the normal-head command and the numbers without a case here set the normal shape.
int CNoteTool::HeadGlyphOfCommand(UINT nID) {
    switch (nID) {
    case 43054:
        return 227;
    case 43055:
        return 220;
    case 43056:
        return 222;
    case 43057:
        return 225;
    case 43058:
        return 223;
    default:
        return kNormalHeadShape;
    }
}

// Index -2 is the whole note of 1920 ticks and each step up halves it: -1 gives 960, 0 gives 480
// and 4 gives 1920 >> 6 = 30. Above 4 the length is 120.
int CNoteTool::GhostLengthOfValueIndex(int nValueIndex) {
    // Kept apart from the shift below, because an index under -2 would make the shift count
    // negative, which C++ leaves undefined.
    if (nValueIndex < -2)
        return 1920;
    if (nValueIndex <= 4)
        return 1920 >> (nValueIndex + 2);
    return 120;
}

void CNoteTool::SetHeadShapeOfSelection(UINT nID) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    const std::vector<QV::CNoteHead*> notes = GetSelectedNoteHeads();
    if (pView == nullptr || pScore == nullptr || notes.empty() || IsPlaying())
        return;
    // One command covers all the selected notes, so a single undo takes back the shape of every
    // one of them.
    pScore->BeginCommand("Set Notehead Shape", 0);
    for (QV::CNoteHead* p : notes)
        p->SetHeadShape(HeadGlyphOfCommand(nID));
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CNoteTool::MoveSelectionToAdjacentStaff(BOOL bDown) {
    QV::CSong* pSong = GetSong();
    QV::CStaffArrangement* pArrangement = pSong == nullptr ? nullptr : pSong->GetStaffArrangement();
    if (pArrangement == nullptr)
        return;
    // The target is looked up per note from its own staff, so notes selected on several staves
    // each move by one staff and do not gather on the same one. A failed MoveToTrack ends the
    // whole command.
    ApplyToSelectedNotes(
        [pArrangement, bDown](QV::CNoteHead* p, int) {
            QV::CTrack* pTarget =
                pArrangement->GetAdjacentTrack(p->GetStaffContext(), bDown != FALSE, true, false);
            // Without a staff there the note stays where it is.
            if (pTarget == nullptr)
                return TRUE;
            return p->MoveToTrack(pTarget);
        },
        kEditStaff, "Move Note to Another Staff", bDown ? 1 : -1);
}

// ---- The entry settings

void CNoteTool::OnNoteValue(UINT nID) {
    // The command number carries the length: its distance from the first of the range is the value
    // in ticks, 1920 for a whole note and 480 for a quarter. The value then goes to the grid, to
    // the selected notes or to the entry settings, tested in that order.
    const int nValue = static_cast<int>(nID - ID_NOTE_VALUE_FIRST);
    if (GetCurrentPaletteId() == kRulerPalette) {
        // The same grid value twice gives the quarter-note grid.
        m_nGridValue = m_nGridValue == nValue ? 480 : nValue;
        m_bGridSaved = FALSE;
        return;
    }
    if (IsSelectMode()) {
        SetDurationOfSelection(nValue, 0, TRUE, FALSE);
        return;
    }
    m_nValue = nValue;
    // A new value starts plain. Dots and tuplet left from the previous value would otherwise
    // change the length of the next note entered.
    m_nDots = 0;
    m_nTuplet = 0;
    m_bDoubleFirst = FALSE;
    RestoreEntryGrid();
}

void CNoteTool::OnDots(UINT nID) {
    const int nDots = DotsOfCommand(nID);
    if (IsSelectMode()) {
        SetDurationOfSelection(0, nDots, FALSE, TRUE);
        return;
    }
    m_nDots = nDots;
    // Dots and tuplets exclude each other in the entry settings, so choosing dots clears the
    // tuplet, just as OnTuplet clears the dots. Choosing no dots leaves a tuplet in force.
    if (nDots != 0) {
        m_nTuplet = 0;
        m_bDoubleFirst = FALSE;
    }
    RestoreEntryGrid();
}

// With the ruler palette the tuplet applies to the grid alone; in select mode it converts the
// selected notes, and otherwise it becomes an entry setting. The palette is tested first, so a
// grid choice never alters selected notes.
void CNoteTool::OnTuplet(UINT nID) {
    const int nTuplet = TupletOfCommand(nID);
    if (GetCurrentPaletteId() == kRulerPalette) {
        m_nGridTuplet = nTuplet;
        return;
    }
    if (IsSelectMode()) {
        QV::CScore* pScore = GetScore();
        CQLView* pView = GetActiveView();
        if (pScore == nullptr || pView == nullptr)
            return;
        // This comes before the command begins, so that the tuplet calls below find the selection
        // in the form they work on.
        pScore->GetSelection()->ConvertChordsAndNoteHeads(FALSE);
        const char* pszLabel = nTuplet == 0 ? "Convert to Non-Tuplet" : "Convert to Tuplet";
        if (!pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
            return;
        CUndoManager* pUndo = GetSong()->GetRecordingManager();
        const BOOL bDone =
            nTuplet == 0 ? pScore->RemoveTuplets(pUndo) : pScore->CreateTuplet(pUndo, nTuplet, 0);
        // The command is already open here, so a refusal has to close it before leaving; returning
        // without CloseCommand would leave it open for the next edit.
        if (!bDone) {
            GetMainFrame()->ShowEngineError();
            pScore->CloseCommand(-1);
            return;
        }
        pScore->UpdateNotation(-1, TRUE, 0);
        AfterNoteEdit(0);
        return;
    }
    m_nTuplet = nTuplet;
    m_nDots = 0;
    m_bDoubleFirst = nID == ID_TUPLET_DOUBLE_FIRST ? TRUE : FALSE;
    // A tuplet saves the entry grid and the return to no tuplet restores it, so the two calls
    // belong together. The settings above are already in place when either one runs.
    if (nTuplet == 0)
        RestoreEntryGrid();
    else
        SaveEntryGridForTuplet();
}

void CNoteTool::OnVoice(UINT nID) {
    const int nVoice = VoiceOfCommand(nID);
    if (IsSelectMode()) {
        ChangeVoiceOfSelection(nVoice);
        return;
    }
    SetEntryVoice(nVoice);
}

void CNoteTool::OnSequentialEntry() {
    // Any mode other than sequential, cutting included, switches to sequential; a second use goes
    // back to normal. The palette follows the new mode, so the mode has to be set before the
    // palette is chosen.
    m_nEntryMode = m_nEntryMode == kEntrySequential ? kEntryNormal : kEntrySequential;
    if (CPaletteMgr* pPalette = GetPaletteMgr())
        pPalette->LoadPaletteToolBar(m_nEntryMode == kEntrySequential ? kRulerPalette
                                                                      : kNotesValuePalette);
}

void CNoteTool::OnCutDurations() {
    if (m_nEntryMode == kEntryCut) {
        m_nEntryMode = kEntryNormal;
        if (CPaletteMgr* pPalette = GetPaletteMgr())
            pPalette->LoadPaletteToolBar(kNotesValuePalette);
        return;
    }
    m_nModeBeforeCut = m_nEntryMode;
    m_nEntryMode = kEntryCut;
    if (CPaletteMgr* pPalette = GetPaletteMgr())
        pPalette->LoadPaletteToolBar(kRulerPalette);
    // Cutting works with the mouse in add mode, so the frame is switched to it if it is not there
    // already. The cast gives null for a frame of another class, and then the mouse mode stays as
    // it is.
    if (auto* pFrame = dynamic_cast<CTunewrightMainFrame*>(GetMainFrame())) {
        if (!pFrame->IsAddMode())
            pFrame->GetMouseModeMgr().OnAddMode();
    }
}

void CNoteTool::OnUpdateNoteValue(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nValue = static_cast<int>(pCmdUI->m_nID - ID_NOTE_VALUE_FIRST);
    if (GetCurrentPaletteId() == kRulerPalette) {
        pCmdUI->SetCheck(m_nGridValue == nValue ? 1 : 0);
    } else if (IsAddMode()) {
        pCmdUI->SetCheck(m_nValue == nValue ? 1 : 0);
    } else {
        int k = 0;
        // Finds the bit that CollectSelectionDurations uses for this value: 1920 is bit 0, 960 bit
        // 1, 480 bit 2, down to 30 at bit 6. A value outside this row ends with k = 7 and is shown
        // unticked.
        while (k < 7 && (1920 >> k) != nValue)
            ++k;
        const bool bPresent = k < 7 && (m_census.nValues & (1u << k)) != 0;
        // 0 is no tick, 1 a full tick and 2 the half-set mark. If the selection holds quarters and
        // eighths, both entries show 2 and the other values show 0.
        pCmdUI->SetCheck(!bPresent ? 0 : m_census.bValuesDiffer ? 2 : 1);
    }
}

void CNoteTool::OnUpdateDots(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nDots = DotsOfCommand(pCmdUI->m_nID);
    if (IsAddMode()) {
        pCmdUI->SetCheck(m_nDots == nDots ? 1 : 0);
        return;
    }
    // The bit number is the dot count itself, so undotted notes are bit 0. The count is tested
    // too, so an empty selection ticks nothing, not even "no dots".
    const bool bPresent = m_census.nCount > 0 && (m_census.nDots & (1u << nDots)) != 0;
    pCmdUI->SetCheck(!bPresent ? 0 : m_census.bDotsDiffer ? 2 : 1);
}

void CNoteTool::OnUpdateTuplet(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nTuplet = TupletOfCommand(pCmdUI->m_nID);
    // The two triplet commands share the number 3, so this flag decides which is ticked in add
    // mode. On the ruler palette the double-first entry is never ticked, as the grid keeps only
    // the number.
    const bool bDouble = pCmdUI->m_nID == ID_TUPLET_DOUBLE_FIRST;
    if (GetCurrentPaletteId() == kRulerPalette) {
        pCmdUI->SetCheck(m_nGridTuplet == nTuplet && !bDouble ? 1 : 0);
    } else if (IsAddMode()) {
        pCmdUI->SetCheck(m_nTuplet == nTuplet && (m_bDoubleFirst != FALSE) == bDouble ? 1 : 0);
    } else {
        // These bits must match the ones set in CollectSelectionDurations: 1 for no tuplet, 2 for
        // triplets, 4 for the rest.
        const unsigned bit = nTuplet == 0 ? 1u : nTuplet == 3 ? 2u : 4u;
        const bool bPresent = m_census.nCount > 0 && (m_census.nTuplets & bit) != 0;
        pCmdUI->SetCheck(!bPresent ? 0 : m_census.bTupletsDiffer ? 2 : 1);
    }
}

void CNoteTool::OnUpdateVoice(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nVoice = VoiceOfCommand(pCmdUI->m_nID);
    if (IsAddMode()) {
        pCmdUI->SetCheck(GetEntryVoice() == nVoice ? 1 : 0);
        return;
    }
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr || pSelection->GetSelectedCount() == 0) {
        pCmdUI->SetCheck(0);
        return;
    }
    bool bIn = false;
    bool bOther = false;
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        // One selected object that is not a note head clears the tick at once, even if the note
        // heads before it all had this voice. Chords selected as a whole therefore show no voice.
        if (!pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead))) {
            pCmdUI->SetCheck(0);
            return;
        }
        (static_cast<QV::CNoteHead*>(pObject)->GetVoice() == nVoice ? bIn : bOther) = true;
    }
    pCmdUI->SetCheck(bIn && bOther ? 2 : bIn ? 1 : 0);
}

// ---- The timing commands' menu texts, and learning the duration adjustments

namespace {

// The menu texts of the timing moves by the piano roll's mode: as-durevad, as-performed,
// both.
struct TimingMenuText {
    // The first member is the command and the texts follow in the order that TimingMenuTextOf
    // indexes. In each text the tab separates the menu wording from the key shown at the right.
    UINT nID;
    const char* texts[3];
};
const TimingMenuText kTimingMenuTexts[] = {
    {32880,
     {"Move attack right, as-durevad only\ta + Right Arrow",
      "Move attack right, as-performed only\ta + Right Arrow",
      "Move attack right, as-durevad and as-performed\ta + Right Arrow"}},
    {32881,
     {"Move attack left, as-durevad only\ta + Left Arrow",
      "Move attack left, as-performed only\ta + Left Arrow",
      "Move attack left, as-Durevad and as-performed\ta + Left Arrow"}},
    {32882,
     {"Increase duration, as-durevad only\td + Right Arrow",
      "Increase duration, as-performed only\td + Right Arrow",
      "Increase duration, Aa-Durevad and as-performed\td + Right Arrow"}},
    {32883,
     {"Decrease duration, as-durevad only\td + Left Arrow",
      "Decrease duration, as-performed only\td + Left Arrow",
      "Decrease duration, As-Durevad and as-performed\td + Left Arrow"}},
    {32955,
     {"Shift note right, as-durevad only\tShift + Right Arrow",
      "Shift note right, as-performed only\tShift + Right Arrow",
      "Shift note right, as-durevad and as-performed\tShift + Right Arrow"}},
    {32956,
     {"Shift note left, as-durevad only\tShift + Left Arrow",
      "Shift note left, as-performed only\tShift + Left Arrow",
      "Shift note left, as-durevad and as-performed\tShift + Left Arrow"}},
};

} // namespace

const char* CNoteTool::TimingMenuTextOf(UINT nID, int nPianoRollMode) {
    // The mode is forced into the three columns: 0 and below use the first, 1 the second, and 2
    // and above the third, so no mode can index past the texts.
    const int nColumn = nPianoRollMode <= 0 ? 0 : nPianoRollMode == 1 ? 1 : 2;
    for (const TimingMenuText& t : kTimingMenuTexts) {
        if (t.nID == nID)
            return t.texts[nColumn];
    }
    // Null means the command has no text here, and OnUpdateTimingCommand then leaves the menu
    // wording alone. The texts returned otherwise are literals, which the caller must not free.
    return nullptr;
}

void CNoteTool::OnUpdateTimingCommand(CCmdUI* pCmdUI) {
    CQLView* pView = GetActiveView();
    QV::CSelectedNotationList* pSelection = GetSelection();
    const bool bEnabled =
        !IsPlaying() && pView != nullptr &&
        (pView->GetRangeSelection().IsComplete() ||
         (pSelection != nullptr && !pSelection->GetSelectedObjects().empty()));
    pCmdUI->Enable(bEnabled ? TRUE : FALSE);
    // A disabled entry keeps the wording it last had; the text is brought up to date with the
    // piano roll's mode only while the command can be used.
    if (!bEnabled)
        return;
    if (const char* pszText = TimingMenuTextOf(pCmdUI->m_nID, GetPianoRollMode()))
        pCmdUI->SetText(pszText);
}

void CNoteTool::SaveDurationAdjustment() {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pSong == nullptr || pScore == nullptr || IsPlaying() ||
        pSong->GetDurationAdjustments() == nullptr)
        return;
    const CRangeSelection& range = pView->GetRangeSelection();
    // A complete range takes precedence over selected notes. The notes matter only without a
    // range, and with neither there is nothing to learn from, so no command is begun.
    const BOOL bRegion = range.IsComplete();
    if (!bRegion && GetSelectedNoteHeads().empty())
        return;
    // The table is the song's: learning it is an undo step of its own, so that undoing
    // gives the song back as it was.
    if (!pView->BeginCommand("Save Note Duration Adjustment", kEditNeverContinues, FALSE, TRUE))
        return;
    // This comes after BeginCommand so that the song's change falls inside the open undo step. The
    // measuring then goes to the table returned here, not to a pointer fetched before.
    QV::CNoteDurationAdjustmentTable* pTable =
        pSong->PrepareDurationAdjustmentsChange(pSong->GetUndoManager());
    if (bRegion) {
        QV::CTrack* pFirst = nullptr;
        QV::CTrack* pLast = nullptr;
        QV::CLocation start, end;
        range.GetRange(pFirst, pLast, start, end);
        pTable->MeasureFromRange(pView->GetStaffArrangement(), pFirst, pLast, start, end,
                                 nullptr);
    } else {
        pTable->MeasureFromSelection(GetSelection(), nullptr);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    ShowTimingInfo();
}

// ---- Tuplets of the selection, and the selection as a region

QV::CTrackMeasureZone* CNoteTool::ZoneOfFirstSelected() const {
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr || pSelection->GetSelectedObjects().empty())
        return nullptr;
    QV::CNotation* pFirst = pSelection->GetSelectedObjects().front();
    QV::CChord* pChord = nullptr;
    if (pFirst->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
        pChord = static_cast<QV::CNoteHead*>(pFirst)->GetChord();
    else if (pFirst->IsKindOf(RUNTIME_CLASS(QV::CChord)))
        pChord = static_cast<QV::CChord*>(pFirst);
    QV::CTrack* pTrack = pChord != nullptr ? pChord->GetStaffContext() : nullptr;
    QV::CTrackMeasure* pMeasure =
        pTrack != nullptr ? pTrack->GetMeasure(pChord->GetMeasureNumber(), nullptr, false)
                          : nullptr;
    return pMeasure != nullptr ? pMeasure->FindZone(pChord->GetVoice(), pChord->GetTime())
                               : nullptr;
}

// Shared by dividing and joining. What can be checked is checked before the command begins, so a
// zone without a tuplet or without a joinable neighbour returns FALSE and leaves no undo step
// behind.
BOOL CNoteTool::ChangeTupletZone(const char* pszLabel, BOOL bJoin) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CTrackMeasureZone* pZone = ZoneOfFirstSelected();
    if (pView == nullptr || pScore == nullptr || pZone == nullptr || !pZone->HasTuplet() ||
        IsPlaying())
        return FALSE;
    QV::CTrackMeasureZone* pNeighbour = bJoin ? pZone->FindJoinableZone(false) : nullptr;
    if (bJoin && pNeighbour == nullptr)
        return FALSE;
    if (!pView->BeginCommand(pszLabel, kEditNeverContinues, FALSE, TRUE))
        return FALSE;
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    // The engine's last error is cleared first, so that a message shown below belongs to this
    // command and not to an earlier one.
    QV::SetLastError(0, nullptr);
    BOOL bDone = FALSE;
    try {
        if (bJoin) {
            pZone->JoinTuplets(pUndo, pNeighbour);
            bDone = TRUE;
        } else {
            bDone = pZone->DivideTuplet(pUndo) ? TRUE : FALSE;
        }
    } catch (const QV::CNotationException& e) {
        // The exception is turned into the stored engine error, so a thrown failure and a plain
        // FALSE from DivideTuplet reach the user the same way, through ShowEngineError.
        QV::SetLastError(e.GetCode(), e.GetText().c_str());
        bDone = FALSE;
    }
    if (!bDone) {
        GetMainFrame()->ShowEngineError();
        pScore->CloseCommand(-1);
        return FALSE;
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    AfterNoteEdit(kEditNeverContinues);
    return TRUE;
}

void CNoteTool::DivideTupletOfSelection() {
    ChangeTupletZone("Divide Tuplet in Two", FALSE);
}

void CNoteTool::JoinTupletsOfSelection() {
    ChangeTupletZone("Combine Two Tuplets into One", TRUE);
}

void CNoteTool::ConvertSelectionToRegion() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return;
    // The regions are built from the selection while it still exists; clearing it first would
    // leave nothing to convert. With no region found, the selection stays as it was.
    QV::CSelectionRegionList regions;
    regions.BuildFromSelection(*pScore->GetSelection(), TRUE, TRUE, TRUE, TRUE,
                               pSong->GetConductor());
    if (regions.GetCount() == 0)
        return;
    // The view's range takes the notes' places; no undo step.
    pView->GetRangeSelection().SetFromRegionList(regions);
    pScore->ClearSelection(FALSE);
    // The selection was emptied behind the tool's back, so the tool is told here: its duration
    // census would otherwise still tick the values of notes no longer selected.
    OnSelectionChanged(GetMainFrame(), FALSE);
    pView->InvalidateScore(TRUE);
}

// ---- The selected notes

std::vector<QV::CNoteHead*> CNoteTool::GetSelectedNoteHeads() const {
    std::vector<QV::CNoteHead*> notes;
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return notes;
    auto add = [&notes](QV::CNoteHead* p) {
        // A head can be selected by itself and also through its chord. It must be listed once, or
        // a pitch step of 1 would move it by 2 and the count of deleted notes would be too high.
        if (p != nullptr && std::find(notes.begin(), notes.end(), p) == notes.end())
            notes.push_back(p);
    };
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead))) {
            add(static_cast<QV::CNoteHead*>(pObject));
        } else if (pObject->IsKindOf(RUNTIME_CLASS(QV::CChord)) &&
                   !static_cast<QV::CChord*>(pObject)->IsRest()) {
            auto* pChord = static_cast<QV::CChord*>(pObject);
            for (QV::CNoteHead* p : pChord->GetNoteHeads())
                add(p);
        }
    }
    return notes;
}

// Sums up the values, dots and tuplets of the selected notes for the menu ticks and for
// SetDurationOfSelection. Each property has a bit mask of what occurs and a flag telling whether
// it differs from the first note's.
void CNoteTool::CollectSelectionDurations() {
    m_census = Census();
    for (QV::CNoteHead* pNote : GetSelectedNoteHeads()) {
        int nValue = 0, nDots = 0, nTuplet = 0;
        SplitDuration(TiedDuration(pNote), nValue, nDots, nTuplet);
        if (m_census.nCount == 0) {
            m_census.nFirstValue = nValue;
            m_census.nFirstDots = nDots;
            m_census.nFirstTuplet = nTuplet;
        } else {
            m_census.bValuesDiffer |= nValue != m_census.nFirstValue ? TRUE : FALSE;
            m_census.bDotsDiffer |= nDots != m_census.nFirstDots ? TRUE : FALSE;
            m_census.bTupletsDiffer |= nTuplet != m_census.nFirstTuplet ? TRUE : FALSE;
        }
        ++m_census.nCount;
        // Notes that split into 480 without dots and 240 with one dot set value bits 2 and 3, so
        // nValues is 12, and dot bits 0 and 1, so nDots is 3. Both differ flags are set. A value
        // outside the seven sets no bit but still counts in nCount and in the flag.
        for (int k = 0; k < 7; ++k) {
            if ((1920 >> k) == nValue)
                m_census.nValues |= 1u << k;
        }
        if (nDots >= 0 && nDots <= 2)
            m_census.nDots |= 1u << nDots;
        m_census.nTuplets |= nTuplet == 0 ? 1u : nTuplet == 3 ? 2u : 4u;
    }
}

void CNoteTool::OnSelectionChanged(CMainFrame*, BOOL) {
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->DetectFilterKind(GetSelection());
    CollectSelectionDurations();
}

// To be called after each edit of the notes, since the census is stored and not computed on
// demand: without it the ticks would show the durations from before the edit. The edit kind passed
// in has no effect.
void CNoteTool::AfterNoteEdit(int) {
    CollectSelectionDurations();
    // The edit engraved the measures again: the entry cursor's one shows its ruler anew.
    CQLView* pView = GetActiveView();
    ShowNoteRuler(pView != nullptr ? pView->GetScore() : nullptr, pView);
}

// The common frame for edits on selected notes: it opens or continues an undo step, runs the edit
// on each note, then engraves and refreshes. An edit returns TRUE also for a note it leaves alone;
// FALSE or a notation exception ends the whole command with an error.
BOOL CNoteTool::ApplyToSelectedNotes(const NoteEdit& edit, int nKind, const char* pszLabel,
                                     int nDelta) {
    QV::CScore* pScore = GetScore();
    CQLView* pView = GetActiveView();
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pScore == nullptr || pView == nullptr || pSelection == nullptr || IsPlaying())
        return FALSE;
    // The notes are collected before the first edit, because an edit may change the selection it
    // came from.
    const std::vector<QV::CNoteHead*> notes = GetSelectedNoteHeads();
    if (notes.empty())
        return FALSE;
    // The count is noted before the edits so that it can be put back at the end. Engraving and
    // editing may move it, and the next edit would then look as if it came from another selection.
    const int nChangeCount = pSelection->GetChangeCount();
    const int nKey = MakeUndoMergeKey(nKind);
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    CUndoTransaction* pLast = pUndo == nullptr ? nullptr : pUndo->GetLastTransaction();
    // The step continues only if the last transaction has the same key and the kind allows it.
    // Three presses of "raise" in a row then undo together, while a pitch step after a loudness
    // step begins its own.
    if (pLast != nullptr && pLast->GetKindId() == nKey && (nKind & kEditNeverContinues) == 0) {
        pScore->BeginCommandIfNew(pszLabel, nKey);
    } else if (!pView->BeginCommand(pszLabel, nKey, FALSE, TRUE)) {
        return FALSE;
    }
    QV::SetLastError(0, nullptr);
    BOOL bRefused = FALSE;
    try {
        for (QV::CNoteHead* pNote : notes) {
            if (!edit(pNote, nDelta)) {
                bRefused = TRUE;
                break;
            }
        }
    } catch (const QV::CNotationException& e) {
        QV::SetLastError(e.GetCode(), e.GetText().c_str());
        bRefused = TRUE;
    }
    // Notes edited before the refusal are not put right one by one here; the open command is
    // closed with -1 after the error is shown. The refreshes below are skipped, and callers see
    // FALSE and neither sound notes nor show new values.
    if (bRefused) {
        GetMainFrame()->ShowEngineError();
        pScore->CloseCommand(-1);
        return FALSE;
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    // The next edit of the kind on this selection continues the step.
    pSelection->SetChangeCount(nChangeCount);
    pSelection->ForgetRemembered();
    AfterNoteEdit(nKind);
    // Digits or letters typed as the start of a shortcut are dropped after an edit, so they cannot
    // join with the next key into a command that was not meant.
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->CancelTypedText();
    return TRUE;
}

// Moves the selected notes by nDelta semitones, 1 or 12 in either direction, past pitches already
// held in the chord, and sounds the result.
void CNoteTool::StepPitch(int nDelta) {
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return;
    const BOOL bDone = ApplyToSelectedNotes(
        [pSelection](QV::CNoteHead* pNote, int d) {
            QV::CChord* pChord = pNote->GetChord();
            int nPitch = pNote->GetPitch() + d;
            // A chord mate that is not moving already holds the pitch: one step further.
            auto heldByOther = [&](int n) {
                // Only mates that stay where they are block a pitch. A selected mate moves as
                // well, so its present pitch does not count: in a selected chord of 60 and 61, the
                // step up takes 60 to 61 and 61 to 62.
                for (QV::CNoteHead* p : pChord->GetNoteHeads()) {
                    if (p != pNote && p->GetPitch() == n && !pSelection->IsSelected(p))
                        return true;
                }
                return false;
            };
            // The search goes on in whole steps of d. A 60 raised by 1 with an unselected 61 in
            // the chord lands on 62; raised by 12 with an unselected 72 it lands on 84, so an
            // octave command keeps to octaves.
            while (nPitch >= 0 && nPitch <= 127 && heldByOther(nPitch))
                nPitch += d;
            // A note that would leave 0 to 127 stays where it is while the others move, so at the
            // edges the intervals between the selected notes can change.
            if (nPitch < 0 || nPitch > 127)
                return TRUE;
            // The selection's locator of the note takes the pitch the note now has.
            return pNote->SetPitchInTransaction(pNote->GetUndoManager(), nPitch, FALSE);
        },
        kEditPitch, "Change Pitch", nDelta);
    if (bDone) {
        std::vector<QV::CAuditionNote> notes;
        for (QV::CNoteHead* pNote : GetSelectedNoteHeads()) {
            notes.push_back(QV::CAuditionNote{pNote->GetStaffContext(), pNote->GetLocation(),
                                              pNote->GetPitch(), pNote->GetVelocity()});
        }
        AuditionNotes(notes, kToolAuditionMs);
    }
}

void CNoteTool::StepLoudness(int nDelta) {
    if (ApplyToSelectedNotes(
        [](QV::CNoteHead* pNote, int d) {
            // A velocity of 0 is a note-off: notes stay at 1 or above.
            pNote->SetVelocity(std::clamp(pNote->GetVelocity() + d, 1, 127));
            return TRUE;
        },
        kEditLoudness, "Change Velocity Average", nDelta))
        ShowLoudnessInfo();
}

// Gives the selected notes a new value or new dots. Each note's duration is taken apart, the
// commanded part replaced and the whole put together again, so a dot command keeps the values and
// a value command keeps the tuplets.
void CNoteTool::SetDurationOfSelection(int nValue, int nDots, BOOL bValueCommand,
                                       BOOL bDotCommand) {
    CollectSelectionDurations();
    // A copy is taken of a census counted just now, so every note is judged by the selection as it
    // was before the first one changed.
    const Census census = m_census;
    ApplyToSelectedNotes(
        [&](QV::CNoteHead* pNote, int) {
            int nOwnValue = 0, nOwnDots = 0, nOwnTuplet = 0;
            SplitDuration(TiedDuration(pNote), nOwnValue, nOwnDots, nOwnTuplet);
            // The value goes to every note with a value command; dots and tuplets only where
            // the selected notes agree, else each note keeps its own.
            if (bValueCommand)
                nOwnValue = nValue;
            else if (!census.bValuesDiffer)
                nOwnValue = census.nFirstValue;
            // A value command drops the dots when all notes agree on them: two dotted quarters set
            // to an eighth become plain eighths. With one plain and one dotted quarter the dots
            // differ, each note keeps its own, and the results are an eighth and a dotted eighth.
            if (bDotCommand || (bValueCommand && !census.bDotsDiffer))
                nOwnDots = bDotCommand ? nDots : 0;
            if (!census.bTupletsDiffer)
                nOwnTuplet = census.nFirstTuplet;
            const int nDuration = ComputeDuration(nOwnValue, nOwnDots, nOwnTuplet);
            // The duration handed over is the whole tied length, because the note was measured
            // with its ties as well.
            return pNote->ChangeDuration(nDuration, 1, TRUE);
        },
        kEditDuration, "Set Note Duration", 0);
}

void CNoteTool::ChangeVoiceOfSelection(int nVoice) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr || GetSelectedNoteHeads().empty())
        return;
    if (!pView->BeginCommand("Change Voice", 0, FALSE, TRUE))
        return;
    // ChangeVoice gets only the voice and works on the score's own selection, so the test above
    // just makes sure that notes are selected. A refusal must still close the open command.
    if (!pScore->ChangeVoice(nVoice)) {
        GetMainFrame()->ShowEngineError();
        pScore->CloseCommand(-1);
        return;
    }
    pScore->UpdateNoteHeadVoices(nVoice);
    pScore->UpdateNotation(-1, TRUE, 0);
    AfterNoteEdit(kEditNeverContinues);
}

// Ties each selected note to a following note of the same pitch. A note that has a tie on either
// side is left alone, and so is one without a partner; both count as done, so the command goes on
// with the others.
void CNoteTool::AddTieToSelection() {
    QV::CScore* pScore = GetScore();
    ApplyToSelectedNotes(
        [pScore](QV::CNoteHead* pNote, int) {
            if (pNote->GetIncomingTie() != nullptr || pNote->GetOutgoingTie() != nullptr)
                return TRUE;
            // The next note of the pitch that begins where this one ends, in any voice.
            QV::CNoteHead* pPartner = nullptr;
            const QV::CLocation end = pNote->GetEngraveLocation();
            // The note's own voice is asked first, so a partner there wins over one elsewhere; the
            // lookup with 3 comes only when the first finds nothing. Measure, offset and pitch
            // must match in both.
            for (int v : {pNote->GetVoice(), 3}) {
                pPartner = pScore->FindNoteHead(pNote->GetStaffContext(), end.m_nMeasure,
                                                end.m_offset, pNote->GetPitch(), v);
                if (pPartner != nullptr)
                    break;
            }
            // The later note takes the tie from the earlier one.
            if (pPartner != nullptr && pPartner != pNote)
                pPartner->AddTieTo(pNote, TRUE);
            return TRUE;
        },
        0, "Add Tie", 0);
}

// Replaces the selected notes by notes that all begin with the first selected one and last until
// the latest end among them. They take the first note's voice, but each keeps its own staff,
// pitch, velocities and played times.
void CNoteTool::MakeChord() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    const std::vector<QV::CNoteHead*> notes = GetSelectedNoteHeads();
    if (pView == nullptr || pScore == nullptr || notes.size() < 2)
        return;
    QV::CTrack* pTrack = notes.front()->GetStaffContext();
    QV::CConductor* pConductor = pTrack->GetConductor();
    const QV::CLocation start = notes.front()->GetLocation();
    const int nVoice = notes.front()->GetVoice();
    QV::CLocation end = notes.front()->GetEngraveLocation();
    // The first note sets the start and the longest reach sets the end. If it begins at tick 0 and
    // ends at 480 while another ends at 960, every note of the chord gets 960.
    for (QV::CNoteHead* p : notes) {
        if (end < p->GetEngraveLocation())
            end = p->GetEngraveLocation();
    }
    const int nAttack = pConductor->GetAbsoluteTicks(start);
    const int nDuration = pConductor->GetAbsoluteTicks(end) - nAttack;
    // Notes selected in an order that leaves no positive length are refused before the command
    // begins, so nothing is removed.
    if (nDuration < 1)
        return;
    // What the new notes need is copied out before the old ones are unlinked, because the old
    // notes are not to be read after that.
    struct Kept {
        QV::CTrack* pTrack;
        int nPitch, nVelocity, nReleaseVelocity, nAttack, nRelease;
    };
    std::vector<Kept> kept;
    for (QV::CNoteHead* p : notes) {
        kept.push_back(Kept{p->GetStaffContext(), p->GetPitch(), p->GetVelocity(),
                            p->GetReleaseVelocity(), p->GetAttackTime(), p->GetReleaseTime()});
    }
    if (!pView->BeginCommand("Make Chord", 0, FALSE, TRUE))
        return;
    try {
        // The selection refers to the notes about to go, so it is emptied before they are
        // unlinked.
        pScore->ClearSelection(FALSE);
        for (QV::CNoteHead* p : notes)
            p->OnUnlink();
        for (const Kept& k : kept) {
            // A note that cannot be added gives null rather than an exception. Throwing here sends
            // it to the same handler as the errors the engine throws, so the loop stops at the
            // first failure.
            if (k.pTrack->AddNoteWithEngraving(start, nDuration, 0, 0, nVoice, true, k.nPitch,
                                               k.nVelocity, k.nReleaseVelocity, k.nAttack,
                                               k.nRelease, false, nullptr) == nullptr)
                QV::ThrowNotationError(QV::GetLastError(nullptr), "");
        }
    } catch (const QV::CNotationException& e) {
        QV::SetLastError(e.GetCode(), e.GetText().c_str());
        GetMainFrame()->ShowEngineError();
        pScore->CloseCommand(-1);
        return;
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    // The old selection is gone, so the new chord is selected, ready for the next command. It is
    // looked up on the first note's staff only; notes remade on other staves are not selected.
    if (QV::CChord* pChord =
            pScore->FindChord(pTrack, start.m_nMeasure, start.m_offset, nVoice)) {
        pScore->SelectNotation(pChord, FALSE);
    }
}

// Removes the selected notes in one undo step. The list is taken before the command begins and
// also supplies the number for the status bar, where a chord of three counts as three notes.
void CNoteTool::DeleteNotes() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    const std::vector<QV::CNoteHead*> notes = GetSelectedNoteHeads();
    if (notes.empty())
        return;
    if (!pView->BeginCommand("Delete Note", 0, FALSE, TRUE))
        return;
    // The lock is held while the notes are unlinked and lifted before ClearSelection, which then
    // empties the selection in one go. The two calls must stay paired.
    pScore->GetSelection()->SetRemovalLock(TRUE);
    // Ordinary notes first, grace notes after.
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (QV::CNoteHead* p : notes) {
            // The test is made again in both passes, so the note pointers must stay readable after
            // OnUnlink. A note without a chord counts as ordinary: it goes in the first pass and
            // is passed over in the second.
            const bool bGrace = p->GetChord() != nullptr && p->GetChord()->IsGrace();
            if (bGrace == (nPass == 1))
                p->OnUnlink();
        }
    }
    pScore->GetSelection()->SetRemovalLock(FALSE);
    pScore->ClearSelection(FALSE);
    pScore->UpdateNotation(-1, TRUE, 0);
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->UpdatePalettesForTool(this);
    // The status bar says what went.
    if (CMainFrame* pFrame = GetMainFrame(); pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->SetStatusText("Deleted " + std::to_string(notes.size()) +
                                              (notes.size() == 1 ? " note" : " notes"));
}

void CNoteTool::DeleteSelection() {
    // Selected notes go first, and anything else selected with them is then not handed to the base
    // class. A selection without note heads, such as rests alone, is left to the base tool.
    if (!GetSelectedNoteHeads().empty()) {
        DeleteNotes();
        return;
    }
    CTableTool::DeleteSelection();
}
