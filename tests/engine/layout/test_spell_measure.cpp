// The spelling pass over the chord cells and note heads of staff measures: staff positions
// and accidentals in C, D and B-flat major, the accidentals through a measure and over the
// barline, octave lines, clef changes, hidden staves.
#include "StaffMeasureFixture.h"

#include "engine/engrave/Enspan.h"
#include "engine/layout/SPELL.h"
#include "engine/notation/Tie.h"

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

    void Spell(int m) {
        CEngraveSpanningObject* pOctave = nullptr;
        SpellMeasure(nullptr, score.get(), song->GetStaffArrangement(), track, m, pOctave, nullptr);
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
