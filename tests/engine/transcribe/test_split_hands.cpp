// Hand splitting: the decisions of a slice, the cost model on small paths, the search's
// choices, and the split of a transcribed keyboard track into two transcribed tracks.
#include "TranscribeFixture.h"
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/Quality.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Location.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/Splithnd.h"
#include "engine/transcribe/Transcription.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace QV::test {
namespace {

CHandSplitSlice Slice(int nTime, std::vector<int> attacks, std::vector<int> held = {}) {
    CHandSplitSlice slice;
    slice.nTime = nTime;
    for (int p : attacks) {
        slice.notes.push_back({p, true});
    }
    for (int p : held) {
        slice.notes.push_back({p, false});
    }
    std::stable_sort(
        slice.notes.begin(), slice.notes.end(),
        [](const CHandSplitNote& a, const CHandSplitNote& b) { return a.nPitch > b.nPitch; });
    return slice;
}

// The decision of the slice that gives the right hand its top k notes (0: none, -1: all).
CHandSplitDecision Top(const CHandSplitSlice& slice, int k) {
    const std::vector<CHandSplitDecision> d = HandSplitDecisions(slice);
    return k < 0 ? d.back() : d[k];
}

TEST(HandSplitDecisions, FromAllLeftThroughTheTopNotesToAllRight) {
    EXPECT_EQ(2u, HandSplitDecisions(Slice(0, {60})).size());
    std::vector<int> twenty;
    for (int p = 40; p < 80; p += 2) {
        twenty.push_back(p);
    }
    const std::vector<CHandSplitDecision> many = HandSplitDecisions(Slice(0, twenty));
    ASSERT_EQ(17u, many.size()); // the top 16 to 19 are never the right hand alone
    EXPECT_EQ(15, many[15].nRight);
    EXPECT_EQ(20, many[16].nRight);

    // 72 and 60 struck, 67 held: the top two to the right hand.
    const CHandSplitDecision d = Top(Slice(0, {72, 60}, {67}), 2);
    EXPECT_EQ((CHandSplitDecision{72, 67, 60, 60, 2, 1, 1, 1}), d);
    EXPECT_EQ((CHandSplitDecision{0, 0, 72, 60, 0, 3, 0, 2}), Top(Slice(0, {72, 60}, {67}), 0));
    EXPECT_EQ((CHandSplitDecision{72, 60, 0, 0, 3, 0, 2, 0}), Top(Slice(0, {72, 60}, {67}), -1));
}

// Whole paths costed as the search costs them, the values worked out by hand.
TEST(HandSplitCost, PathsCostWhatTheModelSays) {
    const CHandSplitSlice single = Slice(0, {60});
    const CHandSplitSlice wide = Slice(0, {84, 60});
    const CHandSplitSlice first = Slice(0, {60});
    const CHandSplitSlice second = Slice(500, {72}, {60});
    struct Case {
        const char* what;
        std::vector<CHandSplitSlice> slices;
        std::vector<int> tops;
        std::int64_t cost;
    } cases[] = {
        // (0 + 9) * 3500 / 1000 against its own copy a second earlier.
        {"one note, either hand", {single}, {0}, 31},
        {"one note in the right hand", {single}, {-1}, 31},
        // 50000 for two octaves in one hand, and the leaps within it.
        {"a wide chord in one hand is penalised at the start",
         {wide},
         {-1},
         50000 + 31 + 115 + 115 + 31},
        {"the same chord in two hands", {wide}, {1}, 31 + 31},
        // 72 leaps 12 in the right hand, the held 60 moves left (10000), the left hand holds.
        {"a held note changes hands", {first, second}, {-1, 1}, 31 + 147 + 250 + 10000},
        // 60 stays left under the held 60, 72 clears the left hand by 12.
        {"a held note stays in its hand", {first, second}, {0, 1}, 31 + 63 + 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CHandSplitDecision> decisions;
        for (size_t i = 0; i < c.slices.size(); ++i) {
            decisions.push_back(Top(c.slices[i], c.tops[i]));
        }
        EXPECT_EQ(c.cost, HandSplitPathCost(c.slices, decisions));
    }
}

TEST(HandSplitCost, ChordsOutsideTheLookBackDoNotMeet) {
    const CHandSplitSlice a = Slice(0, {72, 48});
    for (int dt : {1500, 1999, 2000, 3000}) {
        SCOPED_TRACE(dt);
        const CHandSplitSlice b = Slice(dt, {76, 43});
        const std::int64_t alone = HandSplitPathCost({a}, {Top(a, 1)});
        const std::int64_t both = HandSplitPathCost({a, b}, {Top(a, 1), Top(b, 1)});
        EXPECT_EQ(dt >= 2000, both == alone);
    }
}

// The search: a melody over a bass goes to the two hands; equal costs keep the first
// decision made (a lone note goes to the left hand).
TEST(HandSplitSearch, ChoosesTheCheapestPath) {
    std::vector<CHandSplitSlice> slices;
    const int melody[] = {76, 74, 72, 71, 72, 74, 76, 79};
    const int bass[] = {48, 55, 52, 55, 48, 55, 52, 43};
    for (int i = 0; i < 8; ++i) {
        slices.push_back(Slice(i * 400, {melody[i], bass[i]}));
    }
    const std::vector<CHandSplitDecision> path = SearchHandSplit(slices);
    ASSERT_EQ(slices.size(), path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(melody[i], path[i].nRightLow) << i;
        EXPECT_EQ(bass[i], path[i].nLeftHigh) << i;
    }
    const std::vector<CHandSplitDecision> lone = SearchHandSplit({Slice(0, {60})});
    ASSERT_EQ(1u, lone.size());
    EXPECT_EQ(0, lone[0].nRight);
    EXPECT_TRUE(SearchHandSplit({}).empty());
}

class SplitHands : public TranscribeFixture {
public:
    // A piano track in G major: a melody over a bass, both in one track, transcribed.
    void Make() {
        MakeSong(k4over4, 2, false);
        track->SetName(nullptr, "Piano");
        track->SetShortName(nullptr, "Pno.");
        const int melody[] = {71, 69, 67, 74, 72, 76, 74, 67};
        const int bass[] = {43, 50, 47, 50, 48, 52, 50, 43};
        for (int i = 0; i < 8; ++i) {
            Note(i * 480, bass[i], i * 480 + 470);
            Note(i * 480, melody[i], i * 480 + 470);
        }
        ASSERT_TRUE(TranscribeTrack(&options, nullptr, track));
        track->SetKeySignatureInAllMeasures(nullptr, 1, 1, true, false);
    }

    static std::string Pitches(const CTrack* pTrack) {
        std::string text;
        for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (p->IsNoteOn()) {
                text += (text.empty() ? "" : " ") +
                        std::to_string(static_cast<const CEventNoteOn*>(p)->GetPitch());
            }
        }
        return text;
    }

    static int EngravedNotes(CTrack* pTrack) {
        int n = 0;
        for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
            for (const CTrackMeasureSlice* s =
                     pTrack->GetMeasure(m, nullptr, false)->GetEarliestSlice();
                 s != nullptr; s = s->GetLater()) {
                int nAttacks = 0;
                s->CountNotes(&nAttacks);
                n += nAttacks;
            }
        }
        return n;
    }

    CTrack* right = nullptr;
    CTrack* left = nullptr;
};

TEST_F(SplitHands, TwoTranscribedTracksThatKeepTheKey) {
    Make();
    const Bytes source = SongBytes(*song);
    ExpectExactUndo(
        [&] { EXPECT_EQ(1, SplitTrackIntoHands(track, Undo(), nullptr, &right, &left)); },
        "Split Hands", true);
    ASSERT_NE(nullptr, right);
    ASSERT_NE(nullptr, left);
    EXPECT_EQ("Piano RH", right->GetName());
    EXPECT_EQ("RH", right->GetShortName());
    EXPECT_EQ("Piano LH", left->GetName());
    EXPECT_EQ("LH", left->GetShortName());
    POSITION pos = song->GetTrackList()->FindTrack(track);
    song->GetTrackList()->GetNextTrack(pos);
    EXPECT_EQ(right, song->GetTrackList()->GetNextTrack(pos));
    EXPECT_EQ(left, song->GetTrackList()->GetNextTrack(pos));

    EXPECT_EQ("71 69 67 74 72 76 74 67", Pitches(right));
    EXPECT_EQ("43 50 47 50 48 52 50 43", Pitches(left));
    for (CTrack* pHand : {right, left}) {
        SCOPED_TRACE(pHand->GetName());
        EXPECT_TRUE(pHand->IsTranscribed());
        EXPECT_EQ(8, EngravedNotes(pHand));
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CTrackMeasure* pSource = track->GetMeasure(m, nullptr, false);
            const CTrackMeasure* pHandMeasure = pHand->GetMeasure(m, nullptr, false);
            ASSERT_NE(nullptr, pHandMeasure);
            EXPECT_EQ(pSource->GetConcertKey(), pHandMeasure->GetConcertKey()) << m;
            EXPECT_EQ(pSource->GetWrittenKey(), pHandMeasure->GetWrittenKey()) << m;
            EXPECT_EQ(pSource->GetKeyMark(), pHandMeasure->GetKeyMark()) << m;
        }
    }
    EXPECT_EQ(1, track->GetMeasure(0, nullptr, false)->GetWrittenKey().m_nAccidentals);
}

TEST_F(SplitHands, ATrackWithoutNotesGivesTracksOfItsOtherEvents) {
    MakeSong(k4over4, 2, false);
    new CEventControlChange(nullptr, track->GetEventStream(), 0, 7, 90, false, false);
    ASSERT_EQ(1, SplitTrackIntoHands(track, Undo(), nullptr, &right, &left));
    for (CTrack* pHand : {right, left}) {
        const CEvent* p = pHand->GetEventStream()->GetFirst();
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(p->IsKindOf(RUNTIME_CLASS(CEventControlChange)));
        EXPECT_EQ(nullptr, p->GetNext());
    }
}

bool AbortAlways() {
    return true;
}

TEST_F(SplitHands, AnAbortStopsTheSplitWithItsError) {
    Make();
    ClearLastError();
    EXPECT_THROW(SplitTrackIntoHands(track, Undo(), AbortAlways, &right, &left),
                 CNotationException);
    std::string text;
    EXPECT_EQ(10778, GetLastError(&text));
    EXPECT_EQ("Hand splitting aborted at user request", text);
}

// The corpus's piano textures, both hands in one track and played exactly: every note of
// the track lands in one of the hands, both hands are transcribed, and they keep the
// track's keys measure by measure.
TEST(SplitHandsCorpus, PianoTexturesKeepTheirNotesAndKeys) {
    using namespace QV::corpus;
    auto noteOns = [](const CTrack* pTrack) {
        std::multiset<std::pair<int, int>> ons;
        for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (p->IsNoteOn()) {
                ons.emplace(p->GetTime(), static_cast<const CEventNoteOn*>(p)->GetPitch());
            }
        }
        return ons;
    };
    for (const SPiece& piece : PianoTextures()) {
        SCOPED_TRACE(piece.name);
        auto song = OpenAndTranscribe(WriteMidi(piece, Perform(piece)));
        POSITION pos = nullptr;
        song->GetTrackList()->GetFirstTrack(pos);
        CTrack* pSource = song->GetTrackList()->GetNextTrack(pos);
        ASSERT_NE(nullptr, pSource);
        CTrack* pRight = nullptr;
        CTrack* pLeft = nullptr;
        ASSERT_EQ(1, SplitTrackIntoHands(pSource, nullptr, nullptr, &pRight, &pLeft));
        EXPECT_EQ("Piano RH", pRight->GetName());
        std::multiset<std::pair<int, int>> both = noteOns(pRight);
        const std::multiset<std::pair<int, int>> left = noteOns(pLeft);
        EXPECT_FALSE(both.empty());
        EXPECT_FALSE(left.empty());
        both.insert(left.begin(), left.end());
        EXPECT_EQ(noteOns(pSource), both);
        for (CTrack* pHand : {pRight, pLeft}) {
            EXPECT_TRUE(pHand->IsTranscribed());
            for (int m = 0; m < pSource->GetMeasureCount(); ++m) {
                EXPECT_EQ(piece.KeyOf(m), pHand->GetMeasure(m, nullptr, false)->GetWrittenKey())
                    << m;
            }
        }
    }
}

// A four-measure score (a damaged file: one of its times is over a negative denominator)
// that Split Hands once stretched to 17,138 measures: it is refused at load, or its split
// makes no measure beyond the one the song's last note ends in.
TEST(SplitHandsFile, TheSplitMakesNoMeasureBeyondTheSongsLastNote) {
    ClearLastError();
    std::unique_ptr<CSong> song(CSong::LoadFromFile(
        std::string(QUILLORA_TEST_DATA) + "/scorefiles/split_hands_four_measures.vqs", nullptr,
        nullptr, nullptr, nullptr));
    if (song == nullptr) {
        EXPECT_NE(std::string::npos, LastErrorText().find("cannot be read")) << LastErrorText();
        return;
    }
    CConductor* pConductor = song->GetConductor();
    const int nMeasuresBefore = pConductor->GetMeasureCount();
    int nLastRelease = 0;
    CTrack* pSource = nullptr;
    POSITION pos = nullptr;
    for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = song->GetTrackList()->GetNextTrack(pos)) {
        for (const CEvent* e = p->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            if (e->IsNoteOff()) {
                nLastRelease = std::max(nLastRelease, e->GetTime());
                pSource = pSource == nullptr && !p->IsConductor() ? p : pSource;
            }
        }
    }
    ASSERT_NE(nullptr, pSource);
    CLocation last;
    pConductor->TicksToLocation(nLastRelease, last);
    CTrack* pRight = nullptr;
    CTrack* pLeft = nullptr;
    ASSERT_EQ(1, SplitTrackIntoHands(pSource, nullptr, nullptr, &pRight, &pLeft));
    EXPECT_LE(pConductor->GetMeasureCount(), std::max(nMeasuresBefore, last.m_nMeasure + 1));
}

// The same limit for a song made in memory, which no load check sees: the written release
// of the last note (the field the damaged file held out of range) far beyond the song's
// end. The hands are transcribed from the notes as played, so the split makes no measure
// beyond the one the last note ends in.
TEST(SplitHandsFile, AWrittenReleaseFarBeyondTheEndMakesNoMeasures) {
    const corpus::SPiece piece = corpus::PianoTextures().front();
    std::unique_ptr<CSong> song =
        corpus::OpenAndTranscribe(corpus::WriteMidi(piece, corpus::Perform(piece)));
    POSITION pos = nullptr;
    song->GetTrackList()->GetFirstTrack(pos);
    CTrack* pSource = song->GetTrackList()->GetNextTrack(pos);
    ASSERT_NE(nullptr, pSource);
    CConductor* pConductor = song->GetConductor();
    const int nMeasuresBefore = pConductor->GetMeasureCount();
    CTrackMeasure* pLast = pSource->GetMeasure(pSource->GetMeasureCount() - 1, nullptr, false);
    ASSERT_NE(nullptr, pLast);
    ASSERT_NE(nullptr, pLast->GetEarliestSlice());
    CEngraveNote* pNote = pLast->GetEarliestSlice()->GetFirstNote();
    ASSERT_NE(nullptr, pNote);
    pNote->m_release = CLocation(17138, 0);
    CTrack* pRight = nullptr;
    CTrack* pLeft = nullptr;
    ASSERT_EQ(1, SplitTrackIntoHands(pSource, nullptr, nullptr, &pRight, &pLeft));
    EXPECT_EQ(nMeasuresBefore, pConductor->GetMeasureCount());
}

} // namespace
} // namespace QV::test
