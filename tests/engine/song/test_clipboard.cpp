// The clipboard song: copying measures of staves into it, cutting, and pasting back.
#include "MeasureFixture.h"

#include "engine/song/Clipbrd.h"
#include "engine/song/events/Evntstrm.h"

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

} // namespace
} // namespace QV::test
