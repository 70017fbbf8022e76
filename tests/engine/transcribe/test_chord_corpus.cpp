// Chord names of the generated accompaniments: block chords, arpeggios and a walking bass
// under a melody, played exactly, opened and transcribed as a MIDI file is, then named;
// the names are compared with the written chord symbols.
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

} // namespace
