// Accompaniments with known chord symbols, for measuring the naming of chords: chord
// progressions written as block chords under a melody, as eighth-note arpeggios over a held
// bass, and as a walking bass under a melody in two parts, each with the symbol of
// every chord and where it starts; and the measuring of the chord names a transcription
// writes against them.
#pragma once

#include "tools/transcorpus/Corpus.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QV {
class CSong;
} // namespace QV

namespace QV::corpus {

// A chord as written: its start (absolute ticks), its root pitch class, triad kind and
// extension code (as chord names number them) and its symbol.
struct SChordSymbol {
    int onset = 0;
    int root = 0;
    int triad = 0;
    int extension = 0;
    int bass = -1; // the pitch class after the slash, -1 when the symbol has none
    std::string text;
};

struct SAccompaniment {
    SPiece piece;
    // "block chords", "arpeggios", "walking bass"; for the grooves "waltz", "swing",
    // "bossa nova", "ballad", "folk"
    std::string texture;
    std::vector<SChordSymbol> chords;
};

// The generated accompaniments, in a fixed order.
std::vector<SAccompaniment> AccompanimentPieces();

// Accompaniments in the grooves of a band's accompaniment, in a fixed order: a waltz (bass
// on one, the chord on two and three), swing (a walking bass, the chord on two and four),
// bossa nova (a dotted bass, the chord off the beat), a ballad (eighth-note arpeggios over
// a held bass under a melody) and folk (an alternating bass, the chord on the off beats).
// Their chords go beyond the triads: sevenths, minor sevenths over their root, suspended
// and augmented chords, ninths and thirteenths, chords over another bass ("C/E"), and
// changes on the weak beats.
std::vector<SAccompaniment> GroovePieces();

// The chord symbols as text: a header line, then "chord <onset> <measure>:<offset> <symbol>"
// per chord.
std::string ChordTruthText(const SAccompaniment& piece);

// "C", "Cm7", "Cdim7": the name of a chord type (the symbol of a C chord).
std::string ChordTypeName(int triad, int extension);

// How many chords, and how many of them were named with the right root, root and triad,
// chord type (root, triad and extension) and whole symbol.
struct SChordCounts {
    int chords = 0;
    int root = 0;
    int triad = 0;
    int type = 0;
    int exact = 0;
    void Add(const SChordCounts& c);
};

// The counts behind the chord-name figures.
struct SChordQuality {
    int chords = 0;
    int right = 0;       // the chord type named as written (a slash chord's bass aside)
    int rootRight = 0;   // the root named right
    int triadRight = 0;  // the root and the triad named right
    int exactRight = 0;  // the whole symbol, a slash chord's bass too
    // By the written chord type ("C/3" for a chord over its third, "C/5" over its fifth,
    // "C/x" over another tone).
    std::map<std::string, SChordCounts> byType;
    // By written type, then the type named ("?" an unknown or no name; "root" a wrong root).
    std::map<std::string, std::map<std::string, int>> confusion;
    // Each chord named wrongly: "<piece> m<measure> <written symbol> -> <name in force>".
    std::vector<std::string> misses;
};

// Names the chords of a transcribed song over all its measures with the built-in style
// and compares with the piece's symbols: the name in force at each written chord's start
// must have its root, triad and extension (and, for the exact count, its bass).
void MeasureChordNames(CSong& song, const SAccompaniment& piece, SChordQuality& quality);

} // namespace QV::corpus
