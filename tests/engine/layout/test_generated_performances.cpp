// Generated piano performances open whole: a few hundred short pieces for both hands, made
// from a fixed seed, with notes held across barlines (ties), held basses under moving
// upper notes, grace-like very short notes just before another note, figures of two
// alternating thirds that overlap, triplets, odd first bars (1/16, 3/16, 5/16, ...) and
// meter changes, played exactly or with the transcription corpus's perturbations (timing
// jitter, staccato, legato, rolled chords). Each is written as a MIDI file through the
// corpus's export and opened as the program opens a MIDI file (MidiOpenPath.h): every
// measure must be engraved, laid out in both views and drawn without an engine error.
// QUILLORA_GENERATED_PIECES sets how many pieces run (300 by default, and the regression
// seeds), QUILLORA_GENERATED_SEED the first seed; a failing piece is named by its seed, and
// QUILLORA_GENERATED_DUMP names a folder that receives the failing files.
#include "MidiOpenPath.h"

#include "tools/transcorpus/Corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace QV::test {
namespace {

using corpus::EPerturbation;
using corpus::SNote;
using corpus::SPiece;

int EnvInt(const char* name, int nDefault) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : nDefault;
}

class CPieceMaker {
public:
    explicit CPieceMaker(unsigned nSeed) : m_random(nSeed), m_nSeed(nSeed) {}

    SPiece Make() {
        SPiece piece;
        piece.name = "generated-" + std::to_string(m_nSeed);
        piece.category = "piano";
        MakeMeters(piece);
        piece.tempi = {{0, 50 + Pick(120)}};
        if (Chance(30)) {
            piece.tempi.push_back(
                {piece.MeasureStart(std::min(1, piece.MeasureCount() - 1)), 50 + Pick(120)});
        }
        piece.keys = {{0, KEYSIG(0, ACC_NONE)}};
        piece.bWriteKeys = false;
        m_bTwoTracks = Chance(25);
        piece.trackNames = m_bTwoTracks ? std::vector<std::string>{"Right hand", "Left hand"}
                                        : std::vector<std::string>{"Piano"};
        piece.trackClefs =
            m_bTwoTracks ? std::vector<int>{CLEF_TREBLE, CLEF_BASS} : std::vector<int>{CLEF_TREBLE};
        m_nEnd = piece.MeasureStart(piece.MeasureCount() - 1) +
                 piece.MeterOf(piece.MeasureCount() - 1).GetLengthTicks();
        MakeUpperLine(piece);
        MakeBass(piece);
        if (Chance(40)) {
            MakeAlternatingThirds(piece);
        }
        std::sort(piece.notes.begin(), piece.notes.end(), [](const SNote& a, const SNote& b) {
            return a.onset != b.onset ? a.onset < b.onset : a.pitch > b.pitch;
        });
        return piece;
    }

    EPerturbation Perturbation() {
        static const EPerturbation kinds[] = {
            EPerturbation::kExact,    EPerturbation::kExact,    EPerturbation::kJitter5,
            EPerturbation::kJitter10, EPerturbation::kJitter20, EPerturbation::kStaccato,
            EPerturbation::kLegato,   EPerturbation::kRolled,   EPerturbation::kSwing};
        return kinds[Pick(int(std::size(kinds)))];
    }

private:
    int Pick(int n) { return int(m_random() % unsigned(n)); }
    bool Chance(int nPercent) { return Pick(100) < nPercent; }
    int Between(int a, int b) { return b <= a ? a : a + Pick(b - a + 1); }

    void MakeMeters(SPiece& piece) {
        static const METER kOdd[] = {
            METER::FromGroups(1, 0, 0, 0, 16), METER::FromGroups(3, 0, 0, 0, 16),
            METER::FromGroups(5, 0, 0, 0, 16), METER::FromGroups(9, 0, 0, 0, 16),
            METER::FromGroups(1, 0, 0, 0, 8),  METER::FromGroups(3, 0, 0, 0, 8),
            METER::FromGroups(1, 0, 0, 0, 4),  METER::FromGroups(1, 0, 0, 0, 32),
            METER::FromGroups(5, 0, 0, 0, 8),  METER::FromGroups(7, 0, 0, 0, 16)};
        static const METER kCommon[] = {
            METER::FromGroups(4, 0, 0, 0, 4), METER::FromGroups(3, 0, 0, 0, 4),
            METER::FromGroups(2, 0, 0, 0, 4), METER::FromGroups(6, 0, 0, 0, 8),
            METER::FromGroups(3, 0, 0, 0, 8), METER::FromGroups(2, 0, 0, 0, 2),
            METER::FromGroups(5, 0, 0, 0, 4), METER::FromGroups(12, 0, 0, 0, 8),
            METER::FromGroups(4, 0, 0, 0, 8)};
        if (Chance(50)) {
            piece.meters.push_back({1, kOdd[Pick(int(std::size(kOdd)))]});
        }
        const int nRuns = Between(1, 3);
        for (int i = 0; i < nRuns; ++i) {
            piece.meters.push_back({Between(1, 2), kCommon[Pick(int(std::size(kCommon)))]});
        }
    }

    void Add(SPiece& piece, int nVoice, int nPitch, int nOnset, int nDuration) {
        if (nOnset >= m_nEnd || nDuration < 1) {
            return;
        }
        nDuration = std::min(nDuration, m_nEnd - nOnset);
        SNote note;
        note.track = m_bTwoTracks && nVoice == 2 ? 1 : 0;
        note.voice = m_bTwoTracks ? 0 : nVoice;
        note.pitch = std::clamp(nPitch, 21, 108);
        note.onset = nOnset;
        note.duration = nDuration;
        // One note of a pitch at a time in a track: a later attack cuts the earlier one.
        for (SNote& other : piece.notes) {
            if (other.track == note.track && other.pitch == note.pitch && other.onset <= nOnset &&
                other.onset + other.duration > nOnset) {
                if (other.onset == nOnset) {
                    return;
                }
                other.duration = nOnset - other.onset;
            }
        }
        piece.notes.push_back(note);
    }

    // The right hand: notes and small chords of many lengths, some held over the barline,
    // some with a very short note just before them.
    void MakeUpperLine(SPiece& piece) {
        static const int kLengths[] = {60, 80, 120, 160, 180, 240, 240, 360, 480, 480, 720, 960};
        int t = Chance(30) ? Between(1, 8) * 30 : 0;
        int nPitch = Between(62, 79);
        while (t < m_nEnd) {
            const int nLength = kLengths[Pick(int(std::size(kLengths)))];
            const bool bTriplet = Chance(10);
            const int nCount = bTriplet ? 3 : 1;
            const int nEach = bTriplet ? 160 : nLength;
            for (int k = 0; k < nCount; ++k) {
                nPitch = std::clamp(nPitch + Between(-5, 5), 57, 88);
                const int nAt = t + k * nEach;
                if (Chance(15) && nAt >= 40) {
                    // A grace-like note: very short, just before the note.
                    const int nGap = Between(8, 50);
                    Add(piece, 1, nPitch + Between(-3, 3), nAt - nGap, Between(10, nGap));
                }
                // Legato, staccato or exact; a note held past the next onset overlaps it.
                int nSounding = nEach;
                if (Chance(25)) {
                    nSounding = nEach + Between(10, 200);
                } else if (Chance(25)) {
                    nSounding = std::max(15, nEach / 2);
                }
                Add(piece, 1, nPitch, nAt, nSounding);
                if (Chance(20)) {
                    Add(piece, 1, nPitch - Between(3, 9), nAt, nSounding);
                }
            }
            t += nCount * nEach;
            if (Chance(8)) {
                t += kLengths[Pick(4)]; // a rest
            }
        }
    }

    // The left hand: basses held long (across barlines), now and then a short note near
    // another one above the held bass, and broken chords.
    void MakeBass(SPiece& piece) {
        int t = 0;
        while (t < m_nEnd) {
            const int nBass = Between(28, 50);
            const int nHeld = Chance(50) ? Between(2, 8) * 240 : Between(1, 4) * 240 + Pick(60);
            Add(piece, 2, nBass, t, nHeld);
            if (Chance(50)) {
                // A run above the held bass, in the same hand.
                int u = t + Between(1, 4) * 30;
                const int nStep = Chance(50) ? 30 : 60;
                for (int k = 0; k < Between(1, 4); ++k, u += nStep) {
                    Add(piece, 2, nBass + 7 + 4 * k, u, nStep - Pick(10));
                }
            }
            if (Chance(30)) {
                // A very short note just before another one, over the held bass.
                const int nAt = t + Between(2, 12) * 60;
                const int nGap = Between(5, 40);
                Add(piece, 2, nBass + Between(10, 20), nAt - nGap, Between(10, 40));
                Add(piece, 2, nBass + Between(12, 24), nAt, Between(30, 300));
            }
            t += Chance(20) ? nHeld + Between(1, 30) * 15 : nHeld;
        }
    }

    // Two thirds alternating in 32nds, then overlapping each other.
    void MakeAlternatingThirds(SPiece& piece) {
        const int nStart = Between(0, std::max(0, m_nEnd / 60 - 16)) * 60 + Pick(3) * 9;
        const int a = Between(64, 76);
        const int b = a + Between(1, 2);
        const int nCount = Between(6, 12);
        for (int k = 0; k < nCount; ++k) {
            const int nAt = nStart + k * 60 + Pick(12);
            const int nLength = k >= nCount / 2 ? Between(60, 200) : Between(45, 58);
            const int nLow = k % 2 == 0 ? a : b;
            Add(piece, 1, nLow + 3, nAt, nLength);
            Add(piece, 1, nLow, nAt, nLength);
        }
    }

    std::mt19937 m_random;
    unsigned m_nSeed;
    bool m_bTwoTracks = false;
    int m_nEnd = 0;
};

// Seeds that found faults once, run every time: 1967 and 3471, grace notes that take their
// time from a chord before them whose written remainder then fell on the grace notes (or
// whose principal was a lower-voice note alone): Tie:264.
constexpr unsigned kRegressionSeeds[] = {1967, 3471};

TEST(GeneratedPerformances, EveryPieceOpensWhole) {
    const int nPieces = EnvInt("QUILLORA_GENERATED_PIECES", 300);
    const int nFirstSeed = EnvInt("QUILLORA_GENERATED_SEED", 1);
    const char* pszDump = std::getenv("QUILLORA_GENERATED_DUMP");
    std::vector<unsigned> seeds(std::begin(kRegressionSeeds), std::end(kRegressionSeeds));
    for (int i = 0; i < nPieces; ++i) {
        seeds.push_back(unsigned(nFirstSeed + i));
    }
    std::map<std::string, int> failures;
    int nFailed = 0;
    int nNotes = 0;
    int nMeasures = 0;
    for (const unsigned nSeed : seeds) {
        CPieceMaker maker(nSeed);
        const SPiece piece = maker.Make();
        const EPerturbation kind = maker.Perturbation();
        const corpus::Bytes file =
            corpus::WriteMidi(piece, corpus::Perturb(piece, corpus::Perform(piece), kind));
        nNotes += int(piece.notes.size());
        nMeasures += piece.MeasureCount();
        const std::string result = OpensWhole(file);
        if (result.empty()) {
            continue;
        }
        ++nFailed;
        ++failures[result];
        ADD_FAILURE() << "seed " << nSeed << " (" << corpus::PerturbationName(kind) << ", "
                      << piece.MeasureCount() << " measures, " << piece.notes.size()
                      << " notes): " << result;
        if (pszDump != nullptr) {
            std::ofstream out(std::string(pszDump) + "/generated-" + std::to_string(nSeed) + ".mid",
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        }
    }
    std::printf("generated performances: %zu files (%d measures, %d notes), %d did not open "
                "whole\n",
                seeds.size(), nMeasures, nNotes, nFailed);
    for (const auto& [text, count] : failures) {
        std::printf("  %4d  %s\n", count, text.c_str());
    }
}

} // namespace
} // namespace QV::test
