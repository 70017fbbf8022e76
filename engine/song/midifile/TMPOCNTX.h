// The tempo context: converts between song ticks (480 per quarter note) and elapsed time
// over the conductor's tempo events. A cursor walks the tempo events, so conversions at
// increasing positions only move it forward; a conversion before the current segment
// walks the map again from its start, unless a tempo scale set after the start or a jump
// forbids it.
//
// Time unit: 1/100 millisecond. Tempo: microseconds per quarter note; one tick lasts
// tempo / 4800 time units. Before the first tempo event (and in a conductor without one)
// the tempo is 500000, and time 0 is at tick 0. Products are computed in 64 bits, so a
// song of hours converts without overflow.
//
// The context reads the tempo events through pointers: the conductor's stream must not
// change while it is in use, except for events handed to it with SetNextTempoEvent.
//
// Also here: a cursor over the slices of a track.
#pragma once

#include <cstdint>

namespace QV {

class CEventTempo;
class CTrack;
class CTrackMeasure;
class CTrackMeasureSlice;

class CTempoContext {
public:
    // The tick of "no further tempo change".
    static constexpr int kNoTick = 1073741823;
    static constexpr int kDefaultTempo = 500000;

    // The conductor must have an event stream (assertion otherwise).
    explicit CTempoContext(CTrack* pConductor);
    CTempoContext(const CTempoContext&) = default;
    CTempoContext& operator=(const CTempoContext&) = default;

    // Rewinds the cursor to the start of the tempo map.
    void AdvanceToTick();

    // The tick argument is a playback tick: the jump's offset is added to it.
    int TicksToTime(int nTick);
    int TicksToMilliseconds(int nTick);
    // The answer is a song tick.
    int TimeToTicks(int nTime);
    int MillisecondsToTicks(int nMilliseconds);

    // From the tick on, the tempo is scaled by the factor (a larger factor plays slower);
    // the time stays continuous at the tick.
    void SetTempoScale(double dFactor, int nTick);
    // Playback follows a jump (a repeat or an ending) from the source tick to the target
    // tick: time runs on without a break, and the tempo in force at the source holds until
    // the next tempo change from the target on. Tempo events at or after the limit tick
    // are no longer applied.
    void JumpTo(int nSourceTick, int nTargetTick, int nLimitTick);
    // A tempo event that was just added to the conductor (while recording or importing):
    // it becomes the next tempo change, and the first event when there was none.
    void SetNextTempoEvent(CEventTempo* pEvent);

    int GetTempo() const { return m_nTempo; }
    double GetTempoScale() const { return m_dTempoScale; }
    int GetTickOffset() const { return m_nTickOffset; }

private:
    // The tempo of an event, or the default, times the scale.
    int ScaledTempo(int nTempo) const;
    // Applies the cursor's tempo change and moves the cursor to the next tempo event.
    void ApplyNextChange();
    void SetNextChangeFromCursor();
    // The time after a tick span at the tempo in force.
    static std::int64_t SpanTime(std::int64_t nTicks, int nTempo);
    int TimeToTicks64(std::int64_t nTime);

    CEventTempo* m_pFirstTempo = nullptr;
    CEventTempo* m_pNextTempo = nullptr;
    int m_nSegmentStartTick = 0;
    int m_nNextChangeTick = kNoTick;
    // Where the tempo map starts: the first tempo event's tick, or 0 when that is later.
    int m_nFirstTick = 0;
    int m_nTickOffset = 0;
    int m_nSegmentStartTime = 0;
    int m_nNextChangeTime = 0;
    int m_nTempo = kDefaultTempo;
    int m_nUnused = 0;
    double m_dTempoScale = 1.0;
    int m_bNoRewindAfterScale = 0;
    int m_bNoRewindAfterJump = 0;
    int m_nTempoLimitTick = kNoTick;
};

// A cursor over the slices of a track, measure by measure, forward or backward. Missing
// measures and measures without slices are passed over; measures are never created.
class CTrackSliceIterator {
public:
    // Forward starts before the first measure, backward after the last.
    CTrackSliceIterator(CTrack* pTrack, bool bForward);
    // Starts at the slice: the first call answers the slice after (or before) it.
    CTrackSliceIterator(CTrackMeasureSlice* pSlice, bool bForward);

    // The next (previous) slice; null after the end, and from then on.
    CTrackMeasureSlice* Next();
    CTrackMeasureSlice* Prev();

private:
    int m_bForward;
    int m_bDone = 0;
    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;
    CTrackMeasure* m_pMeasure = nullptr;
    CTrackMeasureSlice* m_pSlice = nullptr;
};

} // namespace QV
