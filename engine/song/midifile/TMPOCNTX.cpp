/*
 * Converts between ticks and time, in hundredths of a millisecond, over the tempo events of a
 * conductor's stream, and separately walks a track's slices measure by measure. The tempo context
 * keeps one segment of constant tempo (start tick, start time, tempo) and a cursor on the next
 * tempo event. Conversions move the segment forward across changes and rewind to the start for an
 * earlier point, so rising queries are cheap. After a rescale past the first tick, or after a
 * jump, rewinding is off and queries should not go back.
 */
#include "engine/song/midifile/TMPOCNTX.h"

#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <algorithm>
#include <climits>

namespace QV {

namespace {

// 480 ticks per quarter times 10: tempos are in microseconds per quarter, times in units of 10
// microseconds.
constexpr std::int64_t kTicksPerQuarterTimesTen = 4800;

int ToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

// Truncated toward zero, kept inside the range of an int.
int TruncToInt(double d) {
    // NaN fails every comparison, so the negated test catches it together with values that are too
    // small; converting either to int would be undefined.
    if (!(d > static_cast<double>(INT_MIN))) {
        return d != d ? 0 : INT_MIN;
    }
    if (d >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(d);
}

CEventTempo* FindTempoFrom(CEvent* pEvent) {
    while (pEvent != nullptr && !pEvent->IsTempo()) {
        pEvent = pEvent->GetNext();
    }
    return static_cast<CEventTempo*>(pEvent);
}

} // namespace

CTempoContext::CTempoContext(CTrack* pConductor) {
    QV_ASSERT(pConductor != nullptr && pConductor->GetEventStream() != nullptr);
    m_pFirstTempo = FindTempoFrom(pConductor->GetEventStream()->GetFirst());
    AdvanceToTick();
}

// At 500000 microseconds per quarter, 480 ticks give 480 * 500000 / 4800 = 50000, which is 500 ms.
// The quotient is truncated toward zero, and a negative tick count gives a negative span.
std::int64_t CTempoContext::SpanTime(std::int64_t nTicks, int nTempo) {
    return nTicks * nTempo / kTicksPerQuarterTimesTen;
}

int CTempoContext::ScaledTempo(int nTempo) const {
    if (m_dTempoScale == 1.0) {
        return nTempo;
    }
    const int nScaled = TruncToInt(nTempo * m_dTempoScale);
    // A scale that brings a tempo below 1 cannot be played.
    QV_ASSERT(nScaled >= 1);
    return nScaled;
}

// Takes no tick: it rewinds to the start of the tempo map. The first event stays the next change
// even when its tempo is already in force; applying it again then spans no ticks.
void CTempoContext::AdvanceToTick() {
    m_nNextChangeTime = 0;
    m_nSegmentStartTime = 0;
    if (m_pFirstTempo == nullptr) {
        m_nSegmentStartTick = 0;
        m_nTempo = ScaledTempo(kDefaultTempo);
        m_pNextTempo = nullptr;
        m_nNextChangeTick = kNoTick;
        return;
    }
    const int nFirst = m_pFirstTempo->GetTime();
    m_pNextTempo = m_pFirstTempo;
    m_nNextChangeTick = nFirst;
    if (nFirst > 0) {
        // Time 0 is at tick 0: the default tempo holds up to the first event.
        m_nFirstTick = 0;
        m_nSegmentStartTick = 0;
        m_nTempo = ScaledTempo(kDefaultTempo);
        m_nNextChangeTime = ToInt(SpanTime(nFirst, m_nTempo));
    } else {
        m_nFirstTick = nFirst;
        m_nSegmentStartTick = nFirst;
        m_nTempo = ScaledTempo(m_pFirstTempo->GetMicroseconds());
    }
}

void CTempoContext::SetNextChangeFromCursor() {
    const std::int64_t nNextTick = m_pNextTempo != nullptr ? m_pNextTempo->GetTime() : kNoTick;
    m_nNextChangeTick = static_cast<int>(nNextTick);
    m_nNextChangeTime =
        ToInt(m_nSegmentStartTime + SpanTime(nNextTick - m_nSegmentStartTick, m_nTempo));
}

// Needs a next event, which the calling loops check. The segment takes over the change's tick and
// time before the cursor moves, because the following change is measured from there. Of several
// events at one tick, the last one's tempo holds.
void CTempoContext::ApplyNextChange() {
    m_nSegmentStartTick = m_nNextChangeTick;
    m_nSegmentStartTime = m_nNextChangeTime;
    const int nTempo = m_pNextTempo->GetMicroseconds();
    QV_ASSERT(nTempo >= 1);
    m_nTempo = ScaledTempo(nTempo);
    m_pNextTempo = FindTempoFrom(m_pNextTempo->GetNext());
    SetNextChangeFromCursor();
}

int CTempoContext::TicksToTime(int nTick) {
    const std::int64_t t = static_cast<std::int64_t>(nTick) + m_nTickOffset;
    if (t < m_nSegmentStartTick && m_pFirstTempo != nullptr && !m_bNoRewindAfterScale &&
        !m_bNoRewindAfterJump) {
        AdvanceToTick();
    }
    // With 500000 from tick 0 and 250000 from tick 960, tick 1440 gives 100000 + 480 * 250000 /
    // 4800 = 125000. Changes at or past the limit tick are not applied.
    while (m_pNextTempo != nullptr && m_nNextChangeTick <= t &&
           m_nNextChangeTick < m_nTempoLimitTick) {
        ApplyNextChange();
    }
    return ToInt(m_nSegmentStartTime + SpanTime(t - m_nSegmentStartTick, m_nTempo));
}

int CTempoContext::TicksToMilliseconds(int nTick) {
    return TicksToTime(nTick) / 100;
}

// Both directions truncate, so a round trip can lose a tick: at 500000, tick 1 gives time 104, and
// 104 * 4800 / 500000 is 0.
int CTempoContext::TimeToTicks64(std::int64_t nTime) {
    if (nTime < m_nSegmentStartTime && !m_bNoRewindAfterScale && !m_bNoRewindAfterJump) {
        AdvanceToTick();
    }
    while (m_pNextTempo != nullptr && m_nNextChangeTime <= nTime &&
           m_nNextChangeTick < m_nTempoLimitTick) {
        ApplyNextChange();
    }
    return ToInt(m_nSegmentStartTick +
                 (nTime - m_nSegmentStartTime) * kTicksPerQuarterTimesTen / m_nTempo);
}

int CTempoContext::TimeToTicks(int nTime) {
    return TimeToTicks64(nTime);
}

int CTempoContext::MillisecondsToTicks(int nMilliseconds) {
    return TimeToTicks64(static_cast<std::int64_t>(nMilliseconds) * 100);
}

// No tempo change is crossed here, so nTick must lie in the current segment. The time up to nTick
// is settled at the old tempo before the new one takes over.
void CTempoContext::SetTempoScale(double dFactor, int nTick) {
    m_nSegmentStartTime =
        ToInt(m_nSegmentStartTime +
              SpanTime(static_cast<std::int64_t>(nTick) - m_nSegmentStartTick, m_nTempo));
    // Dividing by the old scale makes a factor replace the previous one: 500000 under factor 2
    // becomes 1000000, and a following 0.5 gives 250000.
    const int nTempo = TruncToInt(m_nTempo * dFactor / m_dTempoScale);
    QV_ASSERT(nTempo >= 1);
    m_nTempo = nTempo;
    m_nSegmentStartTick = nTick;
    if (m_pNextTempo != nullptr) {
        m_nNextChangeTime =
            ToInt(m_nSegmentStartTime +
                  SpanTime(static_cast<std::int64_t>(m_nNextChangeTick) - nTick, m_nTempo));
    }
    m_dTempoScale = dFactor;
    // A rewind would recompute the stretch before nTick with the new scale.
    if (nTick != m_nFirstTick) {
        m_bNoRewindAfterScale = 1;
    }
}

// Time runs on across the jump, and the tempo in force at the source carries over. From 1920 to
// 480 the offset is -1440, so the caller's tick 2400 is looked up as 960, 480 ticks after the
// jump.
void CTempoContext::JumpTo(int nSourceTick, int nTargetTick, int nLimitTick) {
    const int nTime = TicksToTime(nSourceTick);
    const int nTempo = m_nTempo;
    m_nTickOffset = ToInt(static_cast<std::int64_t>(nTargetTick) - nSourceTick);
    AdvanceToTick();
    // An event exactly at the target stays the next change, so it can still take effect there.
    while (m_pNextTempo != nullptr && m_pNextTempo->GetTime() < nTargetTick &&
           m_pNextTempo->GetTime() <= nLimitTick) {
        m_pNextTempo = FindTempoFrom(m_pNextTempo->GetNext());
    }
    m_nTempoLimitTick = nLimitTick;
    m_nSegmentStartTick = nTargetTick;
    m_nTempo = nTempo;
    m_nSegmentStartTime = nTime;
    SetNextChangeFromCursor();
    // A rewind would discard the time and tempo carried over from the source.
    m_bNoRewindAfterJump = 1;
}

void CTempoContext::SetNextTempoEvent(CEventTempo* pEvent) {
    if (m_pFirstTempo == nullptr) {
        m_pFirstTempo = pEvent;
        m_nFirstTick = std::min(pEvent->GetTime(), 0);
    }
    // Also the first event becomes the next change: it applies from its tick on, exactly
    // as after a rewind.
    m_pNextTempo = pEvent;
    m_nNextChangeTick = pEvent->GetTime();
    m_nNextChangeTime = ToInt(
        m_nSegmentStartTime +
        SpanTime(static_cast<std::int64_t>(m_nNextChangeTick) - m_nSegmentStartTick, m_nTempo));
}

// ---------------------------------------------------------------------------------------
// CTrackSliceIterator

CTrackSliceIterator::CTrackSliceIterator(CTrack* pTrack, bool bForward)
    : m_bForward(bForward ? 1 : 0), m_pTrack(pTrack),
      m_nMeasure(bForward ? -1 : pTrack->GetMeasureCount()) {}

CTrackSliceIterator::CTrackSliceIterator(CTrackMeasureSlice* pSlice, bool bForward)
    : m_bForward(bForward ? 1 : 0) {
    m_pMeasure = pSlice->GetTrackMeasure();
    m_nMeasure = m_pMeasure->GetMeasureIndex();
    m_pTrack = m_pMeasure->GetTrack();
    m_pSlice = pSlice;
    // This first step consumes pSlice itself, so the caller's first call returns its neighbour, in
    // the next measure if need be.
    if (m_bForward) {
        Next();
    } else {
        Prev();
    }
}

// m_pSlice is fetched one step ahead, so it must stay valid until the next call. Missing and empty
// measures are skipped. Keep to one direction per iterator, as Prev shares this look-ahead.
CTrackMeasureSlice* CTrackSliceIterator::Next() {
    while (m_pSlice == nullptr && !m_bDone) {
        ++m_nMeasure;
        if (m_nMeasure >= m_pTrack->GetMeasureCount()) {
            m_bDone = 1;
            m_pMeasure = nullptr;
            break;
        }
        m_pMeasure = m_pTrack->GetMeasure(m_nMeasure, nullptr, false);
        m_pSlice = m_pMeasure != nullptr ? m_pMeasure->GetEarliestSlice() : nullptr;
    }
    CTrackMeasureSlice* pCurrent = m_pSlice;
    if (pCurrent != nullptr) {
        m_pSlice = pCurrent->GetLater();
        if (m_pSlice == nullptr) {
            m_pMeasure = nullptr;
        }
    }
    return pCurrent;
}

CTrackMeasureSlice* CTrackSliceIterator::Prev() {
    while (m_pSlice == nullptr && !m_bDone) {
        --m_nMeasure;
        if (m_nMeasure < 0) {
            m_bDone = 1;
            m_pMeasure = nullptr;
            break;
        }
        m_pMeasure = m_pTrack->GetMeasure(m_nMeasure, nullptr, false);
        m_pSlice = m_pMeasure != nullptr ? m_pMeasure->GetLatestSlice() : nullptr;
    }
    CTrackMeasureSlice* pCurrent = m_pSlice;
    if (pCurrent != nullptr) {
        m_pSlice = pCurrent->GetEarlier();
        if (m_pSlice == nullptr) {
            m_pMeasure = nullptr;
        }
    }
    return pCurrent;
}

} // namespace QV
