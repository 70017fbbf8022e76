// Lyric operations over a track: pasting a text as syllables with verse markers, copying
// lyrics from another track after the verses in use, shifting a verse by a note position
// and the highest verse of a range; each undone to the song's exact bytes.
#include "tests/engine/engrave/RecordFixture.h"

#include "engine/engrave/Entextc.h"

#include <vector>

namespace QV::test {
namespace {

// Runs the lyric operations of a track on two measures of quarter notes and compares the outcome
// as text. Quarters lays down the notes, Lyric puts starting lyrics on slices without undo, and
// Verse then prints one verse over the eight beats. The operation itself runs inside
// ExpectExactUndo, which leaves it in effect, so the checks after it see its result. Verses are
// counted from 0 throughout.
class LyricOpsTest : public MeasureFixture {
public:
    // Quarter notes on the beats of measures 1 and 2.
    void Quarters() {
        for (int m = 1; m <= 2; ++m) {
            for (int t = 0; t < 1920; t += 480) {
                // The pitch rises with the beat, from 60 at tick 0 to 63 at tick 1440.
                Note(m, t, 60 + t / 480, 480);
            }
        }
    }

    // The verse at each beat of measures 1 and 2, "-" where there is no lyric.
    std::string Verse(int nVerse) {
        std::string text;
        for (int m = 1; m <= 2; ++m) {
            for (int t = 0; t < 1920; t += 480) {
                if (!text.empty()) {
                    text += ' ';
                }
                // Passing false only looks the lyric up, so printing a verse adds nothing to the
                // song.
                const CEngraveLyric* p = Slice(m, t)->GetOrCreateEngraveLyric(nullptr, false);
                if (p == nullptr) {
                    text += '-';
                } else {
                    std::string verse;
                    p->GetVerseText(nVerse, verse);
                    // The brackets tell a lyric without text in this verse, "[]", from a slice
                    // that has no lyric at all, "-".
                    text += '[' + verse + ']';
                }
            }
        }
        return text;
    }

    void Lyric(int nMeasure, int nTicks, const char* text) {
        Slice(nMeasure, nTicks)->GetOrCreateEngraveLyric(nullptr, true)->SetText(nullptr, text);
    }
};

// One fresh song for each case of a table.
class LyricOpsRun : public LyricOpsTest {
    // The test framework leaves TestBody pure virtual, so it needs a body before a fixture can be
    // made by hand. SetUp is not run for such an object; it must be ready once constructed.
    void TestBody() override {}
};

TEST_F(LyricOpsTest, PastedWordsFillTheVerseAboveTheHighestUsed) {
    struct Case {
        const char* what;
        const char* text;
        CLocation to;
        int nVerse;
        const char* expected;
    };
    // The range end is excluded: with an end at tick 960 only the beats at 0 and 480 take a
    // syllable and the rest is dropped. "<>" uses up a note with an empty syllable, and "\r\n"
    // counts as one separator. A marker goes back to the first note: after "a b", "Verse>> 2 c"
    // puts c on beat one, and the second beat shows "[]" because its lyric exists without that
    // verse.
    const std::vector<Case> cases = {
        {"words at blanks, tabs, line ends", "a b\tc\r\nd\re\nf", CLocation(3, 0), 1,
         "[a] [b] [c] [d] [e] [f] - -"},
        {"empty syllable", "a <> c", CLocation(3, 0), 1, "[a] [] [c] - - - - -"},
        {"dropped at the range end", "a b c d e f", CLocation(1, 960), 1,
         "[a] [b] - - - - - -"},
        {"marker first", "Verse>> 1 a b", CLocation(3, 0), 1, "[a] [b] - - - - - -"},
        {"second marker", "Verse>> 1 a b Verse>> 2 c", CLocation(3, 0), 2,
         "[c] [] - - - - - -"},
        {"rest dropped up to a marker", "Verse>> 1 a b c Verse>> 2 d", CLocation(1, 960), 2,
         "[d] [] - - - - - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fixture = std::make_unique<LyricOpsRun>();
        fixture->Quarters();
        // Occupies verse 0, so pasted words have to start at verse 1 and leave this one as it is.
        fixture->Lyric(1, 0, "x");
        fixture->ExpectExactUndo(
            [&] { fixture->track->PasteLyricText(fixture->Undo(), c.text, CLocation(1, 0), c.to); },
            c.what, true);
        EXPECT_EQ(c.expected, fixture->Verse(c.nVerse));
        std::string first;
        fixture->Slice(1, 0)->GetOrCreateEngraveLyric(nullptr, false)->GetVerseText(0, first);
        EXPECT_EQ("x", first);
    }
}

TEST_F(LyricOpsTest, HighestVerseCountsTheRangeOnly) {
    Quarters();
    Lyric(1, 480, "a\nb");
    Lyric(2, 0, "a\nb\nc\nd");
    // No lyric in the range gives -1. The end is excluded, so the four verses at the start of
    // measure 2 count only in the last call, where the highest index is 3.
    EXPECT_EQ(-1, track->GetHighestLyricVerse(CLocation(1, 960), CLocation(2, 0)));
    EXPECT_EQ(1, track->GetHighestLyricVerse(CLocation(1, 0), CLocation(2, 0)));
    EXPECT_EQ(3, track->GetHighestLyricVerse(CLocation(1, 0), CLocation(3, 0)));
}

TEST_F(LyricOpsTest, TrackFindsOrMakesTheLyricOfASlice) {
    EXPECT_EQ(nullptr, track->GetOrCreateEngraveLyric(2, TIMEVALUE(240), nullptr, false));
    CEngraveLyric* pLyric = nullptr;
    ExpectExactUndo(
        [&] { pLyric = track->GetOrCreateEngraveLyric(2, TIMEVALUE(240), Undo(), true); }, "make",
        true);
    ASSERT_NE(nullptr, pLyric);
    // The pointer was taken when the command first ran, so redo has to bring back the same lyric
    // object, not an equal copy.
    EXPECT_EQ(pLyric, track->GetOrCreateEngraveLyric(2, TIMEVALUE(240), nullptr, false));
    EXPECT_EQ(pLyric, Slice(2, 240)->GetOrCreateEngraveLyric(nullptr, false));
}

TEST_F(LyricOpsTest, CopiedVersesFollowTheVersesInUse) {
    Quarters();
    Lyric(1, 0, "x");
    Lyric(2, 0, "a\nb");
    CTrack* pSource = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pSource->GetMeasure(3, nullptr, true);
    pSource->GetSliceAt(3, TIMEVALUE(480), nullptr, true, false)->GetOrCreateEngraveLyric(
                               nullptr, true)
        ->SetText(nullptr, "s\nt");
    bool bFound = false;
    ExpectExactUndo(
        [&] {
            // Measure 3 of the source goes to measure 2 here and keeps its tick, 480. The range
            // already uses verses 0 and 1, so "s" and "t" land in verses 2 and 3.
            bFound = CopyLyricsBetweenTracks(track, Undo(), pSource, 3, CLocation(2, 0),
                                             CLocation(3, 0));
        },
        "copy", true);
    EXPECT_TRUE(bFound);
    EXPECT_EQ("[x] - - - [a] [] - -", Verse(0));
    EXPECT_EQ("[] - - - [] [s] - -", Verse(2));
    EXPECT_EQ("[] - - - [] [t] - -", Verse(3));
    // The source has no lyric in its measure 1, so there is nothing to copy and the result is
    // false.
    EXPECT_FALSE(CopyLyricsBetweenTracks(track, Undo(), pSource, 1, CLocation(1, 0),
                                         CLocation(2, 0)));
}

TEST_F(LyricOpsTest, ShiftedVerseMovesOneNotePosition) {
    struct Case {
        const char* what;
        bool bForward;
        CLocation from, to;
        const char* expected;
        CLocation reportedFrom, reportedTo;
    };
    // Unlike the paste, both ends of the range are included. Shifting 0 to 960 right moves a, b
    // and c, and c replaces d at 1440; shifting 480 to 1440 left makes b replace a. A slice left
    // without any verse loses its lyric and prints "-".
    const std::vector<Case> cases = {
        {"right", true, CLocation(1, 0), CLocation(1, 960), "- [a] [b] [c] - - - -",
         CLocation(1, 480), CLocation(1, 1440)},
        {"right across the bar", true, CLocation(1, 960), CLocation(1, 1440),
         "[a] [b] - [c] [d] - - -", CLocation(1, 1440), CLocation(2, 0)},
        {"left", false, CLocation(1, 480), CLocation(1, 1440), "[b] [c] [d] - - - - -",
         CLocation(1, 0), CLocation(1, 960)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto fixture = std::make_unique<LyricOpsRun>();
        fixture->Quarters();
        fixture->Lyric(1, 0, "a");
        // The second verse on this beat must stay in place while verse 0 moves past it.
        fixture->Lyric(1, 480, "b\nB");
        fixture->Lyric(1, 960, "c");
        fixture->Lyric(1, 1440, "d");
        // Copies, because the call writes the shifted range back into its arguments: each end
        // moves one note, across the bar line if need be.
        CLocation from = c.from;
        CLocation to = c.to;
        fixture->ExpectExactUndo(
            [&] { fixture->track->ShiftLyricVerse(fixture->Undo(), c.bForward, from, to, 0); },
            c.what, true);
        EXPECT_EQ(c.expected, fixture->Verse(0));
        std::string other;
        fixture->Slice(1, 480)->GetOrCreateEngraveLyric(nullptr, false)->GetVerseText(1, other);
        EXPECT_EQ("B", other);
        EXPECT_EQ(c.reportedFrom, from);
        EXPECT_EQ(c.reportedTo, to);
    }
}

} // namespace
} // namespace QV::test
