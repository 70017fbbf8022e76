// The beam tool's edits on hand-built chords: which pairs can be beamed, the neighbours
// found, and the beam kinds kept in the track's beam groups, each undone to the same bytes.
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/engrave/Enbeam.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

class BeamEditTest : public MeasureFixture {
public:
    BeamEditTest() {
        system = AddSystem(0, 2, 0);
        measure = system->GetStaff(0)->GetMeasure(0);
    }

    // A chord of one head at the ticks, of the note value, written as long as the span.
    CChord* Note(int nTicks, int nValue, int nSpan) {
        CChord* p = AddChord(system, measure, nTicks, {{72, 3}}, 100 + nTicks / 4);
        p->m_nNoteValue = nValue;
        p->m_nSpan = nSpan;
        p->m_nKind = CChord::kKindOrdinary;
        return p;
    }
    CChord* Rest(int nTicks, int nSpan) {
        CVerticalSlice* pSlice = Slice(system, 0, TIMEVALUE(nTicks), 100 + nTicks / 4);
        auto* p = new CRest(pSlice->GetChordCell(0, system, measure, TRUE), 0);
        p->m_nSpan = nSpan;
        return p;
    }

    CEngraveBeamGroup* Group() {
        return track->GetEngraveBeamGroup(0, TIMEVALUE(0), 0, nullptr, false);
    }

    CSystem* system = nullptr;
    CMeasure* measure = nullptr;
};

TEST_F(BeamEditTest, WhichChordsCanBeBeamed) {
    CChord* a = Note(0, 1, 240);
    CChord* b = Note(240, 1, 240);
    CChord* quarter = Note(480, 0, 480);
    CChord* late = Note(1200, 1, 240); // a gap after the quarter
    CChord* rest = Rest(1440, 240);
    CChord* afterRest = Note(1680, 1, 240);
    struct Case {
        const char* what;
        CChord *pA, *pB;
        BOOL bCan;
    };
    const Case cases[] = {
        {"two eighths, the second where the first ends", a, b, TRUE},
        {"an eighth and a quarter", b, quarter, FALSE},
        {"a quarter and an eighth", quarter, late, FALSE},
        {"not where the first ends", a, quarter, FALSE},
        {"a rest outside a tuplet", late, rest, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bCan, CBeam::CanBeamChords(c.pA, c.pB)) << c.what;
    }
    // A rest is beamed to only inside the tuplet of the chord before it.
    CTuplet tuplet(nullptr, TIMEVALUE(1200), 3);
    tuplet.AddChord(late);
    tuplet.AddChord(rest);
    tuplet.AddChord(afterRest);
    EXPECT_TRUE(CBeam::CanBeamChords(late, rest));
    tuplet.RemoveChord(rest);
    EXPECT_EQ((std::vector<CChord*>{late, afterRest}), tuplet.GetChords());
    EXPECT_FALSE(CBeam::CanBeamChords(late, rest));
    tuplet.RemoveChord(late);
    tuplet.RemoveChord(afterRest);

    // The neighbours of the voice, when they can be beamed in left-to-right order.
    EXPECT_EQ(b, CBeam::FindNextBeamableChord(a));
    EXPECT_EQ(a, CBeam::FindPreviousBeamableChord(b));
    EXPECT_EQ(nullptr, CBeam::FindNextBeamableChord(b));
    EXPECT_EQ(nullptr, CBeam::FindPreviousBeamableChord(a));
}

TEST_F(BeamEditTest, BeamKindsAreKeptInBeamGroups) {
    CChord* a = Note(0, 1, 240);
    CChord* b = Note(240, 1, 240);
    CChord* quarter = Note(480, 0, 480);
    EXPECT_EQ(0, CBeam::SetBeamKind1(b, quarter));
    EXPECT_EQ(nullptr, track->GetEngraveBeamGroup(0, TIMEVALUE(240), 0, nullptr, false));

    ExpectUndoable("a new group", [&] { EXPECT_NE(0, CBeam::SetBeamKind1(a, b)); });
    CEngraveBeamGroup* pGroup = Group();
    ASSERT_NE(nullptr, pGroup);
    EXPECT_EQ(1, pGroup->m_nKind);
    EXPECT_EQ(TIMEVALUE(0), pGroup->m_start.time);
    EXPECT_EQ(TIMEVALUE(240), pGroup->m_end.time);
    EXPECT_EQ(track, pGroup->m_end.pTrack);
    EXPECT_TRUE(TM(0)->NeedsEngraving());

    // Kind 3 again on kind 3 adds a level; another kind starts again at one level.
    ExpectUndoable("kind 3", [&] { CBeam::SetBeamKind3(a, b); });
    EXPECT_EQ(1, Group()->m_nLevelCount);
    ExpectUndoable("kind 3 again", [&] { CBeam::SetBeamKind3(a, b); });
    EXPECT_EQ(3, Group()->m_nKind);
    EXPECT_EQ(2, Group()->m_nLevelCount);
    ExpectUndoable("kind 2", [&] { CBeam::SetBeamKind2(a, b); });
    EXPECT_EQ(2, Group()->m_nKind);
    EXPECT_EQ(1, Group()->m_nLevelCount);

    ExpectUndoable("default beams", [&] { EXPECT_TRUE(CBeam::RestoreDefaultBeams(a)); });
    EXPECT_EQ(nullptr, Group());
    EXPECT_FALSE(CBeam::RestoreDefaultBeams(a));
}

TEST_F(BeamEditTest, TremoloBeamCountFromItsRecord) {
    CChord* a = Note(0, 0, 480);
    CChord* b = Note(480, 0, 480);
    a->m_nTremoloKind = CChord::kTremoloBetween;
    b->m_nSecondOfTremolo = 1;
    CBeam beam(nullptr);
    beam.AddNode(a, 0, 0);
    beam.AddNode(b, 0, 0);
    EXPECT_EQ(0, beam.GetTremoloBeamCount()) << "no record";
    CTrackMeasureSlice* pSlice = track->GetSlice(CLocation(0, 0), nullptr, true, false);
    auto* pTremolo = new CEngraveTremelo(nullptr, pSlice, CLocation(0, 0), CLocation(0, 240));
    struct Case {
        int nCode, nEndTicks, T;
    };
    // An eighth's span gives one beam, a sixteenth's two, a half note's -1; a dotted span
    // and a tremolo on one chord give none.
    const Case cases[] = {{11, 240, 1}, {11, 120, 2}, {11, 960, -1}, {11, 360, 0}, {10, 240, 0}};
    for (const Case& c : cases) {
        pTremolo->SetOrnamentCode(nullptr, c.nCode);
        pTremolo->m_end = CLocation(0, c.nEndTicks);
        EXPECT_EQ(c.T, beam.GetTremoloBeamCount()) << c.nEndTicks;
    }
    b->m_nTremoloKind = CChord::kTremoloBetween;
    a->m_nSecondOfTremolo = 1; // the beam must start at the first chord of the tremolo
    EXPECT_EQ(0, beam.GetTremoloBeamCount());
}

} // namespace
} // namespace QV::test
