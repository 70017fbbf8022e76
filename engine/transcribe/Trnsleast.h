// LEAST FORM, to be replaced: the free-tempo stage of the driver, which the free-tempo
// transcription builds. It does the least that keeps the song whole, so that
// the transcription runs end to end; it loses no data.
#pragma once

namespace QV {

class CTrackList;

// Least form of the free-tempo stage (beats, meter and tempo map found from a performance
// timed in milliseconds): every event is re-timed at one steady tempo of 500000
// microseconds per quarter (0.96 ticks per millisecond, rounded half away from zero), the
// conductor gets that tempo at 0, and measures of the conductor's last meter (4/4 without
// one) cover the last event.
void TranscribeFreeTempo(CTrackList* pTrackList);

} // namespace QV
