#include "tests/engine/transcribe/TranscribeFixture.h"

#include "engine/song/events/Evntnote.h"

#include <vector>

namespace QV::test {
namespace {

class NoteClusters : public TranscribeFixture {};

// "time/count" of each cluster, then the intervals.
std::string Describe(const CNoteClusterArray& clusters) {
    std::string text;
    for (int i = 0; i < clusters.GetSize(); ++i) {
        const CNoteCluster* p = clusters.GetAt(i);
        text += (i > 0 ? " " : "") + std::to_string(p->m_nTimeMs) + '/' +
                std::to_string(p->m_nNoteCount);
    }
    text += " ;";
    for (int i = 0; i < clusters.GetSize(); ++i) {
        text += ' ' + std::to_string(clusters.GetAt(i)->m_nInterval);
    }
    return text;
}

TEST_F(NoteClusters, OnsetsGroupSplitAndJoin) {
    // Event times are milliseconds here (no tempo conversion).
    struct Case {
        const char* what;
        std::vector<int> onsets;
        int length; // of every note, in ms
        const char* expected;
    };
    const Case cases[] = {
        // Gaps of 20 but a span of 40: split at the earlier largest gap into 0 and (20, 40)
        // at 30, which joins the first while 30 is below a third of the earliest end.
        {"0/20/40 long", {0, 20, 40}, 1000, "20/3 ; 1000"},
        {"0/20/40 short", {0, 20, 40}, 60, "0/1 30/2 ; 30 60"},
        {"30 apart", {0, 30}, 60, "15/2 ; 60"},
        {"31 apart", {0, 31}, 60, "0/1 31/1 ; 31 60"},
        {"31 apart, joined", {0, 31}, 1000, "15/2 ; 1000"},
        {"150 is not joined", {0, 150}, 1000, "0/1 150/1 ; 150 1000"},
        {"long gap capped", {0, 40000}, 100, "0/1 40000/1 ; 30000 100"},
        {"empty", {}, 0, " ;"},
    };
    for (const Case& c : cases) {
        MakeSong(k4over4, 2, false);
        for (int t : c.onsets) {
            Note(t, 60, t + c.length);
        }
        EXPECT_EQ(c.expected, Describe(*Clusters(false))) << c.what;
    }
}

TEST_F(NoteClusters, TicksKeepMultiplesOfThreeOrFiveElseRoundToFifteen) {
    MakeSong(k4over4, 2, false);
    struct Case {
        std::vector<std::vector<int>> clusters; // the note ticks of each cluster
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{{100}}, {100}},
        {{{101}}, {105}},
        {{{96, 98}}, {90}}, // the average 97
        {{{98}}, {105}},
        {{{0}, {5}, {10}}, {0, 15, 30}}, // at least 15 apart
        {{{0}, {14}, {31}}, {0, 15, 30}},
    };
    int nTick = 0;
    for (const Case& c : cases) {
        CNoteClusterArray clusters(conductor);
        for (const std::vector<int>& ticks : c.clusters) {
            auto* p = new CNoteCluster;
            p->m_nFirstNote = clusters.GetNoteArray().GetSize();
            p->m_nNoteCount = static_cast<int>(ticks.size());
            clusters.Add(p);
            for (int t : ticks) {
                CEventNoteOn* pOn = Note(nTick, 60, nTick + 10);
                pOn->SetStartTime(nullptr, t, false);
                clusters.GetNoteArray().Add(pOn);
                nTick += 20;
            }
        }
        clusters.AssignClusterTicks();
        std::vector<int> got;
        for (int i = 0; i < clusters.GetSize(); ++i) {
            got.push_back(clusters.GetAt(i)->m_nTick);
        }
        EXPECT_EQ(c.expected, got) << c.expected.front();
    }
}

TEST_F(NoteClusters, TracksMergeInTimeOrderKeepingTheOrderOfOffer) {
    MakeSong(k4over4, 2, false);
    CTrack* second = song->GetTrackList()->AddTrack(nullptr, true, track, false);
    // Equal times: the first track's second note waits behind the second track's note.
    track->AddNote(nullptr, 0, 60, 100, 100, 64);
    track->AddNote(nullptr, 0, 61, 100, 100, 64);
    track->AddNote(nullptr, 50, 62, 100, 100, 64);
    second->AddNote(nullptr, 0, 70, 100, 300, 64);
    second->AddNote(nullptr, 40, 71, 100, 300, 64);

    CTranscribeNoteArray notes;
    notes.FillFromTrackList(song->GetTrackList(), conductor, false);
    std::vector<int> pitches;
    for (int i = 0; i < notes.GetSize(); ++i) {
        pitches.push_back(notes.GetAt(i)->GetPitch());
    }
    // The stream's own order of the first track's two notes at 0.
    const CEvent* pFirst = track->GetEventStream()->GetFirst();
    while (!pFirst->IsNoteOn()) {
        pFirst = pFirst->GetNext();
    }
    const int a0 = static_cast<const CEventNoteOn*>(pFirst)->GetPitch();
    const int a1 = a0 == 60 ? 61 : 60;
    EXPECT_EQ((std::vector<int>{a0, 70, a1, 71, 62}), pitches);
    EXPECT_EQ(300, notes.GetAt(1)->GetWorkEndMs());

    // Through the tempo map: 500000 microseconds a quarter, so 480 ticks are 500 ms.
    track->AddNote(nullptr, 480, 64, 100, 960, 64);
    CTranscribeNoteArray timed;
    timed.FillFromTrackList(song->GetTrackList(), conductor, true);
    ASSERT_EQ(6, timed.GetSize());
    EXPECT_EQ(500, timed.GetAt(5)->GetWorkStartMs());
    EXPECT_EQ(1000, timed.GetAt(5)->GetWorkEndMs());
    EXPECT_EQ(312, timed.GetAt(1)->GetWorkEndMs());
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

class NoteClusterFaults : public TranscribeFixture {};

TEST_F(NoteClusterFaults, MisuseFiresTheEngineAssertion) {
    MakeSong(k4over4, 2, true);
    Note(0, 60, 480);
    Note(480, 62, 960);
    auto clusters = Clusters();
    EXPECT_TRUE(FailsIn([&] { clusters->BuildClusters(); }, "NoteClusters"));

    // A note of another track first in the clusters of this one.
    MakeSong(k4over4, 2, true);
    CTrack* other = song->GetTrackList()->AddTrack(nullptr, true, track, false);
    other->AddNote(nullptr, 0, 64, 100, 480, 64);
    Note(480, 62, 960);
    CNoteClusterArray all(conductor);
    all.FillFromTrackList(song->GetTrackList(), true);
    all.BuildClusters();
    all.AssignClusterTicks();
    all.QuantizeRhythm(&options, conductor);
    EXPECT_TRUE(FailsIn([&] { all.TranscribeDurations(nullptr, track); }, "TranscribeDurations"));
}

} // namespace
} // namespace QV::test
