// What the song model uses of the transcription: the metric search that lengthens notes
// over short rests. The transcription completes it under the same name.
#pragma once

namespace QV {

struct METER;
class CTrack;

class CTranscriptionOptions;

// Asked between the stages of a transcription; true stops it.
using CTranscriptionAbort = bool (*)();

// Builds the notation of one track from its events. Here, until the transcription
// stands, its least form: every note-on without notation is engraved as one voice-0 note
// from its attack to its note-off, both on the grid of 128th notes (at least one long),
// continued over the barlines, and
// each measure's voices are rebuilt; a note that would overlap a sounding note of its
// pitch keeps no notation. Changes record with the song's manager. False when the abort
// callback asked to stop.
bool TranscribeTrack(CTranscriptionOptions* pOptions, CTranscriptionAbort pAbort, CTrack* pTrack);

} // namespace QV
