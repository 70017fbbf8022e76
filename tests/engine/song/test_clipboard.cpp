// The clipboard song: copying measures of staves into it, cutting, and pasting back.
#include "MeasureFixture.h"

#include "engine/engrave/Entextc.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/SongRepeats.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Branpass.h"

#include <string>
#include <vector>

namespace QV::test {
namespace {

class ClipboardTest : public MeasureFixture {
protected:
    ClipboardTest() {
        conductor->AppendMeasures(nullptr, 2, nullptr);
        track->GetMeasure(5, nullptr, true);
        Note(2, 0, 67, 480);
        Note(3, 480, 69, 480);
        song->SyncStaffArrangements(nullptr);
    }
    std::string Notes(const CTrack* pTrack) const {
        std::string text;
        for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsNoteOn()) {
                text += std::to_string(p->GetTime()) + ":" +
                        std::to_string(static_cast<const CEventNoteOn*>(p)->GetPitch()) + " ";
            }
        }
        return text;
    }
    // "measure:ticks-measure:ticks" of each note's first piece: where it starts and where
    // its written note ends.
    static std::string Ends(CTrack* pTrack) {
        std::string text;
        for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
            const CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            for (const CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
                 s = s->m_pLater) {
                for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                    if (n->GetPreviousPiece() == nullptr) {
                        text += std::to_string(m) + ':' + std::to_string(s->m_time.GetTicks()) +
                                '-' + std::to_string(n->GetRelease().m_nMeasure) + ':' +
                                std::to_string(n->GetRelease().m_offset.GetTicks()) + ' ';
                    }
                }
            }
        }
        return text;
    }
    CClipboard clipboard;
};

TEST_F(ClipboardTest, ACopyTakesTheMeasuresAndLeavesTheSourceAsItWas) {
    const Bytes before = Current();
    const int nHistory = undo.GetTransactionCount();
    ASSERT_EQ(1, clipboard.Copy(nullptr, CLocation(2, 0), CLocation(4, 0), false, track, track,
                                song->GetStaffArrangement()));
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(nHistory, undo.GetTransactionCount());
    EXPECT_EQ(2, clipboard.GetConductor()->GetMeasureCount());
    EXPECT_EQ(3840, clipboard.GetLength());
    ASSERT_FALSE(clipboard.HasNoTracks());
    EXPECT_EQ("0:67 2400:69 ", Notes(MeasureFixture::FirstTrack(clipboard)));
}

TEST_F(ClipboardTest, ACutIsOneUndoStepAndAPasteIsAnother) {
    const Bytes before = Current();
    ASSERT_EQ(1, clipboard.Cut(nullptr, CLocation(2, 0), CLocation(4, 0), false, track, track,
                               song->GetStaffArrangement()));
    EXPECT_EQ("0:60 960:64 ", Notes(track));
    const Bytes afterCut = Current();
    ExpectUndoAndRedo(undo, *song, before, afterCut, "cut");
    // Pasting into one measure takes only the first measure of the material.
    ASSERT_EQ(1, clipboard.Paste(nullptr, CLocation(4, 0), CLocation(5, 0), false, track, track,
                                 song->GetStaffArrangement()));
    EXPECT_EQ("0:60 960:64 7680:67 ", Notes(track));
    ExpectUndoAndRedo(undo, *song, afterCut, Current(), "paste");
    clipboard.Clear();
    EXPECT_EQ(0, clipboard.Paste(nullptr, CLocation(4, 0), CLocation(5, 0), false, track, track,
                                 song->GetStaffArrangement()));
}

// The notes' written ends move with them into the clipboard and back out of it; a paste
// into a range longer than the material takes what there is and leaves the clipboard as
// it was.
TEST_F(ClipboardTest, NotesKeepTheirLengthsThroughTheClipboard) {
    ASSERT_EQ(1, clipboard.Copy(nullptr, CLocation(2, 0), CLocation(4, 0), false, track, track,
                                song->GetStaffArrangement()));
    CTrack* pClip = MeasureFixture::FirstTrack(clipboard);
    EXPECT_EQ("0:0-0:480 1:480-1:960 ", Ends(pClip));
    struct Case {
        const char* what;
        CLocation from;
        CLocation to;
        const char* ends;
    };
    const Case cases[] = {
        {"as long as the material", CLocation(4, 0), CLocation(6, 0),
         "2:0-2:480 3:480-3:960 4:0-4:480 5:480-5:960 "},
        {"longer than the material", CLocation(0, 0), CLocation(3, 0),
         "0:0-0:480 1:480-1:960 3:480-3:960 "},
    };
    for (const Case& c : cases) {
        ExpectUndoableThenUndo(c.what, [&] {
            ASSERT_EQ(1, clipboard.Paste(nullptr, c.from, c.to, false, track, track,
                                         song->GetStaffArrangement()));
            EXPECT_EQ(c.ends, Ends(track)) << c.what;
        });
        EXPECT_EQ(2, clipboard.GetConductor()->GetMeasureCount()) << c.what;
        EXPECT_EQ(2, pClip->GetMeasureCount()) << c.what;
        EXPECT_EQ("0:0-0:480 1:480-1:960 ", Ends(pClip)) << c.what;
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// Writing out repeats, on the same small song: measure 2 and 3 hold a note each.
using WriteOutRepeatsTest = ClipboardTest;

TEST_F(WriteOutRepeatsTest, TheMeasuresArePlayedStraightThroughAndTheSourceStaysAsItWas) {
    struct Case {
        const char* what;
        bool bRepeat; // measures 2 to 3 repeated
        int nMeasures;
        const char* notes;
    } const cases[] = {
        {"no repeats", false, 6, "0:60 960:64 3840:67 6240:69 "},
        {"measures 2 and 3 twice", true, 8, "0:60 960:64 3840:67 6240:69 7680:67 10080:69 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conductor->SetStartRepeat(2, c.bRepeat, true);
        conductor->SetEndRepeat(3, c.bRepeat, true);
        const Bytes before = Current();
        CSong written(nullptr, nullptr, nullptr, nullptr, 1, true);
        ASSERT_EQ(1, written.WriteOutRepeats(song.get()));
        EXPECT_TRUE(SameBytes(before, Current()));
        EXPECT_EQ(c.nMeasures, written.GetConductor()->GetMeasureCount());
        EXPECT_EQ(c.notes, Notes(MeasureFixture::FirstTrack(written)));
        EXPECT_EQ("Flute", MeasureFixture::FirstTrack(written)->GetName());
    }
}

TEST_F(WriteOutRepeatsTest, ARepeatPastTheLimitOfBranchTargetsIsFoundAndTheRestFollowsOnce) {
    // A repeat of measures 2 and 3, and one of the two measures just past the limit, in a
    // song that ends four measures later: every measure of the song is written.
    const int nPast = kBranchSpecialTarget + 1;
    const int nCount = nPast + 6;
    conductor->AppendMeasures(nullptr, nCount - conductor->GetMeasureCount(), nullptr);
    track->GetMeasure(nCount - 1, nullptr, true);
    Note(nPast, 0, 72, 480);
    Note(nCount - 1, 0, 74, 480);
    conductor->SetStartRepeat(2, true, false);
    conductor->SetEndRepeat(3, true, true);
    EXPECT_EQ(-1, FindRepeatPastBranchLimit(song.get()));
    conductor->SetStartRepeat(nPast, true, false);
    conductor->SetEndRepeat(nPast + 1, true, true);
    EXPECT_EQ(nPast, FindRepeatPastBranchLimit(song.get()));
    const Bytes before = Current();
    CSong written(nullptr, nullptr, nullptr, nullptr, 1, true);
    ASSERT_EQ(1, written.WriteOutRepeats(song.get()));
    EXPECT_TRUE(SameBytes(before, Current()));
    // Measures 2 and 3 twice, then every measure once.
    ASSERT_EQ(nCount + 2, written.GetConductor()->GetMeasureCount());
    const std::string expected = "0:60 960:64 3840:67 6240:69 7680:67 10080:69 " +
                                 std::to_string((nPast + 2) * 1920) + ":72 " +
                                 std::to_string((nCount + 1) * 1920) + ":74 ";
    EXPECT_EQ(expected, Notes(MeasureFixture::FirstTrack(written)));
}

// Nine measures, measure m holding one note of pitch 60 + m and a lyric of three verses
// ("a", "b", "c" with m). Measures 2 and 3 repeat inside the repeat of 1 to 6, whose
// ending for the first and second pass is measure 6 and for the third measure 7.
class NestedRepeatsTest : public MeasureFixture {
public:
    NestedRepeatsTest() {
        conductor->AppendMeasures(nullptr, 5, nullptr);
        track->GetEventStream()->DeleteAll(nullptr, false);
        track->GetMeasure(8, nullptr, true);
        for (int m = 0; m < 9; ++m) {
            Note(m, 0, 60 + m, 480);
            const std::string n = std::to_string(m);
            track->GetOrCreateEngraveLyric(m, g_tvZero, nullptr, true)
                ->SetText(nullptr, "a" + n + "\nb" + n + "\nc" + n);
        }
        song->SyncStaffArrangements(nullptr);
        for (int m : {1, 2}) {
            conductor->GetConductorMeasure(m)->SetStartRepeat(nullptr, true, false);
        }
        for (int m : {3, 6}) {
            conductor->GetConductorMeasure(m)->SetEndRepeat(nullptr, true, false);
        }
        conductor->GetConductorMeasure(6)->SetEndingNumbers(nullptr, 0x3, false);
        conductor->GetConductorMeasure(7)->SetEndingNumbers(nullptr, 0x4, false);
        conductor->BuildBranchInstructions(nullptr);
    }

    // The source measures in the order playback visits them.
    std::vector<int> PlayOrder() const {
        CPlaySegmentList list;
        conductor->UnrollBranchInstructions(list, 0);
        std::vector<int> order;
        for (const CPlaySegment& s : list.m_segments) {
            for (int m = s.nFirst; m <= s.nLast; ++m) {
                order.push_back(m);
            }
        }
        for (int m = list.m_nLastTarget; m < conductor->GetMeasureCount(); ++m) {
            order.push_back(m);
        }
        return order;
    }
};

TEST_F(NestedRepeatsTest, WrittenOutSongFollowsThePlayingOrderWithTheVerseOfEachPass) {
    const std::vector<int> order = PlayOrder();
    ASSERT_FALSE(order.empty());
    const Bytes before = Current();
    CSong written(nullptr, nullptr, nullptr, nullptr, 1, true);
    ASSERT_EQ(1, written.WriteOutRepeats(song.get()));
    EXPECT_TRUE(SameBytes(before, Current()));
    CTrack* pTrack = FirstTrack(written);
    ASSERT_EQ(static_cast<int>(order.size()), written.GetConductor()->GetMeasureCount());
    std::string notes;
    std::string expected;
    for (size_t k = 0; k < order.size(); ++k) {
        expected += std::to_string(k * 1920) + ':' + std::to_string(60 + order[k]) + ' ';
    }
    for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsNoteOn()) {
            notes += std::to_string(p->GetTime()) + ':' +
                     std::to_string(static_cast<const CEventNoteOn*>(p)->GetPitch()) + ' ';
        }
    }
    EXPECT_EQ(expected, notes);
    std::string lyrics;
    for (int k = 0; k < pTrack->GetMeasureCount(); ++k) {
        const CTrackMeasureSlice* s = pTrack->GetMeasure(k, nullptr, false)->GetEarliestSlice();
        const auto* pLyric = s != nullptr
                                 ? static_cast<const CEngraveLyric*>(
                                       s->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)))
                                 : nullptr;
        lyrics += (pLyric != nullptr ? pLyric->GetText() : std::string("-")) + ' ';
    }
    // The segments 0-3, 2-6, 2-6, 2-5 and 7-8 take the verse of the highest pass of their
    // measures: the fourth pass of measure 2 has no verse of its own and takes the last.
    EXPECT_EQ("a0 a1 a2 a3 b2 b3 b4 b5 b6 c2 c3 c4 c5 c6 c2 c3 c4 c5 a7 a8 ", lyrics);
    std::string text;
    for (int m : order) {
        text += std::to_string(m) + ' ';
    }
    // The inner repeat first; then the outer one goes back to the latest start repeat.
    EXPECT_EQ("0 1 2 3 2 3 4 5 6 2 3 4 5 6 2 3 4 5 7 8 ", text);
}

} // namespace
} // namespace QV::test
