// The note tool: the program's main editing tool and the one current when it starts. In add
// mode a click (or Ins) adds a note of the chosen value, dots, tuplet and voice at the
// snapped place and pitch under the cursor, with a red ghost note showing where; notes can
// be entered one after the other (sequential entry) or notes sounding across a place cut
// there. On selected notes its commands change pitch, spelling, staff, value, dots, tuplets,
// voice, ties, head shape, loudness and timing, each as one undo step that a repetition of
// the same command on the same selection continues.
#pragma once

#include "app/tools/TableTool.h"
#include "engine/song/music/Location.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace QV {
class CChord;
class CNoteHead;
class CNoteHeadPtr;
class CStaff;
class CTrack;
class CTrackMeasureZone;
} // namespace QV

// ---- The note tool's commands
inline constexpr UINT ID_NOTE_VALUE_FIRST = 10000; // value = id - 10000 ticks
inline constexpr UINT ID_NOTE_VALUE_LAST = 19999;
inline constexpr UINT ID_DOT_SINGLE = 34728;
inline constexpr UINT ID_DOT_NONE = 34730;
inline constexpr UINT ID_DOT_DOUBLE = 34731;
inline constexpr UINT ID_TUPLET_TRIPLET = 34733;
inline constexpr UINT ID_TUPLET_QUINTUPLET = 34734;
inline constexpr UINT ID_TUPLET_NONE = 34735;
inline constexpr UINT ID_TUPLET_DOUBLE_FIRST = 34736;
inline constexpr UINT ID_VOICE_SINGLE = 34704;
inline constexpr UINT ID_VOICE_UPPER = 34705;
inline constexpr UINT ID_VOICE_LOWER = 34706;
inline constexpr UINT ID_VOICE_SINGLE2 = 42250;
inline constexpr UINT ID_VOICE_LOWER2 = 42252;
inline constexpr UINT ID_ADD_NOTE_HINT = 32825;
inline constexpr UINT ID_SEQUENTIAL_ENTRY = 42855;
inline constexpr UINT ID_CUT_DURATIONS = 42856;
inline constexpr UINT ID_NOTE_RULER_INTERVAL = 42882;
// The ruler palette's spacing buttons: the view's spread and narrow commands.
inline constexpr UINT ID_RULER_MARKS_SPREAD = 42885;
inline constexpr UINT ID_RULER_MARKS_CLOSER = 42886;
inline constexpr UINT ID_PITCH_RAISE = 32939;
inline constexpr UINT ID_PITCH_LOWER = 32940;
inline constexpr UINT ID_PITCH_OCTAVE_UP = 42993;
inline constexpr UINT ID_PITCH_OCTAVE_DOWN = 42994;
inline constexpr UINT ID_LOUDER = 41012;
inline constexpr UINT ID_SOFTER = 41013;
inline constexpr UINT ID_ADD_TIE = 34747;
inline constexpr UINT ID_MAKE_CHORD = 43899;
inline constexpr UINT ID_DELETE_NOTE = 35055;
inline constexpr UINT ID_HEAD_NORMAL = 43053;
inline constexpr UINT ID_ADD_COURTESY = 42789;
inline constexpr UINT ID_REMOVE_COURTESY = 42790;
inline constexpr UINT ID_STAFF_UP = 32944;
inline constexpr UINT ID_STAFF_DOWN = 32945;
inline constexpr UINT ID_SPELLING_UP = 32941;
inline constexpr UINT ID_LOCK_TIMING = 43070;
inline constexpr UINT ID_APPLY_ADJUSTMENTS = 42406;
inline constexpr UINT ID_SAVE_ADJUSTMENT = 42408;
inline constexpr UINT ID_SPELLING_DOWN = 32942;
inline constexpr UINT ID_DIVIDE_TUPLET = 34714;
inline constexpr UINT ID_JOIN_TUPLETS = 34715;
inline constexpr UINT ID_NOTES_TO_REGION = 42401;
// The code of the normal note head.
inline constexpr int kNormalHeadShape = 13107;

// The note values' palette and the ruler palette of sequential and cut entry.
inline constexpr UINT kNotesValuePalette = 128;
inline constexpr UINT kRulerPalette = 1790;

// The one velocity given to the selected notes (1 to 127), starting from their average; the
// dialogs' side answers through the hook, without one the request is cancelled.
class CNoteVelocityRequest {
public:
    int DoModal();
    int m_nVelocity = 64;
    static std::function<int(CNoteVelocityRequest&)> s_hook;
};

// Entry modes.
enum : int { kEntrySequential = 0, kEntryCut = 1, kEntryNormal = 3 };

// Edit kinds of the note tool's commands over the selected notes (the low bits of the undo
// merge key); with bit 4096 an edit never continues an earlier one.
inline constexpr int kEditNeverContinues = 4096;
inline constexpr int kEditPitch = 120;
inline constexpr int kEditFlat = 135;
inline constexpr int kEditLoudness = 201;
inline constexpr int kEditContrast = 202;
inline constexpr int kEditCrescendo = 203;
inline constexpr int kEditSpelling = 121;
inline constexpr int kEditStaff = 122;
inline constexpr int kEditDuration = 310;

class CNoteTool : public CTableTool {
public:
    explicit CNoteTool(CMainFrame* pFrame);
    ~CNoteTool() override;

    // ---- The entry settings
    int GetChosenValue() const { return m_nValue; }
    int GetChosenDots() const { return m_nDots; }
    int GetChosenTuplet() const { return m_nTuplet; }
    BOOL IsDoubleFirstMember() const { return m_bDoubleFirst; }
    int GetChosenDuration(int* pTuplet) const;
    void GetDurationSettings(int* pValue, int* pDots, int* pTuplet) const;
    int GetEntryGridDuration() const;
    int GetEntryGridValue() const { return m_nGridValue; }
    int GetEntryGridTuplet() const { return m_nGridTuplet; }
    int GetEntryMode() const { return m_nEntryMode; }
    // The voice for new notes and rests (0 single, 1 upper, 2 lower), shared by the tools.
    static int GetEntryVoice();
    static void SetEntryVoice(int nVoice);

    // The entry cursor: the staff (its track), measure and time under the mouse in add mode,
    // one for the program; the track is null until the first move and after the cursor
    // went to another view.
    struct EntryCursor {
        QV::CTrack* pTrack = nullptr;
        int nMeasure = 0;
        QV::TIMEVALUE time;
    };
    static const EntryCursor& GetEntryCursor();

    // ---- The tool's operations
    void GetSelectableClasses(std::vector<const CRuntimeClass*>& list) override;
    BOOL Activate(CMainFrame* pFrame) override;
    BOOL HitTest(int x, int y, CQLView* pView, QV::CDurevaDC* pDC, int o1, int o2, int o3, int o4,
                 int o5, int o6, int o7) override;
    BOOL CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) override;
    BOOL WantsActivation() override;
    BOOL IsPaletteCommand(UINT nCmd) override;
    BOOL IsNotPaletteCommand(UINT nCmd) override;
    UINT GetMenuID() override;
    BOOL CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) override;
    // In add mode while the grace-note palette shows, else while the selection holds only
    // grace notes, the tool stands as the grace-note tool's notes ("Grace Note").
    BOOL IsGraceNoteMode() const;
    // The tools that hand back to the note tool: the selection filter stands for notes.
    void ResetToAddNotes();
    std::string GetName(BOOL bWithAmpersand) override;
    const CKeyCommand* GetKeyCommandTable(int* pCount) override;
    BOOL OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) override;
    BOOL OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnLButtonUp(CQLView* pView, UINT nFlags, int x, int y) override;
    BOOL OnMouseMove(CQLView* pView, UINT nFlags, int x, int y) override;
    void AdjustMovePoint(POINT* pPoint) override;
    // A drag of selected notes in select mode changes their pitch ("DragNotePitches" on):
    // the selection is note heads only.
    BOOL CanDragSelection() override;
    void GetMoveUndoName(std::string& name) override { name = "Change Pitch"; }
    BOOL DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                      BOOL bMeasureOnly) override;
    // The feedback gone for good (the pointer off the staves or out of the view, the tool
    // deactivated) takes the note ruler with it; the entry cursor stays where it was.
    void RemoveHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, BOOL bShowCursor) override;
    void DeleteSelection() override;
    void OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) override;
    void OnEnterAddMode() override;
    void OnLeaveAddMode() override;
    void OnLeaveSelectMode() override;
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override;

    // ---- The note ruler on the entry cursor's measure (add mode, with the ruler setting on)
    void ShowNoteRuler(QV::CScore* pScore, CQLView* pView);
    void HideNoteRuler(QV::CScore* pScore, CQLView* pView);

    // ---- Entry
    // The note tool's hit test at the point: the snap grid, the preferred staff.
    BOOL HitTestForEntry(int x, int y, CQLView* pView, QV::CDurevaDC* pDC);
    // Adds the note of the settings at the last hit (inside an open command); FALSE with
    // the engine's error set when refused.
    BOOL AddNoteAtHit();
    // Sequential entry: the note at the hit lasts until the next note of the voice.
    BOOL StepTimeAddNote();
    // The same for a pitch of the MIDI keyboard (step-time entry).
    BOOL StepTimeAddNote(int nPitch);
    BOOL IsSequentialEntry() const { return m_nEntryMode == kEntrySequential; }
    // Step-time entry's place under the point (the view's device pixels), on the entry
    // grid: the staff's track, the location and the voice. FALSE without one.
    BOOL HitTestForStepTime(CQLView* pView, QV::CDurevaDC* pDC, POINT point,
                            QV::CTrack*& pTrack, QV::CLocation& location, int& nVoice);
    BOOL IsDraggingPitch() const { return m_bCapture; }
    // The setting "DragNotePitches"; s_nDragNotePitches 0 or 1 stands for it where the
    // program has no application object (the tests), -1 reads the application's.
    static BOOL DragsNotePitches();
    static int s_nDragNotePitches;
    BOOL IsDraggingSelectedPitch() const { return m_bCapture && m_bSelectDrag; }
    int GetShortestCut() const { return m_nShortestCut; }

    // ---- Commands
    void OnNoteValue(UINT nID);
    void OnDots(UINT nID);
    void OnTuplet(UINT nID);
    void OnVoice(UINT nID);
    void OnSequentialEntry();
    void OnCutDurations();
    void OnUpdateNoteValue(CCmdUI* pCmdUI);
    void OnUpdateDots(CCmdUI* pCmdUI);
    void OnUpdateTuplet(CCmdUI* pCmdUI);
    void OnUpdateVoice(CCmdUI* pCmdUI);

    // Runs the edit over every selected note head as one command of the kind: a repetition
    // of the kind on the same selection continues the last step. The callback answers
    // FALSE to refuse (the command is then rolled back and the engine's error shown).
    using NoteEdit = std::function<BOOL(QV::CNoteHead* pNote, int nDelta)>;
    BOOL ApplyToSelectedNotes(const NoteEdit& edit, int nKind, const char* pszLabel, int nDelta);
    // Raises or lowers the selected notes by the semitones; the selection follows each note
    // to the pitch it actually took.
    void StepPitch(int nDelta);
    // Adds the delta to every selected note's velocity, within 1..127.
    void StepLoudness(int nDelta);
    void SetDurationOfSelection(int nValue, int nDots, BOOL bValueCommand, BOOL bDotCommand);
    void ChangeVoiceOfSelection(int nVoice);
    void AddTieToSelection();
    void MakeChord();
    void SetHeadShapeOfSelection(UINT nID);
    // The pitch the note's staff position has with the accidental (1 sharp, 2 double sharp,
    // 3 natural, 4 flat, 5 double flat, 16 none: as the key and the measure give it), and
    // the scale step of its letter in the key.
    static int PitchForAccidental(QV::CNoteHead* pNote, int nAccidental, int* pScaleStep);
    void SetAccidentalOfSelection(int nAccidental);
    // The spelling index one letter up (or down), 6 going on to 0 and 0 back to 6.
    static int NextSpelling(int nSpelling, int nDirection);
    void StepSpelling(int nDirection);
    void MoveSelectionToAdjacentStaff(BOOL bDown);
    // The head glyph of a shape command (the normal head's code for 43053 and others).
    static int HeadGlyphOfCommand(UINT nID);
    // The length of the ghost note drawn while a selected note's pitch is dragged, from
    // the value index of its tied length (0 a quarter, one more per halving).
    static int GhostLengthOfValueIndex(int nValueIndex);
    void DeleteNotes();
    // The zone of the first selected note's (or rest's) voice that holds its time, or null.
    QV::CTrackMeasureZone* ZoneOfFirstSelected() const;
    // "Divide Tuplet in Two" and "Combine Two Tuplets into One" on that zone.
    void DivideTupletOfSelection();
    void JoinTupletsOfSelection();
    // The selected notes and rests become the view's range, staff by staff (no undo step).
    void ConvertSelectionToRegion();
    // The notes the selection stands for (chords give their note heads), in order.
    std::vector<QV::CNoteHead*> GetSelectedNoteHeads() const;
    // The census of the selected notes' values, dots and tuplets.
    struct Census {
        int nCount = 0;
        int nFirstValue = 0, nFirstDots = 0, nFirstTuplet = 0;
        BOOL bValuesDiffer = FALSE, bDotsDiffer = FALSE, bTupletsDiffer = FALSE;
        unsigned nValues = 0;  // bit k: 1920 >> k occurs
        unsigned nDots = 0;    // bit d: d dots occur
        unsigned nTuplets = 0; // bit 0 none, 1 triplet, 2 quintuplet
    };
    const Census& GetCensus() const { return m_census; }

    // ---- Timing
    // The piano roll's mode (0 edit as-durevad, 1 as-performed, 2 both, 3 hidden), as the
    // frame tells it; the edits move the times it says.
    static void SetPianoRollMode(int nMode);
    static int GetPianoRollMode();
    // 0 written times only, 1 played times only, 2 or 3 both (0 with the piano roll hidden
    // and a selected note whose played timing is locked).
    int GetTimingEditTarget() const;
    static int GetPerformedEditMode();
    // The grid the written times move on, from the shortest selected note's length.
    static int TimingGridOfDuration(int nShortest);
    struct NoteTimes {
        int nAttack = 0, nRelease = 0; // written, song ticks
        int pAttack = 0, pRelease = 0; // played
    };
    static NoteTimes GetNoteTimes(QV::CNoteHead* pNote);
    // Family 0 attack, 1 duration, 2 the whole note, by the step (negative: left).
    void MoveTiming(int nFamily, int nStep);
    void SnapTiming(BOOL bAttack, BOOL bRelease);
    void ShowTimingInfo();
    // Locks the played timing of the selected notes when one is free, else frees them all.
    void ToggleTimingLock();
    // The song's duration adjustments set the played releases of the selected notes.
    void ApplyDurationAdjustments();
    // "sda": the song's duration adjustments learn from the view's range, else from the
    // selected notes (an undo step of its own).
    void SaveDurationAdjustment();
    // The menu text of a timing move (32880 to 32883, 32955, 32956) in the piano roll's
    // mode, or null for another command.
    static const char* TimingMenuTextOf(UINT nID, int nPianoRollMode);
    void OnUpdateTimingCommand(CCmdUI* pCmdUI);

    // ---- Loudness
    // A selected note as the loudness edits know it across re-engraving.
    struct LoudnessNote {
        QV::CTrack* pTrack = nullptr;
        int nTime = 0; // song ticks of its written attack
        int nPitch = 0;
        int nVoice = 0;
        bool operator<(const LoudnessNote& o) const {
            return std::tie(pTrack, nTime, nPitch, nVoice) <
                   std::tie(o.pTrack, o.nTime, o.nPitch, o.nVoice);
        }
    };
    struct LoudnessStatistics {
        int nAverage = 0, nHighest = 0, nLowest = 0, nContrast = 0, nCrescendo = 0, nCount = 0;
        int nGroups = 0; // one per distinct time
        double a = 0, b = 0; // the line through the chords' loudest notes
        int nFirstTime = 0, nLastTime = 0;
        std::map<LoudnessNote, int> base; // the velocities when stored
    };
    // FALSE when no note head is selected; with bStore the edits start from these values.
    BOOL ComputeLoudnessStatistics(BOOL bStore, LoudnessStatistics* pStats);
    void ShowLoudnessInfo();
    // The tip mode: which information about the selected notes the status bar shows (0
    // none, 1 loudness, 2 attack and release timing). In mode 1 the views draw each
    // note's velocity.
    int GetTipMode() const { return m_nTipMode; }
    void SetTipMode(int nMode) { m_nTipMode = nMode; }
    // Sets the tip mode, shows its information and redraws the view; nothing while the
    // song plays.
    void RefreshStatusInfo(int nMode);
    // Loudness in tip mode 1, timing in tip mode 2 or while the piano roll shows, else
    // the status text cleared.
    void ShowSelectedNotesInfo();
    void ShapeCrescendo(int nDirection);
    void ChangeContrast(BOOL bIncrease);
    void SetLoudnessToAverage();
    // "Set Note Velocity": one velocity, asked for, for every selected note.
    void SetConstantVelocity();
    void SaveLoudnessForNewNotes();
    void CollectSelectionDurations();

private:
    void RegisterCommands();
    // Opens "Add Note" (or its sequential form), adds the note at the hit and closes the
    // command; the engine's error shows in the status bar when refused.
    BOOL AddNoteCommand(CQLView* pView, int nKind);
    void AuditionHit();
    void RestoreEntryGrid();
    void SaveEntryGridForTuplet();
    // Moves the mouse cursor in the view (device units) and redraws the ghost note there.
    void MoveEntryCursor(CQLView* pView, POINT point);
    BOOL MoveEntryCursorByGrid(CQLView* pView, BOOL bForward);
    // After a command over the selection: the census, the note locators.
    void AfterNoteEdit(int nKind);
    BOOL ChangeTupletZone(const char* pszLabel, BOOL bJoin);
    // The select-mode pitch drag: a press on a selected note head starts it; the release
    // moves every selected note by the staff steps the cursor went, the pressed one to the
    // pitch under the cursor, in one "Change Pitch" step that keeps the selection.
    BOOL BeginPitchDrag(CQLView* pView, int x, int y);
    void EndPitchDrag(CQLView* pView, int y);
    // The staff step under the window y on the dragged note's staff; FALSE off it. The
    // drawing context may be null (one of its own then).
    BOOL DragStaffPositionAt(CQLView* pView, QV::CDurevaDC* pDC, int y, int* pStaffPosition);

    int m_nValue = 480;
    int m_nDots = 0;
    int m_nTuplet = 0;
    BOOL m_bDoubleFirst = FALSE;
    int m_nGridValue = 240;
    int m_nGridTuplet = 0;
    BOOL m_bGridSaved = FALSE;
    int m_nSavedGridValue = 240;
    int m_nSavedGridTuplet = 0;
    int m_nEntryMode = kEntryNormal;
    int m_nModeBeforeCut = kEntryNormal;
    int m_nShortestCut = 0;
    QV::CTrack* m_pPreferredTrack = nullptr;
    int m_nTipMode = 0;

    // The pitch drag of a new note.
    BOOL m_bCapture = FALSE;
    int m_nDragPitch = 0;
    int m_nLastAuditioned = 0;
    int m_nDragX = 0;
    CToolHitRecord m_dragHit;
    // The select-mode drag of selected notes (with m_bCapture): the pressed note's staff
    // step and its tied length, which the ghost note shows.
    BOOL m_bSelectDrag = FALSE;
    int m_nDragStartPosition = 0;
    int m_nDragGhostLength = 480;

    LoudnessNote LoudnessKeyOf(QV::CNoteHead* pNote) const;
    BOOL IsNewLoudnessStep(int nKind) const;
    int BaseVelocity(QV::CNoteHead* pNote) const;
    void ApplyContrast(int nTarget, BOOL bIncrease);

    Census m_census;
    LoudnessStatistics m_loudness;
};

// The note tool of the frame's tool manager, or null.
CNoteTool* GetNoteToolOf(CToolMgr* pMgr);

// Step-time entry in the edition view takes its place under the mouse pointer and its note
// value from the frame's note tool.
void InstallStepTimeEntry();
