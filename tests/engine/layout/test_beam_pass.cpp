// The beam and tie pass over hand-built staff measures: note values and dots, tied
// continuations where a duration must show a beat, beams under the meter's grouping, and
// the user's beam groups applied to the beams made.
#include "StaffMeasureFixture.h"

#include "engine/engrave/Enbeam.h"
#include "engine/layout/Beamtie.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/notation/elements/Tie.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// A voice written as "ticks[r]", one per chord or rest (r), each lasting until the next
// and the last until the given end.
struct Voice {
    // std::stoi reads the leading digits and stops at the r, so "240r" gives 240 and the suffix is
    // tested separately. The ticks must ascend, because each length is the distance to the next
    // item.
    std::vector<const char*> items;
    // 1920 ticks are four quarters of 480, a full 4/4 measure. Voices in other meters give their
    // own end, such as 1440 for 6/8.
    int nEnd = 1920;
};

// Chords are laid into one staff measure by Engrave, or by Note and Rest followed by Run. The pass
// then rewrites that measure in place, and Written turns the result into a string to compare.
// Whatever the pass should react to, such as meter, tremolo kinds, zones or extra heads, has to be
// in place before Run.
class BeamPassTest : public MeasureFixture {
public:
    BeamPassTest() {
        system = AddSystem(0, 2, 0);
        measure = system->GetStaff(0)->GetMeasure(0);
    }

    // The meter and the beam grouping sit on the system's column for measure 0 and not on the
    // staff measure, so they are set apart from the chords. They are two values because 6/8 may be
    // counted as one group of six yet beamed as 3+3.
    void SetMeter(const METER& meter, const METER& grouping) {
        CVerticalMeasure* pColumn = system->GetVerticalMeasure(0);
        pColumn->m_meter = meter;
        pColumn->m_beamGrouping = grouping;
    }

    CChord* Note(int nTicks, int nSpan, int nVoice = 0) {
        CChord* p = AddChord(system, measure, nTicks, {{72, 3}}, 100 + nTicks / 4);
        if (nVoice != 0) {
            // AddChord makes voice 0; another voice needs its own chord in the cell.
            CChordCell* pCell = p->GetCell();
            // The cell is fetched before this call because p must not be used afterwards. The new
            // chord then goes into that same cell, at the same ticks.
            p->Delete(TRUE, TRUE, FALSE, FALSE);
            p = new CChord(pCell, nVoice);
            // The head attaches itself to the chord passed to its constructor, so the pointer is
            // not kept.
            new CNoteHead(p, 72);
        }
        // The span in ticks is what the pass turns into a note value and dots. It is set by hand
        // because no song notes stand behind these chords.
        p->m_nSpan = nSpan;
        p->m_nKind = CChord::kKindOrdinary;
        return p;
    }
    // Builds the rest straight into the chord cell of the slice at these ticks, in voice 0. The
    // slice gets the same 100 + nTicks / 4 that Note passes, so 480 ticks give 220 in both.
    CChord* Rest(int nTicks, int nSpan) {
        CVerticalSlice* pSlice = Slice(system, 0, TIMEVALUE(nTicks), 100 + nTicks / 4);
        auto* p = new CRest(pSlice->GetChordCell(0, system, measure, TRUE), 0);
        p->m_nSpan = nSpan;
        p->m_nKind = CChord::kKindOrdinary;
        return p;
    }

    // Builds the voice (ticks, "r" after a rest) and runs the pass.
    void Engrave(const Voice& voice) {
        for (size_t i = 0; i < voice.items.size(); ++i) {
            const std::string item = voice.items[i];
            const int t = std::stoi(item);
            // For "0", "360", "480" with the default end the lengths are 360, 120 and 1440: a
            // dotted eighth, a sixteenth and a dotted half.
            const int nEnd =
                i + 1 < voice.items.size() ? std::stoi(voice.items[i + 1]) : voice.nEnd;
            if (item.back() == 'r') {
                Rest(t, nEnd - t);
            } else {
                Note(t, nEnd - t);
            }
        }
        // The pass runs once the whole voice stands, since beams and ties depend on the neighbours
        // of a chord.
        Run();
    }
    // Called directly by tests that change chords after building them and so cannot use Engrave.
    void Run() {
        EngraveMeasureBeams(measure, nullptr, conductor, 0, measure->GetStaff(), system, nullptr);
    }

    // Each chord of the voice as ticks=value with a dot per dot, r before a rest and ~
    // after a note tied onwards; then each beam as [ticks join ticks ...], the join being
    // the number of beams between two neighbours.
    std::string Written(int nVoice = 0) const {
        // The number after = is the note value: 0 is a quarter of 480 ticks, and each step up
        // halves it while each step down doubles it. So 1 is an eighth, 2 a sixteenth, -1 a half
        // and -2 a whole note.
        std::string s;
        for (CCell* p = measure->GetFirstCell(CMeasure::kStaffRow); p != nullptr;
             p = p->m_pNextInRow) {
            // The cast holds for chord cells alone; other cells in the row become null here and
            // are skipped, as are cells without a chord in this voice.
            CChord* c =
                p->IsChordCell() ? static_cast<CChordCell*>(p)->FindChordOfVoice(nVoice) : nullptr;
            if (c == nullptr) {
                continue;
            }
            s += std::string(s.empty() ? "" : " ") + (c->IsRest() ? "r" : "") +
                 std::to_string(c->GetTime().GetTicks()) + '=' + std::to_string(c->GetNoteValue()) +
                 std::string(c->m_nDots, '.');
            // The first head stands for the whole chord, so a tie on another head does not show.
            // The rest test comes first, which keeps GetFirstNoteHead to notes.
            if (!c->IsRest() && c->GetFirstNoteHead()->GetOutgoingTie() != nullptr) {
                s += '~';
            }
        }
        // Beams follow all the chords, in the order of the measure's list, so the expected strings
        // also fix that order.
        for (CBeam* pBeam : measure->GetBeams()) {
            // A beam counts as belonging to the voice of its first chord.
            if (pBeam->GetFirstNode()->GetChord()->GetVoice() != nVoice) {
                continue;
            }
            s += " [";
            for (CBeamNode* n = pBeam->GetFirstNode(); n != nullptr; n = n->GetNext()) {
                s += std::to_string(n->GetChord()->GetTime().GetTicks());
                if (n->GetNext() != nullptr) {
                    s +=
                        ' ' +
                        std::to_string(std::min(n->GetRightCount(), n->GetNext()->GetLeftCount())) +
                        ' ';
                }
            }
            s += ']';
        }
        return s;
    }

    CSystem* system = nullptr;
    // Stays valid across DeleteNotation, which empties the measure; the loops below reuse it for
    // each case.
    CMeasure* measure = nullptr;
};

constexpr METER k4Over4 = METER::FromGroups(4, 0, 0, 0, 4);
// The leading arguments are the sizes of the groups and the last is the denominator. This is one
// group of six eighths, and the next constant is the same length split into 3+3.
constexpr METER k6Over8 = METER::FromGroups(6, 0, 0, 0, 8);
constexpr METER k3p3Over8 = METER::FromGroups(3, 3, 0, 0, 8);
constexpr METER k12Over8 = METER::FromGroups(12, 0, 0, 0, 8);
constexpr METER k3p3p3p3Over8 = METER::FromGroups(3, 3, 3, 3, 8);

TEST_F(BeamPassTest, WritesAndBeamsFourFourPatterns) {
    struct Case {
        const char* what;
        Voice voice;
        const char* written;
    };
    // Two quarters show the tie rule. At 120 one runs to 600 and is split at the beat on 480 into
    // 360 tied to 120; at 240 one runs to 720 and stays whole. The rest from 240 to 1200 is cut
    // into 240, 480 and 240, without ties. In 495 ticks, 15 remain after a quarter, less than the
    // 30 of a 64th, and are dropped.
    const Case cases[] = {
        {"eight eighths",
         {{"0", "240", "480", "720", "960", "1200", "1440", "1680"}},
         "0=1 240=1 480=1 720=1 960=1 1200=1 1440=1 1680=1 [0 1 240] [480 1 720] [960 1 1200] "
         "[1440 1 1680]"},
        {"quarter, two eighths, half",
         {{"0", "480", "720", "960"}},
         "0=0 480=1 720=1 960=-1 [480 1 720]"},
        {"dotted eighth and sixteenth", {{"0", "360", "480"}}, "0=1. 360=2 480=-1. [0 1 360]"},
        {"an eighth rest never starts a beam",
         {{"0r", "240", "480", "720"}, 960},
         "r0=1 240=1 480=1 720=1 [480 1 720]"},
        {"a rest ending a run leaves it", {{"0", "240r", "480"}}, "0=1 r240=1 480=-1."},
        {"a quarter on the off-beat stays one note",
         {{"0", "240", "720", "960"}},
         "0=1 240=0 720=1 960=-1"},
        {"a quarter a sixteenth late is tied over the beat",
         {{"0", "120", "600", "960"}},
         "0=2 120=1.~ 480=2 600=1. 960=-1 [0 1 120] [480 1 600]"},
        {"four sixteenths at a beat share all their beams",
         {{"0", "120", "240", "360", "480"}},
         "0=2 120=2 240=2 360=2 480=-1. [0 2 120 2 240 2 360]"},
        {"three sixteenths and a rest in mid-measure",
         {{"0", "480", "600", "720", "840r", "960"}},
         "0=0 480=2 600=2 720=2 r840=2 960=-1 [480 2 600]"},
        {"a remainder under a 64th is not written", {{"0"}, 495}, "0=0"},
        {"a long rest off the beat is written as rests in turn",
         {{"0", "240r", "1200"}},
         "0=1 r240=1 r480=0 r960=1 1200=0."},
        {"a half on the second beat stays one note", {{"0", "480", "1440"}}, "0=0 480=-1 1440=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one measure, so the chords of the case before have to go first.
        measure->DeleteNotation();
        Engrave(c.voice);
        EXPECT_EQ(c.written, Written());
    }
}

TEST_F(BeamPassTest, CompoundMetersBeamByTheirGroups) {
    struct Case {
        const char* what;
        METER meter;
        METER grouping;
        Voice voice;
        const char* written;
    };
    // A length of 1440 is treated by where it lies. In 6/8 it fills the measure from 0 and is one
    // dotted half; in 12/8 it starts at 720 and is split at 1440, the middle of the measure, into
    // two tied dotted quarters.
    const Case cases[] = {
        {"6/8 in eighths",
         k6Over8,
         k3p3Over8,
         {{"0", "240", "480", "720", "960", "1200"}, 1440},
         "0=1 240=1 480=1 720=1 960=1 1200=1 [0 1 240 1 480] [720 1 960 1 1200]"},
        {"6/8 quarter and eighth, then a dotted quarter",
         k6Over8,
         k3p3Over8,
         {{"0", "480", "720"}, 1440},
         "0=0 480=1 720=0."},
        {"6/8 a full measure", k6Over8, k3p3Over8, {{"0"}, 1440}, "0=-1."},
        {"12/8 in eighths",
         k12Over8,
         k3p3p3p3Over8,
         {{"0", "240", "480", "720", "960", "1200", "1440", "1680", "1920", "2160", "2400", "2640"},
          2880},
         "0=1 240=1 480=1 720=1 960=1 1200=1 1440=1 1680=1 1920=1 2160=1 2400=1 2640=1 "
         "[0 1 240 1 480] [720 1 960 1 1200] [1440 1 1680 1 1920] [2160 1 2400 1 2640]"},
        {"12/8 two groups from the second are tied on",
         k12Over8,
         k3p3p3p3Over8,
         {{"0", "720", "2160"}, 2880},
         "0=0. 720=0.~ 1440=0. 2160=0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        measure->DeleteNotation();
        // Each case sets both values, since the column would otherwise still hold those of the
        // case before.
        SetMeter(c.meter, c.grouping);
        Engrave(c.voice);
        EXPECT_EQ(c.written, Written());
    }
}

// The beams each chord of the measure's one beam wants on its left and right.
std::string WantedCounts(const CMeasure* pMeasure) {
    std::string s;
    // Takes the first beam without a check, so the caller must know that the measure has one.
    // Unlike Written, it reads the wanted counts of each node and not the smaller of two
    // neighbours.
    for (CBeamNode* n = pMeasure->GetBeams().front()->GetFirstNode(); n != nullptr;
         n = n->GetNext()) {
        s += std::string(s.empty() ? "" : " ") + std::to_string(n->m_nLeftWanted) + '/' +
             std::to_string(n->m_nRightWanted);
    }
    return s;
}

TEST_F(BeamPassTest, LongBeams) {
    constexpr METER k3Over4 = METER::FromGroups(3, 0, 0, 0, 4);
    SetMeter(k3Over4, k3Over4);
    // Sixteenths before dotted eighths in one beam: each sixteenth keeps the partial beam
    // that shows its value.
    Engrave({{"0", "120", "480", "600", "960", "1080"}, 1440});
    // An ASSERT, because WantedCounts needs a beam to read and the expected string describes a
    // single beam over all three beats.
    ASSERT_EQ(1u, measure->GetBeams().size());
    // Each sixteenth wants two beams on its right but the dotted eighth after it wants one on its
    // left, so one beam joins them and the second stays partial. The outer sides of the beam want
    // 0.
    EXPECT_EQ("0/2 1/1 1/2 1/1 1/2 1/0", WantedCounts(measure));
}

TEST_F(BeamPassTest, TiedContinuationsCarryEveryHeadAndTheTieOnwards) {
    // A quarter a sixteenth late, of two heads, the upper tied into the next measure.
    CChord* a = Note(120, 480);
    new CNoteHead(a, 76);
    CChord* next = AddChord(system, system->GetStaff(0)->GetMeasure(1), 0, {{76, 2}});
    new CTie(a->FindNoteHeadByPitch(76), next->GetFirstNoteHead());
    // 600 and 1320 make 1920, so the voice fills the measure.
    Note(600, 1320);
    Run();
    // The test laid no chord at 480; this is the continuation the pass has to make, and a null
    // result means it made none.
    CChord* b =
        measure->GetOrCreateChord(TIMEVALUE(480), 0, false, 0, system, nullptr, false, false);
    ASSERT_NE(nullptr, b);
    // The 480 ticks from 120 are divided at the beat: 360 up to 480, then 120 up to 600.
    EXPECT_EQ(360, a->GetSpan());
    EXPECT_EQ(120, b->GetSpan());
    ASSERT_EQ(2, b->GetNoteHeadCount());
    for (CNoteHead* h : a->GetNoteHeads()) {
        ASSERT_NE(nullptr, h->GetOutgoingTie());
        EXPECT_EQ(b, h->GetOutgoingTie()->GetToNoteHead()->GetChord()) << h->GetPitch();
    }
    // The tie into the next measure now leaves from the continuation.
    EXPECT_EQ(b->FindNoteHeadByPitch(76), next->GetFirstNoteHead()->GetTiedFromNoteHead());
    // The lower head had no tie onwards before the pass, so its continuation must not gain one.
    EXPECT_EQ(nullptr, b->FindNoteHeadByPitch(72)->GetOutgoingTie());
}

TEST_F(BeamPassTest, TremoloChordsAndTupletMembers) {
    // A chord with tremolo strokes is beamed with no neighbour.
    Note(0, 240);
    CChord* pTremolo = Note(240, 240);
    // Without the strokes 0 and 240 would form a pair, as in the plain eighths above. With them
    // 240 drops out and 0 is left with no partner.
    pTremolo->m_nTremoloKind = CChord::kTremoloStrokes;
    Note(480, 240);
    Note(720, 240);
    Note(960, 960);
    Run();
    EXPECT_EQ("0=1 240=1 480=1 720=1 960=-1 [480 1 720]", Written());

    // A tremolo between two quarters: each is written as the half they fill together, and
    // the two are beamed with each other only.
    measure->DeleteNotation();
    Note(0, 240);
    Note(240, 240);
    CChord* pFirst = Note(480, 480);
    CChord* pSecond = Note(960, 480);
    // Two quarters of 480 fill 960 together, hence -1 for both. Their beam appears as [480 0 960]:
    // they share a beam object, but no full beam is counted between them.
    pFirst->m_nTremoloKind = pSecond->m_nTremoloKind = CChord::kTremoloBetween;
    pSecond->m_nSecondOfTremolo = 1;
    Note(1440, 240);
    Note(1680, 240);
    Run();
    EXPECT_EQ("0=1 240=1 480=-1 960=-1 1440=1 1680=1 [0 1 240] [480 0 960] [1440 1 1680]",
              Written());

    // A triplet of eighths over the second beat: its members are written as eighths in a
    // tuplet of their own and beamed.
    measure->DeleteNotation();
    // The triplet zone starts at 480 and the plain zone at 960 ends it, leaving 480 ticks for
    // three members of 160. Each is written as an eighth, since 240 * 2 / 3 is 160. Both zones
    // must exist before the pass runs.
    new CTrackMeasureZone(nullptr, TM(0), TIMEVALUE(480), 0, 3);
    new CTrackMeasureZone(nullptr, TM(0), TIMEVALUE(960), 0, 0);
    Engrave({{"0", "480", "640", "800", "960"}});
    EXPECT_EQ("0=0 480=1 640=1 800=1 960=-1 [480 1 640 1 800]", Written());
    // The list and its size are asserted before the first tuplet is read.
    ASSERT_NE(nullptr, measure->GetTupletList());
    ASSERT_EQ(1u, measure->GetTupletList()->GetTuplets().size());
    const CTuplet* pTuplet = measure->GetTupletList()->GetTuplets()[0];
    EXPECT_EQ(3, pTuplet->m_nNumber);
    EXPECT_EQ(3u, pTuplet->GetChords().size());
}

// The slice voice's fixed value writes the chord when it is at least as long as the chord;
// a shorter one is dropped and the rules write it.
TEST_F(BeamPassTest, DurationOverrides) {
    // Stores a fixed length in ticks on voice 0 of the song's slice, not on the notation chord,
    // and returns the slice voice so that the test can see what the pass left there.
    const auto overrideAt = [&](int nTicks, int nValue) {
        CTrackMeasureSliceVoice* pVoice =
            TM(0)
                ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
                ->GetOrCreateSliceVoice(0, nullptr, true);
        pVoice->SetChordValue(nValue);
        return pVoice;
    };
    // The chord at 0 lasts 480, so 720 is long enough and it is written as a dotted quarter even
    // though the next chord starts at 480. The chord at 960 lasts 960, so 240 is too short: it is
    // reset to 0 and the chord is written as a half.
    const CTrackMeasureSliceVoice* pLong = overrideAt(0, 720);
    const CTrackMeasureSliceVoice* pShort = overrideAt(960, 240);
    Engrave({{"0", "480", "720", "960"}});
    EXPECT_EQ("0=0. 480=1 720=1 960=-1 [480 1 720]", Written());
    EXPECT_EQ(720, pLong->GetChordValue());
    EXPECT_EQ(0, pShort->GetChordValue());
}

TEST(BeamtieNoteValue, FixedDurations) {
    struct Case {
        int nTicks;
        int nValue;
        int nDots;
        int nRemainder;
    };
    // At most two dots are given: 840 is 480 + 240 + 120, and 900 leaves 60 over instead of taking
    // a third dot. 600 gets no dot, because the first would need 240, and leaves 120. At 10 ticks
    // the result is value 0 with no remainder.
    const Case cases[] = {
        {1920, -2, 0, 0}, {480, 0, 0, 0}, {720, 0, 1, 0},   {840, 0, 2, 0},   {900, 0, 2, 60},
        {600, 0, 0, 120}, {60, 3, 0, 0},  {1440, -1, 1, 0}, {3840, -3, 0, 0}, {10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CChord chord;
        // Starts at a value no case expects, so a call that leaves it unset fails the comparison.
        int nRemainder = -1;
        SetNoteValueFromTicks(&chord, c.nTicks, nRemainder);
        EXPECT_EQ(c.nValue, chord.GetNoteValue()) << c.nTicks;
        EXPECT_EQ(c.nDots, chord.m_nDots) << c.nTicks;
        EXPECT_EQ(c.nRemainder, nRemainder) << c.nTicks;
    }
}

// The user's beam groups on the beams of eighths in the first measure.
class UserBeamGroupTest : public BeamPassTest {
public:
    // Runs the change inside a song transaction and checks that ending it returns 1. An ASSERT in
    // a helper leaves the helper alone; the test itself goes on.
    void InCommand(const std::function<void()>& command) {
        song->BeginTransaction("Command", 0);
        command();
        ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    }
    void Group(int nStart, int nEnd, int nKind, int nLevels = 1) {
        InCommand([&] {
            CEngraveBeamGroup* p = track->GetEngraveBeamGroup(0, TIMEVALUE(nStart), 0, &undo, true);
            // As the cases below use them, 0 joins the two chords, 1 breaks the beam between them,
            // 2 gives a shared count and 3 takes one beam away.
            p->SetKind(&undo, nKind);
            // Counts from 1, so nLevels of 1 adds nothing and 3 adds two levels.
            for (int i = 1; i < nLevels; ++i) {
                p->AddLevel(&undo);
            }
            p->SetStart(track, 0, TIMEVALUE(nStart), 0);
            p->SetEnd(track, 0, TIMEVALUE(nEnd), 0);
        });
    }
    // Changes beams that already exist, so Engrave has to come before it.
    void Apply() {
        InCommand([&] { ApplyUserBeamGroups(TM(0), &undo, score.get(), track, 0); });
    }
    CEngraveBeamGroup* Find(int nStart) {
        // Looks the group up by its start in voice 0 without creating it, so null tells that it is
        // gone.
        return track->GetEngraveBeamGroup(0, TIMEVALUE(nStart), 0, nullptr, false);
    }
};

TEST_F(UserBeamGroupTest, KindsChangeTheBeamsBetweenTwoChords) {
    struct Case {
        const char* what;
        Voice voice;
        int nStart, nEnd, nKind, nLevels;
        const char* written;
    };
    // Start and end are neighbouring chords, and the group acts on the gap between them. Joining
    // 240 to 480 merges the whole beams on both sides into one of four. Breaking between 240 and
    // 360 leaves 360 alone, and a single chord has no beam.
    const Case cases[] = {
        {"join two beams",
         {{"0", "240", "480", "720", "960"}},
         240,
         480,
         0,
         1,
         "0=1 240=1 480=1 720=1 960=-1 [0 1 240 1 480 1 720]"},
        {"join two unbeamed eighths across a beat",
         {{"0", "240", "480", "720", "960"}, 1200},
         720,
         960,
         0,
         1,
         "0=1 240=1 480=1 720=1 960=1 [0 1 240] [480 1 720 1 960]"},
        {"break a beam of two", {{"0", "240", "480"}}, 0, 240, 1, 1, "0=1 240=1 480=-1."},
        {"break before the last of four sixteenths",
         {{"0", "120", "240", "360", "480"}},
         240,
         360,
         1,
         1,
         "0=2 120=2 240=2 360=2 480=-1. [0 2 120 2 240]"},
        {"break in the middle of four sixteenths",
         {{"0", "120", "240", "360", "480"}},
         120,
         240,
         1,
         1,
         "0=2 120=2 240=2 360=2 480=-1. [0 2 120] [240 2 360]"},
        {"one beam fewer between sixteenths",
         {{"0", "120", "240", "360", "480"}},
         120,
         240,
         3,
         1,
         "0=2 120=2 240=2 360=2 480=-1. [0 2 120 1 240 2 360]"},
        {"a shared count", {{"0", "360", "480"}}, 0, 360, 2, 1, "0=1. 360=2 480=-1. [0 1 360]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        measure->DeleteNotation();
        Engrave(c.voice);
        Group(c.nStart, c.nEnd, c.nKind, c.nLevels);
        Apply();
        EXPECT_EQ(c.written, Written());
        // A group that fits must survive being applied; the next line also dereferences it.
        ASSERT_NE(nullptr, Find(c.nStart));
        // The group is kept by the track and not by the notation, so clearing the measure would
        // leave it to act on the next case.
        InCommand([&] { Find(c.nStart)->Delete(&undo, true); });
    }
}

TEST_F(UserBeamGroupTest, AGroupThatNoLongerFitsIsDeletedUndoably) {
    Engrave({{"0", "240", "480"}});
    Group(0, 240, 1);
    // The end chord has gone.
    measure->GetOrCreateChord(TIMEVALUE(240), 0, false, 0, system, nullptr, false, false)
        ->Delete(TRUE, TRUE, FALSE, FALSE);
    // The group has lost its end chord, so applying it with an undo manager removes it, and that
    // removal must be reversible.
    ExpectUndoable("stale group", [&] {
        ApplyUserBeamGroups(TM(0), &undo, score.get(), track, 0);
        EXPECT_EQ(nullptr, Find(0));
    });
    // Without an undo manager the song is left as it is.
    ASSERT_TRUE(undo.Undo());
    // Undo brings back the group but not the chord, which was deleted outside any command. The
    // group is thus still stale, which is what the call without an undo manager needs to meet.
    ASSERT_NE(nullptr, Find(0));
    ApplyUserBeamGroups(TM(0), nullptr, score.get(), track, 0);
    EXPECT_NE(nullptr, Find(0));
}

} // namespace
} // namespace QV::test
