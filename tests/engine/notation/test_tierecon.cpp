// The tie re-connection list: its records, the joins it makes, and the conductor's split,
// join and re-bar keeping tied notes tied, each undone to the exact bytes.
#include "SongBytes.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/measures/TieRecon.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <gtest/gtest.h>

#include <string>

namespace QV::test {
namespace {

class TieReconnectTest : public SongFixture {
public:
    // A note of the voice from the measure's ticks on, cut into tied pieces at the
    // barlines it sounds over.
    CEngraveNote* AddNote(int m, int nTicks, int nPitch, int nLength, int nVoice = 0) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(m, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        CEngraveNote* p =
            track->GetMeasure(m, nullptr, false)
                ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
                ->AddNewNote(nullptr, release, nVoice, nPitch, nAttack, 100, nAttack + nLength, 64);
        p->InsertIntoMeasure(nullptr);
        return p;
    }

    // The performed notes of the pitch in time order, " | " between them, each as its
    // pieces "measure:ticks" ("~" before a piece tied from the one before).
    std::string Notes(int nPitch) const {
        std::string text;
        for (CEvent* e = track->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            if (!e->IsNoteOn() || static_cast<CEventNoteOn*>(e)->GetPitch() != nPitch) {
                continue;
            }
            text += text.empty() ? "" : " | ";
            std::string pieces;
            for (const CEngraveNote* p = static_cast<CEventNoteOn*>(e)->GetEngraveNote();
                 p != nullptr; p = p->GetNextPiece()) {
                const CLocation at = p->GetLocation();
                pieces +=
                    (pieces.empty() ? "" : " ") + std::string(p->IsTiedFromPrevious() ? "~" : "") +
                    std::to_string(at.m_nMeasure) + ':' + std::to_string(at.m_offset.GetTicks());
            }
            text += pieces;
        }
        return text;
    }

    int Tick(int m, int nTicks) const { return conductor->GetAbsoluteTicks(CLocation(m, nTicks)); }
};

TEST_F(TieReconnectTest, RecordsAreKeptOnceAndFollowTrackAndTime) {
    CListTieReConnect list;
    list.Add(1920, track, 0, 69);
    list.Add(1920, track, 0, 69);
    list.Add(1920, track, 1, 69);
    EXPECT_EQ(2u, list.GetRecords().size());

    CTrack* other = song->GetTrackList()->AddTrack(nullptr, true, track, false);
    list.ReplaceTrack(track, other);
    list.OffsetTicks(-960);
    const std::vector<CTieReConnect> moved{{960, other, 0, 69}, {960, other, 1, 69}};
    EXPECT_EQ(moved, list.GetRecords());
    list.RemoveAll();
    EXPECT_TRUE(list.GetRecords().empty());
}

TEST_F(TieReconnectTest, TheTiedNotesOfASliceAreRecordedInEveryMusicTrack) {
    // 69 sounds over the barline into measure 2; 71 starts there afresh.
    AddNote(1, 960, 69, 1920);
    AddNote(2, 0, 71, 480);
    ASSERT_EQ("1:960 ~2:0", Notes(69));
    CListTieReConnect list;
    list.AddTiedNotesAtLocation(song->GetTrackList(), CLocation(2, 0));
    const std::vector<CTieReConnect> tied{{Tick(2, 0), track, 0, 69}};
    EXPECT_EQ(tied, list.GetRecords());
    // Elsewhere, and where no slice stands, nothing.
    list.RemoveAll();
    list.AddTiedNotesAtLocation(song->GetTrackList(), CLocation(1, 960));
    list.AddTiedNotesAtLocation(song->GetTrackList(), CLocation(3, 240));
    EXPECT_TRUE(list.GetRecords().empty());
}

// Two notes of one pitch meeting where the record says a tie was; what Reconnect leaves.
TEST_F(TieReconnectTest, ReconnectJoinsTheNoteWithTheOneEndingWhereItStarts) {
    struct Case {
        const char* what;
        int nVoice;       // of the later note
        int nRecordVoice; // of the record
        int nEarlierMeasure;
        int nLaterMeasure, nLaterTicks;
        const char* notes;
    } cases[] = {
        // At a barline the later note becomes a tied piece of the earlier one.
        {"at a barline", 0, 0, 1, 2, 0, "1:960 ~2:0"},
        // Inside the measure the earlier note takes the later one over.
        {"inside a measure", 0, 0, 0, 0, 1440, "0:960"},
        {"any voice", 1, 3, 1, 2, 0, "1:960 ~2:0"},
        // The record's voice is not the note's: nothing to join.
        {"other voice", 1, 2, 1, 2, 0, "1:960 | 2:0"},
    };
    int nPitch = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a pitch of its own.
        nPitch += 2;
        const int nTick = Tick(c.nLaterMeasure, c.nLaterTicks);
        const int nStart = Tick(c.nEarlierMeasure, 960);
        AddNote(c.nEarlierMeasure, 960, nPitch, nTick - nStart, c.nVoice);
        AddNote(c.nLaterMeasure, c.nLaterTicks, nPitch, 240, c.nVoice);
        ExpectExactUndo(
            [&] {
                CListTieReConnect list;
                list.Add(nTick, track, c.nRecordVoice, nPitch);
                list.Reconnect(Undo());
            },
            c.what);
        EXPECT_EQ(c.notes, Notes(nPitch));
    }
}

TEST_F(TieReconnectTest, RecordsWithNothingToJoinChangeNothing) {
    AddNote(1, 960, 69, 1920); // tied over the barline already
    AddNote(3, 0, 71, 480);    // nothing of its pitch ends where it starts
    const struct {
        const char* what;
        CTieReConnect record;
    } cases[] = {
        {"already tied", {Tick(2, 0), track, 0, 69}},
        {"no note there", {Tick(2, 480), track, 0, 69}},
        {"no earlier note", {Tick(3, 0), track, 0, 71}},
    };
    for (const auto& c : cases) {
        const Bytes before = Current();
        CListTieReConnect list;
        list.Add(c.record.nTick, c.record.pTrack, c.record.nVoice, c.record.nPitch);
        song->BeginTransaction("Command", 0);
        list.Reconnect(Undo());
        ASSERT_EQ(1, song->EndTransaction(0, TRUE));
        EXPECT_TRUE(SameBytes(before, Current())) << c.what;
    }
}

// The conductor's structure changes keep every tie, and undo gives the exact bytes back.
TEST_F(TieReconnectTest, SplitJoinAndReBarKeepTheTies) {
    AddNote(1, 480, 69, 1920); // 1:480 into measure 2
    AddNote(1, 960, 72, 1920); // 1:960 into measure 2
    AddNote(2, 1440, 74, 960); // over the barline of measures 2 and 3
    ASSERT_EQ("1:480 ~2:0", Notes(69));

    ExpectUndoable("split", [&] { conductor->SplitMeasure(Undo(), 1, TIMEVALUE(960), true); });
    EXPECT_EQ("1:480 ~2:0 ~3:0", Notes(69));
    EXPECT_EQ("2:0 ~3:0", Notes(72));
    EXPECT_EQ("3:1440 ~4:0", Notes(74));

    // Joining the halves again: the piece at the barline that goes is taken back into its
    // note; the ties at the barlines that stay stand.
    ExpectUndoable("join", [&] {
        conductor->JoinMeasures(Undo(), 1, METER::FromGroups(4, 0, 0, 0, 4), nullptr);
    });
    EXPECT_EQ("1:480 ~2:0", Notes(69));
    EXPECT_EQ("1:960 ~2:0", Notes(72));
    EXPECT_EQ("2:1440 ~3:0", Notes(74));

    // Re-barring measures 1 and 2 in 3/4 puts barlines into the tied notes.
    const METER threeFour = METER::FromGroups(3, 0, 0, 0, 4);
    ExpectUndoable(
        "re-bar", [&] { conductor->SetMeter(1, 2, threeFour, threeFour.GetBeamGrouping(), true); });
    EXPECT_EQ("1:480 ~2:0", Notes(69));
    EXPECT_EQ("1:960 ~2:0", Notes(72));
    EXPECT_EQ("3:480 ~4:0", Notes(74));
}

} // namespace
} // namespace QV::test
