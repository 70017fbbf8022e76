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
    std::string text;
};

struct SAccompaniment {
    SPiece piece;
    std::string texture; // "block chords", "arpeggios", "walking bass"
    std::vector<SChordSymbol> chords;
};

// The generated accompaniments, in a fixed order.
std::vector<SAccompaniment> AccompanimentPieces();

// The chord symbols as text: a header line, then "chord <onset> <measure>:<offset> <symbol>"
// per chord.
std::string ChordTruthText(const SAccompaniment& piece);

// "C", "Cm7", "Cdim7": the name of a chord type (the symbol of a C chord).
std::string ChordTypeName(int triad, int extension);

// The counts behind the chord-name figures.
struct SChordQuality {
    int chords = 0;
    int right = 0;
    // By the written chord type: how many, how many named right.
    std::map<std::string, std::pair<int, int>> byType;
    // By written type, then the type named ("?" an unknown or no name; "root" a wrong root).
    std::map<std::string, std::map<std::string, int>> confusion;
    // Each chord named wrongly: "<piece> m<measure> <written symbol> -> <name in force>".
    std::vector<std::string> misses;
};

// Names the chords of a transcribed song over all its measures with the built-in style
// and compares with the piece's symbols: the name in force at each written chord's start
// must have its root, triad and extension.
void MeasureChordNames(CSong& song, const SAccompaniment& piece, SChordQuality& quality);

} // namespace QV::corpus
