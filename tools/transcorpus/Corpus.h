// The transcription corpus: short pieces built in code from a compact note text, each
// with the notation a correct transcription gives (its ground truth), the ways a
// performance of it is perturbed, and the piece written as a Standard MIDI File through
// the song model's export.
//
// The note text of one voice is a list of tokens separated by blanks:
//   C4/4      a note: letter, accidentals (# or b, up to two), octave (C4 = 60), "/", the
//             value (1, 2, 4, 8, 16, 32) and dots
//   C4+E4/2.  a chord
//   r/8       a rest
//   E4/4~     the pitches go on sounding into the next token that holds them (a tie)
//   3{ ... }  a tuplet: 3 in the time of 2, 5 / 6 / 7 in the time of 4
//   |         a barline: the voice must stand at a measure's start
// A voice of a track is 0 in a one-voice line; in a two-voice line the upper voice is 1
// and the lower 2.
#pragma once

#include "engine/song/music/Notedefs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::corpus {

using Bytes = std::vector<BYTE>;

// One note as written: where it begins (absolute ticks at 480 per quarter), how long it
// sounds as written, and how it is spelled (letter C = 0 .. B = 6, alteration -2 .. 2).
struct SNote {
    int track = 0;
    int voice = 0;
    int pitch = 60;
    int onset = 0;
    int duration = 0;
    int letter = 0;
    int alter = 0;
    bool bSpelled = false; // false when the spelling is not known (rendered tunes)
};

// A tuplet as written: in the track, the measure, from an offset (ticks) over a span.
struct STuplet {
    int track = 0;
    int measure = 0;
    int start = 0;
    int span = 0;
    int count = 0;
};

struct SMeterRun {
    int count = 0;
    METER meter;
};

struct STempoChange {
    int tick = 0;
    int bpm = 120; // quarter notes per minute
};

// A key from a measure on (the conductor's key event at its start).
struct SKeyChange {
    int measure = 0;
    KEYSIG key;
};

struct STrackText {
    std::string name;
    int clef = CLEF_TREBLE; // the clef a correct transcription gives every measure
    // Voice number and note text of each line of the track.
    std::vector<std::pair<int, std::string>> voices;
};

struct SPiece {
    std::string name;
    std::string category;
    // Tuplets that the tables of the transcription cannot express (sextuplets,
    // septuplets): the piece is measured but reported as outside the design.
    bool bOutsideDesign = false;
    std::vector<SMeterRun> meters;
    std::vector<STempoChange> tempi;
    std::vector<SKeyChange> keys;
    bool bWriteTempo = true; // the tempo changes go into the file
    bool bWriteKeys = true;  // the key changes go into the file
    std::vector<std::string> trackNames;
    std::vector<int> trackClefs;
    std::vector<SNote> notes;
    std::vector<STuplet> tuplets;

    int MeasureCount() const;
    METER MeterOf(int measure) const;
    int MeasureStart(int measure) const;
    // The measure holding the tick and the offset in it.
    void Locate(int tick, int& measure, int& offset) const;
    KEYSIG KeyOf(int measure) const;
    int TempoAt(int tick) const; // microseconds per quarter
    // Milliseconds to ticks at the tempo in force at the tick.
    double MsToTicks(double ms, int tick) const;
    // Whether some track has a line of two voices.
    bool HasTwoVoices() const;
};

// Builds a piece from its tracks' note texts; a text that does not parse, or a voice that
// misses a barline, throws std::runtime_error naming the piece and the token.
SPiece BuildPiece(const std::string& name, const std::string& category,
                  const std::vector<SMeterRun>& meters, const std::vector<STempoChange>& tempi,
                  const std::vector<SKeyChange>& keys, const std::vector<STrackText>& tracks);

// The generated pieces, in a fixed order.
std::vector<SPiece> GeneratedPieces();

// Pieces in keys of five to seven sharps or flats (category "spelling"), each with its
// scale, its dominant seventh and, in minor, its raised sixth and seventh, in a fixed order.
std::vector<SPiece> ManyAccidentalPieces();

// Keyboard textures with both hands written in one track "Piano": the right hand as voice
// 1 and the left hand as voice 2 of its line, in a fixed order.
std::vector<SPiece> PianoTextures();

// A rendered file read back as a piece: its tracks' notes, meters, tempi and keys. Each
// onset of the renderer comes one tick late and is put back; the tuplets are those that
// the onsets show (three or five equal parts of a beat or of two beats); a track's clef
// is the bass clef when its notes lie mostly below middle C. Throws std::runtime_error
// when the file does not read.
SPiece PieceFromRenderedFile(const std::string& name, const Bytes& file);

// The rendered files (".mid") of the folder as pieces, by file name.
std::vector<SPiece> RenderedPieces(const std::string& folder);

// A note as played: ticks of its attack and release, and of the attack as written.
struct SPlayed {
    int track = 0;
    int pitch = 60;
    int on = 0;
    int off = 0;
    int velocity = 80;
    int written = 0;
};

enum class EPerturbation {
    kExact,
    kJitter5,
    kJitter10,
    kJitter20,
    kJitter40,
    kStaccato, // durations scaled by 0.5
    kLegato,   // durations scaled by 1.1
    kRolled,   // chords spread over 30 ms, lowest note first
    kSwing,    // eighths of quarter-note meters played long-short, 2:1
};
inline constexpr EPerturbation kPerturbations[] = {
    EPerturbation::kExact,    EPerturbation::kJitter5,  EPerturbation::kJitter10,
    EPerturbation::kJitter20, EPerturbation::kJitter40, EPerturbation::kStaccato,
    EPerturbation::kLegato,   EPerturbation::kRolled,   EPerturbation::kSwing,
};
// "exact", "jitter-5ms", ...: the name in reports and file names.
const char* PerturbationName(EPerturbation kind);

// The piece played exactly as written.
std::vector<SPlayed> Perform(const SPiece& piece);
// The performance perturbed; the jitter is a fixed-seed Gaussian per piece and level.
std::vector<SPlayed> Perturb(const SPiece& piece, const std::vector<SPlayed>& played,
                             EPerturbation kind);

// The piece's conductor (meters, and the tempi and keys it writes) and one track per
// piece track with the played notes, written through the song model's MIDI export.
Bytes WriteMidi(const SPiece& piece, const std::vector<SPlayed>& played);

// The ground truth as text: a header, one line per measure (meter, key), per track (name,
// clef), per tuplet and per note in time order.
std::string TruthText(const SPiece& piece);

// "C4", "F#3", "Bb5": a spelled pitch.
std::string SpelledName(int letter, int alter, int pitch);

} // namespace QV::corpus
