// Piano performances for free-tempo takes: pieces of a player's length (16 to 32 measures
// of preludes, chorales, dances and accompanied melodies in the common meters), each
// written in one track as a keyboard take records it, and a performance model that plays
// a piece as a person does: its tempo drifting over the piece and wandering from measure
// to measure, each phrase held back towards its end, the hands not quite together, chords
// spread from the lowest note up, every onset off its place by a little, the velocities
// uneven around a light metrical accent, the notes released early or late, and, in the
// freer styles, phrases that end on a held beat, grace notes before some beats and the
// sustain pedal changed with the harmony.
#pragma once

#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/FreeTempo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::corpus {

// The pieces, in a fixed order (category "piano performance"); every note is in track 0,
// the right hand as voice 1 and the left hand as voice 2.
std::vector<SPiece> PianoPerformancePieces();

struct SPerformanceStyle {
    std::string name;
    double drift = 0;         // the tempo at the end against the start, less 1
    double wander = 0;        // standard deviation of the tempo's change from a measure to the next
    double ritardando = 0;    // how much slower the end of a phrase is played (0.2: a fifth)
    int phraseMeasures = 4;   // measures of a phrase
    double jitterMs = 0;      // standard deviation of an onset's displacement
    double handsMs = 0;       // standard deviation of one hand's displacement against the other
    int spreadMs = 0;         // a chord's notes spread over up to this, lowest first
    double velocityNoise = 0; // standard deviation of a note's velocity about its accent
    int accent = 0;           // velocity added on the measure's first beat, half of it on the
                              // other beats
    double releaseNoiseMs = 0; // standard deviation of a note's release about its written end
    double melodyLeadMs = 0;   // how much earlier the right hand sounds than the left
    double fermata = 0;        // the last beat of a phrase held this much longer (0.5: half)
    int graceEvery = 0;        // every so many right-hand notes on a beat get a grace note
    bool bPedal = false;       // the sustain pedal changed at every measure
};

// The styles the corpus is played in, from a steady, even player to a free one.
std::vector<SPerformanceStyle> PerformanceStyles();

// The piece played in the style; the same seed gives the same take. The take's truth (its
// beats and downbeats as played) follows the tempo without the onsets' displacements.
STake PlayPerformance(const SPiece& piece, const SPerformanceStyle& style, uint32_t seed);

} // namespace QV::corpus
