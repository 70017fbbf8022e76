// The spelling pass over the chord cells and note heads of staff measures: staff positions
// and accidentals in C, D and B-flat major, the accidentals through a measure and over the
// barline, octave lines, clef changes, hidden staves.
#include "StaffMeasureFixture.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/layout/SPELL.h"
#include "engine/notation/elements/Tie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

class SpellMeasureTest : public MeasureFixture {
public:
    SpellMeasureTest() { system = AddSystem(0, 2, 0); }

    CMeasure* Measure(int m) {
        CStaff* pStaff = nullptr;
        CMeasure* pMeasure = nullptr;
        EXPECT_TRUE(score->FindStaffAndMeasure(track, m, &pStaff, &pMeasure));
        return pMeasure;
    }

    // One chord per cell, a quarter apart, of the pitches given.
    std::vector<CChord*> Cells(int m, const std::vector<std::vector<int>>& cells) {
        std::vector<CChord*> chords;
        int nTicks = 0;
        for (const std::vector<int>& pitches : cells) {
            std::vector<std::pair<int, int>> heads;
            for (const int p : pitches) {
                heads.emplace_back(p, 0);
            }
            chords.push_back(AddChord(system, Measure(m), nTicks, heads));
            nTicks += 480;
        }
        return chords;
    }

    // Spells the measure with the octave line carried in; answers the one carried out.
    CEngraveSpanningObject* Spell(int m, CEngraveSpanningObject* pOctave = nullptr) {
        SpellMeasure(nullptr, score.get(), song->GetStaffArrangement(), track, m, pOctave, nullptr);
        return pOctave;
    }

    // A tie from the first head of one chord to the first head of another.
    void Tie(CChord* pFrom, CChord* pTo) {
        CNoteHead* pEnd = pTo->GetNoteHeads().front();
        new CTie(pFrom->GetNoteHeads().front(), pEnd);
    }

    // "position:code" of each note head, cells joined by " | ", heads by " ".
    static std::string Heads(const std::vector<CChord*>& chords) {
        std::string s;
        for (const CChord* pChord : chords) {
            if (!s.empty()) {
                s += " | ";
            }
            std::string c;
            for (const CNoteHead* pHead : pChord->GetNoteHeads()) {
                const std::string head = std::to_string(pHead->m_nStaffStep) + ":" +
                                         std::to_string(pHead->m_nAccidental);
                c = c.empty() ? head : head + " " + c;
            }
            s += c;
        }
        return s;
    }

    CSystem* system = nullptr;
};

} // namespace

TEST_F(SpellMeasureTest, MeasuresInThreeKeysGetStaffPositionsAndAccidentals) {
    struct Case {
        KEYSIG key;
        std::vector<std::vector<int>> cells;
        const char* pszHeads; // lowest note first in each cell
    } cases[] = {
        // D F# A, a repeated F sharp, F natural twice: the sharp drawn once, the natural once.
        {KEYSIG(0, ACC_NONE),
         {{62, 66, 69}, {66}, {65}, {65}},
         "9:19 7:1 5:19 | 7:17 | 7:3 | 7:19"},
        // The key's F sharp implied; C natural drawn, then C sharp drawn again.
        {KEYSIG(2, ACC_SHARP), {{62, 66, 69}, {72}, {73}}, "9:19 7:17 5:19 | 3:3 | 3:1"},
        // B flat, D, F; E flat implied; E natural drawn.
        {KEYSIG(2, ACC_FLAT),
         {{70, 74, 77}, {75}, {76}, {77}},
         "4:20 2:19 0:19 | 1:20 | 1:3 | 0:19"},
    };
    for (const Case& c : cases) {
        Measure(0)->DeleteNotation();
        TM(0)->SetKey(nullptr, c.key.m_nAccidentals, c.key.m_nKind, true);
        const std::vector<CChord*> chords = Cells(0, c.cells);
        Spell(0);
        EXPECT_EQ(c.pszHeads, Heads(chords)) << c.key.m_nAccidentals;
    }
}

// A drum track on a five-line staff shows no key signature and its notes no accidentals:
// they stand where a key without accidentals puts them, whatever key its measures keep.
TEST_F(SpellMeasureTest, ADrumStaffIsSpelledWithoutTheKeyItDoesNotShowAndNoAccidentals) {
    track->SetPercussionOptions(nullptr, true, 5, true, 60);
    ASSERT_TRUE(track->IsDrum());
    for (const KEYSIG& key : {KEYSIG(3, ACC_FLAT), KEYSIG(2, ACC_SHARP), KEYSIG(0, ACC_NONE)}) {
        Measure(0)->DeleteNotation();
        TM(0)->SetKey(nullptr, key.m_nAccidentals, key.m_nKind, true);
        // E flat, F sharp, E natural, C: placed as in C major.
        const std::vector<CChord*> chords = Cells(0, {{63}, {66}, {64}, {60}});
        Spell(0);
        EXPECT_EQ("8:16 | 7:16 | 8:16 | 10:16", Heads(chords)) << key.m_nAccidentals;
    }
}

TEST_F(SpellMeasureTest, ATieOverTheBarlineHidesItsAccidentalForTheTiedNoteOnly) {
    struct Case {
        KEYSIG key;
        const char* pszFirst;
        const char* pszSecond;
    } cases[] = {
        // The next F sharp after the tied one shows its sharp again, and once.
        {KEYSIG(0, ACC_NONE), "9:19 7:1 5:19 | 7:17", "7:33 | 7:1 | 7:17"},
        // In G major the key gives it.
        {KEYSIG(1, ACC_SHARP), "9:19 7:17 5:19 | 7:17", "7:33 | 7:17 | 7:17"},
    };
    for (const Case& c : cases) {
        for (int m : {0, 1}) {
            Measure(m)->DeleteNotation();
            TM(m)->SetKey(nullptr, c.key.m_nAccidentals, c.key.m_nKind, true);
        }
        const std::vector<CChord*> first = Cells(0, {{62, 66, 69}, {66}});
        const std::vector<CChord*> second = Cells(1, {{66}, {66}, {66}});
        Tie(first[1], second[0]);
        Spell(0);
        Spell(1);
        EXPECT_EQ(c.pszFirst, Heads(first)) << c.key.m_nAccidentals;
        EXPECT_EQ(c.pszSecond, Heads(second)) << c.key.m_nAccidentals;
    }
}

TEST_F(SpellMeasureTest, OctaveLinesAndClefChangesAlongTheMeasure) {
    // An octave line over the second and third quarters of measure 0, a second one from
    // its fourth quarter into measure 1; C6 under a line is written C5 on the third space.
    CEngraveOctave* pFirst = CEngraveOctave::Create(TM(0), nullptr, TIMEVALUE(480), 0);
    pFirst->SetEnd(nullptr, CLocation(0, 960));
    CEngraveOctave* pSecond = CEngraveOctave::Create(TM(0), nullptr, TIMEVALUE(1440), 0);
    pSecond->SetEnd(nullptr, CLocation(1, 480));
    const std::vector<CChord*> first = Cells(0, {{84}, {84}, {84}, {84}});
    CEngraveSpanningObject* pOut = Spell(0);
    EXPECT_EQ("-4:19 | 3:19 | 3:19 | 3:19", Heads(first));
    EXPECT_EQ(-12, first[1]->GetNoteHeads().front()->m_nOctaveShift);
    EXPECT_EQ(0, first[0]->GetNoteHeads().front()->m_nOctaveShift);
    EXPECT_EQ(pSecond, pOut);
    // Carried into measure 1, where it ends at the second quarter; a bass clef from the
    // third quarter on.
    TM(1)->SetMidMeasureClef(TIMEVALUE(960), CLEF_BASS);
    const std::vector<CChord*> second = Cells(1, {{84}, {84}, {60}, {60}});
    second[2]->m_nClef = CLEF_BASS;
    second[3]->m_nClef = CLEF_BASS;
    EXPECT_EQ(nullptr, Spell(1, pOut));
    EXPECT_EQ("3:19 | 3:19 | -2:19 | -2:19", Heads(second));
}

TEST_F(SpellMeasureTest, HiddenStavesAndMeasuresOfRestsAreLeftAsTheyAre) {
    const std::vector<CChord*> chords = Cells(0, {{66}});
    song->GetStaffArrangement()->FindStaffOfTrack(track)->SetHidden(nullptr, true);
    Spell(0);
    EXPECT_EQ("0:16", Heads(chords));
    song->GetStaffArrangement()->FindStaffOfTrack(track)->SetHidden(nullptr, false);
    Spell(0);
    EXPECT_EQ("7:1", Heads(chords));
    // A measure holding only a rest: nothing to spell.
    CVerticalSlice* pSlice = system->GetVerticalMeasure(1)->FindOrCreateSlice(TIMEVALUE(0));
    CChordCell* pCell = pSlice->GetChordCell(1, system, Measure(1), TRUE);
    auto* pRest = new CRest(pCell, 0);
    EXPECT_EQ(nullptr, Spell(1));
    EXPECT_TRUE(pRest->GetNoteHeads().empty());
}

// Short melodies and chords in minor keys and in their relative majors: the raised sixth,
// seventh, fourth and third of a minor key are raised degrees of the minor (E natural is F
// minor's leading tone, never F flat; B natural leads to C, never C flat), and the
// chromatic passing notes of a major key rise sharp and fall flat.
TEST_F(SpellMeasureTest, MinorKeysAndChromaticNotesAreSpelledAsTheirDegrees) {
    struct Case {
        const char* pszWhat;
        KEYSIG key;
        std::vector<std::vector<int>> cells;
        const char* pszNames; // lowest note first in each cell
    } cases[] = {
        {"F minor, rising through the leading tone",
         KEYSIG(4, ACC_FLAT),
         {{72}, {73}, {76}, {77}},
         "C5 | Db5 | E5 | F5"},
        {"F minor, the raised sixth and fourth",
         KEYSIG(4, ACC_FLAT),
         {{49, 53, 56}, {50, 53, 59}},
         "Db3 F3 Ab3 | D3 F3 B3"},
        {"F minor, the dominant seventh and a major tonic chord",
         KEYSIG(4, ACC_FLAT),
         {{60, 64, 70}, {65, 69, 72}},
         "C4 E4 Bb4 | F4 A4 C5"},
        {"C minor, the augmented second to the leading tone",
         KEYSIG(3, ACC_FLAT),
         {{65}, {68}, {71}, {72}},
         "F4 | Ab4 | B4 | C5"},
        {"C minor, the dominant seventh",
         KEYSIG(3, ACC_FLAT),
         {{55, 59, 62, 65}, {60, 63, 67}},
         "G3 B3 D4 F4 | C4 Eb4 G4"},
        {"B flat minor, rising to the leading tone",
         KEYSIG(5, ACC_FLAT),
         {{65}, {66}, {69}, {70}},
         "F4 | Gb4 | A4 | Bb4"},
        {"A minor, the raised seventh",
         KEYSIG(0, ACC_NONE),
         {{69}, {68}, {69}, {64}},
         "A4 | G#4 | A4 | E4"},
        {"A flat major, its triads",
         KEYSIG(4, ACC_FLAT),
         {{68, 72, 75}, {73, 77, 80}, {63, 67, 70, 73}},
         "Ab4 C5 Eb5 | Db5 F5 Ab5 | Eb4 G4 Bb4 Db5"},
        {"A flat major, rising sharp",
         KEYSIG(4, ACC_FLAT),
         {{68}, {69}, {70}, {71}, {72}},
         "Ab4 | A4 | Bb4 | B4 | C5"},
        {"C major, rising sharp and falling flat",
         KEYSIG(0, ACC_NONE),
         {{60}, {61}, {62}, {64}, {63}, {62}, {60}},
         "C4 | C#4 | D4 | E4 | Eb4 | D4 | C4"},
    };
    for (const Case& c : cases) {
        Measure(0)->DeleteNotation();
        TM(0)->SetKey(nullptr, c.key.m_nAccidentals, c.key.m_nKind, true);
        const std::vector<CChord*> chords = Cells(0, c.cells);
        Spell(0);
        std::string names;
        for (const CChord* pChord : chords) {
            std::string cell;
            for (const CNoteHead* pHead : pChord->GetNoteHeads()) {
                static const char* const kAccidentals[6] = {"", "#", "x", "", "b", "bb"};
                const int nStep = GetStaffPositionForClef(pHead->m_nStaffStep, CLEF_TREBLE);
                const int nKind = pHead->GetAccidental() % 8;
                const std::string name = std::string(1, "CDEFGAB"[nStep % 7]) +
                                         kAccidentals[nKind <= 5 ? nKind : 0] +
                                         std::to_string(nStep / 7 - 1);
                cell = cell.empty() ? name : name + " " + cell;
            }
            names += (names.empty() ? "" : " | ") + cell;
        }
        EXPECT_EQ(c.pszNames, names) << c.pszWhat;
    }
}
