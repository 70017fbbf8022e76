// The edition view: the score view the program makes for a song. It draws the notation of
// the page; the editing tools' mouse dispatch joins it with the editing commands.
#pragma once

#include "app/shell/services/MidiNoteIndicator.h"
#include "app/view/QLView.h"
#include "app/view/ViewStepTime.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <functional>

namespace QV {
class CChord;
class CEventNoteOn;
class CTranscriptionOptions;
} // namespace QV

#include <memory>
#include <string>
#include <vector>

class CTunewrightView : public CQLView, public CMidiNoteOnOffIndicatorWnd {
public:
    CTunewrightView();
    ~CTunewrightView() override;

    // ---- The note indicator
    // The view with the focus is the window the MIDI system posts its note messages to:
    // played notes reach step-time entry and every other registered window through it.
    void* GetIndicatorWindow() override { return GetSafeHwnd(); }
    // Leaves the note indicator's list before the score view's own handling.
    void OnDestroy() override;
    // In add mode a new picture leaves the current tool's hover feedback nothing to put back.
    void OnDraw(CDC* pDC) override;

    // ---- Recording staves for one or two hands
    // Prepares one or two empty staves at the bottom of the score and selects them: without
    // a region, the last two staves when both are empty, else new staves after the last
    // (two when the last staff has notes); a region of staves that is not a two-hand region
    // grows to the visible staff after its first (a new staff with its sound when there is
    // none); a two-hand region shrinks to its first staff, its second staff deleted when it
    // has no notes.
    void ToggleRecordHands() override;
    // The region is complete and ends on the visible staff after its first staff.
    BOOL IsTwoHandRegion() const override;

    // The page's notation, clipped to the rectangle (logical units; null: all of it).
    void DrawPage(QV::CPage* pPage, QV::CDurevaDC* pDC, const RECT* pClip, int nFlags) override;
    // The graph drawn over the staves: the event class and sub-kind the frame's graph view
    // shows (null and 0 while it is off) and, for key pressure, the pitch of the first
    // selected note head (-1 with none).
    void GetGraphOverlay(const CRuntimeClass*& pClass, int& nKey, int& nPitch) const;
    int GetSelectionMeasure() const override;
    void Relayout(int nFromMeasure, int nFlag, BOOL bKeepPosition) override;

    // ---- Recording a take (TunewrightRecording.cpp)
    // A take into the first staff's track, or with a second track into both hands' (the
    // first the upper), from the start location: the command "Recording" opens, the notes
    // gather in a track of the take's own song, the input window drains the ring into it.
    // bMetronome: the recording's metronome; without it, a take into an empty song keeps
    // its own tempo (free tempo). FALSE when the view cannot record now.
    BOOL StartRecordingTake(QV::CTrack* pFirst, QV::CTrack* pSecond,
                            const QV::CLocation& start, BOOL bMetronome);
    // Ends the take: the raw take saved as "recordng.mid", transcribed, split between the
    // hands for two staves, and copied into the staves' tracks; the command ends. 1 when the
    // take went into the song, 0 when nothing was played (the command and the measures the
    // take added are gone), -1 when the engine refused (all rolled back; the status bar
    // says why).
    int StopRecordingTake();
    // A tick at or past the song's last measure: measures of the last one's meter up to
    // the tick's measure + 8, the viewed range to + 7.
    void ExtendSongForRecording(int nTick) override;
    // A note's tick extends the song as the playing position does (not in free time, whose
    // notes keep milliseconds: the playing position extends it then).
    void ShowRecordedNote(int nTime) override;
    // The take's own playback ended (a stop of an earlier playback leaves the take alone).
    void EndRecordingOnStop() override;
    // One red box over the owner staff of the note, from its start to the end given, else
    // to its release, else a sixteenth on (still held). FALSE when nothing was drawn.
    BOOL DrawRecordedNote(QV::CDurevaDC* pDC, QV::CEventNoteOn* pNote,
                          const QV::CLocation* pEnd);
    // The boxes of the take's notes from the current page on (after the page's drawing).
    void DrawRecordedNotes(QV::CDurevaDC* pDC);
    // While a take runs, the boxes of its notes still held, each up to the playing
    // position (the playing position's report calls it).
    void RedrawSoundingRecordedNotes(const QV::CLocation& position) override;
    // The boxes of the take's held notes up to the location; the number drawn.
    int DrawSoundingRecordedNotes(QV::CDurevaDC* pDC, const QV::CLocation& position);
    // The playing position goes to the take's start less the song's count-in for playback,
    // not before the first measure.
    void ShowRecordStart();
    BOOL IsFreeTempoTake() const;
    // The channel the take records and echoes on: the record staff's own, or for a staff
    // of the automatic channel one that no track of its device uses (-1 without a take).
    int GetTakeChannel() const;
    // The key the last take was transcribed in: the record staff's key where the take
    // started, or found from the notes (accidentals -1) when the song had no notes.
    const QV::KEYSIG& GetTakeTranscriptionKey() const { return m_takeKey; }
    // The track the take's notes gather in (null without a take).
    QV::CTrack* GetTakeTrack() const;
    const std::string& GetRecordingFile() const { return m_strRecordingFile; }
    // The record command: a take into the chosen staves (ChooseRecordStaves) from the
    // region's start (else the playing position's measure), the song playing with the
    // count-in; or the take's end.
    void ToggleRecordingTake();
    // A take into the staves of the region, with the metronome that the frame keeps for
    // recording, its playback started. FALSE when no take started (the song unchanged).
    BOOL StartRecording();
    using CQLView::StartRecording;
    // The staves of the take, in the open command: with a region, its staves when they
    // are one staff, two neighbouring staves of one kind or single-line drum staves only
    // (else a message and FALSE); without one, the last staff, or a new staff after it
    // when it has notes (selected as the region).
    BOOL ChooseRecordStaves(std::vector<QV::CTrack*>& staves);
    // The take's playback: from the take's start less the song's recording count-in, with
    // the recording's metronome (the count-in clicks when the song asks for it even with
    // the metronome off); the end of this playback ends the take. FALSE when it did not
    // start.
    BOOL StartRecordingPlayback();

    // ---- Step-time entry (ViewStepTime.cpp)
    static constexpr int kStepTimeCommandKind = 400;
    // A note message from the MIDI input in step-time mode: when the last key goes up,
    // the chord of the keys played is added at the step's place with the chosen value,
    // and the place moves on by it. The notes added (0 while the chord is not complete or
    // there is no place), -1 when the engine refused.
    int OnStepTimeNote(DWORD dwMessage);
    // The place of the next step (the note tool's hit test decides it when installed).
    void SetStepTimePlace(QV::CTrack* pTrack, const QV::CLocation& location);
    const QV::CLocation& GetStepTimeLocation() const { return m_stepLocation; }
    const CStepTimeChord& GetStepTimeChord() const { return m_stepChord; }
    // The note tool's: the staff and place under the mouse pointer (FALSE: none), and the
    // chosen note value in ticks (a quarter without it).
    static std::function<BOOL(CTunewrightView*, QV::CTrack*&, QV::CLocation&, int& nVoice)>
        s_stepTimeHitTest;
    static std::function<int()> s_stepTimeDuration;
    // The note tool's sequential entry: whether it is on, and the note of the pitch added
    // by the tool at the place of its last hit (lasting to the next note of the voice);
    // FALSE with the engine's error set when refused.
    static std::function<BOOL()> s_stepTimeSequential;
    static std::function<BOOL(int nPitch)> s_stepTimeAddSequential;
    // Sets the mouse pointer on the first selected object, on its page: a chord at its top
    // note head; a rest at the start of its measure on the measure's time there, at the
    // height of the neighbouring note. Remembered as the step's pointer; FALSE when nothing
    // is selected.
    BOOL MovePointerToSelection();
    // Where the last step put the mouse pointer (screen pixels; 0, 0 none).
    POINT GetStepTimePointer() const { return m_stepPointer; }

protected:
    // Registers as the note indicator, then the score view's focus handling.
    void focusInEvent(QFocusEvent* pEvent) override;

private:
    // Unregisters from the note indicator's list when registered.
    void LeaveNoteIndicators();
    CStepTimeChord m_stepChord;
    QV::CTrack* m_pStepTrack = nullptr;
    QV::CLocation m_stepLocation;
    POINT m_stepPointer{0, 0};
    int m_nStepVoice = 0;
    // The chord or rest at the step's place, in its voice or else in any, becomes the
    // selection, showing where the next chord goes.
    BOOL SelectChordAtStep(QV::CTrack* pTrack, const QV::CLocation& location, int nVoice);
    // The chord or rest that starts at the place, in the voice or else in any; null none.
    QV::CChord* FindChordAtStep(QV::CTrack* pTrack, const QV::CLocation& location,
                                int nVoice) const;
    // Takes that chord out of the selection without deselecting it (no highlight or
    // listener is told): the step's notes replace it.
    void UnlinkChordAtStep(QV::CTrack* pTrack, const QV::CLocation& location, int nVoice);
    // Sets the mouse pointer on the time of the next step, at the height it stood at over
    // the staff (on the step's system when the step moves to another).
    void MovePointerToStep(QV::CTrack* pTrack, const QV::CLocation& from,
                           const QV::CLocation& to);
    struct CRecordTake;
    BOOL SaveRecordingFile();
    void MergeRecording(QV::CTrack* pFirst, QV::CTrack* pSecond);
    void MergeFreeTempoTake(QV::CTrack* pFirst, QV::CTrack* pSecond,
                            QV::CTranscriptionOptions& options);
    std::unique_ptr<CRecordTake> m_pTake;
    // StartRecording has the command "Recording" open for the take.
    bool m_bRecordCommandOpen = false;
    // The staff that ChooseRecordStaves added in the open command (null none).
    QV::CTrack* m_pAddedRecordTrack = nullptr;
    // Rolls the command "Recording" back and lays the score out again.
    void RollBackRecording();
    std::string m_strRecordingFile;
    QV::KEYSIG m_takeKey{-1, 0};
    // Puts back the play-along sound that the take's sound stood in for.
    void RestorePlayAlongSound();
};

// Makes CTunewrightView the view of the score and MIDI document templates (the program
// calls it before its start-up registers the templates).
void InstallScoreView();
