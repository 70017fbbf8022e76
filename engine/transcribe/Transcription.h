// What the song model uses of the transcription: the metric search that lengthens notes
// over short rests. The transcription completes it under the same name.
#pragma once

class CFile;
class CUndoManager;

namespace QV {

struct METER;
struct CRangeEditOptions;
class CConductor;
class CMidiDeviceConfig;
class CSong;
class CTrack;
class CTrackList;
class CTrackMeasure;
class CLocation;

class CTranscriptionOptions;

// Asked between the stages of a transcription; true stops it.
using CTranscriptionAbort = bool (*)();

// The per-track pipeline: the track's note-ons become durevad notes (clusters, rhythm,
// tuplet zones, durations), then clefs, voices, tuplets, lyrics, sound changes, rests,
// ornaments, grace notes, trills and tremolos; the track is marked transcribed. Changes
// record with the song's manager while it records. False when the abort query asked to
// stop (the track is then left as far as it got).
bool TranscribeTrack(CTranscriptionOptions* pOptions, CTranscriptionAbort pAbort, CTrack* pTrack);

// The entry of the transcription after a song received performance data: every track not
// yet transcribed and not play-only runs the per-track pipeline, then the keys are set
// (nKeyCount accidentals of nKeyKind on every measure, or with nKeyCount -1 the key
// detected, or the file's key signatures), and the conductor's layouts are invalidated.
// With bUseConductorFromFile the conductor's meters and tempo map stand; otherwise the
// events are stamped in milliseconds (unless bTimesStamped says they are already) and the
// free-tempo stage re-times them. 1 when done (or there was nothing to do), 0 when an
// engine exception stopped it: the engine's last error tells why, and what was done stays.
int TranscribeSong(CTranscriptionOptions* pOptions, CTranscriptionAbort pAbort,
                   bool bUseConductorFromFile, bool bTimesStamped, CTrackList* pTrackList,
                   int nKeyCount, int nKeyKind, bool bKeyFlag);

// Every event of every track but the conductor gets its time in milliseconds through the
// conductor's tempo map (negative times become 0); then the conductor's tempo events go.
void StampEventTimesInMilliseconds(CTrackList* pTrackList);

// Transcribes [from, to) of the track again from its events: a copy of them goes through
// the per-track pipeline on a temporary track whose notation replaces the range. Throws
// 10780 when the abort query stops it.
void ReTranscribeRange(CTrack* pTrack, CUndoManager* pUndo, CTranscriptionOptions* pOptions,
                       CTranscriptionAbort pAbort, const CLocation& from, const CLocation& to);

// Divides the measure's notes into an upper and a lower voice where it holds two lines,
// with the two-voice zones to match (TranscribeVoices.cpp).
void SplitMeasureVoices(CTrackMeasure* pMeasure, CUndoManager* pUndo);

// A note still sounding when a note of its pitch and voice starts is cut there (or
// deleted when both start together) (TranscribeDurations.cpp).
void CutSamePitchOverlaps(CTrackMeasure* pMeasure, CUndoManager* pUndo);

// The tempo in force at the song's start as a tempo mark at the first measure's start: the
// note value of the first meter's beat and its beats per minute ("\213= 120"). A mark that
// stands there with a text keeps it.
void AddOpeningTempoMark(CConductor* pConductor);

// Every later change of the conductor's tempo as a tempo mark where it takes effect, on
// the sixteenth at or before it, written as the opening mark is in that measure's beat
// unit. A change to the tempo the last mark shows makes none; changes that follow a mark
// within a quarter note fold into it (it shows the tempo they reach). Marks that stand
// with a text keep it. Changes from the end tick on make none.
void AddTempoChangeMarks(CConductor* pConductor, int nEndTick);

// Reads a Standard MIDI File into the song: its tracks (but the conductor) are replaced
// by the file's, each with its sound changes, device, program and drum options, and the
// note clean-up when options are given; the conductor gets an initial tempo and, when the
// file gives a tempo, the opening tempo mark. *pKaraoke
// goes into the reader and receives its verdict. 1 when read, 0 on any failure (the
// engine's last error tells the reader's reason).
int ImportMidiFile(CFile* pFile, bool bImportMeters, CSong* pSong, CMidiDeviceConfig* pConfig,
                   int* pKaraoke, const CRangeEditOptions* pCleanup);

// Opening a MIDI file as a new song, in two steps so that the opener can tell a file that
// does not read from one that does not transcribe. First the file is read with its meters
// and the opening note clean-up: notes of a tick go while they are at most a quarter of
// all notes (ImportMidiFile's answer). Then the song is transcribed with the file's
// conductor and the key detected, every track gets its start volume, the staff
// arrangements follow the track list and the staves of the tracks with neither notes nor
// lyrics are hidden (TranscribeSong's answer).
int ImportMidiFileToOpen(CFile* pFile, CSong* pSong, CMidiDeviceConfig* pConfig, int* pKaraoke);
int TranscribeOpenedMidiFile(CTranscriptionOptions* pOptions, CSong* pSong);

} // namespace QV
