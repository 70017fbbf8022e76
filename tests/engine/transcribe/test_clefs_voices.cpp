// Clef runs and voice splitting over notes engraved straight into the measures.
#include "TrackFixture.h"

#include "engine/transcribe/TranscribeClefs.h"
#include "engine/transcribe/Transcription.h"

#include <gtest/gtest.h>

#include <vector>

namespace QV::test {
namespace {

class ClefsAndVoices : public TrackFixture {
public:
    // Builds one letter per measure, in order, so a whole run of clefs is checked with one string;
    // a clef outside the three known ones shows as '?' and fails the comparison.
    std::string Clefs() const {
        std::string text;
        for (int i = 0; i < notes->GetMeasureCount(); ++i) {
            const int nClef = Measure(i)->GetClef();
            text += nClef == CLEF_TREBLE       ? 'T'
                    : nClef == CLEF_BASS       ? 'B'
                    : nClef == CLEF_PERCUSSION ? 'P'
                                               : '?';
        }
        return text;
    }
};

TEST_F(ClefsAndVoices, ClefRunsFollowTheNotesAroundMiddleC) {
    // Per measure, the slices' pitches (each slice a quarter note after the one before).
    using Measures = std::vector<std::vector<std::vector<int>>>;
    struct Case {
        const char* what;
        Measures measures;
        const char* clefs;
    };
    // Distances count from pitch 60. The first case sums -5, -2, +2 and -3 to -8, hence bass; the
    // second sums -2 and +2 to 0, hence treble. In the third, 40 lies 20 below and 75 lies 15
    // above, so bass also covers the undecided 64 before them. In the last two the run opens at
    // +5, so 56 leaves +1 and 54 leaves -1.
    const Case cases[] = {
        {"all between 54 and 68, summed below middle C", {{{55}}, {{58}}, {{62}}, {{57}}}, "BBBB"},
        {"a zero balance gives treble", {{{58}}, {{62}}, {}, {}}, "TTTT"},
        {"depth 20 against reach 15 sets bass since the last decision",
         {{{64}}, {{40}, {75}}, {{72}}, {}},
         "BBTT"},
        {"equal depth and reach decide nothing and join the next run",
         {{{48, 72}}, {{76}}, {{40}}, {}},
         "TTBB"},
        {"after treble the run starts at +5: -4 stays treble", {{{72}}, {{56}}, {}, {}}, "TTTT"},
        {"after treble the run starts at +5: -6 turns bass", {{{72}}, {{54}}, {}, {}}, "TBBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        notes->Reset(nullptr, true, true);
        // Clefs() covers the measures the track has, so the fourth is asked for even where a case
        // leaves it empty; the expected strings have four letters.
        notes->GetMeasure(3, nullptr, true);
        for (int m = 0; m < static_cast<int>(c.measures.size()); ++m) {
            for (int s = 0; s < static_cast<int>(c.measures[m].size()); ++s) {
                for (int nPitch : c.measures[m][s]) {
                    Note(m, s * 480, nPitch, 480);
                }
            }
        }
        ChooseClefs(nullptr, notes);
        EXPECT_EQ(c.clefs, Clefs());
    }
}

TEST_F(ClefsAndVoices, PercussionStaffGetsThePercussionClefWithUndo) {
    // By pitch alone this note, 20 below middle C, would call for a bass clef; the percussion
    // setting must win, in the empty measures too.
    Note(0, 0, 40, 480);
    notes->SetPercussionOptions(nullptr, true, 1, true, 60);
    ExpectUndoable("clefs", [&] { ChooseClefs(Undo(), notes); });
    EXPECT_EQ("PPPP", Clefs());
}

TEST_F(ClefsAndVoices, NotesChangingTiePropertiesSplitIntoVoices) {
    // Two notes held over the barline above two that start in measure 1.
    Note(0, 0, 72, 1920 + 480);
    // 2400 ticks run 480 past the barline, so in measure 1 these notes end together with the two
    // below and differ from them only in being tied in.
    Note(0, 0, 67, 1920 + 480);
    Note(1, 0, 64, 480);
    Note(1, 0, 60, 480);
    ExpectUndoable("split", [&] { SplitMeasureVoices(Measure(1), Undo()); });
    EXPECT_EQ("0:72/1 67/1 64/2 60/2", Voices(1));
    EXPECT_EQ("1@0 2@0", Zones(1)) << "a run open at the end reaches the barline";
}

TEST_F(ClefsAndVoices, HeldBassUnderAMelodyIsCarriedAlongItsTies) {
    Note(0, 0, 48, 1920);
    for (int i = 0; i < 4; ++i) {
        Note(0, i * 480, 72 + 2 * i, 480);
    }
    ExpectUndoable("split", [&] { SplitMeasureVoices(Measure(0), Undo()); });
    // The bass is entered once but listed in each of the four slices, and must keep voice 2 in
    // each.
    EXPECT_EQ("0:72/1 48/2 | 480:74/1 48/2 | 960:76/1 48/2 | 1440:78/1 48/2", Voices(0));
    EXPECT_EQ("1@0 2@0", Zones(0));
}

TEST_F(ClefsAndVoices, NeighboursVoteForTheNotesLeftOpen) {
    // A tied melody note over a new bass note splits; the eighth after it has no tie to
    // tell, so the nearest notes of the split slice vote; the next beat is one voice.
    Note(0, 1440, 76, 720);
    Note(1, 0, 60, 240);
    Note(1, 240, 74, 240);
    Note(1, 240, 62, 240);
    Note(1, 480, 72, 480);
    Note(1, 480, 64, 480);
    ExpectUndoable("split", [&] { SplitMeasureVoices(Measure(1), Undo()); });
    // At 240, 74 is 2 from the held 76 and takes voice 1, while 62 is 2 from 60 and takes voice 2;
    // voice 0 marks notes left unsplit.
    EXPECT_EQ("0:76/1 60/2 | 240:74/1 62/2 | 480:72/0 64/0", Voices(1));
    EXPECT_EQ("1@0 2@0 0@480", Zones(1));
}

TEST_F(ClefsAndVoices, ChordsSharingTiePropertiesStayInOneVoice) {
    for (int nPitch : {72, 67, 64}) {
        Note(2, 0, nPitch, 480);
        // The second chord is an octave lower and twice as long, yet its notes agree among
        // themselves, so no split is due.
        Note(2, 480, nPitch - 12, 960);
    }
    SplitMeasureVoices(Measure(2), nullptr);
    EXPECT_EQ("0:72/0 67/0 64/0 | 480:60/0 55/0 52/0", Voices(2));
    EXPECT_EQ("0@0", Zones(2));
}

} // namespace
} // namespace QV::test
