// LEAST FORMS, to be replaced: stages of the per-track pipeline and of the driver that
// other parts of the engine build. Each does the least that keeps the song whole, so that
// the transcription runs end to end; none loses data.
#pragma once

class CUndoManager;

namespace QV {

class CConductor;
class CTrack;
class CTrackList;

// Least form of the lyric stage (lyric events to lyric texts at their slices): the lyric
// events stay in the track's stream as they are.
void TranscribeLyricEvents(CTrack* pTrack);

// Least form of CTrack::AttachLyricsToNearbyNotes (lyric texts on slices without notes
// moved to a note slice within the ticks before or after): nothing moves. The call in the
// per-track pipeline becomes the track's own when that stands.
void AttachLyricsToNearbyNotes(CTrack* pTrack, CUndoManager* pUndo, int nTicksBefore,
                               int nTicksAfter);

// Least form of CConductor::ConvertChordNameEvents (chord-name events to chord-name texts
// at their slices): the events stay in the conductor's stream.
void ConvertChordNameEvents(CConductor* pConductor);

// Least form of the free-tempo stage (beats, meter and tempo map found from a performance
// timed in milliseconds): every event is re-timed at one steady tempo of 500000
// microseconds per quarter (0.96 ticks per millisecond, rounded half away from zero), the
// conductor gets that tempo at 0, and measures of the conductor's last meter (4/4 without
// one) cover the last event.
void TranscribeFreeTempo(CTrackList* pTrackList);

} // namespace QV
