// "Delete Note" on a chord that an ornament owns: the ornament takes the note away itself
// (a trill goes with its note; a tremolo pair drops the strokes of the deleted pitch), also
// for the second chord of a tremolo pair, which stands halfway along the ornament.
#include "OrnamentFixture.h"

#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"

#include <gtest/gtest.h>

#include <memory>

namespace QV::test {
namespace {

class DeleteNoteTest : public OrnamentFixture {
public:
    // A page with one system of four measures showing the fixture track.
    DeleteNoteTest() {
        score = std::make_unique<CScore>(song.get());
        CPage* pPage = score->AddNewPage(0);
        system = new CSystem(pPage, 0);
        pPage->AddSystem(system);
        for (int m = 0; m < 4; ++m) {
            system->AddVerticalMeasure();
        }
        staff = new CStaff(system, track, 4);
        system->AddStaff(staff);
    }
    ~DeleteNoteTest() override { score.reset(); }

    CChord* ChordAt(int m, int nTicks) {
        CVerticalSlice* pSlice =
            system->GetVerticalMeasure(m)->FindOrCreateSlice(TIMEVALUE(nTicks));
        CChordCell* pCell = pSlice->GetChordCell(m, system, staff->GetMeasure(m), TRUE);
        return new CChord(pCell, 0);
    }

    std::unique_ptr<CScore> score;
    CSystem* system = nullptr;
    CStaff* staff = nullptr;
};

TEST_F(DeleteNoteTest, TheOrnamentDeletesItsOwnNote) {
    // Each case in a measure of its own, two notes at 960 and 1440.
    struct Case {
        const char* what;
        int nMeasure;
        int nCode;
        int nChordTicks;    // where the deleted chord stands
        int nPitch;         // of its note head (0: none)
        bool bOrnamentActs; // the ornament deletes the note from the performance
    };
    const Case cases[] = {
        {"a trill's chord", 3, kOrnamentTrill, 960, 0, true},
        {"a tremolo pair's second chord, halfway", 1, kOrnamentTremoloPair, 1440, 76, true},
        {"a chord past the middle of a pair", 2, kOrnamentTremoloPair, 1680, 76, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Add(c.nMeasure, 960, 72, 480);
        Add(c.nMeasure, 1440, 76, 480);
        ASSERT_TRUE(Convert(c.nMeasure, 960, c.nCode));
        ASSERT_NE(nullptr, OrnamentAt(c.nMeasure, 960));
        CChord* pChord = ChordAt(c.nMeasure, c.nChordTicks);
        if (c.nPitch != 0) {
            new CNoteHead(pChord, c.nPitch);
        }
        const std::string played = Played(c.nMeasure, c.nMeasure);
        pChord->DeleteNoteOrOrnament(nullptr);
        EXPECT_EQ(c.bOrnamentActs, Played(c.nMeasure, c.nMeasure) != played) << played;
    }
}

} // namespace
} // namespace QV::test
