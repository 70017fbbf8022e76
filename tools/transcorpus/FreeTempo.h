// Free-tempo takes of the corpus: a piece played without its tempo map, as a take
// recorded without the metronome would come in (every time in milliseconds, an empty
// conductor), its tempo drifting steadily over the piece and its onsets jittered; the take
// transcribed with the beats, tempo and meter found from the performance; and the counts
// behind the beat and meter figures.
#pragma once

#include "tools/transcorpus/Corpus.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QV {
class CSong;
class CTranscriptionOptions;
} // namespace QV

namespace QV::corpus {

struct STakePlayed {
    int track = 0;
    int pitch = 60;
    int velocity = 80;
    int onMs = 0;
    int offMs = 0;
};

struct STake {
    std::vector<STakePlayed> notes; // in onset order
    // The sustain pedal's changes (time in milliseconds, value), in time order, in track 0.
    std::vector<std::pair<int, int>> pedal;
    std::vector<double> beatMs;     // the written beats as played (no jitter)
    std::vector<double> downbeatMs; // the written measure starts as played
    std::vector<double> quarterMs;  // the length of a quarter at each written beat
    int measures = 0;
};

// The piece played with its tempo scaled from 1 at the start to 1 + drift at the end
// (drift 0.1: ten percent faster by the end) and Gaussian onset jitter of the given
// standard deviation in milliseconds (fixed seed per piece).
// Writes into the take the played time of each downbeat, each beat and each beat's quarter
// note, from `at`, the played time in ms of a tick of the piece.
void RecordPlayedBeats(const SPiece& piece, const std::function<double(int)>& at,
                       STake& take);

STake MakeFreeTempoTake(const SPiece& piece, double drift, double jitterMs);

// The take as a new song (its notes in milliseconds, the conductor empty) transcribed as
// the end of a recording without the metronome does. Throws std::runtime_error with the
// engine's last error when the transcription fails.
std::unique_ptr<CSong> TranscribeTake(const STake& take, double* pSeconds,
                                      const CTranscriptionOptions* pOptions);

struct SBeatQuality {
    int pieces = 0;
    int failures = 0;
    int meterRight = 0;
    // Beats and barlines within 70 ms: the best of the written beats, twice as many and
    // half as many (either phase) for the beats.
    double beatF = 0;
    double downbeatF = 0;
    int downbeatPhaseRight = 0;      // the first written downbeat met by a barline
    std::vector<double> tempoErrors; // relative, at every written beat, octave errors allowed
    int measuresFound = 0;
    int measuresWritten = 0;
    int measureCountRight = 0;
    int measureCountNear = 0; // the measures found within 5% of those written
    std::string meterFound;   // of the first measure that holds a note ("3/4")

    void Add(const SBeatQuality& other);
    double MedianTempoError() const;
};

// Compares the transcribed song's tempo map, barlines and meter with the take's truth.
SBeatQuality MeasureBeats(const SPiece& piece, const STake& take, CSong& song);

} // namespace QV::corpus
