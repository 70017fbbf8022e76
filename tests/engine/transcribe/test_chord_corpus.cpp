// Chord names of the generated accompaniments: block chords, arpeggios and a walking bass
// under a melody, and the grooves of a band's accompaniment (waltz, swing, bossa nova, ballad,
// folk), played exactly, opened and transcribed as a MIDI file is, then named; the names are
// compared with the written chord symbols.
#include "tools/transcorpus/Accompaniments.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace QV;
using namespace QV::corpus;

TEST(ChordNameCorpus, AccompanimentsAreNamedAsWritten) {
    const std::vector<SAccompaniment> pieces = AccompanimentPieces();
    ASSERT_EQ(18u, pieces.size());
    SChordQuality total;
    std::map<std::string, SChordQuality> byTexture;
    for (const SAccompaniment& a : pieces) {
        SCOPED_TRACE(a.piece.name);
        std::unique_ptr<CSong> song;
        ASSERT_NO_THROW(song = OpenAndTranscribe(WriteMidi(a.piece, Perform(a.piece))));
        SChordQuality one;
        MeasureChordNames(*song, a, one);
        for (SChordQuality* q : {&total, &byTexture[a.texture]}) {
            q->chords += one.chords;
            q->right += one.right;
        }
        EXPECT_EQ(static_cast<int>(a.chords.size()), one.chords);
    }
    // The share named right per texture, at least what the naming reached when these
    // pieces were last measured (block chords 48, arpeggios 45, walking bass 44 of 48), and
    // nine in ten of them all: a fall shows as a failure; bench_chord_names prints the types,
    // the confusions and each miss.
    const std::map<std::string, int> floors = {
        {"block chords", 48}, {"arpeggios", 45}, {"walking bass", 44}};
    for (const auto& [texture, q] : byTexture) {
        std::printf("%-14s %3d of %3d chord names right\n", texture.c_str(), q.right, q.chords);
        EXPECT_GE(q.right, floors.at(texture)) << texture;
    }
    ASSERT_GT(total.chords, 0);
    EXPECT_GE(total.right * 10, total.chords * 9);
    std::printf("all            %3d of %3d chord names right\n", total.right, total.chords);
}

// The figures of a set of named chords: how many, and the share with the root, the root and
// triad, the chord type and the whole symbol right.
void PrintCounts(const std::string& label, const SChordCounts& c) {
    const auto pct = [&](int n) { return c.chords > 0 ? 100.0 * n / c.chords : 0.0; };
    std::printf("%-16s %4d  root %5.1f  triad %5.1f  type %5.1f  exact %5.1f\n", label.c_str(),
                c.chords, pct(c.root), pct(c.triad), pct(c.type), pct(c.exact));
}

TEST(ChordNameCorpus, GroovesAreNamedAsWritten) {
    const std::vector<SAccompaniment> pieces = GroovePieces();
    SChordCounts total;
    std::map<std::string, SChordCounts> byGroove;
    std::map<std::string, SChordCounts> byType;
    std::vector<std::string> misses;
    for (const SAccompaniment& a : pieces) {
        SCOPED_TRACE(a.piece.name);
        std::unique_ptr<CSong> song;
        ASSERT_NO_THROW(song = OpenAndTranscribe(WriteMidi(a.piece, Perform(a.piece))));
        SChordQuality one;
        MeasureChordNames(*song, a, one);
        EXPECT_EQ(static_cast<int>(a.chords.size()), one.chords);
        const SChordCounts counts{one.chords, one.rootRight, one.triadRight, one.right,
                                  one.exactRight};
        total.Add(counts);
        byGroove[a.texture].Add(counts);
        for (const auto& [type, c] : one.byType) {
            byType[type].Add(c);
        }
        misses.insert(misses.end(), one.misses.begin(), one.misses.end());
    }
    for (const auto& [groove, c] : byGroove) {
        PrintCounts(groove, c);
    }
    for (const auto& [type, c] : byType) {
        PrintCounts(type, c);
    }
    PrintCounts("all", total);
    for (const std::string& miss : misses) {
        std::printf("  %s\n", miss.c_str());
    }
    // At least what the naming reached when these pieces were last measured: the whole
    // symbol per groove (a slash chord's bass too), and over all 154 chords the root 151,
    // root and triad 150, the chord type 147, the whole symbol 146.
    const std::map<std::string, int> exactFloors = {
        {"ballad", 20}, {"bossa nova", 23}, {"folk", 42}, {"swing", 30}, {"waltz", 31}};
    for (const auto& [groove, c] : byGroove) {
        EXPECT_GE(c.exact, exactFloors.at(groove)) << groove;
    }
    EXPECT_EQ(154, total.chords);
    EXPECT_GE(total.root, 151);
    EXPECT_GE(total.triad, 150);
    EXPECT_GE(total.type, 147);
    EXPECT_GE(total.exact, 146);
}

} // namespace
