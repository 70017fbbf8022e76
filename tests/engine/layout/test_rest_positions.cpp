// Rest positions on measures built by hand: the standard position per note value, voice
// and staff; rests between the chords of their voice on the line between them and on
// spaces; clear of the other voice; and the rests the user hid.
#include "ChordPassFixture.h"

#include "engine/engrave/engrave.h"
#include "engine/layout/Restpos.h"
#include "engine/layout/Stems.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/song/measures/Trmsslvc.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

class RestTest : public ChordPassFixture {
public:
    void Place() {
        ChooseBeamStemDirections(Measure(), 5);
        ChooseStemDirections(Measure(), 5);
        PlaceRests(Measure(), 5);
    }
};

TEST_F(RestTest, StandardPositionsByValueVoiceAndStaff) {
    struct Case {
        int nValue, nVoice, nLines, nPosition;
    };
    const Case cases[] = {
        {-2, 0, 5, 3}, {-1, 0, 5, 3}, {0, 0, 5, 3},  {3, 0, 5, 3}, {4, 0, 5, 5}, {5, 0, 5, 7},
        {6, 0, 5, 7},  {1, 1, 5, -1}, {1, 2, 5, 7},  {4, 2, 5, 9}, {0, 0, 1, 2}, {3, 0, 1, 3},
        {5, 0, 1, 5},  {6, 1, 1, 2},  {-3, 0, 5, 3}, {7, 0, 1, 6},
    };
    for (const Case& c : cases) {
        CRest* pRest = Rest(0, c.nVoice, c.nValue);
        SetStandardRestPosition(pRest, c.nLines);
        EXPECT_EQ(c.nPosition, pRest->m_nStaffPosition)
            << c.nValue << " voice " << c.nVoice << " lines " << c.nLines;
        Measure()->DeleteNotation();
    }
}

TEST_F(RestTest, ARestWithoutChordsOfItsVoiceTakesTheStandardPosition) {
    // Voice 2 has no chord with notes in the measure: its eighth rest sits at 7.
    Chord(0, 1, {2}, 0, 480);
    CRest* pRest = Rest(0, 2);
    Chord(480, 1, {3});
    Place();
    EXPECT_EQ(7, pRest->m_nStaffPosition);
    // An unbeamed rest of voice 0 as well.
    Measure()->DeleteNotation();
    Chord(0, 0, {2});
    CRest* pAlone = Rest(480, 0, 0, 480);
    Chord(960, 0, {9});
    Place();
    EXPECT_EQ(3, pAlone->m_nStaffPosition);
}

// Rests of a run stand on the line from the edge of the chord before to the edge of the
// chord after, at the time where each rest ends, and always land on spaces.
TEST_F(RestTest, RestsBetweenChordsFollowTheLineBetweenThemOntoSpaces) {
    struct Case {
        const char* what;
        int nVoice;
        bool bBeamed;
        std::vector<int> before, after;
        int nPosition;
    };
    const Case cases[] = {
        // Voice 1, bottom notes 6 and 2: the line is at 4 where the rest ends, less the
        // eighth rest's height 2, onto the space above.
        {"voice 1 falling", 1, true, {4, 6}, {2}, 1},
        {"voice 1 level", 1, true, {6}, {6}, 3},
        // Voice 2, top notes: 4 and 8 give 6, onto the space below.
        {"voice 2 rising", 2, true, {4}, {8}, 7},
        // Voice 0 beamed with stems down: the top notes, 2 and 2, onto the space below.
        {"voice 0 stems down", 0, true, {2}, {2}, 3},
        // Voice 0 beamed with stems up: the bottom notes, 8 and 8, less 2, onto a space.
        {"voice 0 stems up", 0, true, {8}, {8}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pA = Chord(0, c.nVoice, c.before, 1, 240);
        CRest* pRest = Rest(240, c.nVoice);
        CChord* pB = Chord(480, c.nVoice, c.after, 1, 240);
        Beam({pA, pRest, pB});
        Place();
        EXPECT_EQ(c.nPosition, pRest->m_nStaffPosition);
        EXPECT_NE(0, pRest->m_nStaffPosition % 2);
        Measure()->DeleteNotation();
    }
}

TEST_F(RestTest, TwoVoiceRestsKeepClearOfTheOtherVoice) {
    // Voice 1's rest would follow the chord before it (bottom note 8); the voice-2 chord of
    // its cell tops at 5, so it stays at 2, less its height 2, onto the space above.
    Chord(0, 1, {8}, 1, 240);
    CRest* pHigh = Rest(240, 1);
    Chord(240, 2, {5}, 1, 240);
    Place();
    EXPECT_EQ(-1, pHigh->m_nStaffPosition);
    Measure()->DeleteNotation();
    // Voice 2's rest stays three steps below the voice-1 chord's bottom note.
    Chord(0, 2, {2}, 1, 240);
    CRest* pLow = Rest(240, 2);
    Chord(240, 1, {6}, 1, 240);
    Place();
    EXPECT_EQ(9, pLow->m_nStaffPosition);
}

// A rest of one of two voices follows its voice's line towards the middle of the staff,
// but a melody above (below) the staff does not carry it out there: it keeps its voice's
// place unless the other voice beside it needs more room.
TEST_F(RestTest, TwoVoiceRestsStayNearTheStaff) {
    struct Case {
        const char* what;
        int nVoice;
        std::vector<int> before, after; // the voice's chords around the rest
        std::vector<int> other;         // the other voice's chord of the rest's cell
        int nPosition;
    };
    const Case cases[] = {
        // Bottom notes 5 steps above the staff would put the eighth rest at -7.
        {"voice 1 under high notes", 1, {-5}, {-5}, {}, -1},
        // Top notes far below would put it at 15.
        {"voice 2 over low notes", 2, {14}, {14}, {}, 7},
        // The line inside the staff is still followed.
        {"voice 1 on a low line", 1, {8}, {8}, {}, 5},
        // The other voice's chord at the top line lifts it anyway: 3 steps above, less 2.
        {"voice 1 over the other voice", 1, {-5}, {-5}, {0}, -5},
        {"voice 2 under the other voice", 2, {14}, {14}, {8}, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int nOther = c.nVoice == 1 ? 2 : 1;
        Chord(0, c.nVoice, c.before, 1, 240);
        CRest* pRest = Rest(240, c.nVoice);
        Chord(480, c.nVoice, c.after, 1, 240);
        if (!c.other.empty()) {
            Chord(240, nOther, c.other, 1, 240);
        }
        Place();
        EXPECT_EQ(c.nPosition, pRest->m_nStaffPosition);
        Measure()->DeleteNotation();
    }
}

// A dot of the other voice's note that still sounds stands just before a rest: the rest
// keeps as clear of that note as of one beside it.
TEST_F(RestTest, ARestKeepsOffTheOtherVoicesDottedNoteBeforeIt) {
    // The lower voice holds a dotted quarter on the third space from the top; the upper
    // voice rests for a sixteenth after two sixteenths on the middle line.
    Chord(0, 1, {4}, 2, 120);
    Chord(120, 1, {4}, 2, 120);
    CRest* pRest = Rest(240, 1, 2, 120);
    Chord(360, 1, {4}, 2, 120);
    CChord* pDotted = Chord(0, 2, {3}, 0, 720);
    pDotted->m_nDots = 1;
    Place();
    // Three steps above the head, less the sixteenth rest's height of 4.
    EXPECT_EQ(-5, pRest->m_nStaffPosition);
    KeepRestsOffTheOtherVoice(Measure(), dc.get());
    const RECT rest = pRest->GetRestRect(dc.get(), FALSE);
    const int nHeadTop = dc->GetStaffLineY(3, FALSE) - dc->Metrics().halfStaffSpaceLog;
    EXPECT_LE(rest.bottom, nHeadTop);
}

// Where the three steps of clearance still leave a rest's glyph on the other voice's ink
// (a tall rest under a chord, two rests at one time), the rest moves off it by spaces: the
// upper voice's up, the lower voice's down.
TEST_F(RestTest, ARestsGlyphStandsOffTheOtherVoicesInkOfItsCell) {
    struct Case {
        const char* what;
        int nRestVoice, nRestValue;
        bool bOtherIsRest;
        std::vector<int> otherSteps; // the other voice's chord (or its rest's position)
        int nOtherValue;
    };
    const Case cases[] = {
        {"a quarter rest under a chord", 2, 0, false, {2, 4, 8}, 1},
        {"a sixteenth rest under a chord", 2, 2, false, {3, 6}, 0},
        {"an eighth rest over a chord", 1, 1, false, {1, 3}, 0},
        {"a quarter rest over a chord", 1, 0, false, {0, 2}, 0},
        {"two half rests at one time", 1, -1, true, {5}, -1},
        {"two quarter rests at one time", 1, 0, true, {5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int nOtherVoice = c.nRestVoice == 1 ? 2 : 1;
        CRest* pRest = Rest(0, c.nRestVoice, c.nRestValue, 480);
        CChord* pOther = nullptr;
        if (c.bOtherIsRest) {
            CRest* pOtherRest = Rest(0, nOtherVoice, c.nOtherValue, 480);
            pOther = pOtherRest;
        } else {
            pOther = Chord(0, nOtherVoice, c.otherSteps, c.nOtherValue, 480);
        }
        Place();
        if (c.bOtherIsRest) {
            // Placed as the rests of two voices that face each other (the runs of a measure
            // whose chords stand around them).
            pRest->m_nStaffPosition = 3;
            static_cast<CRest*>(pOther)->m_nStaffPosition = c.otherSteps.front();
        }
        const int nBefore = pRest->m_nStaffPosition;
        KeepRestsOffTheOtherVoice(Measure(), dc.get());
        const RECT rest = pRest->GetRestRect(dc.get(), FALSE);
        int nTop = 0;
        int nBottom = 0;
        if (c.bOtherIsRest) {
            const RECT other = static_cast<CRest*>(pOther)->GetRestRect(dc.get(), FALSE);
            nTop = other.top;
            nBottom = other.bottom;
        } else {
            // The heads' glyphs, which reach a little past their space.
            const auto headInk = [&](const CNoteHead* pHead) {
                RECT r;
                dc->GetNoteHeadRect(pHead->GetHeadGlyph(), FALSE, pHead->GetStaffPosition(),
                                    pOther->m_nNoteHeadX, pOther->IsStemUp(), pHead->m_bLeftColumn,
                                    r);
                return r;
            };
            nTop = headInk(pOther->GetFirstNoteHead()).top;
            nBottom = headInk(pOther->GetLastNoteHead()).bottom;
        }
        if (c.nRestVoice == 1) {
            EXPECT_LE(rest.bottom, nTop);
            EXPECT_LE(pRest->m_nStaffPosition, nBefore);
        } else {
            EXPECT_GE(rest.top, nBottom);
            EXPECT_GE(pRest->m_nStaffPosition, nBefore);
        }
        // Moved by whole spaces, it stays on a space.
        EXPECT_EQ(0, (pRest->m_nStaffPosition - nBefore) % 2);
        Measure()->DeleteNotation();
    }
}

TEST_F(RestTest, OneLineStavesKeepTheirRests) {
    CRest* pRest = Rest(0, 0, 1);
    pRest->m_nStaffPosition = 2;
    PlaceRests(Measure(), 1);
    EXPECT_EQ(2, pRest->m_nStaffPosition);
}

// The user's hide mark lives in the slice voice: its rest is hidden, or drawn light when
// hidden rests are revealed; a mark whose rest became a note is cleared.
TEST_F(RestTest, HiddenRestsFollowTheSliceVoicesMark) {
    CTrackMeasure* pTm = TM(0);
    auto mark = [&](int nTicks) {
        CTrackMeasureSlice* pSlice = pTm->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, true);
        CTrackMeasureSliceVoice* pVoice = pSlice->GetOrCreateSliceVoice(0, nullptr, true);
        pVoice->m_nRestPosition = 1;
        return pVoice;
    };
    CRest* pHidden = Rest(0, 0, 0, 480);
    CRest* pShown = Rest(480, 0, 0, 480);
    Chord(960, 0, {4});
    mark(0);
    CTrackMeasureSliceVoice* pStale = mark(960);
    CEngravingFilter filter;
    ApplyHiddenRests(pTm, track, 0, system->GetStaff(0), Measure(), &filter);
    EXPECT_EQ(DWORD{kNotationHiddenByEngraving}, pHidden->GetFlags());
    EXPECT_EQ(0u, pShown->GetFlags());
    EXPECT_EQ(0, pStale->GetRestPosition());

    pHidden->ModifyFlags(kNotationHiddenByEngraving, TRUE);
    filter.m_nSeventhHiddenWord = 1;
    ApplyHiddenRests(pTm, track, 0, system->GetStaff(0), Measure(), &filter);
    EXPECT_EQ(DWORD{kNotationLight}, pHidden->GetFlags());
}

} // namespace
