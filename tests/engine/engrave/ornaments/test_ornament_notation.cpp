// How ornaments show in the score: the notes shown, the tremolo's strokes, the principal's
// spelling, and the accidentals between the sign and the performed neighbours.
#include "tests/engine/engrave/OrnamentFixture.h"

#include "engine/layout/Layout.h"
#include "engine/layout/SPELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/layout/Repaginate.h"

namespace QV::test {
namespace {

class OrnamentNotationTest : public OrnamentFixture {
public:
    CEngraveOrnament* Make(int nMeasure, int nTicks, int nCode, int nResolution = 120,
                           int nUpper = 16) {
        song->BeginTransaction("Make", 0);
        EXPECT_TRUE(Convert(nMeasure, nTicks, nCode, nResolution, nUpper)) << LastErrorText();
        EXPECT_EQ(1, song->EndTransaction(0, TRUE));
        return OrnamentAt(nMeasure, nTicks);
    }
};

TEST(RespellByLetter, WritesTheNoteOnTheNeighbouringLetter) {
    // Treble staff steps: E4 is 8 below the top line, F4 7, C4 10, D4 9.
    struct Case {
        int nStep;
        BOOL bDown;
        int nAccidental;
        BOOL bDone;
        int nNewStep;
        int nNewAccidental;
    } cases[] = {
        {8, FALSE, ACC_SHARP, TRUE, 7, ACC_NATURAL},        // E sharp is F
        {10, FALSE, ACC_SHARP, TRUE, 9, ACC_FLAT},          // C sharp is D flat
        {9, FALSE, ACC_FLAT, FALSE, 9, ACC_FLAT},           // D flat up would need a triple flat
        {7, TRUE, ACC_NATURAL, TRUE, 8, ACC_SHARP},         // F is E sharp
        {10, TRUE, ACC_SHARP, TRUE, 11, ACC_DOUBLE_SHARP},  // C sharp is B double sharp
        {9, TRUE, ACC_SHARP, FALSE, 9, ACC_SHARP},          // D sharp down would need three
        {9, FALSE, ACC_NONE, FALSE, 9, ACC_NONE},
    };
    for (const Case& c : cases) {
        int nStep = c.nStep;
        int nAccidental = c.nAccidental;
        EXPECT_EQ(c.bDone, RespellByLetter(CLEF_TREBLE, c.bDown, nStep, nAccidental))
            << c.nStep << ' ' << c.nAccidental;
        EXPECT_EQ(c.nNewStep, nStep);
        EXPECT_EQ(c.nNewAccidental, nAccidental);
    }
}

TEST_F(OrnamentNotationTest, SignsShowTheirNoteAtTheStartAndTiedInAtBarlines) {
    Add(0, 960, 72, 1920);
    CEngraveOrnament* p = Make(0, 960, kOrnamentTrill);
    ASSERT_NE(nullptr, p);
    struct Case {
        CLocation at;
        BOOL bShown;
        BOOL bTiedIn;
    } cases[] = {{CLocation(0, 960), TRUE, FALSE},
                 {CLocation(1, 0), TRUE, TRUE},
                 {CLocation(0, 1020), FALSE, FALSE},
                 {CLocation(1, 480), FALSE, FALSE}};
    for (const Case& c : cases) {
        BOOL bTiedIn = 7;
        EXPECT_EQ(c.bShown, p->IsNoteShownAt(c.at, nullptr, bTiedIn)) << Place(c.at);
        EXPECT_EQ(c.bTiedIn, bTiedIn) << Place(c.at);
    }
    // A score that has laid out no system for the measure shows no head.
    CScore score(song.get());
    EXPECT_EQ(nullptr, p->CreateNoteHead(&score, CLocation(0, 960), Slice(0, 960)->GetFirstNote()));
}

TEST_F(OrnamentNotationTest, ATremoloPairShowsItsSecondChord) {
    Add(0, 0, 72, 480);
    Add(0, 480, 76, 480);
    CEngraveOrnament* p = Make(0, 0, kOrnamentTremoloPair);
    ASSERT_NE(nullptr, p);
    BOOL bTiedIn = FALSE;
    EXPECT_TRUE(p->IsNoteShownAt(CLocation(0, 0), nullptr, bTiedIn));
    EXPECT_TRUE(p->IsNoteShownAt(CLocation(0, 120), nullptr, bTiedIn));
    EXPECT_FALSE(p->IsNoteShownAt(CLocation(0, 240), nullptr, bTiedIn));
    EXPECT_TRUE(p->IsPrincipalAt(CLocation(0, 0), 72));
    EXPECT_TRUE(p->IsPrincipalAt(CLocation(0, 480), 76));
    EXPECT_FALSE(p->IsPrincipalAt(CLocation(0, 480), 72));
}

TEST_F(OrnamentNotationTest, TheStrokeValueFollowsTheStrokesAndTheirTuplets) {
    // Eight 32nd strokes over a quarter note.
    Add(0, 0, 72, 480);
    auto* p = static_cast<CEngraveTremelo*>(Make(0, 0, kOrnamentTremolo, 60));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(3, p->GetStrokeNoteValue());
    // Twelve strokes in a triplet zone weigh the same.
    Measure(1)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(0), TIMEVALUE(480), false, false);
    for (int i = 0; i < 12; ++i) {
        Note(1, i * 40, 72, 40);
    }
    auto* q = new CEngraveTremelo(nullptr, Slice(1, 0), CLocation(1, 0), CLocation(1, 480));
    q->m_nOrnamentCode = kOrnamentTremolo;
    EXPECT_EQ(3, q->GetStrokeNoteValue());
}

TEST_F(OrnamentNotationTest, TheFlatOfATrillMovesItsUpperNotes) {
    Add(0, 0, 72, 480);
    Make(0, 0, kOrnamentTrill, 120, ACC_FLAT);
    EXPECT_EQ("0:72:100-60 60:73:100-120 120:72:100-180 180:73:100-240 240:72:100-300 "
              "300:73:100-360 360:72:100-420 420:73:100-480",
              Played());
}

TEST_F(OrnamentNotationTest, TheAccidentalsComeFromTheNotesPlayedMostOften) {
    struct Case {
        const char* name;
        std::vector<int> pitches;
        int nUpper;
    } cases[] = {
        {"E with F sharp", {64, 66, 64, 66, 64, 66, 64, 65}, ACC_SHARP},
        {"E with F", {64, 65, 64, 65, 64, 66}, ACC_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Scratch : OrnamentNotationTest {
            void TestBody() override {}
        } t;
        for (size_t i = 0; i < c.pitches.size(); ++i) {
            t.Note(0, static_cast<int>(i) * 120, c.pitches[i], 120);
        }
        auto* p = new CEngraveTrill(nullptr, t.Slice(0, 0), CLocation(0, 0),
                                    CLocation(0, static_cast<int>(c.pitches.size()) * 120));
        int nLetter = -1;
        int nStep = -1;
        ASSERT_TRUE(p->GetPrincipalSpelling(nullptr, nLetter, nStep));
        EXPECT_EQ(2, nLetter); // E
        EXPECT_EQ(8, nStep);   // E4 on the treble staff
        t.ExpectExactUndo([&] { p->AdoptAccidentalsFromNotes(t.Undo(), nLetter, nStep); }, c.name);
        EXPECT_EQ(c.nUpper, p->m_nUpperAccidental);
    }
}

TEST_F(OrnamentNotationTest, ThePrincipalIsSpelledInTheKeyTheScoreShows) {
    Note(0, 0, 66, 480);
    Measure(0)->SetKey(nullptr, 6, ACC_FLAT, false); // written in G flat
    auto* p = new CEngraveMordent(nullptr, Slice(0, 0), CLocation(0, 0), CLocation(0, 480));
    int nLetter = -1;
    int nStep = -1;
    CScore score(song.get());
    ASSERT_TRUE(p->GetPrincipalSpelling(&score, nLetter, nStep));
    EXPECT_EQ(3, nLetter); // F sharp in the concert key
    score.m_nArrangementValue = 1;
    ASSERT_TRUE(p->GetPrincipalSpelling(&score, nLetter, nStep));
    EXPECT_EQ(4, nLetter); // G flat in the written key
}

} // namespace
} // namespace QV::test
