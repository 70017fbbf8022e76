// Measuring a transcription against a corpus piece's ground truth: the file opened and
// transcribed as the program does, what the transcription wrote read back from the
// track measures, and the counts behind the quality figures (onsets, note values,
// tuplets, voices, clefs, keys, spellings, run time).
#pragma once

#include "tools/transcorpus/Corpus.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QV {
class CEngraveNote;
class CSong;
class CTranscriptionOptions;
} // namespace QV

namespace QV::corpus {

// Reads the file into a new song and transcribes it as opening a MIDI file does: the
// file's conductor stands and the keys are detected, with the options given (the
// Standard style without). *pSeconds (when given) receives the time the transcription
// took. A file that does not read or a transcription that stops on an engine error throws
// std::runtime_error with the engine's last error.
std::unique_ptr<CSong> OpenAndTranscribe(const Bytes& file, double* pSeconds = nullptr,
                                         const CTranscriptionOptions* pOptions = nullptr);

// The letter (C = 0 .. B = 6) and alteration (-2 .. 2) the engraving's spelling pass gave
// the note head of a transcribed note's first piece, by the note.
struct SEngravedSpelling {
    int letter = 0;
    int alter = 0;
};
using EngravedSpellings = std::map<const CEngraveNote*, SEngravedSpelling>;

// Engraves the whole song into pages of a score of its own; answers the number of pages
// and *pnLastMeasure the last measure laid out; *pSpellings (when given) receives the
// spellings of the note heads.
int EngraveIntoPages(CSong& song, int* pnLastMeasure = nullptr,
                     EngravedSpellings* pSpellings = nullptr);

// A note as transcribed: where its first piece stands, its pitch and voice, the ticks
// from its attack to its as-durevad end, and the spelling the engraving kept.
struct STranscribedNote {
    int track = 0;
    int measure = 0;
    int offset = 0;
    int pitch = 0;
    int voice = 0;
    int duration = 0;
    bool bSpelled = false;
    int spelling = 0;
    const CEngraveNote* pNote = nullptr;
};

struct STranscription {
    std::vector<STranscribedNote> notes;
    std::vector<STuplet> tuplets;          // zones with a tuplet, one per start and count
    std::vector<std::vector<int>> clefs;   // per track and measure
    std::vector<std::vector<KEYSIG>> keys; // concert keys per track and measure
};

// Every track of the song but the conductor, in the list's order.
STranscription ReadTranscription(CSong& song);

// The counts of one or more pieces; the figures are their ratios.
struct SQuality {
    int pieces = 0;
    int failures = 0; // pieces whose transcription raised an engine error
    int truthNotes = 0;
    int foundNotes = 0;
    int exact = 0;      // same track, pitch, measure and offset
    int nearby = 0;     // same track and pitch within a sixteenth (120 ticks)
    int valueRight = 0; // of the exact ones, the same duration
    int truthTuplets = 0;
    int foundTuplets = 0;
    int tupletsRight = 0;
    // Exact matches in pieces of two-voice lines, and those in the written voice (or in
    // voice 0 where both voices attack and end together).
    int voiceNotes = 0;
    int voiceRight = 0;
    int clefMeasures = 0;
    int clefRight = 0;
    int keyMeasures = 0;
    int keyRight = 0;
    int spellingNotes = 0; // exact matches whose written spelling is known
    int spelledByPasses = 0;
    int keySpellingRight = 0; // the letter and accidental the transcribed key gives
    // The spelling pass's letters and accidentals: right, wrong on a higher letter (a
    // flatter spelling: C flat for B) or on a lower one (sharper), and spellings with a
    // double accidental.
    int passSpellingRight = 0;
    int passSpellingFlatter = 0;
    int passSpellingSharper = 0;
    int passSpellingDouble = 0;
    double seconds = 0;

    void Add(const SQuality& other);
    double OnsetF1(bool bNearby) const;
};

// Compares what the song holds with the piece's truth; spellings are read as the song
// holds them (engrave it first to count the passes' spellings), and the spelling pass's
// from the engraved note heads when given.
SQuality Measure(const SPiece& piece, CSong& song, const EngravedSpellings* pSpellings = nullptr);

} // namespace QV::corpus
