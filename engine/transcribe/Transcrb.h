// What the song model uses of the transcription: the metric search that lengthens notes
// over short rests. The transcription completes it under the same name.
#pragma once

namespace QV {

struct METER;
class CTrack;

// The choices of one transcription run. The transcription adds its settings here.
class CTranscriptionOptions {
public:
    virtual ~CTranscriptionOptions() = default;
};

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

// The tick of the metrically strongest position strictly between a and b, b first
// limited to the measure length minus one; a when a is not below b. The measure start is
// strongest, then the starts of the meter's groups, then each group halved while its
// count of units is even, then the unit, then halved note values down to one tick. Of
// equally strong positions the earliest wins.
int FindStrongestPosition(const METER& meter, int a, int b);

} // namespace QV
