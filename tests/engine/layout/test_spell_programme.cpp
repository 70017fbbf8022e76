// The spelling programme over plain records: the key's tables, the scores, the trace-back
// and its ties, the accidentals through a measure and the scale-step spelling.
#include "engine/layout/SPELL.h"
#include "engine/layout/SPELLRTE.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QV;

namespace {

const KEYSIG kC(0, ACC_NONE);
const KEYSIG kG(1, ACC_SHARP);
const KEYSIG kD(2, ACC_SHARP);
const KEYSIG kE(4, ACC_SHARP);
const KEYSIG kBb(2, ACC_FLAT);
const KEYSIG kDb(5, ACC_FLAT);
const KEYSIG kCSharp(7, ACC_SHARP);
const KEYSIG kCb(7, ACC_FLAT);

std::string NoteName(int nAccidental, int nStep) {
    static const char* const kAccidentals[6] = {"?", "#", "x", "", "b", "bb"};
    return std::string(1, "CDEFGAB"[nStep % 7]) + kAccidentals[nAccidental] +
           std::to_string(nStep / 7 - 1);
}

// Each cell's pitches spelled by the programme, as names with octaves.
std::vector<std::string> SpellCells(const KEYSIG& key, const std::vector<std::vector<int>>& cells) {
    CSpellingSliceList list;
    list.SetKey(key);
    for (const std::vector<int>& pitches : cells) {
        list.AddSlice(pitches, nullptr, CLEF_TREBLE);
    }
    list.AddLookAhead();
    list.Spell();
    std::vector<std::string> out;
    for (size_t k = 0; k < cells.size(); ++k) {
        const CSpellingSlice& s = list.m_slices[k];
        std::string text;
        for (const int nPitch : cells[k]) {
            int nAccidental = 0;
            int nStep = 0;
            list.SpellPitch(nPitch, s.m_nAlternatives[s.m_nChosen], nAccidental, nStep);
            text += (text.empty() ? "" : " ") + NoteName(nAccidental, nStep);
        }
        out.push_back(text);
    }
    return out;
}

std::string SpellLine(const KEYSIG& key, int nFrom, int nTo) {
    std::vector<std::vector<int>> cells;
    for (int p = nFrom; p != nTo + (nTo > nFrom ? 1 : -1); p += nTo > nFrom ? 1 : -1) {
        cells.push_back({p});
    }
    std::string line;
    for (const std::string& s : SpellCells(key, cells)) {
        line += (line.empty() ? "" : " ") + s;
    }
    return line;
}

} // namespace

TEST(SpellingKey, SpellingsTakeTheKeysLettersAndAccidentals) {
    struct Case {
        KEYSIG key;
        int nSpelling;
        int nLetter;
        int nAccidental;
    } cases[] = {
        {kC, SP_C, 0, ACC_NATURAL},       {kC, SP_BS, 6, ACC_SHARP},
        {kD, SP_C, 1, ACC_NATURAL},       {kD, SP_CS, 1, ACC_SHARP}, // D sharp
        {kD, SP_DB, 2, ACC_FLAT},         {kD, SP_E, 3, ACC_SHARP},  // E flat, F sharp
        {kD, SP_BS, 0, ACC_DOUBLE_SHARP},                            // C double sharp
        {kBb, SP_C, 6, ACC_FLAT},         {kBb, SP_E, 1, ACC_NATURAL},
        {kBb, SP_BB, 5, ACC_FLAT},        {kBb, SP_EB, 1, ACC_FLAT}, // A flat, D flat
        {kCb, SP_CB, 0, ACC_DOUBLE_FLAT}, {kCSharp, SP_BS, 6, ACC_DOUBLE_SHARP},
    };
    for (const Case& c : cases) {
        CSpellingSliceList list;
        list.SetKey(c.key);
        EXPECT_EQ(c.nLetter, list.GetLetter(c.nSpelling))
            << c.key.m_nAccidentals << ' ' << c.nSpelling;
        EXPECT_EQ(c.nAccidental, list.GetAccidental(c.nSpelling))
            << c.key.m_nAccidentals << ' ' << c.nSpelling;
    }
    EXPECT_EQ(ACC_SHARP, GetKeyAccidentalOfLetter(kD, 3));
    EXPECT_EQ(ACC_SHARP, GetKeyAccidentalOfLetter(kD, 0));
    EXPECT_EQ(ACC_NATURAL, GetKeyAccidentalOfLetter(kD, 4));
    EXPECT_EQ(ACC_FLAT, GetKeyAccidentalOfLetter(kBb, 2));
    EXPECT_EQ(ACC_NATURAL, GetKeyAccidentalOfLetter(kBb, 5));
    EXPECT_EQ(ACC_NATURAL, GetKeyAccidentalOfLetter(KEYSIG(0, ACC_FLAT), 6));
}

TEST(SpellingScores, ChordAndTonicScoresInFixedPoint) {
    const int ceg[] = {SP_C, SP_E, SP_G, SP_END};
    EXPECT_EQ(81920, ScoreSpellingChord(ceg));
    EXPECT_EQ(40960, ScoreSpellingTonic(ceg, 3));
    // One cell: the chord score and the tonic-triad score twice; C E G is its only candidate.
    CSpellingSliceList list;
    list.SetKey(kC);
    list.AddSlice({60, 64, 67}, nullptr, CLEF_TREBLE);
    list.Spell();
    ASSERT_EQ(1u, list.m_slices.size());
    EXPECT_EQ(1, list.m_slices[0].m_nAlternativeCount);
    EXPECT_EQ(163840, list.m_slices[0].m_nScores[0]);
}

TEST(SpellingProgramme, TheTonicTriadAndTiesDecideLoneNotes) {
    struct Case {
        KEYSIG key;
        int nPitch;
        int nScore0;
        int nScore1;
        const char* pszSpelled;
    } cases[] = {
        // The pitch class a semitone above D: D sharp or E flat.
        {kD, 63, 141994, 106496, "D#4"},
        // Equal scores: the first candidate (G sharp) stands.
        {kC, 68, 133802, 133802, "G#4"},
    };
    for (const Case& c : cases) {
        CSpellingSliceList list;
        list.SetKey(c.key);
        list.AddSlice({c.nPitch}, nullptr, CLEF_TREBLE);
        list.Spell();
        const CSpellingSlice& s = list.m_slices[0];
        EXPECT_EQ(c.nScore0, s.m_nScores[0]);
        EXPECT_EQ(c.nScore1, s.m_nScores[1]);
        EXPECT_EQ(std::vector<std::string>{c.pszSpelled}, SpellCells(c.key, {{c.nPitch}}));
    }
}

TEST(SpellingProgramme, TransitionsLinkTheFirstOfEqualPredecessors) {
    CSpellingSliceList list;
    list.SetKey(kC);
    list.AddSlice({60}, nullptr, CLEF_TREBLE);
    list.AddSlice({67}, nullptr, CLEF_TREBLE);
    // Two identical candidates before: the later one is not strictly better.
    CSpellingSlice& first = list.m_slices[0];
    first.m_nAlternativeCount = 2;
    for (int i = 0; i < 2; ++i) {
        first.m_nLists[i][0] = SP_C;
        first.m_nLists[i][1] = SP_END;
        first.m_nScores[i] = 1000;
    }
    CSpellingSlice& second = list.m_slices[1];
    second.m_nAlternativeCount = 1;
    second.m_nLists[0][0] = SP_G;
    second.m_nLists[0][1] = SP_END;
    list.ScoreTransitions();
    EXPECT_EQ(0, second.m_nLinks[0]);
    EXPECT_EQ(4096 * 10 + 1000 + 81920, second.m_nScores[0]);
    // A link outside the earlier record's candidates is refused.
    second.m_nLinks[0] = 2;
    EXPECT_THROW(list.TraceBack(), CNotationException);
}

TEST(SpellingProgramme, TheLookAheadCopySteersTheLastCell) {
    // C, C, C sharp: without the copy of the second-to-last cell after it the last note
    // would be C sharp; the copy's link chooses D flat.
    EXPECT_EQ((std::vector<std::string>{"C4", "C4", "Db4"}), SpellCells(kC, {{60}, {60}, {61}}));
    CSpellingSliceList list;
    list.SetKey(kC);
    for (const int p : {60, 60, 61}) {
        list.AddSlice({p}, nullptr, CLEF_TREBLE);
    }
    list.AddLookAhead();
    EXPECT_EQ(4u, list.m_slices.size());
    list.Spell();
    EXPECT_EQ(3u, list.m_slices.size());
    EXPECT_FALSE(list.m_bLookAhead);
    // One record: no copy.
    CSpellingSliceList one;
    one.AddSlice({60}, nullptr, CLEF_TREBLE);
    one.AddLookAhead();
    EXPECT_EQ(1u, one.m_slices.size());
}

TEST(SpellingProgramme, ChromaticScalesUpAndDownInFiveKeys) {
    struct Case {
        KEYSIG key;
        const char* pszUp;
        const char* pszDown;
    } cases[] = {
        {kC, "C4 C#4 D4 D#4 E4 F4 F#4 G4 G#4 A4 A#4 B4 C5",
         "C5 B4 Bb4 A4 Ab4 G4 Gb4 F4 E4 Eb4 D4 Db4 C4"},
        {kD, "C4 C#4 D4 D#4 E4 E#4 F#4 G4 G#4 A4 A#4 B4 C5",
         "C5 B4 Bb4 A4 Ab4 G4 F#4 F4 E4 Eb4 D4 C#4 B#3"},
        {kBb, "C4 C#4 D4 Eb4 E4 F4 F#4 G4 G#4 A4 Bb4 B4 C5",
         "C5 Cb5 Bb4 A4 Ab4 G4 Gb4 F4 Fb4 Eb4 D4 Db4 C4"},
        {kE, "B#3 C#4 Cx4 D#4 E4 E#4 F#4 Fx4 G#4 A4 A#4 B4 C5",
         "C5 B4 Bb4 A4 G#4 G4 F#4 F4 E4 D#4 D4 C#4 B#3"},
        {kDb, "C4 Db4 D4 Eb4 E4 F4 Gb4 G4 Ab4 A4 Bb4 B4 C5",
         "C5 Cb5 Bb4 Bbb4 Ab4 Abb4 Gb4 F4 Fb4 Eb4 Ebb4 Db4 C4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pszUp, SpellLine(c.key, 60, 72)) << c.key.m_nAccidentals;
        EXPECT_EQ(c.pszDown, SpellLine(c.key, 72, 60)) << c.key.m_nAccidentals;
    }
}

TEST(SpellingProgramme, LettersBAndCCrossingTheOctaveKeepTheirStaffStep) {
    struct Case {
        KEYSIG key;
        int nPitch;
        int nSpelling; // key-relative
        const char* pszName;
    } cases[] = {
        {kC, 60, SP_BS, "B#3"}, {kC, 60, SP_C, "C4"},        {kC, 71, SP_CB, "Cb5"},
        {kC, 71, SP_B, "B4"},   {kCSharp, 61, SP_BS, "Bx3"}, {kCb, 70, SP_CB, "Cbb5"},
    };
    for (const Case& c : cases) {
        CSpellingSliceList list;
        list.SetKey(c.key);
        int nAccidental = 0;
        int nStep = 0;
        list.SpellPitch(c.nPitch, 1 << c.nSpelling, nAccidental, nStep);
        EXPECT_EQ(c.pszName, NoteName(nAccidental, nStep)) << c.nPitch;
    }
}

TEST(MeasureAccidentals, RepeatsNaturalsAndTiesOverTheBarline) {
    // Treble F4 is diatonic step 38, F5 45.
    struct Step {
        int nStep;
        int nCode;
        bool bTiedOver;
        int nShown;
    };
    struct Case {
        KEYSIG key;
        std::vector<Step> steps;
    } cases[] = {
        // A repeated sharp is drawn once, a natural after it is drawn, once.
        {kC,
         {{38, ACC_SHARP, false, ACC_SHARP},
          {38, ACC_SHARP, false, ACC_SHARP + 16},
          {45, ACC_SHARP, false, ACC_SHARP},
          {38, ACC_NATURAL, false, ACC_NATURAL},
          {38, ACC_NATURAL, false, ACC_NATURAL + 16}}},
        // In the key: implied until another accidental stands on the step.
        {kD,
         {{38, ACC_SHARP + 16, false, ACC_SHARP + 16},
          {38, ACC_NATURAL, false, ACC_NATURAL},
          {38, ACC_SHARP + 16, false, ACC_SHARP}}},
        // Tied over the barline: hidden; the next note of the step shows its sharp unless
        // the key gives it.
        {kC,
         {{38, ACC_SHARP, true, ACC_SHARP + 32},
          {38, ACC_SHARP, false, ACC_SHARP},
          {38, ACC_SHARP, false, ACC_SHARP + 16}}},
        {kG,
         {{38, ACC_SHARP + 16, true, ACC_SHARP + 32}, {38, ACC_SHARP + 16, false, ACC_SHARP + 16}}},
        // Cautionary and key-implied forms set the state and stay as they are.
        {kC,
         {{38, ACC_SHARP + 8, false, ACC_SHARP + 8},
          {38, ACC_SHARP, false, ACC_SHARP + 16},
          {38, ACC_FLAT + 24, false, ACC_FLAT + 24},
          {38, ACC_FLAT, false, ACC_FLAT + 16}}},
        // Beyond the state's steps: none.
        {kC, {{76, ACC_SHARP, false, ACC_NONE}}},
    };
    for (const Case& c : cases) {
        CMeasureAccidentalState state(c.key);
        int i = 0;
        for (const Step& s : c.steps) {
            EXPECT_EQ(s.nShown, state.Take(s.nStep, s.nCode, s.bTiedOver))
                << c.key.m_nAccidentals << " note " << i;
            ++i;
        }
    }
    // Under the Easy-Notes display the key's accidentals are drawn cautionary.
    const CMeasureAccidentalState easyD(kD);
    EXPECT_EQ(ACC_SHARP + 8, easyD.TakeEasyNotes(38, ACC_SHARP + 16));
    EXPECT_EQ(ACC_NATURAL, easyD.TakeEasyNotes(38, ACC_NATURAL));
    EXPECT_EQ(ACC_NONE, easyD.TakeEasyNotes(39, ACC_NATURAL + 16));
}

TEST(ScaleSteps, SpellingOnAStepOfTheKey) {
    struct Case {
        KEYSIG key;
        int nPitch;
        int nScaleStep;
        int nPositionIn;
        BOOL bDone;
        int nAccidental;
        int nPosition;
    } cases[] = {
        {kC, 61, 0, 10, TRUE, ACC_SHARP, 10}, // C sharp on C4's ledger line
        {kC, 61, 1, 10, TRUE, ACC_FLAT, 9},   // D flat
        {kC, 62, 2, 10, FALSE, 0, 10},        // D on E: no double flat of E in the table
        {kD, 66, 2, 0, TRUE, ACC_SHARP, 0},   // F sharp on the top line, nearest to it
        {kD, 66, 2, 8, TRUE, ACC_SHARP, 7},
        {kBb, 70, 0, 3, TRUE, ACC_FLAT, 4},  // B flat on the middle line
        {kBb, 70, 0, 0, TRUE, ACC_FLAT, -3}, // nearer above the staff
    };
    for (const Case& c : cases) {
        int nAccidental = 0;
        int nPosition = c.nPositionIn;
        EXPECT_EQ(c.bDone, SpellScaleStep(c.nPitch, c.nScaleStep, c.key, CLEF_TREBLE, nAccidental,
                                          nPosition))
            << c.nPitch << ' ' << c.nScaleStep;
        EXPECT_EQ(c.nAccidental, nAccidental);
        EXPECT_EQ(c.nPosition, nPosition);
    }
    EXPECT_EQ(2, GetScaleStepOfPosition(7, kD, CLEF_TREBLE));
    EXPECT_EQ(0, GetScaleStepOfPosition(9, kD, CLEF_TREBLE));
    EXPECT_EQ(4, GetScaleStepOfPosition(8, kC, CLEF_BASS)); // G2, the fifth of C
}
