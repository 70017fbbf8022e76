// The conductor: the first track of every song's track list. It holds the song's measures
// (conductor measures with their meters, barlines, repeats and endings), the tempo events
// and the song-wide events that are not notes (markers, chord names, pass-through meta
// events).
//
// Everything that turns a location into time goes through it: a location (measure index
// and offset) to a song tick and back, adding time across barlines, and the
// "measure/beat/tick" texts. Past the last measure, measures of the last measure's length
// follow (1920 ticks each when the song has none).
//
// It also carries the changes of the whole song's measure structure: inserting, deleting,
// splitting and joining measures and re-barring a range under a new meter. They move the
// conductor's measures first, then each track's events and track measures, then the
// branch instructions, the final barline, the viewed range and the bracket lists.
#pragma once

#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"

#include <string>

namespace QV {

class CConductorMeasure;
class CConductorMeasureArray;
class CEngraveBarline;
class CEngraveBracketList;
class CListTieReConnect;
class CPlaySegmentList;

// The tempo when the song has no tempo event: microseconds per quarter note.
inline constexpr int kDefaultTempo = 500000;
// The end of a tempo range that reaches to the end of the song.
inline constexpr int kNoTickLimit = 1073741823;

class CConductor : public CTrack {
    DECLARE_SERIAL(CConductor)
public:
    // For loading: the track defaults, muted.
    CConductor();
    // A muted track without initial controllers, with a conductor measure array.
    CConductor(CUndoManager* pUndo, CTrackList* pTrackList);

    // ---- Track operations
    // Empties the stream and the measures, whatever the flags say.
    void Reset(CUndoManager* pUndo, bool bNewEventStream, bool bNewMeasureArray) override;
    // The keys of the measures, then every measure of the range in every track is marked
    // for engraving.
    void Transpose(CUndoManager* pUndo, int nSemitones, int nFirst, int nLast) override;
    bool IsConductor() const override { return true; }
    // Skips note-on and note-off events.
    CEvent* GetNextEvent(CEvent* pEvent) const override;
    // The conductor measure. Past the end, with bCreate, measures of the last meter (4/4
    // when there is none) are appended up to it and the final barline moves to the new
    // last measure.
    CTrackMeasure* GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate) override;

    // With both kinds the stream is emptied, else the tempo events or all other events
    // are deleted; with bNewMeasures the measure array is replaced by an empty one.
    void ClearEvents(CUndoManager* pUndo, bool bTempo, bool bNonTempo, bool bNewMeasures);
    void DeleteTempoEvents(CUndoManager* pUndo);

    CConductorMeasureArray* GetConductorMeasures() const;
    // Null outside the array.
    CConductorMeasure* GetConductorMeasure(int nIndex) const;
    CConductorMeasure* GetConductorMeasure(int nIndex, CUndoManager* pUndo, bool bCreate);

    // ---- Measures and meters (reads clamp the index to the last measure)
    // The meter; *pChanged tells whether it differs from the previous measure's.
    void GetMeter(METER& meter, int nMeasure, bool* pChanged = nullptr) const;
    void GetBeamGrouping(METER& grouping, int nMeasure, bool* pChanged = nullptr) const;
    // 4/4 when there is no measure.
    void GetLastMeter(METER& meter) const;
    // The meter when it is one group of 1 to 4 beats, else the beam grouping.
    void GetBeamGroupingOrMeter(METER& meter, int nMeasure) const;
    // The first later measure with another meter; the measure count when none.
    int GetNextMeterChange(int nMeasure) const;
    TIMEVALUE GetMeasureLength(int nMeasure) const;
    // nCount measures of the meter (the last measure's, else 4/4) and the grouping (the
    // meter's default when none is given).
    void AppendMeasures(CUndoManager* pUndo, int nCount, bool bFinalBarline, const METER* pMeter,
                        const METER* pGrouping);
    // The same without a final barline and with the meter's default grouping.
    void AppendMeasures(CUndoManager* pUndo, int nCount, const METER* pMeter);
    // Grows the measure array to nNewCount.
    void AddMeasures(CUndoManager* pUndo, const METER& meter, const METER& grouping, int nNewCount,
                     bool bFinalBarline);
    // Gives the last measure the final barline; with bClearEarlier the nearest earlier one
    // loses its final barline, and with bOnlyIfMoved nothing happens when there was none.
    void EnsureFinalBarline(CUndoManager* pUndo, bool bOnlyIfMoved, bool bClearEarlier);
    void SetMeterOptionForMeasures(CUndoManager* pUndo, int nFirst, int nLast, int nValue);
    void SetMeasureGroupingOption(CUndoManager* pUndo, int nMeasure, int nValue);
    // The repeat and ending setters record with the song's undo manager.
    void SetStartRepeat(int nMeasure, bool bOn, bool bRebuild);
    void SetEndRepeat(int nMeasure, bool bOn, bool bRebuild);
    // The first measure from nFrom on that starts a repeat; the measure count when none.
    int FindNextStartRepeat(int nFrom, bool& bFound) const;
    void SetMeasureEnding(int nMeasure, int nEndingNumbers, int nSpan, int nOption,
                          bool bRebuildBranches);
    // Clears the measure's ending, or the ending that covers it.
    void ClearEnding(int nMeasure);
    // The measure whose ending covers this one, searching back to the start of its
    // repeat; -1 when none.
    int FindPrecedingEnding(int nMeasure) const;
    CEngraveBarline* GetEngraveBarline(int nMeasure, CUndoManager* pUndo, bool bCreate);
    CEngraveBracketList* GetEngraveBracketList(int nMeasure, CUndoManager* pUndo, bool bCreate);
    // From the last measure down to the first, the first bracket list found; null when
    // none or when nLast is before nFirst.
    CEngraveBracketList* FindEngraveBracketList(int nFirst, int nLast) const;
    // Every measure's adjustment barlines replaced by one at its start, and one more at
    // time 0 of the first measure.
    void SetAdjustmentBarlinesToCurrent(CUndoManager* pUndo);

    // ---- Layout marks
    void InvalidateAllMeasureLayouts(CUndoManager* pUndo);
    void InvalidateMeasureLayouts(CUndoManager* pUndo, int nFirst, int nLast);
    void ClearLayoutFlags();
    bool AnyMeasureNeedsLayout() const;
    void SetMeasuresNeedEngravingInAllTracks(int nFirst, int nLast);

    // ---- Location and time
    // An offset at the measure-end position counts as the start of the next measure, the
    // measure-start position as offset 0.
    int GetAbsoluteTicks(const CLocation& location) const;
    void TicksToLocation(int nTick, CLocation& location) const;
    int GetTicksBetween(const CLocation& a, const CLocation& b) const;
    // The location so many ticks later (the tick clamped at 0).
    CLocation AddTicksToLocation(const CLocation& location, int nTicks) const;
    // Whole measures are carried while the sum reaches the measure's length (the last
    // meter repeats past the end). The song must have a measure.
    CLocation AddTime(const CLocation& location, const TIMEVALUE& time) const;
    // Borrows from earlier measures; running before 0:0 is an assertion.
    CLocation SubtractTime(const CLocation& location, const TIMEVALUE& time) const;
    // The exact time from one location to a later one.
    TIMEVALUE GetTimeBetween(const CLocation& from, const CLocation& to) const;
    // The location moved by the grace offset of its time (as ticks); with bStayInMeasure
    // kept inside the location's measure.
    CLocation GetSoundingLocation(const CLocation& location, bool bStayInMeasure) const;
    // Offset 0 of measure m > 0 becomes the end of measure m - 1.
    CLocation ToEndOfPreviousMeasure(const CLocation& location) const;
    // The next beat's start, or backwards the current (or previous) beat's start.
    CLocation StepBeat(const CLocation& location, bool bBackwards) const;
    // The end of the last measure (0:0 when none).
    void GetEndLocation(CLocation& location) const;
    // The end of the last measure in ticks; 0 when none.
    int GetTotalTicks() const;
    // The ticks of the location (measure count, 0).
    int GetEndTick() const;
    // The latest last-event tick of all tracks.
    int GetSongEndTick() const;

    // ---- Location texts
    // The measure number (the song's first measure number plus the index), the beat from
    // 1 and the tick within the beat from 0. With bAtEndOfPrevious, a location at or
    // before the start of a measure after the first is the last tick of the measure
    // before.
    void LocationToMeasureBeatTick(const CLocation& location, int& nMeasure, int& nBeat, int& nTick,
                                   bool bAtEndOfPrevious) const;
    // The caller's format with the three numbers.
    void FormatLocation(std::string& text, const CLocation& location, const char* format) const;
    // The offset is clamped to the measure; the last tick of a measure gives the start of
    // the next one.
    void MeasureBeatTickToLocation(int nMeasure, int nBeat, int nTick, CLocation& location) const;
    // "measure/beat/tick" (':' or '\' also separate; blanks are ignored). False, with the
    // explanation in message, when the text is not such a location.
    bool ParseLocation(const char* text, CLocation& location, std::string& message) const;

    // ---- Tempo (microseconds per quarter note)
    // The tempo in effect at the tick, with the range it holds for. With bTakeNext the
    // first tempo event after the tick counts as in effect.
    int FindTempoEvent(int nTick, bool bTakeNext, int& nStart, int& nEnd) const;
    // The time-weighted average between two locations. bVaries when two segments of the
    // walk were closed by events: each tempo event inside the range closes one, and the
    // first event of any kind at or after the range end closes the last.
    int GetTempoInRange(const CLocation& from, const CLocation& to, bool& bVaries) const;
    // One tempo over the range; the tempo after it stays as it was.
    void SetTempoRange(CUndoManager* pUndo, int nValue, int nFromTick, int nToTick, int nTolerance);
    // The command "Change Tempo": every tempo of the range multiplied by the factor, the
    // tempo after the range unchanged. Answers the transaction's result.
    int ChangeTempo(double factor, int nFromTick, int nToTick, int nTolerance);
    void EnsureInitialTempo(CUndoManager* pUndo);
    // The initial tempo, and the initial controllers of every other track.
    void EnsureInitialEvents(CUndoManager* pUndo);

    // ---- Measure structure
    void InsertMeasures(CUndoManager* pUndo, const METER& meter, const METER& grouping, int nAt,
                        int nCount, bool bShiftTracks, bool bShiftNotes, CListTieReConnect* pTies);
    void DeleteMeasures(CUndoManager* pUndo, int nFirst, int nCount, bool bDeleteTrackMeasures);
    // Throws 10821 when the time is not a whole number of 128th notes.
    void SplitMeasure(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& time,
                      bool bRemoveTuplets);
    void SplitMeasure(CUndoManager* pUndo, const CLocation& location, bool bRemoveTuplets);
    // Joins the measure with the next one under the meter (or one covering both).
    void JoinMeasures(CUndoManager* pUndo, int nMeasure, const METER& meter,
                      CListTieReConnect* pTies);
    // Re-bars measures nFirst..nLast under the meter, with the song's undo manager.
    bool SetMeter(int nFirst, int nLast, const METER& meter, const METER& grouping,
                  bool bKeepFinalBarline);
    // While a re-barring splits and joins its measures: the engraving marks, the layouts
    // and the branch pass of the whole song wait for its end, and are done once.
    bool IsReBarring() const { return m_reBar.bActive; }
    // The track's measures from nAt on renumbered by n (CTrack::ShiftMeasuresFrom). While a
    // re-barring runs, only the places reaching into them move now: the measures themselves
    // are renumbered when the re-barring next works on them, or at its end.
    void ShiftMeasuresOf(CTrack* pTrack, int nAt, int n, int nCount);

    // ---- Branch instructions (Branpass.cpp)
    // The branch pass: every automatic chain from the repeats and endings, then copied
    // into every effective chain the user has not edited.
    void BuildBranchInstructions(CUndoManager* pUndo);
    void ClearBranchInstructions(CUndoManager* pUndo, int nWhich);
    // The n-th instruction (1-based) of the measure's chain; the measure is made when
    // missing.
    void SetBranchInstruction(CUndoManager* pUndo, int nWhich, int nMeasure, int nPass, int nTarget,
                              const std::string& label);
    // The automatic chain copied into the effective chain of each measure of the range
    // (nLast -1: to the end); with bOnlyUnedited, edited measures are left alone.
    void ApplyAutomaticInstructions(CUndoManager* pUndo, bool bOnlyUnedited, int nFirst, int nLast);
    // Before playback: every cursor at the head of its chain, every instruction pending;
    // before the start measure a leading go-on-normally instruction counts as taken.
    void ResetBranchCursors(int nStartMeasure, int nWhich);
    // After measures nFirst..nLast were inserted (bInserted) or deleted.
    void ShiftBranchTargets(CUndoManager* pUndo, bool bInserted, int nFirst, int nLast);
    // The chain walked from measure 0 as playback walks it, one segment per jump.
    void UnrollBranchInstructions(CPlaySegmentList& list, int nWhich);

    // ---- Tracks
    // A new track before or after the reference track, with the conductor's measure count
    // and, when asked and there is a current arrangement, a staff.
    CTrack* CreateTrack(CUndoManager* pUndo, bool bAddStaff, bool bAfter, CTrack* pReference,
                        bool bAddInitialControllers);
    // Resets itself, copies the source's measures, then the track's content.
    void CopyFrom(const CConductor* pSource);

    // The letter (A-G, either case) and accidental ('#', 'b' or ' ') of a note name moved by
    // the semitones and spelled in the key.
    static void TransposeNoteName(char& letter, char& accidental, int nSemitones,
                                  const KEYSIG& key);

    // Set by the MIDI import when the file gives a key signature; not stored.
    int m_bKeySignatureFromFile = 0;

protected:
    void CreateMeasureArray(CUndoManager* pUndo) override;

private:
    void InsertTrackMeasures(CTrack* pTrack, CUndoManager* pUndo, int nAt, int nCount);
    void DeleteTrackMeasures(CTrack* pTrack, CUndoManager* pUndo, int nFirst, int nCount);
    void PropagateMeasureState(CUndoManager* pUndo, int nAt, int nCount);
    void MarkAllTrackMeasures();
    // The measures nFirst..nLast of every track renumbered to their places, and the reach
    // of their places taken into the re-barring's.
    void BringMeasuresInStep(CUndoManager* pUndo, int nFirst, int nLast);

    // The state of a running re-barring: its branch chains taken off until its end (all
    // but those the user edited), whether any measure still has an edited chain, and how
    // many measures past its own measure a place (a release, an ornament's or a spanning
    // object's end) may lie at most.
    struct SReBar {
        bool bActive = false;
        bool bChainsCleared = false;
        bool bEditedChains = false;
        int nReach = 0;
    };
    SReBar m_reBar;
};

} // namespace QV
